#pragma once

#include <QList>
#include <QVariant>

// The options that outlive a run, each with its key, default and range in
// one table. Reads and writes go straight to the store, so a value written is
// seen by every later reader.
class Settings
{
public:
    enum class Key {
        NodeTimeout,
        TempInCelsius,
        ArrangeTree,
        RecordCaptures,
        KeepSessionsDays,
        MqttBrokerUrl,
        MqttUser,
        MqttTopicRoot,
        MqttDiscovery,
        MqttDiscoveryPrefix,
        MqttCaFile,
        MqttPasswordFile,
        AlertLowVoltage,
        AlertVoltageTenths,
        AlertNodeLost,
        AlertNodeBack,
        AlertMutedNodes,
        LastSite,
        ShowOverview,
        ShowPlan,
    };

    // The store's identity; stored options live under it.
    static void setIdentity();

    static QVariant value(Key key);
    static void setValue(Key key, const QVariant& value);
    static QVariant defaultValue(Key key);
    // Whether a number may be stored for an option with a range; always true
    // for an option without one.
    static bool inRange(Key key, int value);
    static int lowest(Key key);
    static int highest(Key key);

    static int nodeTimeout() { return value(Key::NodeTimeout).toInt(); }
    static bool tempInCelsius() { return value(Key::TempInCelsius).toBool(); }
    // Whether the map lays the tree out by itself.
    static bool arrangeTree() { return value(Key::ArrangeTree).toBool(); }
    static bool showOverview() { return value(Key::ShowOverview).toBool(); }
    // Whether the map shows the floor plan rather than the tree.
    static bool showPlan() { return value(Key::ShowPlan).toBool(); }
    // Whether each capture is kept in a session file.
    static bool recordCaptures() { return value(Key::RecordCaptures).toBool(); }
    // Sessions last written longer ago are deleted at start-up.
    static int keepSessionsDays() { return value(Key::KeepSessionsDays).toInt(); }
    // The stored name of an option, as session files list the options in force.
    static QString name(Key key);
    static QList<Key> keys();
    // Empty: nothing is published. The password is never stored here: it
    // comes from the password file or the environment.
    static QString mqttBrokerUrl() { return value(Key::MqttBrokerUrl).toString(); }
    // Empty: lumenwick/<port name>.
    static QString mqttTopicRoot() { return value(Key::MqttTopicRoot).toString(); }
    // The addresses whose alerts the user muted.
    // The site file opened last; empty: the default site.
    static QString lastSite() { return value(Key::LastSite).toString(); }
    static QList<int> mutedNodes();
    static void setMutedNodes(const QList<int>& addresses);
};
