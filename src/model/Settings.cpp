/*
 * Reads and writes options through one table that holds each option's stored name, default and
 * allowed range. A key is turned into its row by position, and value() checks numbers and switches
 * against that row before handing them out. Nothing is cached here: each read or write makes its
 * own QSettings, which finds the store by the application identity, so setIdentity() has to run
 * before the first of them.
 */
#include "model/Settings.h"

#include <QCoreApplication>
#include <QSettings>
#include <climits>

namespace {
struct Option
{
    Settings::Key key;
    const char* name;
    // Its type picks the check in value(), so a whole-number option needs an int here and a switch
    // needs a bool.
    QVariant fallback;
    // Both ends are allowed; value() applies them only where the default is an int.
    int low;
    int high;
};

// The key names are those stored by every earlier version: keep them.
const Option options[] = {
    {Settings::Key::NodeTimeout, "NodeTimeout", 20, 1, 180},
    {Settings::Key::TempInCelsius, "TempInCelsius", true, INT_MIN, INT_MAX},
    {Settings::Key::ArrangeTree, "ArrangeTree", true, INT_MIN, INT_MAX},
    {Settings::Key::RecordCaptures, "RecordCaptures", true, INT_MIN, INT_MAX},
    {Settings::Key::KeepSessionsDays, "KeepSessionsDays", 30, 1, 3650},
    {Settings::Key::MqttBrokerUrl, "MqttBrokerUrl", QString(), INT_MIN, INT_MAX},
    {Settings::Key::MqttUser, "MqttUser", QString(), INT_MIN, INT_MAX},
    {Settings::Key::MqttTopicRoot, "MqttTopicRoot", QString(), INT_MIN, INT_MAX},
    {Settings::Key::MqttDiscovery, "MqttDiscovery", true, INT_MIN, INT_MAX},
    {Settings::Key::MqttDiscoveryPrefix, "MqttDiscoveryPrefix", QStringLiteral("homeassistant"),
     INT_MIN, INT_MAX},
    {Settings::Key::MqttCaFile, "MqttCaFile", QString(), INT_MIN, INT_MAX},
    {Settings::Key::MqttPasswordFile, "MqttPasswordFile", QString(), INT_MIN, INT_MAX},
    {Settings::Key::AlertLowVoltage, "AlertLowVoltage", true, INT_MIN, INT_MAX},
    // Tenths of a volt; a report carries a signed byte, so at most 12.7 V.
    {Settings::Key::AlertVoltageTenths, "AlertVoltageTenths", 24, 1, 127},
    {Settings::Key::AlertNodeLost, "AlertNodeLost", true, INT_MIN, INT_MAX},
    {Settings::Key::AlertNodeBack, "AlertNodeBack", true, INT_MIN, INT_MAX},
    {Settings::Key::AlertMutedNodes, "AlertMutedNodes", QVariantList(), INT_MIN, INT_MAX},
    {Settings::Key::LastSite, "LastSite", QString(), INT_MIN, INT_MAX},
    {Settings::Key::ShowOverview, "ShowOverview", true, INT_MIN, INT_MAX},
    {Settings::Key::ShowPlan, "ShowPlan", false, INT_MIN, INT_MAX},
};

const Option& option(Settings::Key key)
{
    // The enum value is the index, so the rows must stand in the same order as Settings::Key. A
    // key added at a different place in one of them would read a wrong row or run past the end.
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
    // The store is a text file anyone can edit: a value of the wrong kind or
    // outside its range reads as the default.
    const Option& o = option(key);
    const QVariant stored = QSettings().value(QLatin1String(o.name));
    if (!stored.isValid())
        return o.fallback;
    switch (o.fallback.typeId()) {
    case QMetaType::Int: {
        bool ok = false;
        const int number = stored.toInt(&ok);
        // A stored 200 for NodeTimeout is above 180 and reads as 20; 180 itself is kept.
        return ok && inRange(key, number) ? QVariant(number) : o.fallback;
    }
    case QMetaType::Bool: {
        // A text store can give back a string where a bool was written, so both forms are
        // accepted. Case and outer blanks do not matter: TRUE is true, while yes gives the
        // default.
        if (stored.typeId() == QMetaType::Bool)
            return stored;
        static const QStringList yes = {QStringLiteral("true"), QStringLiteral("1")};
        static const QStringList no = {QStringLiteral("false"), QStringLiteral("0")};
        const QString text = stored.toString().trimmed().toLower();
        return yes.contains(text)  ? QVariant(true)
               : no.contains(text) ? QVariant(false)
                                   : o.fallback;
    }
    default:
        // Texts and lists are returned as stored; mutedNodes() checks its entries itself.
        return stored;
    }
}

void Settings::setValue(Key key, const QVariant& value)
{
    // The range is applied on reading, so a caller that needs its number kept asks inRange()
    // first.
    QSettings().setValue(QLatin1String(option(key).name), value);
}

QString Settings::name(Key key)
{
    return QLatin1String(option(key).name);
}

QList<Settings::Key> Settings::keys()
{
    QList<Key> all;
    for (const Option& o : options)
        all.append(o.key);
    return all;
}

QVariant Settings::defaultValue(Key key)
{
    return option(key).fallback;
}

bool Settings::inRange(Key key, int value)
{
    return value >= option(key).low && value <= option(key).high;
}

int Settings::lowest(Key key)
{
    return option(key).low;
}

int Settings::highest(Key key)
{
    return option(key).high;
}

QList<int> Settings::mutedNodes()
{
    // Stored as a plain list; the ini store reads it back as strings.
    QList<int> addresses;
    for (const QVariant& stored : value(Key::AlertMutedNodes).toList()) {
        bool ok = false;
        const int address = stored.toInt(&ok);
        // An entry that is not a number is dropped and the others are kept.
        if (ok)
            addresses << address;
    }
    return addresses;
}

void Settings::setMutedNodes(const QList<int>& addresses)
{
    QVariantList stored;
    for (int address : addresses)
        stored << address;
    setValue(Key::AlertMutedNodes, stored);
}
