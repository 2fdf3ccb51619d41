// Faults on the line, through the real reader on a pseudo-terminal: a frame
// cut by a hang-up, a flood of garbage and bad frames, a device that vanishes
// while the reader waits, and an unplug while a frame waits in the queue.

#include "DongleWire.h"
#include "Noise.h"
#include "app/MessageBox.h"
#include "app/ReportStore.h"
#include "link/ComPort.h"
#include "model/NodeList.h"
#include "protocol/DongleLink.h"
#include "support/PtyPair.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

namespace {
// Addresses and values whose bytes hold no start byte.
const QByteArray cutReport = DongleWire::dataIndication(0x0203, 21, 33);
const QByteArray goodReport = DongleWire::dataIndication(0x0001, -7, 29);

// One read time-out plus the frame in hand, with room for a loaded machine
// running sanitizer builds.
constexpr int promptMs = 2000;

// The dongle's side of a capture: the real port and reader on a pty, and a
// message layer that decodes each queued frame in this thread as the one in
// the program does on packetReady().
struct Capture
{
    std::unique_ptr<PtyPair> pty = std::make_unique<PtyPair>();
    ComPort port;
    NodeList nodes;
    DongleLink decoder{nullptr};
    QSignalSpy reports{&decoder, &DongleLink::reportReceived};
    QSignalSpy unknown{&decoder, &DongleLink::unknownMessage};

    Capture()
    {
        auto* sink = new NodeRecord;
        sink->role = NodeRole::Sink;
        sink->y = -200;
        nodes.insertOrUpdate(sink, false);
        connectReports(decoder, nodes);
        QObject::connect(&port.reader(), &ComPortThread::packetReady, &decoder, [this] {
            for (const LineCut& cut : port.reader().takeCuts()) {
                if (cut.status == LineCut::Ok)
                    decoder.handleFrame(cut.bytes.mid(1, cut.bytes.size() - 2), cut.timeMs);
            }
        });
    }
    // A sensor node's record; nullptr for the sink or an unlisted address.
    const NodeRecord* recordOf(int address) const
    {
        return address != 0 ? nodes.recordOf(address) : nullptr;
    }
    bool start() { return port.open(PtyPair::portName(), 9600) && port.startReader(); }
    int reads() { return port.reader().readCount(); }
    // The dongle comes back as a new device under the same name.
    void replug()
    {
        pty.reset();
        pty = std::make_unique<PtyPair>();
    }
};

// Waits until the reader has made `count` more reads and returns how long
// they took; a reader that spins makes them in no time.
qint64 timeForReads(Capture& c, int count)
{
    const int target = c.reads() + count;
    QElapsedTimer timer;
    timer.start();
    QDeadlineTimer deadline(10000);
    while (c.reads() < target && !deadline.hasExpired())
        QTest::qWait(10);
    return c.reads() >= target ? timer.elapsed() : -1;
}

// Whether a good frame forms anywhere in the pattern sent over and over.
bool holdsFrame(const QByteArray& pattern)
{
    return !DongleWire::FrameSplitter().feed(pattern + pattern + pattern).isEmpty();
}

bool stopsPromptly(Capture& c)
{
    QElapsedTimer timer;
    timer.start();
    const bool closed = c.port.close();
    const qint64 took = timer.elapsed();
    if (took >= promptMs)
        qWarning("stopping the capture took %lld ms", took);
    return closed && took < promptMs && c.port.reader().isFinished();
}
} // namespace

class TestLineFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void frameCutByHangUp_data();
    void frameCutByHangUp();
    void floodLeavesGuiAnsweringAndNextFrameDecoded_data();
    void floodLeavesGuiAnsweringAndNextFrameDecoded();
    void vanishedDeviceCostsNoBusyLoop();
    void unplugWhileFrameQueued();
};

void TestLineFaults::init()
{
    MessageBox::setAnswer(QMessageBox::Ok);
}

void TestLineFaults::frameCutByHangUp_data()
{
    QTest::addColumn<int>("cutAfter");
    QTest::newRow("after the start byte") << 1;
    QTest::newRow("after LEN") << 2;
    QTest::newRow("after the command") << 4;
    QTest::newRow("one byte short") << int(cutReport.size()) - 1;
}

void TestLineFaults::frameCutByHangUp()
{
    QFETCH(int, cutAfter);
    Capture c;
    QVERIFY(c.pty->isValid());
    QVERIFY(c.start());
    QVERIFY(c.pty->write(cutReport.left(cutAfter)));
    // Let the reader take the first part in before the line drops.
    QVERIFY(timeForReads(c, 2) >= 0);
    c.pty->vanish();

    // The reader waits out each failed read instead of spinning on it.
    const qint64 threeReads = timeForReads(c, 3);
    QVERIFY2(threeReads >= 2 * SerialLine::readTotalMs - 20,
             qPrintable(QString::number(threeReads)));
    QVERIFY(c.port.reader().isRunning());
    QVERIFY(stopsPromptly(c));
    QCOMPARE(c.reports.count(), 0);
    QCOMPARE(c.unknown.count(), 0);

    // Plugged in again: the rest of the old frame must not complete the
    // stale part, and the next good frame comes through.
    c.replug();
    QVERIFY(c.pty->isValid());
    QVERIFY(c.start());
    QVERIFY(c.pty->write(cutReport.mid(cutAfter) + goodReport));
    QVERIFY(c.reports.wait());
    QVERIFY(!c.recordOf(0x0203));
    const NodeRecord* good = c.recordOf(0x0001);
    QVERIFY(good);
    QCOMPARE(good->temperature, -7);
    QCOMPARE(c.nodes.count(), 2);
    QVERIFY(c.port.close());
}

void TestLineFaults::floodLeavesGuiAnsweringAndNextFrameDecoded_data()
{
    QTest::addColumn<QByteArray>("pattern");

    QRandomGenerator random(7);
    QByteArray garbage;
    while (garbage.size() < 4096)
        garbage.append(char(random.bounded(0xFE)));
    QByteArray badFrames;
    while (badFrames.size() < 4096)
        badFrames += badFrame(random);
    // Every start byte claims a length that the next start byte cuts short.
    QByteArray cutShort;
    while (cutShort.size() < 4096)
        cutShort += QByteArray("\xFE\x20\x46\x87\x01", 5);
    // Frames too long to wait for: FE FF FE FF ...
    QByteArray tooLong;
    while (tooLong.size() < 4096)
        tooLong += QByteArray("\xFE\xFF", 2);

    QTest::newRow("garbage without start bytes") << garbage;
    QTest::newRow("bad check bytes") << badFrames;
    QTest::newRow("frames cut short") << cutShort;
    QTest::newRow("frames too long") << tooLong;
    // Pieces of all four in random order, each kept only if no frame forms
    // where it meets its neighbours.
    const QByteArray kinds[] = {garbage, badFrames, cutShort, tooLong};
    QByteArray mixed;
    while (mixed.size() < 4096) {
        const QByteArray& kind = kinds[random.bounded(4)];
        const int from = random.bounded(int(kind.size()) - 300);
        const QByteArray candidate = mixed + kind.mid(from, random.bounded(20, 300));
        if (!holdsFrame(candidate))
            mixed = candidate;
    }
    QTest::newRow("all mixed") << mixed;
}

void TestLineFaults::floodLeavesGuiAnsweringAndNextFrameDecoded()
{
    QFETCH(QByteArray, pattern);
    constexpr int floodMs = 3000;
    // Nothing in the flood, however it is cut, may pass for a frame.
    QVERIFY(!holdsFrame(pattern));
    const QByteArray filler(300, 0x55);
    QCOMPARE(DongleWire::FrameSplitter().feed(pattern + filler + goodReport).size(), 1);

    Capture c;
    QVERIFY(c.pty->isValid());
    QVERIFY(c.start());

    // The GUI thread's pulse: a 20 ms timer, and the longest gap between beats.
    QElapsedTimer sinceBeat;
    qint64 longestGap = 0;
    QTimer pulse;
    pulse.setInterval(20);
    connect(&pulse, &QTimer::timeout, this,
            [&] { longestGap = std::max(longestGap, sinceBeat.restart()); });
    sinceBeat.start();
    pulse.start();

    std::atomic<bool> written{false};
    std::atomic<qint64> floodBytes{0};
    std::thread dongle([&] {
        QElapsedTimer flood;
        flood.start();
        while (flood.elapsed() < floodMs && c.pty->write(pattern))
            floodBytes += pattern.size();
        // A start byte left dangling by the pattern must not swallow the frame.
        written = c.pty->write(filler + goodReport);
    });
    QTRY_VERIFY_WITH_TIMEOUT(written, floodMs + 10000);
    dongle.join();
    // What the flood left queued is read first; under a sanitizer that can
    // take several seconds, so the wait allows for it (it ends at the frame).
    // The frame may also have come while the flood's end was awaited.
    QTRY_VERIFY_WITH_TIMEOUT(c.reports.count() > 0, 20000);
    pulse.stop();

    qInfo("flood of %lld bytes, longest gap between beats %lld ms", qint64(floodBytes), longestGap);
    QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
    QCOMPARE(c.reports.count(), 1);
    QCOMPARE(c.unknown.count(), 0);
    const NodeRecord* good = c.recordOf(0x0001);
    QVERIFY(good);
    QCOMPARE(good->temperature, -7);
    QCOMPARE(good->voltageTenths, 29);
    QCOMPARE(c.nodes.count(), 2);
    QVERIFY(stopsPromptly(c));
}

void TestLineFaults::vanishedDeviceCostsNoBusyLoop()
{
    Capture c;
    QVERIFY(c.pty->isValid());
    QVERIFY(c.start());
    // The reader waits on a quiet line when the device goes.
    QVERIFY(timeForReads(c, 1) >= 0);
    c.pty->vanish();

    // Each failed read takes as long as a quiet one, for as long as the
    // capture runs: ten reads take nine whole read times at least.
    const qint64 tenReads = timeForReads(c, 10);
    QVERIFY2(tenReads >= 9 * SerialLine::readTotalMs - 20, qPrintable(QString::number(tenReads)));
    QVERIFY(c.port.reader().isRunning());
    QVERIFY(stopsPromptly(c));
    const int afterStop = c.reads();
    QVERIFY(!c.reports.wait(2 * SerialLine::readTotalMs));
    QCOMPARE(c.reads(), afterStop);
}

void TestLineFaults::unplugWhileFrameQueued()
{
    Capture c;
    QVERIFY(c.pty->isValid());
    // Counted on the reader's thread, so that the frame stays queued here.
    QSemaphore queued;
    connect(
        &c.port.reader(), &ComPortThread::packetReady, this, [&] { queued.release(); },
        Qt::DirectConnection);
    QVERIFY(c.start());
    QVERIFY(c.pty->write(goodReport));
    QVERIFY(queued.tryAcquire(1, 5000));

    c.pty->vanish();
    QVERIFY(stopsPromptly(c));
    // The frame that came before the unplug is decoded once, after it.
    QCOMPARE(c.reports.count(), 0);
    QVERIFY(c.reports.wait());
    QVERIFY(c.recordOf(0x0001));
    QVERIFY(!c.reports.wait(300));
    QCOMPARE(c.reports.count(), 1);
    QVERIFY(c.port.reader().takeCuts().isEmpty());
}

QTEST_MAIN(TestLineFaults)
#include "tst_linefaults.moc"
