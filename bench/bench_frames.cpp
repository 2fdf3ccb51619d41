// Cutting frames out of a byte stream of good frames, broken frames and noise.
#include "BenchSupport.h"
#include "DongleWire.h"
#include "FigureReporter.h"
#include "link/FrameScanner.h"

#include <QRandomGenerator>
#include <cstring>

namespace {
constexpr int streamBytes = 1 << 20;
// A failed cut costs a read, and reads come faster here than from any line:
// with full reads, bad frames would pile up bytes until the oldest give way.
constexpr int readBytes = 64;

struct Stream
{
    QByteArray bytes;
    int goodFrames = 0;
};

// Seven in ten pieces are good reports, one a report with a broken check
// byte, one a ping response and one a run of random bytes (start bytes included).
Stream mixedStream()
{
    QRandomGenerator rng(11);
    Stream stream;
    while (stream.bytes.size() < streamBytes) {
        const int kind = int(rng.bounded(10));
        if (kind < 8) {
            QByteArray frame =
                DongleWire::dataIndication(quint16(rng.bounded(1, 65536)),
                                           qint8(rng.bounded(-20, 60)), qint8(rng.bounded(20, 36)));
            const bool broken = kind == 7 && DongleWire::corrupt(frame, rng.generate());
            stream.goodFrames += broken ? 0 : 1;
            stream.bytes.append(frame);
        } else if (kind == 8) {
            stream.bytes.append(DongleWire::pingResponse());
            ++stream.goodFrames;
        } else {
            const int noise = int(rng.bounded(1, 24));
            for (int i = 0; i < noise; ++i)
                stream.bytes.append(char(rng.bounded(256)));
        }
    }
    return stream;
}

void extractFrames(benchmark::State& state)
{
    const Stream stream = mixedStream();
    FrameScanner scanner;
    FrameScanner::FrameBuffer frame{};
    int frames = 0;
    for (auto _ : state) {
        scanner.reset();
        int offset = 0;
        // Hands out the stream a read at a time, as the serial line does.
        const FrameScanner::Source source = [&](quint8* dst, int max) {
            const int count =
                std::min<int>(std::min(max, readBytes), int(stream.bytes.size()) - offset);
            std::memcpy(dst, stream.bytes.constData() + offset, size_t(count));
            offset += count;
            return count;
        };
        frames = 0;
        const double start = cpuSeconds();
        int length = 0;
        while (offset < stream.bytes.size() || scanner.unconsumed() > 0) {
            if (scanner.readFrame(length, frame, source))
                ++frames;
            else if (offset == stream.bytes.size())
                break;
        }
        state.SetIterationTime(cpuSeconds() - start);
        benchmark::DoNotOptimize(frame);
    }
    // Noise may hide the odd frame; more lost means the cutting is broken.
    if (frames < stream.goodFrames * 99 / 100)
        state.SkipWithError("frames were lost");
    state.counters[FigureReporter::bytesCounter] = double(stream.bytes.size());
}
} // namespace

void registerFrameBenchmarks()
{
    FigureReporter::add("frame-extraction", "MB/s", extractFrames);
}
