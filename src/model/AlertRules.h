#pragma once

#include <QHash>
#include <QLoggingCategory>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lsmAlerts)

enum class AlertKind { LowVoltage, LowVoltageCleared, NodeLost, NodeBack };

// One alert as raised, stamped with the capture's time (that of the report
// or removal that raised it), so that a replay raises it at the same moment.
struct Alert
{
    AlertKind kind = AlertKind::LowVoltage;
    int address = 0;
    qint64 timeMs = 0;
    QString text;

    // "low-voltage", "low-voltage-cleared", "node-lost" or "node-back".
    static QString kindName(AlertKind kind);
    QString kindName() const { return kindName(kind); }
    // The node's address as "0x287C".
    static QString addressText(int address);
    // Whether the alert opens an episode rather than closing one.
    bool startsEpisode() const
    {
        return kind == AlertKind::LowVoltage || kind == AlertKind::NodeLost;
    }
};
Q_DECLARE_METATYPE(Alert)

// Which rules are on, and the voltage below which a node is low.
struct AlertConfig
{
    bool lowVoltage = true;
    int thresholdTenths = 24;
    bool nodeLost = true;
    bool nodeBack = true;

    // As stored in Settings.
    static AlertConfig stored();
    void store() const;
    bool operator==(const AlertConfig& other) const;
};

// Watches the reports and the removals of silent nodes, and raises one alert
// per episode: a low supply voltage (ended with 0.1 V of hysteresis), a node
// lost, a lost node back. Mutes are kept by address in Settings, so that a
// node stays muted through a new capture and the next run.
class AlertRules : public QObject
{
    Q_OBJECT

public:
    // Takes the rules and the mutes from Settings.
    explicit AlertRules(QObject* parent = nullptr);

    AlertConfig config() const { return rules; }
    // Episodes of a rule turned off end without an alert.
    void setConfig(const AlertConfig& config);
    void reloadSettings();

    // One report; a placeholder has not reported itself and is left alone.
    void report(int address, int voltageTenths, qint64 timeMs, bool placeholder);
    // The node was removed after its silence, at this capture time.
    void nodeLost(int address, qint64 timeMs);
    // The node was removed after timeoutMs of silence: lost at its last
    // report plus that, so that a replay loses it at the same moment.
    void nodeTimedOut(int address, int timeoutMs);
    // When the node last reported, or -1 if it has not in this capture.
    qint64 lastReportMs(int address) const;

    // Muting ends the node's episodes without an alert and stores the mute.
    void setMuted(int address, bool muted);
    bool isMuted(int address) const { return muted.contains(address); }

    // Whether one of the node's episodes lasts; false while it is muted.
    bool isInAlert(int address) const;
    // Episodes begun since the capture began (a low voltage, a node lost);
    // their ends are not counted.
    int alertCount() const { return raised; }
    // A new capture: every episode and the count start afresh; mutes stay.
    void reset();

signals:
    void alertRaised(const Alert& alert);
    void alertCountChanged(int count);
    // The node's warning mark comes or goes.
    void alertStateChanged(int address, bool inAlert);
    void mutedChanged(int address, bool muted);

private:
    struct NodeState
    {
        qint64 lastReportMs = -1;
        bool low = false;
        // Removed after its silence, so that its next report is its return.
        bool gone = false;
        // Its loss was alerted and it has not come back.
        bool lost = false;
        bool inAlert() const { return low || lost; }
    };

    void raise(AlertKind kind, int address, qint64 timeMs, const QString& text);
    // Ends the episodes that are over and tells the mark if it changed.
    void settle(int address, NodeState& state, bool wasInAlert);
    QString volts(int tenths) const;

    AlertConfig rules;
    QHash<int, NodeState> nodes;
    QSet<int> muted;
    int raised = 0;
};
