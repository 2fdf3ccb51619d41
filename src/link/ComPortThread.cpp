#include "ComPortThread.h"

#include <QMutexLocker>

ComPortThread::ComPortThread() = default;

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

int ComPortThread::takeFrame(QByteArray& frame)
{
    QMutexLocker lock(&queueMutex);
    if (frameQueue.isEmpty())
        return 0;
    frame = frameQueue.takeFirst();
    return int(frame.size());
}

void ComPortThread::run()
{
    const FrameScanner::Source source = [this](quint8* dst, int max) {
        ++reads;
        return line.read(dst, max);
    };
    FrameScanner::FrameBuffer frame;
    while (!stopRequested) {
        int length = 0;
        if (!scanner.readFrame(length, frame, source) || length < 1)
            continue;
        {
            QMutexLocker lock(&queueMutex);
            frameQueue.append(QByteArray(reinterpret_cast<const char*>(frame.data()), length));
        }
        emit packetReady();
    }
    stopRequested = false;
    closePort();
}
