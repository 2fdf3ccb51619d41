#pragma once

#include "app/share/MqttPublisher.h"

#include <QObject>
#include <QString>

class DongleLink;
class NodeList;
class Site;

// A capture's MQTT publisher: made from the stored settings (or a broker and
// topic root given on the command line), fed with the dongle's reports and
// good frames, and made anew only when what it publishes to changes, so that
// a Start after Stop with the same settings keeps its connection.
class PublisherSlot : public QObject
{
    Q_OBJECT

public:
    PublisherSlot(const NodeList& nodes, DongleLink& dongle, QObject* parent = nullptr);
    // Says offline through the publisher, which goes first.
    ~PublisherSlot() override;

    // A broker URL and topic root that stand in for the stored ones when not empty.
    void setOverrides(const QString& brokerUrl, const QString& topicRoot);
    // Publishing as set for a capture on this port: false with the reason
    // when a broker is set but something set cannot be used (nothing is
    // published then); true otherwise, publishing or not.
    bool update(const QString& portName, QString& reason);
    // update(), with what is not published said in a sentence for the user
    // ("Not publishing over MQTT: …"); empty when all is well.
    QString startFor(const QString& portName);
    // Whether publishing as set can go ahead, checked before any port is known.
    bool check(QString& reason) const;
    // Says offline and disconnects; the next update() starts again.
    void stop();

    MqttPublisher* publisher() const { return current; }
    // The names published with the states, now and by every later publisher.
    void setSite(const Site* names);
    // On <root>/alert while publishing; nothing otherwise.
    void publishAlert(const Alert& alert);

signals:
    // A broker that cannot be reached or refuses the login, told once.
    void problem(const QString& message);
    // Connected to the broker, at the start or again.
    void connected();

private:
    bool options(const QString& portName, MqttPublisher::Options& options,
                 MqttClient::Options& clientOptions, QString& reason) const;

    const NodeList& nodes;
    DongleLink& dongle;
    MqttPublisher* current = nullptr;
    const Site* site = nullptr;
    QString setup; // what the publisher was started with
    QString brokerOverride;
    QString rootOverride;
};
