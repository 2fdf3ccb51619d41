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
        {Settings::Key::AlertLowVoltage, "AlertLowVoltage", true, INT_MIN, INT_MAX},
        // Tenths of a volt; a report carries a signed byte, so at most 12.7 V.
        {Settings::Key::AlertVoltageTenths, "AlertVoltageTenths", 24, 1, 127},
        {Settings::Key::AlertNodeLost, "AlertNodeLost", true, INT_MIN, INT_MAX},
        {Settings::Key::AlertNodeBack, "AlertNodeBack", true, INT_MIN, INT_MAX},
        {Settings::Key::AlertMutedNodes, "AlertMutedNodes", QVariantList(), INT_MIN, INT_MAX},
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

QList<int> Settings::mutedNodes()
{
    // Stored as a plain list; the ini store reads it back as strings.
    QList<int> addresses;
    for (const QVariant& stored : value(Key::AlertMutedNodes).toList()) {
        bool ok = false;
        const int address = stored.toInt(&ok);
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
