// One line into a full event log with the Events panel showing it: the text
// made, the line stored, the oldest dropped in their turn, the view told, and
// the bottom followed and painted before the next line.
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "model/EventLog.h"
#include "view/EventsPanel.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {
void eventLine(benchmark::State& state)
{
    EventLog log;
    EventsPanel panel(log);
    panel.resize(1000, 200);
    panel.show();
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    // Full from the start: every dropChunk-th line pays for dropping the oldest.
    for (int i = 0; i < EventLog::capacity; ++i)
        log.add(start + i, EventKind::NodeJoined, EventLog::addressDetail(i & 0xFFFF),
                QStringLiteral("Node %1 joined.").arg(EventLog::addressDetail(i & 0xFFFF)));
    QCoreApplication::processEvents();

    int next = 0;
    for (auto _ : state) {
        const int address = next++ & 0xFFFF;
        const double begin = cpuSeconds();
        const QString detail = EventLog::addressDetail(address);
        log.add(start + next, EventKind::NodeJoined, detail,
                QStringLiteral("Node %1 joined.").arg(detail));
        // The view's layout, the follow and the paint: a line alone in its pass.
        QCoreApplication::processEvents();
        state.SetIterationTime(cpuSeconds() - begin);
    }
}
} // namespace

void registerEventBenchmarks()
{
    FigureReporter::add("event-line", "us", eventLine);
}
