/*
 * Runs a private mosquitto process for a test, together with a client that records what the broker
 * delivers. The constructor prepares everything on disk (password file, certificates for TLS,
 * configuration) and picks the port; a failed tool is noted in `failure`, which start() checks
 * before it launches anything. start() and stop() then work on the same port and files.
 * clientOptions() gives a client the matching address, login and CA, and MqttInbox::listen() uses
 * them to connect and subscribe before the test goes on.
 */
#include "MosquittoBroker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A port the kernel just gave out on the loopback address.
quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // The port stays zero in the address, which asks bind() for any free one; getsockname() then
    // reads back the choice. If either call fails the result is 0, which start() reports as "no
    // free port".
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}
} // namespace

MosquittoBroker::MosquittoBroker(Transport transport) : tls(transport == Transport::Tls)
{
    // The configuration logs to stderr while readAll() reads standard output, so start() would
    // never see the broker's messages if the channels were not merged.
    process.setProcessChannelMode(QProcess::MergedChannels);
    listenPort = freeLoopbackPort();
    const QString passwordFile = files.filePath(QStringLiteral("passwd"));
    // execute() blocks until the tool ends. It returns -2 if the tool cannot be started and -1 if
    // it crashes, so a machine without mosquitto_passwd ends up in the same message as a nonzero
    // exit code.
    const int rc = QProcess::execute(QStringLiteral("mosquitto_passwd"),
                                     {QStringLiteral("-b"), QStringLiteral("-c"), passwordFile,
                                      QLatin1String(user), QLatin1String(password)});
    if (rc != 0)
        failure = QStringLiteral("mosquitto_passwd failed (%1)").arg(rc);
    QFile::setPermissions(passwordFile, QFile::ReadOwner | QFile::WriteOwner);
    // Run as root, mosquitto would drop to its own user and not read our files.
    const passwd* me = ::getpwuid(::geteuid());
    // On failure this is empty and `failure` is set, so the configuration below is written without
    // TLS lines but start() refuses to use it.
    const QString tlsLines = tls ? makeCertificates() : QString();
    QFile config(files.filePath(QStringLiteral("mosquitto.conf")));
    if (config.open(QIODevice::WriteOnly)) {
        // The three strings go in with one arg() call, so a percent sign in a path is not taken
        // for a placeholder. The TLS lines only apply to a listener, so they must follow the
        // listener line.
        config.write(
            QStringLiteral(
                "listener %1 127.0.0.1\n"
                "allow_anonymous false\n"
                "password_file %2\n"
                "persistence false\n"
                "log_dest stderr\n"
                "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n"
                "user %3\n%4")
                .arg(listenPort)
                .arg(passwordFile, QString::fromLocal8Bit(me ? me->pw_name : "nobody"), tlsLines)
                .toLocal8Bit());
    }
}

MosquittoBroker::~MosquittoBroker()
{
    // Ends the broker while its files still exist, and with SIGTERM first, where the destructor of
    // QProcess would kill it outright.
    stop();
}

bool MosquittoBroker::start()
{
    // A failure sticks: one from the constructor or from an earlier start() makes each later call
    // return false, with the first reason kept.
    if (!failure.isEmpty())
        return false;
    if (listenPort == 0) {
        failure = QStringLiteral("no free port");
        return false;
    }
    process.start(QStringLiteral("mosquitto"),
                  {QStringLiteral("-c"), files.filePath(QStringLiteral("mosquitto.conf"))});
    if (!process.waitForStarted()) {
        failure = process.errorString();
        return false;
    }
    // The broker says when its listener is open.
    QByteArray said;
    // One limit of 10 s for the whole startup, not for each read: if the first output takes 4 s,
    // the next wait gets at most 6 s.
    const QDeadlineTimer deadline(10000);
    // Output is gathered across reads because the word may arrive split in two. What is read here
    // is gone from the process, so after a successful start log() returns only later lines.
    while (!said.contains("running")) {
        if (process.state() != QProcess::Running ||
            !process.waitForReadyRead(deadline.remainingTime())) {
            failure = QStringLiteral("mosquitto did not start: %1")
                          .arg(QString::fromLocal8Bit(said + process.readAll()));
            return false;
        }
        said += process.readAll();
    }
    return true;
}

void MosquittoBroker::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // A broker that ignores SIGTERM for 10 s is killed; the second wait collects the ended
    // process, so that start() finds it not running.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

QString MosquittoBroker::makeCertificates()
{
    const QString ca = caFile();
    const QString caKey = files.filePath(QStringLiteral("ca.key"));
    const QString key = files.filePath(QStringLiteral("broker.key"));
    const QString request = files.filePath(QStringLiteral("broker.csr"));
    const QString certificate = files.filePath(QStringLiteral("broker.crt"));
    const QString names = files.filePath(QStringLiteral("names.cnf"));
    QFile namesFile(names);
    if (namesFile.open(QIODevice::WriteOnly))
        namesFile.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // Closing flushes the names to disk before openssl reads them.
    namesFile.close();
    const QStringList ecKey{
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The order matters, as the last step reads what the first two write: a self-signed CA, then
    // the broker's key and signing request, then the certificate signed by that CA. The keys are
    // left unencrypted (-nodes), so the broker can load them without asking for a passphrase.
    const QList<QStringList> steps{
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
            QStringList{QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), ca,
                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=Lumenwick test CA")},
        QStringList{QStringLiteral("req")} + ecKey +
            QStringList{QStringLiteral("-keyout"), key, QStringLiteral("-out"), request,
                        QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
        QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                    QStringLiteral("-CA"), ca, QStringLiteral("-CAkey"), caKey,
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), certificate,
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                    names},
    };
    for (const QStringList& step : steps) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), step);
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            failure =
                QStringLiteral("openssl %1 failed: %2")
                    .arg(step.first(), QString::fromLocal8Bit(openssl.readAllStandardError()));
            return QString();
        }
    }
    return QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\n").arg(ca, certificate, key);
}

MqttClient::Options MosquittoBroker::clientOptions() const
{
    MqttClient::Options options;
    options.broker.host = QStringLiteral("127.0.0.1");
    options.broker.port = listenPort;
    options.user = QLatin1String(user);
    options.password = password;
    options.retryFirstSeconds = 1;
    options.retryLastSeconds = 1;
    options.broker.tls = tls;
    // The CA file exists only when the constructor made certificates, so a plain connection leaves
    // the option unset.
    if (tls)
        options.caFile = caFile();
    return options;
}

bool MqttInbox::listen(const MosquittoBroker& broker, const QByteArray& filter)
{
    // Connected before the client starts, so that retained messages, which a broker sends as soon
    // as it takes a subscription, are recorded too.
    connect(&mqtt, &MqttClient::messageReceived, this,
            [this](const QByteArray& topic, const QByteArray& payload, bool retained) {
                byTopic[topic].append(payload);
                retainedFlags[topic] = retained;
            });
    mqtt.subscribe(filter, 1);
    // Connected is not yet subscribed: a message published before the broker
    // takes the subscription would pass this inbox by.
    QSignalSpy subscribed(&mqtt, &MqttClient::subscribed);
    return mqtt.start(broker.clientOptions()) && subscribed.wait(10000);
}

QByteArray MqttInbox::last(const QByteArray& topic) const
{
    const QList<QByteArray> seen = byTopic.value(topic);
    // The marker tells a topic never heard from apart from one whose latest payload is empty.
    return seen.isEmpty() ? QByteArray("<nothing>") : seen.last();
}

void MqttInbox::forgetAllButLatest()
{
    // last() needs a non-empty list. That holds because a topic enters the hash together with its
    // first payload; code that changes the public byTopic must keep it so.
    for (QList<QByteArray>& seen : byTopic)
        seen = QList<QByteArray>{seen.last()};
}

QList<QByteArray> MqttInbox::topicsHolding(const QByteArray& prefix) const
{
    // In MQTT an empty retained payload clears a topic, so a topic whose latest payload is empty
    // is left out even if it held something before. The result is sorted because QHash has no
    // fixed order to compare against.
    QList<QByteArray> topics;
    for (auto it = byTopic.cbegin(); it != byTopic.cend(); ++it)
        if (it.key().startsWith(prefix) && !it.value().isEmpty() && !it.value().last().isEmpty())
            topics.append(it.key());
    std::sort(topics.begin(), topics.end());
    return topics;
}
