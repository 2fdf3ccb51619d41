#pragma once

#include "link/MqttConfig.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lsmMqtt)

struct mosquitto;
struct mosquitto_message;

// One connection to an MQTT broker through libmosquitto, for publishing and
// subscribing. A network thread of the client's own does all the network
// work, name lookup and connecting included, and reconnects with a growing
// delay; the calls here only hand libmosquitto packets, so the thread that
// owns the client never waits on the network. The thread runs libmosquitto's
// loop itself rather than through mosquitto_loop_start(): that loop retries a
// failed first connection silently and looks the name up on the caller's
// thread. What the network thread learns comes back as queued calls, and every
// signal is emitted on the owner's thread.
//
// A broker that is down or refuses the login is reported once per episode
// through problem() (and the log); the episode ends when a connection is made.
class MqttClient : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        MqttBroker broker;
        QString user;
        QByteArray password;
        // mqtts: the CA file the broker's certificate must chain to; empty
        // for the system's CAs.
        QString caFile;
        // Sent by the broker for us when the connection drops without a goodbye.
        QByteArray willTopic;
        QByteArray willPayload;
        bool willRetain = true;
        int willQos = 1;
        int keepAliveSeconds = 30;
        // Delay between attempts: doubles from the first up to the last.
        int retryFirstSeconds = 1;
        int retryLastSeconds = 30;
        // Without a connection for this long, the broker is reported as not answering.
        int answerTimeoutMs = 10000;
        // Messages received and not yet handed on take at most this much
        // memory; a message beyond it, or one larger than maxPayloadBytes, is
        // dropped and counted, so that a flood cannot grow the program.
        qint64 inboxBytes = 4 * 1024 * 1024;
        qint64 maxPayloadBytes = 256 * 1024;
    };

    explicit MqttClient(QObject* parent = nullptr);
    // Says goodbye (so no last will is sent) and stops the network thread.
    ~MqttClient() override;

    // Starts connecting in the background; false with the reason (also sent
    // as problem()) when the options cannot be used at all.
    bool start(const Options& options);
    // Disconnects cleanly and joins the network thread; start() may follow.
    void stop();
    bool isConnected() const { return connectedNow; }
    // What the messages waiting to be handed on take, for the benchmarks.
    qint64 inboxBytesNow();
    const Options& options() const { return opts; }

    // Queues a message; false when libmosquitto refuses it (QoS 0 while not
    // connected, for one). QoS 1 and 2 messages wait for the connection.
    bool publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain);
    // Kept and renewed on every connection, the broker forgetting them with
    // the clean session.
    void subscribe(const QByteArray& filter, int qos);

    // Spelt out: code built with QT_NO_KEYWORDS (next to GLib) includes this.
Q_SIGNALS:
    void connected();
    void disconnected();
    // The first failure of an episode, in words for the status bar.
    void problem(const QString& message);
    // Every failed attempt the library tells of, reported or not.
    void attemptFailed(const QString& message);
    void messageReceived(const QByteArray& topic, const QByteArray& payload, bool retained);
    // The broker took a subscription made on connecting: from now on, what is
    // published under its filter reaches this client.
    void subscribed();
    // Messages dropped since the last time this was sent, the inbox being full
    // or the message too large.
    void messagesDropped(qint64 count);

private:
    static void onConnect(mosquitto* mosq, void* self, int rc);
    static void onDisconnect(mosquitto* mosq, void* self, int rc);
    static void onMessage(mosquitto* mosq, void* self, const mosquitto_message* message);
    static void onSubscribe(mosquitto* mosq, void* self, int mid, int count, const int* granted);

    void run();
    // Waits out the delay before the next attempt; false when stopping.
    bool waitBeforeRetry(int& delaySeconds);
    // From the network thread to the owner's, dropped if the client has
    // stopped or started anew meanwhile.
    template <typename F> void post(F&& call);

    // On the owner's thread: hands the inbox's messages on, for a slice of
    // time at most, then lets the event loop turn.
    void drainInbox();

    void handleConnack(int rc);
    void handleDisconnect(int rc, const QString& reason);
    void handleUnreachable(const QString& reason);
    void fail(const QString& message);
    QString brokerName() const;

    mosquitto* mosq = nullptr;
    Options opts;
    std::thread network;
    std::mutex wakeLock;
    std::condition_variable wake;
    std::atomic<bool> stopping{false};
    // Set by a successful login: the next retry starts with the first delay again.
    std::atomic<bool> loggedIn{false};
    // Which start() a queued call belongs to.
    std::atomic<int> session{0};
    QList<QPair<QByteArray, int>> subscriptions;

    struct Message
    {
        QByteArray topic;
        QByteArray payload;
        bool retained = false;
        qint64 cost = 0;
    };
    std::mutex inboxLock;
    std::deque<Message> inbox;
    qint64 inboxCost = 0;
    bool drainPosted = false;
    std::atomic<qint64> dropped{0};
    QTimer answerTimer;
    bool connectedNow = false;
    // A problem has been reported and no connection made since.
    bool inEpisode = false;
};
