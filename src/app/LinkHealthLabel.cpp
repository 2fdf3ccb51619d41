/*
 * Shows the link's frame counters and the current report rate in one line of text. A timer calls
 * refresh(), which reads the counters, works out the rate from the reports added since the
 * previous call and lets describe() build the text.
 */
#include "app/LinkHealthLabel.h"

#include <QTimer>

LinkHealthLabel::LinkHealthLabel(const LinkHealth& health, QWidget* parent)
    : QLabel(parent), health(health)
{
    setToolTip(tr("Reports per second over the last second, then since the capture started:\n"
                  "good: frames that passed their check byte,\n"
                  "damaged: frames with a wrong check byte,\n"
                  "unknown: good frames with a command the monitor does not read,\n"
                  "bytes dropped: bytes that belonged to no good frame, or that the receive "
                  "buffer had to let go;\n"
                  "messages dropped: messages from the broker that came faster than the "
                  "monitor could take them."));
    // Fills the label at once with a rate of 0 and takes the present report count as the base for
    // the first tick.
    refresh(0);
    sinceRefresh.start();
    auto* timer = new QTimer(this);
    // restart() returns the time really passed, so a late tick does not inflate the rate.
    connect(timer, &QTimer::timeout, this, [this] { refresh(sinceRefresh.restart()); });
    timer->start(refreshMs);
}

QString LinkHealthLabel::describe(const LinkHealth::Counts& counts, double reportsPerSecond)
{
    const QString text = tr("%1 reports/s · %2 good · %3 damaged · %4 unknown · %5 bytes dropped")
                             .arg(QString::number(reportsPerSecond, 'f', 1))
                             .arg(counts.goodFrames)
                             .arg(counts.damagedFrames)
                             .arg(counts.unknownCommands)
                             .arg(counts.bytesDropped);
    // Only a remote view drops messages, and only under a flood.
    if (counts.messagesDropped == 0)
        return text;
    return tr("%1 · %2 messages dropped").arg(text).arg(counts.messagesDropped);
}

// With 100 reports before, 125 now and 1250 ms passed, the rate is 25 * 1000 / 1250 = 20.0. An
// elapsed time of 0 gives 0 instead of a division by zero.
void LinkHealthLabel::refresh(qint64 elapsedMs)
{
    const LinkHealth::Counts counts = health.counts();
    // After a reset the count starts again from zero.
    const qint64 newReports =
        counts.reports >= lastReports ? counts.reports - lastReports : counts.reports;
    lastReports = counts.reports;
    const double perSecond = elapsedMs > 0 ? double(newReports) * 1000.0 / double(elapsedMs) : 0;
    setText(describe(counts, perSecond));
}
