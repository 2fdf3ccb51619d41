/*
 * Plays a session through one loop, sendDue(), which sends the frames already due, refills the
 * list when it runs out and otherwise sleeps until the next one. open() must succeed before
 * start(), since it sets the time origin of the recording.
 */
#include "SessionPlayer.h"

namespace {
constexpr int chunkFrames = 1000;
} // namespace

SessionPlayer::SessionPlayer(Clock clock, QObject* parent)
    : QObject(parent), clock(std::move(clock))
{
    if (!this->clock) {
        elapsed.start();
        this->clock = [this] { return elapsed.elapsed(); };
    }
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &SessionPlayer::sendDue);
}

bool SessionPlayer::open(const QString& file, QString* error)
{
    pending.clear();
    next = 0;
    after = 0;
    sent = 0;
    if (!session.open(file) || !refill()) {
        if (error)
            *error = session.errorString();
        return false;
    }
    firstMs = pending.isEmpty() ? 0 : pending.first().tMs;
    return true;
}

bool SessionPlayer::refill()
{
    pending.clear();
    next = 0;
    return session.readFrames(after, chunkFrames, pending);
}

void SessionPlayer::start()
{
    startedAt = clock();
    sendDue();
}

void SessionPlayer::sendDue()
{
    // Read once, so frames falling due during this pass wait for the next timer shot.
    const qint64 now = clock() - startedAt;
    for (;;) {
        if (next == pending.size() && (!refill() || pending.isEmpty())) {
            emit finished();
            return;
        }
        const qint64 due = pending[next].tMs - firstMs;
        if (due > now) {
            // Long gaps are slept in steps of at most a minute: 150 s wakes at 60, 120 and 150 s,
            // and early wakes just rearm.
            timer.start(int(qMin<qint64>(due - now, 60000)));
            return;
        }
        ++sent;
        emit transmit(pending[next++].bytes);
    }
}
