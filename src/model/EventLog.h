#pragma once

#include "model/AlertRules.h"

#include <QAbstractListModel>
#include <QString>
#include <deque>

// What an event line is about, as stored with a session: a short, stable name
// for each kind (see EventLog::kindName).
enum class EventKind {
    CaptureStarted,
    CapturePaused,
    CaptureStopped,
    PortOpened,
    PortClosed,
    PortFailed,
    PingAnswered,
    PingUnanswered,
    DonglePlugged,
    DongleUnplugged,
    NodeJoined,
    NodePlaceholder,
    NodeRemoved,
    DamagedFrames,
    RecordingFailed,
    BrokerProblem,
    // Alerts, in the order of AlertKind.
    LowVoltage,
    LowVoltageCleared,
    NodeLost,
    NodeBack,
};

// What the events panel's filter sorts lines by, besides alerts: the link
// (port, ping, plug, damaged frames), the nodes (joined, silent, removed),
// and the rest (the capture, recording, the broker).
enum class EventGroup { Link, Nodes, Other };

struct EventEntry
{
    // When the line was written, since the Unix epoch (the recorded time
    // during a replay): lines are in the order of these times.
    qint64 timeMs = 0;
    EventKind kind = EventKind::CaptureStarted;
    // For a node the address as 0x%04X; for a port its name and the reason.
    QString detail;
    QString text;
    bool alert = false;
    // The moment the line is about, which sessions keep: for an alert that of
    // the report or the silence that raised it, often well before the line.
    qint64 happenedMs = 0;
};

// The time-stamped lines of what happened to the capture, the port, the
// dongle and the nodes, newest last. Holds the last `capacity` lines: a long
// capture must not grow without end, and dropping the oldest one by one would
// make every view of the list move its rows once per line.
class EventLog : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TimeRole = Qt::UserRole + 1, // qint64, ms since the Unix epoch
        KindRole,                    // the kind's name
        DetailRole,
        AlertRole,
    };

    static constexpr int capacity = 10000;
    // When full, this many of the oldest go at once.
    static constexpr int dropChunk = 1000;

    explicit EventLog(QObject* parent = nullptr);

    static QString kindName(EventKind kind);
    static EventGroup groupOf(EventKind kind);
    static EventKind kindOf(AlertKind kind);
    // A node as the detail names it.
    static QString addressDetail(int address);

    void add(qint64 timeMs, EventKind kind, const QString& detail, const QString& text);
    // An alert's line, written at timeMs about what happened at happenedMs.
    void addAlert(qint64 timeMs, qint64 happenedMs, EventKind kind, const QString& detail,
                  const QString& text);
    // Damaged frames come in bursts on a bad line: they add up on one line per
    // second of timeMs instead of a line each.
    void noteDamagedFrames(int count, qint64 timeMs);
    void clear();

    const EventEntry& entry(int row) const { return entries[std::size_t(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void eventAdded(const EventEntry& entry);
    // The line of damaged frames of the current second counted more.
    void eventUpdated(const EventEntry& entry);

private:
    void append(EventEntry entry);
    void dropOldest();

    std::deque<EventEntry> entries;
    // Lines ever added before the first one held: with it a line keeps one
    // number however many go before it.
    qint64 dropped = 0;
    // The line of damaged frames still counting, by that number; -1 when none.
    qint64 damagedLine = -1;
    qint64 damagedSecond = 0;
};
