#include "ReportClock.h"

#include <QElapsedTimer>

namespace {
std::optional<qint64> pinnedMs;

const QElapsedTimer& processClock()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}
} // namespace

qint64 ReportClock::nowMs()
{
    return pinnedMs ? *pinnedMs : processClock().elapsed();
}

void ReportClock::pin(std::optional<qint64> ms)
{
    pinnedMs = ms;
}
