/*
 * Holds the events as rows of a list model, oldest first, and tells views and other listeners of
 * changes. add and addAlert both go through append, which drops the oldest rows when the log is
 * full, inserts the new one at the end and emits eventAdded. noteDamagedFrames folds counts from
 * the same second into one row where it can. It finds that row again by a running number, with
 * dropped counting the rows that have left the log.
 */
#include "model/EventLog.h"

#include <QCoreApplication>

namespace {
// By EventKind; sessions store these, so they never change.
const char* const kindNames[] = {
    "capture-started", "capture-paused",      "capture-stopped",  "port-opened",
    "port-closed",     "port-failed",         "ping-answered",    "ping-unanswered",
    "dongle-plugged",  "dongle-unplugged",    "node-joined",      "node-placeholder",
    "node-removed",    "damaged-frames",      "recording-failed", "broker-problem",
    "low-voltage",     "low-voltage-cleared", "node-lost",        "node-back",
};
// Catches a kind without a name but not names in the wrong order; kindName indexes the table by
// the enum's value.
static_assert(std::size(kindNames) == std::size_t(EventKind::NodeBack) + 1);

// Both -1 ms and -1000 ms give second -1, and -1001 ms gives -2; integer division alone would
// round toward zero.
qint64 secondOf(qint64 timeMs)
{
    // Floor, so that times before 1970 do not share second 0 with those after it.
    return timeMs >= 0 ? timeMs / 1000 : (timeMs - 999) / 1000;
}

QString damagedText(int count)
{
    return count == 1 ? QCoreApplication::translate("EventLog", "1 damaged frame")
                      : QCoreApplication::translate("EventLog", "%1 damaged frames").arg(count);
}
} // namespace

EventLog::EventLog(QObject* parent) : QAbstractListModel(parent) {}

QString EventLog::kindName(EventKind kind)
{
    return QLatin1String(kindNames[int(kind)]);
}

EventGroup EventLog::groupOf(EventKind kind)
{
    switch (kind) {
    case EventKind::PortOpened:
    case EventKind::PortClosed:
    case EventKind::PortFailed:
    case EventKind::PingAnswered:
    case EventKind::PingUnanswered:
    case EventKind::DonglePlugged:
    case EventKind::DongleUnplugged:
    case EventKind::DamagedFrames:
        return EventGroup::Link;
    case EventKind::NodeJoined:
    case EventKind::NodePlaceholder:
    case EventKind::NodeRemoved:
        return EventGroup::Nodes;
    // Capture, recording, broker and alert kinds land here, and so does a new kind without a case
    // above.
    default:
        return EventGroup::Other;
    }
}

EventKind EventLog::kindOf(AlertKind kind)
{
    // Converts by offset, so the four alert kinds must stand in the same order in both enums:
    // NodeLost, at 2, becomes LowVoltage + 2.
    return EventKind(int(EventKind::LowVoltage) + int(kind));
}

QString EventLog::addressDetail(int address)
{
    return QString::asprintf("0x%04X", unsigned(address));
}

void EventLog::add(qint64 timeMs, EventKind kind, const QString& detail, const QString& text)
{
    append(EventEntry{timeMs, kind, detail, text, false, timeMs});
}

void EventLog::addAlert(qint64 timeMs, qint64 happenedMs, EventKind kind, const QString& detail,
                        const QString& text)
{
    append(EventEntry{timeMs, kind, detail, text, true, happenedMs});
}

void EventLog::append(EventEntry entry)
{
    // Room is made before the row number is taken, since dropping shifts the rows.
    if (entries.size() >= std::size_t(capacity))
        dropOldest();
    const int row = int(entries.size());
    beginInsertRows(QModelIndex(), row, row);
    entries.push_back(std::move(entry));
    endInsertRows();
    // Sent after endInsertRows, so that a listener already finds the row in the model.
    emit eventAdded(entries.back());
}

void EventLog::noteDamagedFrames(int count, qint64 timeMs)
{
    if (count <= 0)
        return;
    const qint64 second = secondOf(timeMs);
    // damagedLine is a running number that stays valid when rows are dropped: number 7 with 3
    // dropped is row 4, and a negative row is gone.
    const qint64 row = damagedLine - dropped;
    if (damagedLine < 0 || second != damagedSecond || row < 0) {
        damagedSecond = second;
        add(timeMs, EventKind::DamagedFrames, QString::number(count), damagedText(count));
        // Worked out after add, which may drop rows and so change both terms.
        damagedLine = dropped + qint64(entries.size()) - 1;
        return;
    }
    EventEntry& line = entries[std::size_t(row)];
    // The detail is the bare count and serves as the sum so far: 2 and then 3 give 5. The row
    // keeps the time of its first damage.
    const int total = line.detail.toInt() + count;
    line.detail = QString::number(total);
    line.text = damagedText(total);
    const QModelIndex changed = index(int(row));
    emit dataChanged(changed, changed);
    emit eventUpdated(line);
}

void EventLog::clear()
{
    beginResetModel();
    // Cleared rows count as dropped, so the running numbers go on rising.
    dropped += qint64(entries.size());
    entries.clear();
    damagedLine = -1;
    endResetModel();
}

void EventLog::dropOldest()
{
    const int count = qMin(dropChunk, int(entries.size()));
    // The model's range includes its last row while erase stops before its end, hence count - 1
    // here.
    beginRemoveRows(QModelIndex(), 0, count - 1);
    entries.erase(entries.begin(), entries.begin() + count);
    dropped += count;
    endRemoveRows();
}

int EventLog::rowCount(const QModelIndex& parent) const
{
    // The list is flat: only the root has rows, and an entry has no children.
    return parent.isValid() ? 0 : int(entries.size());
}

QVariant EventLog::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EventEntry& line = entry(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return line.text;
    case TimeRole:
        return line.timeMs;
    case KindRole:
        return kindName(line.kind);
    case DetailRole:
        return line.detail;
    case AlertRole:
        return line.alert;
    default:
        return {};
    }
}

QHash<int, QByteArray> EventLog::roleNames() const
{
    // The inherited names are kept, so that the text can still be asked for by its display role.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(TimeRole, "time");
    names.insert(KindRole, "kind");
    names.insert(DetailRole, "detail");
    names.insert(AlertRole, "alert");
    return names;
}
