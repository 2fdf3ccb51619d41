/*
 * Plays a block of memory to the scanner as short reads and hands on a copy of each frame.
 */
#include "FrameFeed.h"

#include <algorithm>
#include <cstring>

void feedFrames(FrameScanner& scanner, const quint8* bytes, size_t size, int perRead,
                const std::function<void(const QByteArray& frame)>& onFrame)
{
    size_t left = size;
    const FrameScanner::Source source = [&](quint8* dst, int max) {
        // With 12 bytes, max 64 and perRead 5, the reads give 5, 5, 2, then 0.
        const int n = int(std::min(size_t(std::min(max, perRead)), left));
        std::memcpy(dst, bytes, size_t(n));
        bytes += n;
        left -= size_t(n);
        return n;
    };
    scanner.readAll(source, [&](const quint8* frame, int length) {
        onFrame(QByteArray(reinterpret_cast<const char*>(frame), length));
    });
}
