#pragma once

#include "link/LineCut.h"

#include <QtGlobal>
#include <array>
#include <functional>
#include <limits>

// Cuts the byte stream from the dongle into good frames. Owns the receive
// buffer; the bytes come from a source that reads at most the asked count.
//
// Every cut can be watched with its raw bytes: good frames and damaged ones
// (start byte through FCS) and runs of dropped bytes. The time comes from the
// caller's clock, read once after each read, so that the same bytes read at
// the same times give the same cuts.
class FrameScanner
{
public:
    static constexpr int bufferSize = 8192;
    static constexpr int maxChunk = 255;
    // LEN, CMD0, CMD1 and up to 255 data bytes.
    static constexpr int maxFrame = 255 + 3;
    // How much longer than the line needs a frame's rest may take to come.
    // USB serial adapters hold bytes back for some ms and the clock counts
    // whole ms; 100 ms is well above both and far below the node timeout.
    static constexpr int waitMarginMs = 100;

    using FrameBuffer = std::array<quint8, maxFrame>;
    using Source = std::function<int(quint8* dst, int max)>;
    // ms since the Unix epoch, or any time that does not run backwards.
    using Clock = std::function<qint64()>;
    // status is Ok, BadFcs or Dropped; bytes are valid during the call only.
    using CutSink =
        std::function<void(LineCut::Status status, const quint8* bytes, int count, qint64 timeMs)>;

    // Empties the buffer; readChunk is clamped to 1..maxChunk. The clock and
    // the sink stay.
    void reset(int readChunk = maxChunk);
    // Without a clock time stands still: a started frame is waited for as
    // long as its rest may fit a read.
    void setClock(Clock clock) { now = std::move(clock); }
    void setCutSink(CutSink sink) { cutSink = std::move(sink); }

    // Hands out the next good frame (LEN, CMD0, CMD1, DATA) from what is
    // buffered, or after at most one read from the source.
    bool readFrame(int& length, FrameBuffer& frame, const Source& source);
    // readFrame until the source gives nothing and the buffer nothing more.
    // Each good frame goes to onFrame, if given, as well as to the cut sink.
    void readAll(const Source& source,
                 const std::function<void(const quint8* frame, int length)>& onFrame = {});

    int unconsumed() const { return fillCount - scanPos; }
    int buffered() const { return fillCount; }

private:
    bool findFrameStart();
    bool extractFrame(int& length, FrameBuffer& frame);
    // extractFrame until a good frame comes out or the rest may still become one.
    bool extractBuffered(int& length, FrameBuffer& frame);
    void makeRoomForRead();
    // Whether the frame of frameBytes starting at scanPos should have come
    // whole by now.
    bool waitedTooLong(int frameBytes);
    void dropStartByte();
    void cut(LineCut::Status status, int from, int count)
    {
        if (cutSink)
            cutSink(status, rxBuffer.data() + from, count, readAtMs);
    }
    void reportDropped()
    {
        if (dropFrom >= 0)
            reportDroppedRun();
    }
    void reportDroppedRun();

    std::array<quint8, bufferSize> rxBuffer{};
    int fillCount = 0;
    int scanPos = 0;
    int readChunk = maxChunk;
    int lastRead = 0;

    Clock now;
    CutSink cutSink;
    qint64 readAtMs = 0;
    // Every byte that came before this time is in the buffer: a read came
    // back short then, having taken all the line had.
    qint64 drainedAtMs = std::numeric_limits<qint64>::min();
    // The frame start waited on, and since when.
    int waitPos = -1;
    qint64 waitSinceMs = 0;
    // Start of the run of bytes dropped up to scanPos, not yet reported.
    int dropFrom = -1;
};
