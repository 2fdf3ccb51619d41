#include "Settings.h"

#include <QCoreApplication>
#include <QSettings>
#include <climits>

namespace {
struct Option
{
    Settings::Key key;
    const char* name;
    QVariant fallback;
    int low;
    int high;
};

const Option& option(Settings::Key key)
{
    // The key names are those stored by every earlier version: keep them.
    static const Option options[] = {
        {Settings::Key::NodeTimeout, "NodeTimeout", 20, 1, 180},
        {Settings::Key::TempInCelsius, "TempInCelsius", true, INT_MIN, INT_MAX},
        {Settings::Key::ArrangeTree, "ArrangeTree", true, INT_MIN, INT_MAX},
        {Settings::Key::MqttBrokerUrl, "MqttBrokerUrl", QString(), INT_MIN, INT_MAX},
        {Settings::Key::MqttUser, "MqttUser", QString(), INT_MIN, INT_MAX},
        {Settings::Key::MqttTopicRoot, "MqttTopicRoot", QString(), INT_MIN, INT_MAX},
        {Settings::Key::MqttDiscovery, "MqttDiscovery", true, INT_MIN, INT_MAX},
        {Settings::Key::MqttDiscoveryPrefix, "MqttDiscoveryPrefix", QStringLiteral("homeassistant"),
         INT_MIN, INT_MAX},
        {Settings::Key::MqttCaFile, "MqttCaFile", QString(), INT_MIN, INT_MAX},
        {Settings::Key::MqttPasswordFile, "MqttPasswordFile", QString(), INT_MIN, INT_MAX},
    };
    return options[int(key)];
}
} // namespace

void Settings::setIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vantrel.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Lumenwik Sensor Monitor"));
}

QVariant Settings::value(Key key)
{
    const Option& o = option(key);
    return QSettings().value(QLatin1String(o.name), o.fallback);
}

void Settings::setValue(Key key, const QVariant& value)
{
    QSettings().setValue(QLatin1String(option(key).name), value);
}

QVariant Settings::defaultValue(Key key)
{
    return option(key).fallback;
}

bool Settings::inRange(Key key, int value)
{
    return value >= option(key).low && value <= option(key).high;
}
