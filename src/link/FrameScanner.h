#pragma once

#include <QtGlobal>
#include <array>
#include <functional>

// Cuts the byte stream from the dongle into good frames. Owns the receive
// buffer; the bytes come from a source that reads at most the asked count.
class FrameScanner
{
public:
    static constexpr int bufferSize = 8192;
    static constexpr int maxChunk = 255;
    // LEN, CMD0, CMD1 and up to 255 data bytes.
    static constexpr int maxFrame = 255 + 3;

    using FrameBuffer = std::array<quint8, maxFrame>;
    using Source = std::function<int(quint8* dst, int max)>;

    // Empties the buffer; readChunk is clamped to 1..maxChunk.
    void reset(int readChunk = maxChunk);

    // Hands out the next good frame (LEN, CMD0, CMD1, DATA) from what is
    // buffered, or after at most one read from the source.
    bool readFrame(int& length, FrameBuffer& frame, const Source& source);
    bool extractFrame(int& length, FrameBuffer& frame);
    bool findFrameStart();

    int unconsumed() const { return fillCount - scanPos; }
    int buffered() const { return fillCount; }

private:
    // extractFrame until a good frame comes out or the rest may still become one.
    bool extractBuffered(int& length, FrameBuffer& frame);
    void makeRoomForRead();

    std::array<quint8, bufferSize> rxBuffer{};
    int fillCount = 0;
    int scanPos = 0;
    int readChunk = maxChunk;
};
