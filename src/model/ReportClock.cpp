#include "model/ReportClock.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace {
std::optional<qint64> pinnedMs;
std::optional<qint64> followedMs;

const QElapsedTimer& processClock()
{
    // Starts on the first call, so readings count from then.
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
    if (pinnedMs)
        return *pinnedMs;
    // From 1: a report time of 0 stands for never heard, and the first
    // reports can come within the clock's first millisecond.
    return followedMs ? *followedMs : processClock().elapsed() + 1;
}

void ReportClock::pin(std::optional<qint64> ms)
{
    pinnedMs = ms;
}

void ReportClock::follow(qint64 epochMs)
{
    followedMs = epochMs;
}

void ReportClock::release()
{
    followedMs.reset();
}

bool ReportClock::isFollowing()
{
    return followedMs.has_value();
}

qint64 ReportClock::wallMs()
{
    // A pin has no effect here.
    return followedMs ? *followedMs : QDateTime::currentMSecsSinceEpoch();
}
