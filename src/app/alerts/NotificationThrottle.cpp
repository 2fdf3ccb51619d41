/*
 * Decides which alerts are told singly and which are merged into a summary. offer drops repeats
 * within an episode and gathers the rest in held; take releases the batch once it is due. Both
 * need times from the same clock, in rising order.
 */
#include "app/alerts/NotificationThrottle.h"

#include <QCoreApplication>
#include <QMap>

namespace {
// The alert that opened the episode an alert closes.
AlertKind openerOf(AlertKind kind)
{
    // Meant for closing kinds: anything but NodeBack is taken to end a low voltage episode.
    return kind == AlertKind::NodeBack ? AlertKind::NodeLost : AlertKind::LowVoltage;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("NotificationThrottle", text);
}
} // namespace

void NotificationThrottle::offer(const Alert& alert, qint64 nowMs)
{
    // The end of an episode is not told; it only lets the next one be.
    if (!alert.startsEpisode()) {
        told.remove({alert.address, int(openerOf(alert.kind))});
        return;
    }
    // An episode is one node and one kind, so a node can be lost and low on voltage at once and
    // have both told.
    const std::pair<int, int> episode{alert.address, int(alert.kind)};
    if (told.contains(episode))
        return;
    told.insert(episode);
    // Only the first alert of a batch sets the time, so a steady stream can't postpone it.
    if (held.isEmpty())
        due = nowMs + timing.gatherMs;
    held << alert;
}

QList<Notification> NotificationThrottle::take(qint64 nowMs)
{
    QList<Notification> out;
    if (held.isEmpty() || nowMs < due)
        return out;
    // Forgets singles that are a full gap old. With a gap of 60000 ms and now at 100000, one sent
    // at 40000 goes and one at 40001 still counts.
    while (!singlesSent.isEmpty() && singlesSent.first() <= nowMs - timing.summaryGapMs)
        singlesSent.removeFirst();

    // While summaries go out, the stream has not calmed: no singles.
    const bool summarising = lastSummaryMs >= 0 && nowMs < lastSummaryMs + timing.summaryGapMs;
    // The batch goes whole or not at all: with 3 singles per gap and 2 already sent, 1 held alert
    // goes singly, but 2 make a summary.
    if (!summarising && singlesSent.size() + held.size() <= timing.singlesPerGap) {
        for (const Alert& alert : std::as_const(held)) {
            out << Notification{title(alert.kind), alert.text};
            singlesSent << nowMs;
        }
        held.clear();
        return out;
    }
    // After a summary at 100000 and the same gap, a batch due at 130000 is kept until 160000, when
    // it may again go as singles.
    if (summarising) {
        // More may join before the next summary may go.
        due = lastSummaryMs + timing.summaryGapMs;
        return out;
    }
    out << summary();
    lastSummaryMs = nowMs;
    held.clear();
    return out;
}

void NotificationThrottle::reset()
{
    // The times of past singles and summaries stay, so a new capture does not lift the limit.
    held.clear();
    told.clear();
}

QString NotificationThrottle::title(AlertKind kind)
{
    return kind == AlertKind::NodeLost ? tr("Node lost") : tr("Low supply voltage");
}

Notification NotificationThrottle::summary() const
{
    // A lone alert keeps its own text, which a count would lose.
    if (held.size() == 1)
        return Notification{title(held.first().kind), held.first().text};
    QMap<AlertKind, int> counts;
    for (const Alert& alert : held)
        ++counts[alert.kind];
    const auto phrase = [](AlertKind kind, int count) {
        if (kind == AlertKind::NodeLost)
            return count == 1 ? tr("1 node lost") : tr("%1 nodes lost").arg(count);
        return count == 1 ? tr("1 node with low supply voltage")
                          : tr("%1 nodes with low supply voltage").arg(count);
    };
    // One kind needs no body: four lost nodes give the title "4 nodes lost". With mixed kinds the
    // title has the total and the body the parts, in the order of the kinds' values, not of
    // arrival.
    if (counts.size() == 1)
        return Notification{phrase(counts.firstKey(), counts.first()), QString()};
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << phrase(it.key(), it.value());
    return Notification{tr("%1 alerts").arg(held.size()), parts.join(QStringLiteral(", "))};
}
