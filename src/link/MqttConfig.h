#pragma once

#include <QByteArray>
#include <QString>

// Where the monitor publishes, and the checks on every value that ends up in
// a topic or a login. Each check returns false with a reason a person can act
// on; nothing from outside reaches the broker unchecked.

struct MqttBroker
{
    QString host;
    quint16 port = 0;
    bool tls = false;
};

// mqtt://host[:port] (1883) or mqtts://host[:port] (8883); nothing else.
bool parseBrokerUrl(const QString& url, MqttBroker& broker, QString& reason);

// A topic root or discovery prefix: printable text in non-empty levels, no
// wildcard, no leading or trailing slash, not a broker's own "$" topics.
bool validateTopicRoot(const QString& root, QString& reason);

// mqtt://host[:port]/<root>: a broker address followed by a topic root,
// percent-encoding allowed. The root is empty when the URL has none.
bool parseTopicUrl(const QString& url, MqttBroker& broker, QString& root, QString& reason);

// The variable the password may come from instead of a file.
inline constexpr const char* mqttPasswordVariable = "LUMENWICK_MQTT_PASSWORD";

// The password from the file when its path is set (a regular file of mode
// 0600, first line only), otherwise from the environment; empty when neither
// is set. Never logged.
bool loadMqttPassword(const QString& passwordFile, QByteArray& password, QString& reason);
