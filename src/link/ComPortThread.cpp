#include "link/ComPortThread.h"

#include <QDateTime>
#include <QMutexLocker>

ComPortThread::ComPortThread()
{
    scanner.setClock(&QDateTime::currentMSecsSinceEpoch);
    scanner.setCutSink([this](LineCut::Status status, const quint8* bytes, int count,
                              qint64 timeMs) {
        lineHealth.countCut(status, count);
        newCuts.append({timeMs, QByteArray(reinterpret_cast<const char*>(bytes), count), status});
    });
}

ComPortThread::~ComPortThread()
{
    // Destroying a running QThread aborts the program.
    requestStop();
    wait();
    closePort();
}

bool ComPortThread::openPort(const QString& portName, int baudRate, int readChunk)
{
    // The buffer belongs to a running reader; a second open must not touch it.
    if (portOpen || isRunning())
        return false;
    scanner.reset(readChunk);
    if (!line.open(portName, baudRate))
        return false;
    portOpen = true;
    return true;
}

bool ComPortThread::closePort()
{
    portOpen = false;
    return line.close();
}

int ComPortThread::write(const char* bytes, int count)
{
    return line.write(bytes, count);
}

QList<LineCut> ComPortThread::takeCuts()
{
    QList<LineCut> cuts;
    QMutexLocker lock(&queueMutex);
    cuts.swap(cutQueue);
    return cuts;
}

void ComPortThread::queueCuts()
{
    bool wasEmpty = false;
    {
        QMutexLocker lock(&queueMutex);
        wasEmpty = cutQueue.isEmpty();
        cutQueue.append(std::move(newCuts));
    }
    newCuts.clear();
    // A queue that was not empty has its signal on the way, and the taker
    // empties it whole.
    if (wasEmpty)
        emit packetReady();
}

void ComPortThread::run()
{
    const FrameScanner::Source source = [this](quint8* dst, int max) {
        ++reads;
        return line.read(dst, max);
    };
    FrameScanner::FrameBuffer frame;
    while (!stopRequested) {
        // The good frame comes with the cuts; a quiet line wakes the loop
        // every read time-out, so a started frame is given up in time.
        int length = 0;
        scanner.readFrame(length, frame, source);
        if (!newCuts.isEmpty())
            queueCuts();
    }
    stopRequested = false;
    closePort();
}
