#include "link/Frame.h"
#include "link/FrameScanner.h"

#include <QTest>
#include <numeric>

namespace {
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// The frame as the scanner hands it out: the wire form without FE and FCS.
QByteArray body(const QByteArray& wire)
{
    return wire.mid(1, wire.size() - 2);
}

// Feeds one scripted chunk per read, then nothing.
struct ScriptedSource
{
    QList<QByteArray> chunks;
    int reads = 0;

    int operator()(quint8* dst, int max)
    {
        if (reads >= chunks.size()) {
            ++reads;
            return 0;
        }
        const QByteArray chunk = chunks[reads++];
        Q_ASSERT(chunk.size() <= max);
        std::memcpy(dst, chunk.constData(), size_t(chunk.size()));
        return int(chunk.size());
    }
};
} // namespace

class TestFrameScanner : public QObject
{
    Q_OBJECT

private slots:
    void extraction_data();
    void extraction();
    void bufferStaysBoundedUnderBadFrames();
    void waitForStartedFrameIsBounded_data();
    void waitForStartedFrameIsBounded();

private:
    FrameScanner scanner;
};

void TestFrameScanner::extraction_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<QByteArray>>("frames");
    // How many reads had been done when each frame came out.
    QTest::addColumn<QList<int>>("readsAtDelivery");

    const QByteArray ping = bytes({0xFE, 0x00, 0x21, 0x01, 0x20});
    const QByteArray data = Frame::encode(0x46, 0x87, bytes({0x34, 0x12, 0, 0, 0, 0, 0xF6, 0x1E}));
    const QByteArray longest = Frame::encode(0x46, 0x87, QByteArray(252, 0x11));
    const QByteArray tooLong = Frame::encode(0x46, 0x87, QByteArray(253, 0x11));

    QTest::newRow("ping request") << QList<QByteArray>{ping} << QList<QByteArray>{body(ping)}
                                  << QList<int>{1};
    QTest::newRow("garbage before a frame") << QList<QByteArray>{bytes({0x12, 0x34}) + ping}
                                            << QList<QByteArray>{body(ping)} << QList<int>{1};
    QTest::newRow("bad fcs") << QList<QByteArray>{bytes({0xFE, 0x00, 0x21, 0x01, 0x21})}
                             << QList<QByteArray>{} << QList<int>{};
    // FE 03 FE 00 61 01 60 55 fails its check; FE 00 61 01 60 inside it is good.
    QTest::newRow("bad fcs hides a good frame")
        << QList<QByteArray>{bytes({0xFE, 0x03, 0xFE, 0x00, 0x61, 0x01, 0x60, 0x55})}
        << QList<QByteArray>{bytes({0x00, 0x61, 0x01})} << QList<int>{1};
    QTest::newRow("frame split over two reads") << QList<QByteArray>{data.left(3), data.mid(3)}
                                                << QList<QByteArray>{body(data)} << QList<int>{2};
    QTest::newRow("lone start byte ends a read")
        << QList<QByteArray>{bytes({0x12, 0xFE}), ping.mid(1)} << QList<QByteArray>{body(ping)}
        << QList<int>{2};
    QTest::newRow("FE FE: the second is the start byte")
        << QList<QByteArray>{bytes({0xFE}) + ping} << QList<QByteArray>{body(ping)}
        << QList<int>{1};
    QTest::newRow("two frames in one read")
        << QList<QByteArray>{ping + data} << QList<QByteArray>{body(ping), body(data)}
        << QList<int>{1, 1};
    QTest::newRow("longest frame that can complete")
        << QList<QByteArray>{longest.left(255), longest.mid(255)}
        << QList<QByteArray>{body(longest)} << QList<int>{2};
    QTest::newRow("frame longer than a read is dropped")
        << QList<QByteArray>{tooLong.left(255), tooLong.mid(255) + ping}
        << QList<QByteArray>{body(ping)} << QList<int>{2};
}

void TestFrameScanner::extraction()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(QList<int>, readsAtDelivery);

    scanner.reset();
    // Each byte taken off the line is in exactly one cut, in line order.
    QByteArray taken;
    QList<QByteArray> good;
    scanner.setCutSink([&](LineCut::Status status, const quint8* raw, int count, qint64) {
        const LineCut cut{0, QByteArray(reinterpret_cast<const char*>(raw), count), status};
        taken += cut.bytes.left(cut.consumed());
        if (status == LineCut::Ok)
            good.append(body(cut.bytes));
    });
    ScriptedSource source{reads};
    QList<QByteArray> got;
    QList<int> gotAt;
    // Every read and every frame needs at most one call; a few more show
    // that nothing else comes out.
    for (int call = 0; call < reads.size() + frames.size() + 3; ++call) {
        int length = 0;
        FrameScanner::FrameBuffer frame;
        if (scanner.readFrame(length, frame, std::ref(source))) {
            got.append(QByteArray(reinterpret_cast<const char*>(frame.data()), length));
            gotAt.append(source.reads);
        }
    }
    QCOMPARE(got, frames);
    QCOMPARE(gotAt, readsAtDelivery);
    QCOMPARE(good, frames);
    const QByteArray line =
        reads.isEmpty() ? QByteArray()
                        : std::accumulate(std::next(reads.cbegin()), reads.cend(), reads.first());
    QCOMPARE(taken, line.left(line.size() - scanner.unconsumed()));
    scanner.setCutSink({});
}

void TestFrameScanner::bufferStaysBoundedUnderBadFrames()
{
    scanner.reset();
    QByteArray bad;
    while (bad.size() + 5 <= FrameScanner::maxChunk)
        bad += bytes({0xFE, 0x00, 0x21, 0x01, 0x21});
    const QByteArray ping = bytes({0xFE, 0x00, 0x61, 0x01, 0x60});

    // Each pass drops one bad frame but reads 255 more bytes.
    QList<QByteArray> chunks(200, bad);
    chunks.append(ping);
    ScriptedSource source{chunks};

    QByteArray found;
    for (int call = 0; call < 20000 && found.isEmpty(); ++call) {
        int length = 0;
        FrameScanner::FrameBuffer frame;
        if (scanner.readFrame(length, frame, std::ref(source)))
            found = QByteArray(reinterpret_cast<const char*>(frame.data()), length);
        QVERIFY2(scanner.buffered() <= FrameScanner::bufferSize,
                 qPrintable(QString::number(scanner.buffered())));
    }
    // The newest bytes survive the squeeze.
    QCOMPARE(found, body(ping));
}

void TestFrameScanner::waitForStartedFrameIsBounded_data()
{
    // Each read comes back at the given time with the given bytes, short of
    // a full read; an empty one is a quiet line.
    QTest::addColumn<QList<qint64>>("readAtMs");
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<QList<qint64>>("deliveredAtMs");

    const QByteArray report =
        Frame::encode(0x46, 0x87, bytes({0x34, 0x12, 0, 0, 0, 0, 0x14, 0x1E}));
    const QByteArray other = Frame::encode(0x46, 0x87, bytes({0x35, 0x12, 0, 0, 0, 0, 0x15, 0x1F}));
    // FE 40 asks for 69 bytes: 72 ms on the line, then the margin.
    const qint64 falseStartBound =
        Frame::lineMs(0x40 + Frame::overhead) + FrameScanner::waitMarginMs;
    const qint64 reportBound = Frame::lineMs(int(report.size())) + FrameScanner::waitMarginMs;
    const QByteArray falseStart = bytes({0xFE, 0x40});

    QTest::newRow("false start holds a report until its bound")
        << QList<qint64>{0, 50, falseStartBound, falseStartBound + 1}
        << QList<QByteArray>{falseStart + report, {}, {}, {}} << QList<QByteArray>{body(report)}
        << QList<qint64>{falseStartBound + 1};
    QTest::newRow("a false start given up as the report behind it completes")
        << QList<qint64>{0, 100, falseStartBound + 1}
        << QList<QByteArray>{falseStart, report.left(5), report.mid(5)}
        << QList<QByteArray>{body(report)} << QList<qint64>{falseStartBound + 1};
    QTest::newRow("a slow frame's rest within its bound")
        << QList<qint64>{0, reportBound, reportBound}
        << QList<QByteArray>{report.left(3), {}, report.mid(3)} << QList<QByteArray>{body(report)}
        << QList<qint64>{reportBound};
    QTest::newRow("a frame's rest after its bound is not waited for")
        << QList<qint64>{0, reportBound + 1, reportBound + 2}
        << QList<QByteArray>{report.left(3), {}, report.mid(3) + other}
        << QList<QByteArray>{body(other)} << QList<qint64>{reportBound + 2};
    QTest::newRow("a lone start byte, then the line falls quiet")
        << QList<qint64>{0, 1000, 1001}
        << QList<QByteArray>{bytes({0xFE}), {}, report.mid(1) + other}
        << QList<QByteArray>{body(other)} << QList<qint64>{1001};
}

void TestFrameScanner::waitForStartedFrameIsBounded()
{
    QFETCH(QList<qint64>, readAtMs);
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(QList<qint64>, deliveredAtMs);

    scanner.reset();
    ScriptedSource source{reads};
    qint64 nowMs = 0;
    scanner.setClock([&] {
        nowMs = readAtMs.value(source.reads - 1, readAtMs.last());
        return nowMs;
    });
    QList<QByteArray> got;
    QList<qint64> gotAt;
    for (int call = 0; call < reads.size() + frames.size() + 3; ++call) {
        int length = 0;
        FrameScanner::FrameBuffer frame;
        if (scanner.readFrame(length, frame, std::ref(source))) {
            got.append(QByteArray(reinterpret_cast<const char*>(frame.data()), length));
            gotAt.append(nowMs);
        }
    }
    scanner.setClock({});
    QCOMPARE(got, frames);
    QCOMPARE(gotAt, deliveredAtMs);
}

QTEST_APPLESS_MAIN(TestFrameScanner)
#include "tst_framescanner.moc"
