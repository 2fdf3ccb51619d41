#include "link/FrameScanner.h"

#include "link/Frame.h"

#include <cstring>

void FrameScanner::reset(int chunk)
{
    readChunk = qBound(1, chunk, maxChunk);
    rxBuffer.fill(0);
    fillCount = 0;
    scanPos = 0;
    readAtMs = 0;
    drainedAtMs = std::numeric_limits<qint64>::min();
    waitPos = -1;
    dropFrom = -1;
}

void FrameScanner::reportDroppedRun()
{
    cut(LineCut::Dropped, dropFrom, scanPos - dropFrom);
    dropFrom = -1;
}

void FrameScanner::dropStartByte()
{
    if (dropFrom < 0)
        dropFrom = scanPos;
    ++scanPos;
}

bool FrameScanner::findFrameStart()
{
    const int left = fillCount - scanPos;
    if (left <= 0)
        return false;
    // Mostly the next frame follows at once.
    if (rxBuffer[scanPos] == Frame::startByte)
        return true;
    const quint8* from = rxBuffer.data() + scanPos;
    const auto* start =
        static_cast<const quint8*>(std::memchr(from, Frame::startByte, size_t(left)));
    const int skipped = start ? int(start - from) : left;
    if (dropFrom < 0)
        dropFrom = scanPos;
    scanPos += skipped;
    return start != nullptr;
}

bool FrameScanner::waitedTooLong(int frameBytes)
{
    if (waitPos != scanPos) {
        // The start byte came with the latest read at the latest.
        waitPos = scanPos;
        waitSinceMs = readAtMs;
    }
    // Whatever came before drainedAtMs is here; a frame sent in one piece
    // would be whole by then.
    return drainedAtMs > waitSinceMs + Frame::lineMs(frameBytes) + waitMarginMs;
}

bool FrameScanner::extractFrame(int& length, FrameBuffer& frame)
{
    if (!findFrameStart())
        return false;
    if (scanPos + 1 == fillCount) {
        // A lone start byte: wait for LEN, as long as the shortest frame takes.
        if (waitedTooLong(Frame::overhead))
            dropStartByte();
        return false;
    }

    const int len = rxBuffer[scanPos + 1];
    length = len + 3;
    const bool complete = scanPos + len + 4 < fillCount;
    if (!complete) {
        // A frame longer than one read can never be waited for; a data byte
        // taken for a start byte must not hold back the good frames behind it.
        if (len + 3 > readChunk || waitedTooLong(len + Frame::overhead))
            dropStartByte();
        return false;
    }

    reportDropped();
    const quint8* body = rxBuffer.data() + scanPos + 1;
    if (Frame::xorOf(body, len + 4) != 0) {
        // Only the start byte goes: a good frame may begin inside the bad one.
        cut(LineCut::BadFcs, scanPos, len + Frame::overhead);
        ++scanPos;
        return false;
    }
    cut(LineCut::Ok, scanPos, len + Frame::overhead);
    std::memcpy(frame.data(), body, size_t(len + 3));
    scanPos += len + Frame::overhead;
    return true;
}

void FrameScanner::makeRoomForRead()
{
    const int keep = fillCount - scanPos;
    std::memmove(rxBuffer.data(), rxBuffer.data() + scanPos, size_t(keep));
    waitPos -= scanPos;
    fillCount = keep;
    scanPos = 0;

    // A stream of bad frames consumes only a start byte per pass while every
    // read adds a chunk; the oldest bytes give way rather than the buffer.
    const int excess = fillCount + readChunk - bufferSize;
    if (excess > 0) {
        cut(LineCut::Dropped, 0, excess);
        std::memmove(rxBuffer.data(), rxBuffer.data() + excess, size_t(fillCount - excess));
        fillCount -= excess;
        waitPos -= excess;
    }
    if (waitPos < 0)
        waitPos = -1;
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
    reportDropped();
    return false;
}

bool FrameScanner::readFrame(int& length, FrameBuffer& frame, const Source& source)
{
    if (extractBuffered(length, frame))
        return true;

    makeRoomForRead();
    const int got = qBound(0, source(rxBuffer.data() + fillCount, readChunk), readChunk);
    fillCount += got;
    lastRead = got;
    if (now)
        readAtMs = now();
    if (got < readChunk)
        drainedAtMs = readAtMs;
    return extractBuffered(length, frame);
}

void FrameScanner::readAll(const Source& source,
                           const std::function<void(const quint8* frame, int length)>& onFrame)
{
    FrameBuffer frame;
    for (;;) {
        const int before = unconsumed();
        lastRead = -1;
        int length = 0;
        if (readFrame(length, frame, source)) {
            if (onFrame)
                onFrame(frame.data(), length);
            continue;
        }
        if (lastRead == 0 && unconsumed() == before)
            return;
    }
}
