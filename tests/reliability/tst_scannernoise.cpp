// The frame scanner under noise: good frames among bad ones must all come
// out, and without waiting a read for every bad frame before them.

#include "DongleWire.h"
#include "Noise.h"
#include "link/FrameScanner.h"

#include <QRandomGenerator>
#include <QTest>
#include <cstring>

namespace {
QByteArray badFrames(int count, QRandomGenerator& random)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += badFrame(random);
    return bytes;
}
} // namespace

class TestScannerNoise : public QObject
{
    Q_OBJECT

private slots:
    void goodFramesAmongBadOnes_data();
    void goodFramesAmongBadOnes();
};

void TestScannerNoise::goodFramesAmongBadOnes_data()
{
    QTest::addColumn<int>("badBetween");
    QTest::addColumn<int>("goodFrames");
    QTest::newRow("one bad frame between good ones") << 1 << 200;
    QTest::newRow("a read's worth between") << 20 << 200;
    // More noise than the buffer holds between two good frames.
    QTest::newRow("steady noise") << 150 << 100;
    QTest::newRow("a buffer's worth before one good frame") << 700 << 1;
}

void TestScannerNoise::goodFramesAmongBadOnes()
{
    QFETCH(int, badBetween);
    QFETCH(int, goodFrames);

    QRandomGenerator random(11);
    QByteArray stream;
    QList<QByteArray> sent;
    for (int i = 0; i < goodFrames; ++i) {
        stream += badFrames(badBetween, random);
        const QByteArray good = DongleWire::dataIndication(quint16(i + 1), 21, 33);
        stream += good;
        sent.append(good.mid(1, good.size() - 2));
    }

    // The line delivers whole reads as fast as they are asked for, then
    // falls quiet; every quiet read would cost the reader 200 ms.
    FrameScanner scanner;
    scanner.reset();
    int offset = 0;
    int quietReads = 0;
    const FrameScanner::Source line = [&](quint8* dst, int max) {
        const int n = std::min(max, int(stream.size()) - offset);
        std::memcpy(dst, stream.constData() + offset, size_t(n));
        offset += n;
        quietReads += n == 0;
        return n;
    };
    QList<QByteArray> received;
    while (quietReads < 3) {
        int length = 0;
        FrameScanner::FrameBuffer frame;
        if (scanner.readFrame(length, frame, line))
            received.append(QByteArray(reinterpret_cast<const char*>(frame.data()), length));
        else if (received.size() < sent.size())
            QVERIFY2(quietReads == 0, "a good frame waits behind bad ones for a quiet read");
    }
    QCOMPARE(received, sent);
}

QTEST_APPLESS_MAIN(TestScannerNoise)
#include "tst_scannernoise.moc"
