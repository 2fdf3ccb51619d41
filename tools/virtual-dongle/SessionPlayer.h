#pragma once

#include "store/SessionFile.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

// Sends the frames of a recorded session as they came off the line, every
// status alike (a bad check byte or a dropped run is sent as it was), each at
// its recorded distance from the first. The file is read a chunk at a time.
class SessionPlayer : public QObject
{
    Q_OBJECT

public:
    // Milliseconds from any fixed start; by default a monotonic clock.
    using Clock = std::function<qint64()>;

    explicit SessionPlayer(Clock clock = Clock(), QObject* parent = nullptr);

    // False with `error` naming the file and the reason.
    bool open(const QString& file, QString* error);
    void start();
    int framesSent() const { return sent; }

signals:
    void transmit(const QByteArray& bytes);
    void finished();

private:
    void sendDue();
    bool refill();

    Clock clock;
    QElapsedTimer elapsed;
    QTimer timer;
    SessionFile session;
    QList<SessionFrame> pending;
    int next = 0;
    qint64 after = 0;
    qint64 firstMs = 0;
    qint64 startedAt = 0;
    int sent = 0;
};
