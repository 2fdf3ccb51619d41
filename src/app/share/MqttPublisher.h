#pragma once

#include "link/LineCut.h"
#include "link/MqttClient.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class NodeList;
class Site;
struct Alert;
struct NodeRecord;
struct SensorReport;

// Publishes the owned node list to an MQTT broker, under a topic root:
//   <root>/status                 online / offline, retained; offline is the last will
//   <root>/node/<0xADDR>/state    JSON, retained, QoS 1; empty when the node goes
//   <root>/frames                 each good frame as cut from the line, QoS 0
//   <root>/alert                  each alert as JSON, QoS 1, not retained
// and, with discovery on, a temperature and a voltage sensor per node for Home
// Assistant under <prefix>/sensor/<node id>/<object id>/config.
//
// Only nodes with readings of their own are published: the sink is the dongle,
// whose state is <root>/status, and a placeholder has no readings. A router
// that falls silent and is kept as a placeholder has its state and sensors
// cleared like a removed node, so no stale reading stays retained.
//
// Changes are gathered and published once control returns to the event loop,
// whatever order the list and this publisher heard of a report in. While the
// broker is away nothing is queued: every connection republishes the whole
// list, so the broker holds each node's latest state even after a restart.
class MqttPublisher : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString topicRoot;
        bool discovery = true;
        QString discoveryPrefix = QStringLiteral("homeassistant");
        // Home Assistant's expire_after: the list's removal interval.
        int expireAfterSeconds = 20;
    };

    // Both must be checked with validateTopicRoot() first.
    MqttPublisher(const NodeList& nodes, const Options& options, QObject* parent = nullptr);
    // Says offline, then disconnects cleanly.
    ~MqttPublisher() override;

    // Connects with <root>/status offline as the last will.
    bool start(MqttClient::Options clientOptions);
    MqttClient& client() { return mqtt; }
    QByteArray topicRoot() const { return rootTopic; }

    static QString defaultTopicRoot(const QString& portName);
    // The state as published, the time with its offset from UTC and in ms;
    // "name" last, for a node the user named.
    static QByteArray stateJson(const NodeRecord& record, qint64 timeMs,
                                const QString& name = QString());
    // Home Assistant's name for the node's device: the user's name, or its address.
    static QString deviceName(int address, const QString& name);
    // The names the states and devices carry; the site must outlive the
    // publisher. A renamed node is published again.
    void setSite(const Site* names);
    // {"kind":"low-voltage","address":"0x287C","time":...,"text":...}, the time as in a state.
    static QByteArray alertJson(const Alert& alert);
    // Home Assistant's node id for a node: the root's characters outside
    // [A-Za-z0-9_-] become '_'.
    static QString discoveryNodeId(const QString& topicRoot, int address);

    // Both options read from the stored settings and checked; false with the
    // reason when something set cannot be used. An empty broker address gives
    // false with an empty reason: nothing to publish to. A broker URL or topic
    // root given (from the command line) stands in for the stored one.
    static bool fromSettings(const QString& portName, Options& options,
                             MqttClient::Options& clientOptions, QString& reason,
                             const QString& brokerUrl = QString(),
                             const QString& topicRoot = QString());

    // Tells apart two setups (the password aside): the same key, the same connection.
    static QString setupKey(const Options& options, const MqttClient::Options& clientOptions);

public slots:
    // Takes the report's time for the node's state; connect to reportReceived.
    void noteReport(const SensorReport& report);
    void publishFrame(const QByteArray& rawFrame);
    // Publishes the cut when its frame is whole (its FCS held); connect to frameCut.
    void publishCut(const LineCut& cut);
    void publishAlert(const Alert& alert);

private:
    void markChanged(int address);
    void publishChanged();
    void publishAll();
    void publishNode(int address);
    void clearNode(int address);
    void publishDiscovery(int address, const NodeRecord& record);
    void clearDiscovery(int address);
    void handleMessage(const QByteArray& topic, const QByteArray& payload);
    QByteArray stateTopic(int address) const;
    QByteArray discoveryTopic(int address, const char* objectId) const;
    static bool hasReadings(const NodeRecord* record);

    const NodeList& list;
    const Site* site = nullptr;
    Options opts;
    QByteArray rootTopic;
    QByteArray statusTopic;
    QByteArray framesTopic;
    QByteArray alertTopic;
    QByteArray homeAssistantStatus;
    // When each node was last heard, ms since the epoch.
    QHash<int, qint64> heardAt;
    QSet<int> changed;
    // Nodes whose state the broker holds from us.
    QSet<int> published;
    // Gone while the broker was away: cleared on the next connection.
    QSet<int> clearLater;
    QTimer publishTimer;
    MqttClient mqtt;
};
