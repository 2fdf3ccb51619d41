#pragma once

#include "link/MqttClient.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's mosquitto on 127.0.0.1 on a free port, with its own configuration
// and password file in a temporary directory; only the user set here may log
// in. With TLS, its certificate for 127.0.0.1 is signed by a CA made for it
// (caFile()). Stopped (and its files removed) with the object.
class MosquittoBroker
{
public:
    static constexpr const char* user = "lumenwick";
    static constexpr const char* password = "wick-1234";

    enum class Transport { Plain, Tls };

    explicit MosquittoBroker(Transport transport = Transport::Plain);
    ~MosquittoBroker();

    // Starts the broker and waits until it listens; false with the reason in
    // error(). May follow stop(), on the same port.
    bool start();
    // SIGTERM, and waits for the process to end.
    void stop();
    quint16 port() const { return listenPort; }
    QString error() const { return failure; }
    // What the broker has logged since it started, for a failure's message.
    QString log() { return QString::fromLocal8Bit(process.readAll()); }
    QString dir() const { return files.path(); }
    QString caFile() const { return files.filePath(QStringLiteral("ca.crt")); }
    // Options to log in as the user, retrying each second (the tests restart
    // the broker); with TLS, trusting caFile().
    MqttClient::Options clientOptions() const;

private:
    // The CA and the broker's key and certificate; the lines for the listener.
    QString makeCertificates();

    bool tls = false;
    QTemporaryDir files;
    QProcess process;
    quint16 listenPort = 0;
    QString failure;
};

// A client of the broker that keeps what it receives, by topic, the latest last.
class MqttInbox : public QObject
{
public:
    // Subscribes to the filter and waits until the broker has taken the
    // subscription; false if it cannot.
    bool listen(const MosquittoBroker& broker, const QByteArray& filter);
    // The latest payload on the topic, "<nothing>" before any.
    QByteArray last(const QByteArray& topic) const;
    QList<QByteArray> all(const QByteArray& topic) const { return byTopic.value(topic); }
    bool retained(const QByteArray& topic) const { return retainedFlags.value(topic); }
    // The topics with a non-empty latest payload starting with the prefix.
    QList<QByteArray> topicsHolding(const QByteArray& prefix) const;
    MqttClient& client() { return mqtt; }
    // Keeps only the latest payload of each topic, for long runs.
    void forgetAllButLatest();

    QHash<QByteArray, QList<QByteArray>> byTopic;

private:
    QHash<QByteArray, bool> retainedFlags;
    MqttClient mqtt;
};
