/*
 * Keeps at most one MqttPublisher and decides when it has to be replaced. update() reads the
 * options for a port, reduces them to a setup key and keeps the running publisher if the key is
 * the same; otherwise it stops that one and starts another. The site and the overrides are stored
 * here, so they carry over to later publishers.
 */
#include "app/share/PublisherSlot.h"

#include "protocol/DongleLink.h"

PublisherSlot::PublisherSlot(const NodeList& nodes, DongleLink& dongle, QObject* parent)
    : QObject(parent), nodes(nodes), dongle(dongle)
{
}

PublisherSlot::~PublisherSlot()
{
    // Done while this object is still whole; left to QObject, the publisher would be deleted only
    // after the members here are gone.
    stop();
}

void PublisherSlot::setOverrides(const QString& brokerUrl, const QString& topicRoot)
{
    brokerOverride = brokerUrl;
    rootOverride = topicRoot;
}

bool PublisherSlot::options(const QString& portName, MqttPublisher::Options& options,
                            MqttClient::Options& clientOptions, QString& reason) const
{
    return MqttPublisher::fromSettings(portName, options, clientOptions, reason, brokerOverride,
                                       rootOverride);
}

bool PublisherSlot::check(QString& reason) const
{
    // The port is not known yet; any name stands in for the default root.
    MqttPublisher::Options publisherOptions;
    MqttClient::Options clientOptions;
    // False with an empty reason means that no broker is set, which is no error.
    return options(QStringLiteral("ttyACM0"), publisherOptions, clientOptions, reason) ||
           reason.isEmpty();
}

bool PublisherSlot::update(const QString& portName, QString& reason)
{
    MqttPublisher::Options publisherOptions;
    MqttClient::Options clientOptions;
    const bool wanted = options(portName, publisherOptions, clientOptions, reason);
    // A real key is never empty, so when publishing is no longer wanted a running publisher fails
    // the comparison and is stopped.
    const QString wantedSetup =
        wanted ? MqttPublisher::setupKey(publisherOptions, clientOptions) : QString();
    if (current && wantedSetup == setup)
        return true;
    stop();
    // Set after stop(), which clears it.
    setup = wantedSetup;
    if (!wanted)
        return reason.isEmpty();
    current = new MqttPublisher(nodes, publisherOptions, this);
    // The names and connections are in place before start(), so that the first state and any early
    // problem find them.
    current->setSite(site);
    connect(&dongle, &DongleLink::reportReceived, current, &MqttPublisher::noteReport);
    connect(&dongle, &DongleLink::frameCut, current, &MqttPublisher::publishCut);
    connect(&current->client(), &MqttClient::problem, this, &PublisherSlot::problem);
    connect(&current->client(), &MqttClient::connected, this, &PublisherSlot::connected);
    current->start(clientOptions);
    return true;
}

QString PublisherSlot::startFor(const QString& portName)
{
    QString reason;
    if (update(portName, reason))
        return QString();
    return tr("Not publishing over MQTT: %1").arg(reason);
}

void PublisherSlot::publishAlert(const Alert& alert)
{
    if (current)
        current->publishAlert(alert);
}

void PublisherSlot::stop()
{
    delete current;
    current = nullptr;
    setup.clear();
}

void PublisherSlot::setSite(const Site* names)
{
    site = names;
    if (current)
        current->setSite(site);
}
