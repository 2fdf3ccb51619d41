#pragma once

#include "link/MqttClient.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class DongleLink;

// A network watched from another machine: the frames a monitor there
// publishes under its topic root go through the dongle link as if read from a
// local port, and its <root>/status tells whether that monitor is online. No
// port is opened here.
class RemoteSource : public QObject
{
    Q_OBJECT

public:
    // The largest message taken: a frame with room to spare.
    static constexpr qint64 maxMessageBytes = 1024;

    // Waiting: connected, no status heard yet. Unreachable: no broker.
    enum class State { Waiting, Online, Offline, Unreachable };

    // What to watch: the broker, logged in as set, and the monitor's topic root.
    struct Target
    {
        MqttClient::Options options;
        QString topicRoot;
    };

    // The topic root must have passed validateTopicRoot().
    RemoteSource(DongleLink& dongle, const QString& topicRoot, QObject* parent = nullptr);
    // Goes without a last stateChanged(): those who listen may be going too.
    ~RemoteSource() override;

    // The stored user name, password and CA file go with the broker given;
    // false with the reason when they cannot be used.
    static bool targetOf(const MqttBroker& broker, const QString& topicRoot, Target& target,
                         QString& reason);

    bool start(const MqttClient::Options& options);
    State state() const { return current; }
    // "lab/rig on broker.lan:1883"
    QString name() const;
    // The state in words for the status bar.
    QString stateText() const;
    MqttClient& client() { return mqtt; }

signals:
    void stateChanged(RemoteSource::State state);

private:
    void setState(State state);
    void handleMessage(const QByteArray& topic, const QByteArray& payload);

    DongleLink& link;
    QString root;
    QByteArray framesTopic;
    QByteArray statusTopic;
    State current = State::Unreachable;
    MqttClient mqtt;
};
