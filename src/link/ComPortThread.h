#pragma once

#include "link/FrameScanner.h"
#include "link/LineCut.h"
#include "link/LinkHealth.h"
#include "link/SerialLine.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>
#include <atomic>

// Owns the open port and reads it on a thread of its own, counting and
// queueing every cut it makes: good and damaged frames and dropped bytes, each
// with its raw bytes and the time it was cut. packetReady() says that the
// queue is no longer empty; one signal may stand for many cuts.
class ComPortThread : public QThread
{
    Q_OBJECT

public:
    ComPortThread();
    ~ComPortThread() override;

    // GUI thread, while the reader is not running.
    bool openPort(const QString& portName, int baudRate, int readChunk);
    bool isPortOpen() const { return portOpen; }
    // Why the last openPort failed (errno and its text).
    int openError() const { return line.lastError(); }
    QString openErrorString() const { return line.errorString(); }
    int write(const char* bytes, int count);
    void requestStop() { stopRequested = true; }
    void clearStopRequest() { stopRequested = false; }

    // Empties the queue, oldest cut first.
    QList<LineCut> takeCuts();

    // Counted as the reader cuts; the GUI thread may read and reset it.
    LinkHealth& health() { return lineHealth; }

    // Reads done on the line so far; tells a waiting reader from a spinning one.
    int readCount() const { return reads; }

    // Reader thread at the end of its loop, or the owner once it has ended.
    bool closePort();

signals:
    void packetReady();

protected:
    void run() override;

private:
    void queueCuts();

    FrameScanner scanner;
    SerialLine line;
    // Cleared by the reader as it leaves while close() looks at it.
    std::atomic<bool> portOpen{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<int> reads{0};
    LinkHealth lineHealth;
    // Cuts of the current readFrame call, queued together after it.
    QList<LineCut> newCuts;
    QList<LineCut> cutQueue;
    QMutex queueMutex;
};
