#pragma once

#include "FrameScanner.h"
#include "SerialLine.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>
#include <atomic>

// Owns the open port and reads it on a thread of its own, queueing every good
// frame (LEN, CMD0, CMD1, DATA) and announcing each with packetReady().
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

    // Moves the oldest frame into frame and returns its length, or returns 0
    // and leaves frame alone when the queue is empty.
    int takeFrame(QByteArray& frame);

    // Reads done on the line so far; tells a waiting reader from a spinning one.
    int readCount() const { return reads; }

    // Reader thread at the end of its loop, or the owner once it has ended.
    bool closePort();

signals:
    void packetReady();

protected:
    void run() override;

private:
    FrameScanner scanner;
    SerialLine line;
    // Cleared by the reader as it leaves while close() looks at it.
    std::atomic<bool> portOpen{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<int> reads{0};
    QList<QByteArray> frameQueue;
    QMutex queueMutex;
};
