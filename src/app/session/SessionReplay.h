#pragma once

#include "store/SessionFile.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

class DongleLink;

// Plays a session's frames through the dongle's scanner and decoder as the
// line brought them, at a multiple of real time or as fast as it goes. While
// open, the report clock reads the recorded time. No widgets: the window
// clears on restarted(), ages nodes on secondPassed() and draws.
class SessionReplay : public QObject
{
    Q_OBJECT

public:
    // As fast as it goes, a slice of work per turn of the event loop.
    static constexpr double maxSpeed = 0;

    explicit SessionReplay(DongleLink& link, QObject* parent = nullptr);
    ~SessionReplay() override;

    // "1", "10", "100" or "max"; nothing for any other text.
    static std::optional<double> speedFromText(const QString& text);

    // False, with errorString() naming the file and the reason, when the file
    // is no session; a replay already open then goes on untouched.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return session.isOpen(); }
    QString errorString() const { return error; }
    QString path() const { return session.path(); }

    void setSpeed(double speed);
    double speed() const { return playSpeed; }
    void play();
    void pause();
    bool isPlaying() const { return stepTimer.isActive(); }
    // Moves to `positionMs` after the first frame at once; backwards starts over.
    void seek(qint64 positionMs);

    qint64 elapsedMs() const { return positionMs; }
    qint64 totalMs() const { return spanMs; }
    bool atEnd() const { return positionMs >= totalMs() && exhausted; }

signals:
    // Playing starts over: what the frames made so far must go.
    void restarted();
    // A recorded second went by: time to age the nodes.
    void secondPassed();
    void positionChanged(qint64 elapsedMs);
    void playingChanged(bool playing);
    void finished();

private:
    void step();
    void rewind();
    // Feeds the frames up to `targetMs` after the first; with a budget, stops
    // when it is spent. False when a read failed.
    bool advanceTo(qint64 targetMs, qint64 budgetNs = -1);
    void passSecondsUntil(qint64 epochMs);
    void anchor();

    DongleLink& link;
    SessionFile session;
    QString error;
    QTimer stepTimer;
    QElapsedTimer wall;
    qint64 wallAnchorPos = 0;
    double playSpeed = 1;
    qint64 firstMs = 0;
    qint64 spanMs = 0;
    qint64 positionMs = 0;
    qint64 nextSecondMs = 0;
    // The time of the frame fed last; a frame recorded as earlier counts as then.
    qint64 fedMs = 0;
    // Ticks older than this before a frame change nothing that the ticks
    // after them would not: the removal interval twice over.
    qint64 agingWindowMs = 0;
    qint64 readAfter = 0;
    QList<SessionFrame> chunk;
    qsizetype chunkIndex = 0;
    bool exhausted = false;
};
