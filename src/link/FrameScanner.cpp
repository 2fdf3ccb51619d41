#include "FrameScanner.h"

#include "Frame.h"

#include <cstring>

void FrameScanner::reset(int chunk)
{
    readChunk = qBound(1, chunk, maxChunk);
    rxBuffer.fill(0);
    fillCount = 0;
    scanPos = 0;
}

bool FrameScanner::findFrameStart()
{
    while (scanPos < fillCount) {
        if (rxBuffer[scanPos] == Frame::startByte)
            return true;
        ++scanPos;
    }
    return false;
}

bool FrameScanner::extractFrame(int& length, FrameBuffer& frame)
{
    if (!findFrameStart())
        return false;
    if (scanPos + 1 == fillCount)
        return false; // a lone start byte: wait for LEN

    const int len = rxBuffer[scanPos + 1];
    length = len + 3;
    const bool complete = scanPos + len + 4 < fillCount;
    if (!complete) {
        // A frame longer than one read can never be waited for.
        if (len + 3 > readChunk)
            ++scanPos;
        return false;
    }

    const quint8* body = rxBuffer.data() + scanPos + 1;
    if (Frame::xorOf(body, len + 4) != 0) {
        // Only the start byte goes: a good frame may begin inside the bad one.
        ++scanPos;
        return false;
    }
    std::memcpy(frame.data(), body, size_t(len + 3));
    scanPos += len + Frame::overhead;
    return true;
}

void FrameScanner::makeRoomForRead()
{
    const int keep = fillCount - scanPos;
    std::memmove(rxBuffer.data(), rxBuffer.data() + scanPos, size_t(keep));
    fillCount = keep;
    scanPos = 0;

    // A stream of bad frames consumes only a start byte per pass while every
    // read adds a chunk; the oldest bytes give way rather than the buffer.
    const int excess = fillCount + readChunk - bufferSize;
    if (excess > 0) {
        std::memmove(rxBuffer.data(), rxBuffer.data() + excess, size_t(fillCount - excess));
        fillCount -= excess;
    }
}

bool FrameScanner::extractBuffered(int& length, FrameBuffer& frame)
{
    // A read can take 200 ms on a quiet line. Leaving bad frames to one per
    // read would hold good frames behind a backlog of noise for minutes, and
    // under steady noise the oldest-first squeeze would drop them unseen.
    int before = 0;
    do {
        before = scanPos;
        if (extractFrame(length, frame))
            return true;
    } while (scanPos != before);
    return false;
}

bool FrameScanner::readFrame(int& length, FrameBuffer& frame, const Source& source)
{
    if (extractBuffered(length, frame))
        return true;

    makeRoomForRead();
    const int got = source(rxBuffer.data() + fillCount, readChunk);
    fillCount += qBound(0, got, readChunk);
    return extractBuffered(length, frame);
}
