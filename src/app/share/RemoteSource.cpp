/*
 * Receives what an MqttPublisher elsewhere sends under its topic root. Frame payloads go to the
 * dongle link, while the client's signals and the status payloads are turned into one State. A new
 * connection only leads to Waiting; Online or Offline follows when the status message arrives.
 */
#include "app/share/RemoteSource.h"

#include "model/Settings.h"
#include "protocol/DongleLink.h"

#include <QDateTime>
#include <algorithm>

RemoteSource::RemoteSource(DongleLink& dongle, const QString& topicRoot, QObject* parent)
    : QObject(parent), link(dongle), root(topicRoot)
{
    framesTopic = root.toUtf8() + "/frames";
    statusTopic = root.toUtf8() + "/status";
    // The retained status comes again with every connection.
    connect(&mqtt, &MqttClient::connected, this, [this] { setState(State::Waiting); });
    // A lost connection and a reported problem may both occur for one failure; setState() passes
    // on only the first.
    connect(&mqtt, &MqttClient::disconnected, this, [this] { setState(State::Unreachable); });
    connect(&mqtt, &MqttClient::problem, this, [this] { setState(State::Unreachable); });
    connect(&mqtt, &MqttClient::messageReceived, this, &RemoteSource::handleMessage);
    connect(&mqtt, &MqttClient::messagesDropped, this,
            [this](qint64 count) { link.health().countMessagesDropped(count); });
}

RemoteSource::~RemoteSource()
{
    // The client is a member and is destroyed after this body, so signals it sends while closing
    // would otherwise still reach setState().
    disconnect(&mqtt, nullptr, this, nullptr);
}

bool RemoteSource::targetOf(const MqttBroker& broker, const QString& topicRoot, Target& target,
                            QString& reason)
{
    Settings::setIdentity();
    target.topicRoot = topicRoot;
    target.options.broker = broker;
    target.options.user = Settings::value(Settings::Key::MqttUser).toString();
    target.options.caFile = Settings::value(Settings::Key::MqttCaFile).toString();
    return loadMqttPassword(Settings::value(Settings::Key::MqttPasswordFile).toString(),
                            target.options.password, reason);
}

bool RemoteSource::start(const MqttClient::Options& options)
{
    // Frames are many and only worth having live; the status must arrive.
    mqtt.subscribe(framesTopic, 0);
    mqtt.subscribe(statusTopic, 1);
    // A monitor publishes one frame a message, 258 bytes at most.
    MqttClient::Options bounded = options;
    // The smaller bound holds: a caller's 512 stays, and anything above 1024 becomes 1024.
    bounded.maxPayloadBytes = std::min<qint64>(bounded.maxPayloadBytes, maxMessageBytes);
    return mqtt.start(bounded);
}

QString RemoteSource::name() const
{
    const MqttBroker& broker = mqtt.options().broker;
    return tr("%1 on %2:%3").arg(root, broker.host).arg(broker.port);
}

QString RemoteSource::stateText() const
{
    switch (current) {
    case State::Waiting:
        return tr("Waiting for %1...").arg(name());
    case State::Online:
        return tr("Connected and reading %1.").arg(name());
    case State::Offline:
        return tr("Disconnected: %1 is offline.").arg(name());
    // Leaves the switch for the text below it.
    case State::Unreachable:
        break;
    }
    return tr("Disconnected: the broker of %1 cannot be reached.").arg(name());
}

void RemoteSource::setState(State state)
{
    // The state begins as Unreachable, so a first connection that fails emits nothing. Whoever
    // shows the state has to read it once at the start, as RemoteView::start() does.
    if (state == current)
        return;
    current = state;
    emit stateChanged(state);
}

void RemoteSource::handleMessage(const QByteArray& topic, const QByteArray& payload)
{
    // The topics are compared whole, so they must be built exactly as the publisher builds its
    // own.
    if (topic == framesTopic) {
        // Timed on arrival, as bytes from a port are.
        link.feedBytes(payload, QDateTime::currentMSecsSinceEpoch());
    } else if (topic == statusTopic) {
        // Any other payload, an empty one included, leaves the state as it was.
        if (payload == "online")
            setState(State::Online);
        else if (payload == "offline")
            setState(State::Offline);
    }
}
