#pragma once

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
        AlertLowVoltage,
        AlertVoltageTenths,
        AlertNodeLost,
        AlertNodeBack,
        AlertMutedNodes,
    };

    // The store's identity; stored options live under it.
    static void setIdentity();

    static QVariant value(Key key);
    static void setValue(Key key, const QVariant& value);
    static QVariant defaultValue(Key key);
    // Whether a number may be stored for an option with a range; always true
    // for an option without one.
    static bool inRange(Key key, int value);

    static int nodeTimeout() { return value(Key::NodeTimeout).toInt(); }
    static bool tempInCelsius() { return value(Key::TempInCelsius).toBool(); }
    // Whether the map lays the tree out by itself.
    static bool arrangeTree() { return value(Key::ArrangeTree).toBool(); }
    // The addresses whose alerts the user muted.
    static QList<int> mutedNodes();
    static void setMutedNodes(const QList<int>& addresses);
};
