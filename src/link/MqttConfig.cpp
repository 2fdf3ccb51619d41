/*
 * Turns the text of broker addresses, topic roots and password settings into checked values, or
 * into a reason that can be shown to the user. parseTopicUrl cuts its input at the first slash
 * after the host and hands the halves to parseBrokerUrl and validateTopicRoot; loadMqttPassword
 * stands apart. The functions share no state and stop at the first broken rule, so reason names
 * one problem and stays untouched on success.
 */
#include "link/MqttConfig.h"

#include <QFile>
#include <QUrl>
#include <sys/stat.h>

bool parseBrokerUrl(const QString& url, MqttBroker& broker, QString& reason)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        reason = QStringLiteral("\"%1\" is not a broker address such as mqtt://host:1883").arg(url);
        return false;
    }
    const QString scheme = parsed.scheme();
    if (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")) {
        reason = QStringLiteral("The broker address must start with mqtt:// or mqtts://");
        return false;
    }
    // A path would be mistaken for a topic root, a login for the one set apart.
    if (!parsed.userInfo().isEmpty() || !(parsed.path().isEmpty() || parsed.path() == "/") ||
        parsed.hasQuery() || parsed.hasFragment()) {
        reason = QStringLiteral("The broker address takes only a host and a port");
        return false;
    }
    const bool tls = scheme == QLatin1String("mqtts");
    // port() gives the scheme's default when the URL names none; an explicit 0 still comes through
    // and is refused below.
    const int port = parsed.port(tls ? 8883 : 1883);
    if (port < 1 || port > 65535) {
        reason = QStringLiteral("The broker's port must be between 1 and 65535");
        return false;
    }
    // The broker is filled in only after the checks, so a refused address leaves the caller's old
    // value whole.
    broker.host = parsed.host();
    broker.port = quint16(port);
    broker.tls = tls;
    return true;
}

bool validateTopicRoot(const QString& root, QString& reason)
{
    if (root.isEmpty()) {
        reason = QStringLiteral("The topic root is empty");
        return false;
    }
    if (root.startsWith('/') || root.endsWith('/')) {
        reason = QStringLiteral("The topic root must not start or end with a slash");
        return false;
    }
    if (root.contains(QLatin1String("//"))) {
        reason = QStringLiteral("The topic root has an empty level (two slashes in a row)");
        return false;
    }
    if (root.contains('+') || root.contains('#')) {
        reason = QStringLiteral("The topic root must not contain the wildcards + or #");
        return false;
    }
    if (root.startsWith('$')) {
        reason = QStringLiteral("Topics starting with $ belong to the broker");
        return false;
    }
    // Whole code points, so that a character above U+FFFF is judged once and not as two
    // surrogates.
    const QList<uint> codePoints = root.toUcs4();
    for (uint c : codePoints) {
        // Unpaired surrogates come out of toUcs4() as U+FFFD; refuse them too.
        if (!QChar::isPrint(char32_t(c)) || c == 0xFFFD) {
            reason = QStringLiteral("The topic root may hold printable characters only");
            return false;
        }
    }
    // The limit counts UTF-8 bytes, not characters: 600 letters é take 1200 bytes and are refused.
    if (root.toUtf8().size() > 1024) {
        reason = QStringLiteral("The topic root is too long");
        return false;
    }
    return true;
}

bool parseTopicUrl(const QString& url, MqttBroker& broker, QString& root, QString& reason)
{
    const QString trimmed = url.trimmed();
    const qsizetype authority = trimmed.indexOf(QLatin1String("://"));
    const qsizetype slash = authority < 0 ? -1 : trimmed.indexOf(u'/', authority + 3);
    if (!parseBrokerUrl(slash < 0 ? trimmed : trimmed.left(slash), broker, reason))
        return false;
    // Decoding comes before the check, or %2B would carry a + past it. The broker is already set
    // here, so a caller must ignore both results when this returns false.
    root = slash < 0 ? QString() : QUrl::fromPercentEncoding(trimmed.mid(slash + 1).toUtf8());
    return root.isEmpty() || validateTopicRoot(root, reason);
}

bool loadMqttPassword(const QString& passwordFile, QByteArray& password, QString& reason)
{
    password.clear();
    if (passwordFile.isEmpty()) {
        password = qgetenv(mqttPasswordVariable);
        return true;
    }
    const QByteArray path = QFile::encodeName(passwordFile);
    struct stat info
    {
    };
    // stat follows links, so the type and mode are those of the target.
    if (::stat(path.constData(), &info) != 0) {
        reason = QStringLiteral("Cannot read the password file %1").arg(passwordFile);
        return false;
    }
    // Tested before the open, which could block on a FIFO.
    if (!S_ISREG(info.st_mode)) {
        reason = QStringLiteral("The password file %1 is not a plain file").arg(passwordFile);
        return false;
    }
    // Anyone else able to read it could log in as us.
    if ((info.st_mode & 07777) != 0600) {
        // The mode must match exactly, so 0400 is refused as well as 0644; the message prints it
        // as four octal digits.
        reason = QStringLiteral("The password file %1 has mode %2; it must be 0600 (chmod 600 %1)")
                     .arg(passwordFile)
                     .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
        return false;
    }
    QFile file(passwordFile);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("Cannot read the password file %1").arg(passwordFile);
        return false;
    }
    // Only line ends are stripped, so spaces stay part of the password. An empty file gives an
    // empty password and still succeeds.
    password = file.readLine(4096);
    while (password.endsWith('\n') || password.endsWith('\r'))
        password.chop(1);
    return true;
}
