#include "app/session/SessionReplay.h"

#include "model/ReportClock.h"
#include "model/Saturating.h"
#include "model/Settings.h"
#include "protocol/DongleLink.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int chunkRows = 4096;
// A turn of the event loop at max speed: the window stays responsive.
constexpr qint64 sliceNs = 10'000'000;
constexpr int timedStepMs = 10;
} // namespace

SessionReplay::SessionReplay(DongleLink& link, QObject* parent) : QObject(parent), link(link)
{
    connect(&stepTimer, &QTimer::timeout, this, &SessionReplay::step);
}

SessionReplay::~SessionReplay()
{
    close();
}

std::optional<double> SessionReplay::speedFromText(const QString& text)
{
    if (text == QLatin1String("max"))
        return maxSpeed;
    for (const int speed : {1, 10, 100})
        if (text == QString::number(speed))
            return speed;
    return std::nullopt;
}

bool SessionReplay::open(const QString& path)
{
    auto candidate = std::make_unique<SessionFile>();
    if (!candidate->open(path)) {
        error = candidate->errorString();
        return false;
    }
    qint64 first = 0;
    qint64 last = 0;
    // A session without frames is still one; it just plays nothing.
    if (!candidate->frameSpan(first, last) && !candidate->errorString().isEmpty()) {
        error = candidate->errorString();
        return false;
    }
    candidate->close();
    close();
    if (!session.open(path)) {
        error = session.errorString();
        return false;
    }
    error.clear();
    firstMs = first;
    spanMs = std::max<qint64>(saturatingSub(last, first), 0);
    rewind();
    return true;
}

void SessionReplay::close()
{
    pause();
    session.close();
    chunk.clear();
    ReportClock::release();
}

void SessionReplay::setSpeed(double speed)
{
    playSpeed = speed;
    if (isPlaying()) {
        anchor();
        stepTimer.start(playSpeed == maxSpeed ? 0 : timedStepMs);
    }
}

void SessionReplay::play()
{
    if (!isOpen() || isPlaying())
        return;
    if (atEnd())
        seek(0);
    anchor();
    stepTimer.start(playSpeed == maxSpeed ? 0 : timedStepMs);
    emit playingChanged(true);
}

void SessionReplay::pause()
{
    if (!isPlaying())
        return;
    stepTimer.stop();
    emit playingChanged(false);
}

void SessionReplay::seek(qint64 target)
{
    if (!isOpen())
        return;
    target = std::clamp<qint64>(target, 0, totalMs());
    if (target < positionMs)
        rewind();
    advanceTo(target);
    anchor();
    emit positionChanged(positionMs);
}

void SessionReplay::anchor()
{
    wall.start();
    wallAnchorPos = positionMs;
}

void SessionReplay::rewind()
{
    emit restarted();
    link.resetFeed();
    readAfter = 0;
    chunk.clear();
    chunkIndex = 0;
    exhausted = false;
    positionMs = 0;
    fedMs = firstMs;
    nextSecondMs = saturatingAdd(firstMs, 1000);
    agingWindowMs = 2 * 1000 * qint64(Settings::nodeTimeout());
    ReportClock::follow(firstMs);
}

void SessionReplay::step()
{
    bool ok;
    if (playSpeed == maxSpeed) {
        ok = advanceTo(totalMs(), sliceNs);
    } else {
        const auto target = wallAnchorPos + qint64(double(wall.elapsed()) * playSpeed);
        ok = advanceTo(std::min(target, totalMs()));
    }
    emit positionChanged(positionMs);
    if (!ok || atEnd()) {
        pause();
        emit finished();
    }
}

bool SessionReplay::advanceTo(qint64 targetMs, qint64 budgetNs)
{
    QElapsedTimer spent;
    spent.start();
    int fed = 0;
    for (;;) {
        if (chunkIndex >= chunk.size() && !exhausted) {
            chunk.clear();
            chunkIndex = 0;
            if (!session.readFrames(readAfter, chunkRows, chunk)) {
                error = session.errorString();
                return false;
            }
            exhausted = chunk.isEmpty();
        }
        if (exhausted)
            break;
        const SessionFrame& frame = chunk.at(chunkIndex);
        const qint64 tMs = std::max(frame.tMs, fedMs);
        const qint64 offsetMs = saturatingSub(tMs, firstMs);
        // The end takes every frame left, also those recorded past the last
        // row's time, or the replay would never finish.
        if (offsetMs > targetMs && targetMs < totalMs())
            break;
        passSecondsUntil(tMs);
        ReportClock::follow(tMs);
        // A damaged frame gave up only its start byte; the rest was scanned
        // again and is in the cuts that follow.
        link.feedBytes(frame.status == QLatin1String("bad-fcs") ? frame.bytes.left(1) : frame.bytes,
                       tMs);
        fedMs = tMs;
        positionMs = std::max(positionMs, std::min(offsetMs, totalMs()));
        ++chunkIndex;
        if (budgetNs >= 0 && ++fed % 64 == 0 && spent.nsecsElapsed() >= budgetNs)
            return true;
    }
    const qint64 targetEpochMs = saturatingAdd(firstMs, targetMs);
    passSecondsUntil(targetEpochMs);
    positionMs = std::max(positionMs, targetMs);
    ReportClock::follow(std::max(targetEpochMs, fedMs));
    return true;
}

void SessionReplay::passSecondsUntil(qint64 epochMs)
{
    // Over a long silence every node goes quiet for longer than the removal
    // interval: only the last ticks of it are played, on the same grid.
    // A gap wider than qint64 takes a second step.
    for (qint64 gapMs; (gapMs = saturatingSub(epochMs, nextSecondMs)) > agingWindowMs;)
        nextSecondMs += (gapMs - agingWindowMs) / 1000 * 1000 + 1000;
    while (nextSecondMs <= epochMs) {
        ReportClock::follow(nextSecondMs);
        emit secondPassed();
        if (nextSecondMs > std::numeric_limits<qint64>::max() - 1000)
            break; // the last second there is
        nextSecondMs += 1000;
    }
}
