#include "MqttClient.h"

#include <QFile>
#include <QMetaObject>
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
    stop();
    initLibrary();
    opts = options;
    mosq = mosquitto_new(nullptr, true, this);
    if (!mosq) {
        fail(tr("Cannot set up the MQTT connection"));
        return false;
    }
    mosquitto_connect_callback_set(mosq, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(mosq, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(mosq, &MqttClient::onMessage);
    mosquitto_reconnect_delay_set(mosq, unsigned(opts.retryFirstSeconds),
                                  unsigned(opts.retryLastSeconds), true);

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

    inEpisode = false;
    answerTimer.start(opts.answerTimeoutMs);
    const int rc = mosquitto_connect_async(mosq, opts.broker.host.toUtf8().constData(),
                                           opts.broker.port, opts.keepAliveSeconds);
    // The network thread retries even when the first attempt failed at once.
    if (rc != MOSQ_ERR_SUCCESS)
        fail(tr("Cannot reach the MQTT broker at %1 (%2); trying again")
                 .arg(brokerName(), errorText(rc)));
    if (mosquitto_loop_start(mosq) != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(mosq);
        mosq = nullptr;
        answerTimer.stop();
        fail(tr("Cannot start the MQTT network thread"));
        return false;
    }
    qCInfo(lsmMqtt) << "connecting to" << brokerName() << (opts.broker.tls ? "(TLS)" : "");
    return true;
}

void MqttClient::stop()
{
    if (!mosq)
        return;
    answerTimer.stop();
    const bool wasConnected = connectedNow;
    mosquitto_disconnect(mosq);
    // Connected, the loop ends once the goodbye is written, after what was
    // queued before it; otherwise it may be sleeping before a retry.
    mosquitto_loop_stop(mosq, !wasConnected);
    mosquitto_destroy(mosq);
    mosq = nullptr;
    connectedNow = false;
    if (wasConnected)
        emit disconnected();
}

bool MqttClient::publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain)
{
    if (!mosq)
        return false;
    return mosquitto_publish(mosq, nullptr, topic.constData(), int(payload.size()),
                             payload.constData(), qos, retain) == MOSQ_ERR_SUCCESS;
}

void MqttClient::subscribe(const QByteArray& filter, int qos)
{
    subscriptions.append({filter, qos});
    if (mosq && connectedNow)
        mosquitto_subscribe(mosq, nullptr, filter.constData(), qos);
}

// The callbacks run on libmosquitto's thread: they only pass what they learnt on.
void MqttClient::onConnect(mosquitto*, void* self, int rc)
{
    auto* client = static_cast<MqttClient*>(self);
    QMetaObject::invokeMethod(
        client, [client, rc] { client->handleConnack(rc); }, Qt::QueuedConnection);
}

void MqttClient::onDisconnect(mosquitto*, void* self, int rc)
{
    auto* client = static_cast<MqttClient*>(self);
    QMetaObject::invokeMethod(
        client, [client, rc] { client->handleDisconnect(rc); }, Qt::QueuedConnection);
}

void MqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* client = static_cast<MqttClient*>(self);
    QByteArray topic(message->topic);
    QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    const bool retained = message->retain;
    QMetaObject::invokeMethod(
        client,
        [client, topic, payload, retained] {
            emit client->messageReceived(topic, payload, retained);
        },
        Qt::QueuedConnection);
}

void MqttClient::handleConnack(int rc)
{
    if (!mosq)
        return;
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
    for (const auto& subscription : std::as_const(subscriptions))
        mosquitto_subscribe(mosq, nullptr, subscription.first.constData(), subscription.second);
    emit connected();
}

void MqttClient::handleDisconnect(int rc)
{
    if (!mosq)
        return;
    const bool wasConnected = connectedNow;
    connectedNow = false;
    if (wasConnected)
        emit disconnected();
    // A refused login closes the connection too; that episode is told already.
    if (rc == MOSQ_ERR_CONN_REFUSED)
        return;
    const QString message =
        wasConnected ? tr("Lost the connection to the MQTT broker at %1 (%2); trying again")
                           .arg(brokerName(), errorText(rc))
                     : tr("Cannot reach the MQTT broker at %1 (%2); trying again")
                           .arg(brokerName(), errorText(rc));
    emit attemptFailed(message);
    fail(message);
}

void MqttClient::fail(const QString& message)
{
    if (inEpisode)
        return;
    inEpisode = true;
    qCWarning(lsmMqtt).noquote() << message;
    emit problem(message);
}
