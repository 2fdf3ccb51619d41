#include "SessionReplay.h"

#include "DongleLink.h"
#include "ReportClock.h"

#include <algorithm>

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
    lastMs = last;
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
    nextSecondMs = firstMs + 1000;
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
        if (frame.tMs - firstMs > targetMs)
            break;
        passSecondsUntil(frame.tMs);
        ReportClock::follow(frame.tMs);
        // A damaged frame gave up only its start byte; the rest was scanned
        // again and is in the cuts that follow.
        link.feedBytes(frame.status == QLatin1String("bad-fcs") ? frame.bytes.left(1) : frame.bytes,
                       frame.tMs);
        positionMs = std::max(positionMs, frame.tMs - firstMs);
        ++chunkIndex;
        if (budgetNs >= 0 && ++fed % 64 == 0 && spent.nsecsElapsed() >= budgetNs)
            return true;
    }
    passSecondsUntil(firstMs + targetMs);
    positionMs = std::max(positionMs, targetMs);
    ReportClock::follow(firstMs + positionMs);
    return true;
}

void SessionReplay::passSecondsUntil(qint64 epochMs)
{
    while (nextSecondMs <= epochMs) {
        ReportClock::follow(nextSecondMs);
        nextSecondMs += 1000;
        emit secondPassed();
    }
}
