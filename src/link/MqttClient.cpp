/*
 * Runs a blocking libmosquitto connection on a thread of its own and brings what it learns to the
 * owner's thread as signals. start() sets up the handle and launches run(), which connects, loops
 * and retries; the static callbacks post handler calls back, while messages pass through a
 * size-limited inbox. The network thread reads opts without a lock, so they change only while it
 * is not running. The session number voids calls still queued from an earlier start.
 */
#include "link/MqttClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <cstring>
#include <mosquitto.h>
#include <mutex>

Q_LOGGING_CATEGORY(lsmMqtt, "lsm.mqtt", QtInfoMsg)

namespace {
void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString errorText(int rc)
{
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// Where mqtts looks when no CA file is set.
const char systemCaDirectory[] = "/etc/ssl/certs";
} // namespace

MqttClient::MqttClient(QObject* parent) : QObject(parent)
{
    // Only start() arms this, and an accepted login disarms it, so it covers the wait for the
    // first connection; later losses are told by handleDisconnect().
    answerTimer.setSingleShot(true);
    connect(&answerTimer, &QTimer::timeout, this, [this] {
        fail(tr("No answer from the MQTT broker at %1; trying again").arg(brokerName()));
    });
}

MqttClient::~MqttClient()
{
    stop();
}

QString MqttClient::brokerName() const
{
    return QStringLiteral("%1:%2").arg(opts.broker.host).arg(opts.broker.port);
}

bool MqttClient::start(const Options& options)
{
    // The old thread reads opts and mosq, so it has to be joined before either is replaced.
    stop();
    initLibrary();
    opts = options;
    // A null id lets libmosquitto make one up, which requires the clean session asked for here.
    // The last argument comes back to the callbacks as self.
    mosq = mosquitto_new(nullptr, true, this);
    if (!mosq) {
        fail(tr("Cannot set up the MQTT connection"));
        return false;
    }
    mosquitto_connect_callback_set(mosq, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(mosq, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(mosq, &MqttClient::onMessage);
    mosquitto_subscribe_callback_set(mosq, &MqttClient::onSubscribe);

    // Later steps are skipped once this is set, so the first failure is the one told. No thread
    // runs yet, so the handle can be destroyed right here.
    QString refusal;
    if (!opts.user.isEmpty() &&
        mosquitto_username_pw_set(mosq, opts.user.toUtf8().constData(),
                                  opts.password.isEmpty() ? nullptr : opts.password.constData()) !=
            MOSQ_ERR_SUCCESS)
        refusal = tr("The MQTT user name cannot be used");
    if (refusal.isEmpty() && !opts.willTopic.isEmpty() &&
        mosquitto_will_set(mosq, opts.willTopic.constData(), int(opts.willPayload.size()),
                           opts.willPayload.constData(), opts.willQos,
                           opts.willRetain) != MOSQ_ERR_SUCCESS)
        refusal = tr("The MQTT last will cannot be set");
    if (refusal.isEmpty() && opts.broker.tls) {
        const QByteArray caFile = QFile::encodeName(opts.caFile);
        // libmosquitto needs a CA file or a CA directory; one is given and the other left null.
        const int rc = mosquitto_tls_set(mosq, caFile.isEmpty() ? nullptr : caFile.constData(),
                                         caFile.isEmpty() ? systemCaDirectory : nullptr, nullptr,
                                         nullptr, nullptr);
        // Verify the peer and its host name: never an unchecked broker.
        if (rc != MOSQ_ERR_SUCCESS ||
            mosquitto_tls_opts_set(mosq, 1, nullptr, nullptr) != MOSQ_ERR_SUCCESS)
            refusal = tr("Cannot use the CA file %1 for mqtts: %2")
                          .arg(opts.caFile.isEmpty() ? QString::fromLatin1(systemCaDirectory)
                                                     : opts.caFile,
                               errorText(rc));
        else
            mosquitto_tls_insecure_set(mosq, false);
    }
    if (!refusal.isEmpty()) {
        mosquitto_destroy(mosq);
        mosq = nullptr;
        fail(refusal);
        return false;
    }

    // Our thread runs the loop; publishing from the owner's only queues.
    mosquitto_threaded_set(mosq, true);
    inEpisode = false;
    // stop() leaves this true, so it must be cleared before the thread starts, or run() would go
    // straight to its goodbye.
    stopping = false;
    loggedIn = false;
    answerTimer.start(opts.answerTimeoutMs);
    network = std::thread(&MqttClient::run, this);
    qCInfo(lsmMqtt).noquote() << "connecting to" << brokerName()
                              << (opts.broker.tls ? "(TLS)" : "");
    return true;
}

template <typename F> void MqttClient::post(F&& call)
{
    // Taken when posting and compared on delivery: a call posted in session 4 and delivered after
    // stop() has made it 5 does nothing. The test runs on the owner's thread, so the call can rely
    // on mosq.
    const int mine = session;
    QMetaObject::invokeMethod(
        this,
        [this, mine, call = std::forward<F>(call)] {
            if (mosq && session == mine)
                call();
        },
        Qt::QueuedConnection);
}

void MqttClient::run()
{
    const QByteArray host = opts.broker.host.toUtf8();
    // With the default options, failures without a login in between wait 1, 2, 4, 8, 16, 30 and
    // then 30 seconds each time.
    int delay = opts.retryFirstSeconds;
    while (!stopping) {
        const int rc =
            mosquitto_connect(mosq, host.constData(), opts.broker.port, opts.keepAliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS) {
            const QString reason = errorText(rc);
            post([this, reason] { handleUnreachable(reason); });
            if (!waitBeforeRetry(delay))
                break;
            continue;
        }
        // Until the connection drops, the login is refused or we are told to stop.
        int loopRc = MOSQ_ERR_SUCCESS;
        // A turn waits 100 ms at most for traffic, which bounds how late stopping is noticed here;
        // the wake condition ends only the wait between attempts.
        while (!stopping && (loopRc = mosquitto_loop(mosq, 100, 1)) == MOSQ_ERR_SUCCESS) {
        }
        if (stopping)
            break;
        // Not every failure passes through the disconnect callback (a TLS
        // handshake that fails, for one); an episode is told once either way.
        const QString reason = errorText(loopRc);
        post([this, reason] { handleUnreachable(reason); });
        // Reads and clears in one step: a connection that had logged in starts the delays anew,
        // while one refused at login keeps lengthening them.
        if (loggedIn.exchange(false))
            delay = opts.retryFirstSeconds;
        if (!waitBeforeRetry(delay))
            break;
    }
    // A clean goodbye, after whatever was queued before it (the offline
    // status, for one), so the broker sends no last will.
    if (mosquitto_disconnect(mosq) == MOSQ_ERR_SUCCESS) {
        // At most 50 turns of 100 ms, about 5 seconds, during which stop() waits in join(). It
        // ends sooner once a turn reports the connection gone.
        for (int turn = 0; turn < 50 && mosquitto_loop(mosq, 100, 1) == MOSQ_ERR_SUCCESS; ++turn) {
        }
    }
}

bool MqttClient::waitBeforeRetry(int& delaySeconds)
{
    std::unique_lock<std::mutex> lock(wakeLock);
    // The predicate is tested before sleeping too, so a stop requested earlier ends the wait at
    // once, and a spurious wakeup does not.
    const bool stopped =
        wake.wait_for(lock, std::chrono::seconds(delaySeconds), [this] { return stopping.load(); });
    // Capped after doubling: with a last delay of 30, 16 becomes 30 rather than 32.
    delaySeconds = qMin(delaySeconds * 2, opts.retryLastSeconds);
    return !stopped;
}

void MqttClient::stop()
{
    if (!mosq)
        return;
    answerTimer.stop();
    {
        // Though stopping is atomic, it is set under the lock: otherwise the notify could fall
        // between the waiter's test and its sleep, and join() would last the whole retry delay.
        std::lock_guard<std::mutex> lock(wakeLock);
        stopping = true;
    }
    wake.notify_all();
    if (network.joinable())
        network.join();
    // Raised only after the join, so the old thread cannot post under the new number.
    ++session;
    mosquitto_destroy(mosq);
    mosq = nullptr;
    {
        // What the last connection brought and nobody took is not news now.
        std::lock_guard<std::mutex> lock(inboxLock);
        inbox.clear();
        inboxCost = 0;
        // The drain that was queued is void with its session; left true, this would keep
        // onMessage() from ever posting another.
        drainPosted = false;
    }
    dropped = 0;
    const bool wasConnected = connectedNow;
    connectedNow = false;
    if (wasConnected)
        emit disconnected();
}

bool MqttClient::publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain)
{
    if (!mosq)
        return false;
    // True means that the library took the message, not that the broker has it.
    return mosquitto_publish(mosq, nullptr, topic.constData(), int(payload.size()),
                             payload.constData(), qos, retain) == MOSQ_ERR_SUCCESS;
}

void MqttClient::subscribe(const QByteArray& filter, int qos)
{
    // The list outlasts stop(), so a filter added before start() or during an outage goes out with
    // the next accepted login, in handleConnack().
    subscriptions.append({filter, qos});
    if (mosq && connectedNow)
        mosquitto_subscribe(mosq, nullptr, filter.constData(), qos);
}

// The callbacks run on libmosquitto's thread: they only pass what they learnt on.
void MqttClient::onConnect(mosquitto*, void* self, int rc)
{
    auto* client = static_cast<MqttClient*>(self);
    // Set here rather than in the posted handler, because run() may need it before the owner's
    // event loop turns.
    if (rc == 0)
        client->loggedIn = true;
    client->post([client, rc] { client->handleConnack(rc); });
}

void MqttClient::onDisconnect(mosquitto*, void* self, int rc)
{
    auto* client = static_cast<MqttClient*>(self);
    // Our own goodbye is no news.
    if (client->stopping)
        return;
    // errno is this thread's: read it here.
    const QString reason = errorText(rc);
    client->post([client, rc, reason] { client->handleDisconnect(rc, reason); });
}

void MqttClient::onSubscribe(mosquitto*, void* self, int, int, const int*)
{
    auto* client = static_cast<MqttClient*>(self);
    client->post([client] { emit client->subscribed(); });
}

namespace {
// What a queued message costs beyond its bytes: two arrays and the queue's slot.
constexpr qint64 messageOverhead = 96;
// A slice of the owner's thread for handing messages on.
constexpr qint64 drainSliceNs = 10'000'000;
} // namespace

void MqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* client = static_cast<MqttClient*>(self);
    // A 20-byte topic with a 100-byte payload costs 20 + 100 + 96 = 216, so the default 4 MiB
    // inbox holds 19418 of them.
    const qint64 cost = qint64(std::strlen(message->topic)) + message->payloadlen + messageOverhead;
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(client->inboxLock);
        if (message->payloadlen > client->opts.maxPayloadBytes ||
            client->inboxCost + cost > client->opts.inboxBytes) {
            client->dropped.fetch_add(1, std::memory_order_relaxed);
        } else {
            // Topic and payload are copied, as libmosquitto frees the message after the callback.
            client->inbox.push_back(
                {QByteArray(message->topic),
                 QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
                 message->retain, cost});
            client->inboxCost += cost;
        }
        // One drain at a time is queued, however many messages wait.
        post = !client->drainPosted;
        client->drainPosted = true;
    }
    if (post)
        client->post([client] { client->drainInbox(); });
}

void MqttClient::drainInbox()
{
    QElapsedTimer spent;
    spent.start();
    for (;;) {
        const qint64 lost = dropped.exchange(0, std::memory_order_relaxed);
        if (lost > 0)
            emit messagesDropped(lost);
        Message message;
        {
            std::lock_guard<std::mutex> lock(inboxLock);
            // Tested and cleared under the lock that onMessage() pushes under, so a message
            // arriving right after finds the flag false and posts a new drain.
            if (inbox.empty()) {
                drainPosted = false;
                return;
            }
            // Leaves drainPosted true, because the drain posted below carries on with the rest.
            if (spent.nsecsElapsed() >= drainSliceNs)
                break;
            message = std::move(inbox.front());
            inbox.pop_front();
            inboxCost -= message.cost;
        }
        // Emitted with the lock released, so a slot may call inboxBytesNow() or stop(), which take
        // it, and the network thread can keep filling the inbox.
        emit messageReceived(message.topic, message.payload, message.retained);
        // A slot may have stopped the client.
        if (!mosq)
            return;
    }
    post([this] { drainInbox(); });
}

qint64 MqttClient::inboxBytesNow()
{
    std::lock_guard<std::mutex> lock(inboxLock);
    return inboxCost;
}

void MqttClient::handleConnack(int rc)
{
    // The answer timer runs on after a refusal, but its report is muted by the episode begun here.
    if (rc != 0) {
        const QString message =
            tr("The MQTT broker at %1 refused the login (%2); trying again")
                .arg(brokerName(), QString::fromUtf8(mosquitto_connack_string(rc)));
        emit attemptFailed(message);
        fail(message);
        return;
    }
    answerTimer.stop();
    if (inEpisode)
        qCInfo(lsmMqtt) << "connected to" << brokerName() << "again";
    inEpisode = false;
    connectedNow = true;
    // Asked for before connected() is emitted, so that what a slot publishes then is queued behind
    // the subscriptions.
    for (const auto& subscription : std::as_const(subscriptions))
        mosquitto_subscribe(mosq, nullptr, subscription.first.constData(), subscription.second);
    emit connected();
}

void MqttClient::handleDisconnect(int rc, const QString& reason)
{
    // Tells a lost connection from one that never got as far as a login, which is worded as
    // unreachable.
    const bool wasConnected = connectedNow;
    connectedNow = false;
    if (wasConnected)
        emit disconnected();
    // A refused login closes the connection too; that episode is told already.
    if (rc == MOSQ_ERR_CONN_REFUSED)
        return;
    if (!wasConnected) {
        handleUnreachable(reason);
        return;
    }
    const QString message = tr("Lost the connection to the MQTT broker at %1 (%2); trying again")
                                .arg(brokerName(), reason);
    emit attemptFailed(message);
    // run() posts handleUnreachable() for the same drop, but later, so this wording is the one
    // that reaches problem().
    fail(message);
}

void MqttClient::handleUnreachable(const QString& reason)
{
    const QString message =
        tr("Cannot reach the MQTT broker at %1 (%2); trying again").arg(brokerName(), reason);
    emit attemptFailed(message);
    fail(message);
}

void MqttClient::fail(const QString& message)
{
    // Three failed attempts in a row thus give a single problem(), while attemptFailed() is
    // emitted by the handlers regardless.
    if (inEpisode)
        return;
    inEpisode = true;
    // Whoever listens tells it (the events, or standard error without a
    // window); logging it as well would say it twice.
    qCDebug(lsmMqtt).noquote() << message;
    emit problem(message);
}
