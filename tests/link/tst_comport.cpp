#include "link/ComPort.h"
#include "link/Frame.h"
#include "support/PtyPair.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {
const QByteArray pingRequest("\xFE\x00\x21\x01\x20", 5);
const QByteArray pingResponse = Frame::encode(0x61, 0x01);
const QByteArray dataIndication =
    Frame::encode(0x46, 0x87, QByteArray("\x34\x12\x00\x00\x00\x00\xF6\x1E", 8));
} // namespace

// Brings packetReady() over to the test's thread, as the message layer gets it.
class Relay : public QObject
{
    Q_OBJECT

public:
    explicit Relay(ComPortThread& reader)
    {
        connect(&reader, &ComPortThread::packetReady, this, &Relay::packetReady);
    }

signals:
    void packetReady();
};

// A port on a pty, with its frames announced in the test's thread.
struct Capture
{
    PtyPair pty;
    ComPort port;
    Relay relay{port.reader()};
    QSignalSpy ready{&relay, &Relay::packetReady};

    bool start() { return port.open(PtyPair::portName(), 9600) && port.startReader(); }
    // The far end sends a frame and the reader queues it.
    bool arrives(const QByteArray& wire) { return pty.write(wire) && ready.wait(); }
};

class TestComPort : public QObject
{
    Q_OBJECT

private slots:
    void missingPortStartsNoThread();
    void startReaderNeedsOpenPort();
    void pingBytesReachFarEnd();
    void framesQueuedInOrder();
    void closeStopsReaderPromptly();
    void staleStopRequestDoesNotEndNextCapture();
    void secondOpenOfHeldPortFails();
    void vanishedPortCostsNoBusyLoop();
    void destroyingRunningPortReleasesIt();
};

void TestComPort::missingPortStartsNoThread()
{
    PtyPair pty;
    ComPort port;
    QVERIFY(!port.open(QStringLiteral("ttyNOPE"), 9600));
    QVERIFY(!port.startReader());
    QVERIFY(!port.reader().isRunning());
    QVERIFY(!port.close());
}

void TestComPort::startReaderNeedsOpenPort()
{
    ComPort port;
    QVERIFY(!port.startReader());
    QVERIFY(!port.reader().isRunning());
    QVERIFY(!port.reader().isFinished());
}

void TestComPort::pingBytesReachFarEnd()
{
    Capture c;
    QVERIFY(c.start());
    QCOMPARE(c.port.write(pingRequest.constData(), 5), 5);
    QCOMPARE(c.pty.read(5), pingRequest);
    QVERIFY(c.port.close());
}

void TestComPort::framesQueuedInOrder()
{
    Capture c;
    QVERIFY(c.start());
    QVERIFY(c.pty.write(QByteArray("\x12\x34") + pingResponse + dataIndication));

    // One signal may stand for several cuts; each is queued once, in order.
    ComPortThread& reader = c.port.reader();
    QList<LineCut> cuts;
    QTRY_VERIFY((cuts += reader.takeCuts(), cuts.size() >= 3));
    QCOMPARE(cuts.size(), 3);
    QCOMPARE(cuts[0].status, LineCut::Dropped);
    QCOMPARE(cuts[0].bytes, QByteArray("\x12\x34"));
    QCOMPARE(cuts[1].status, LineCut::Ok);
    QCOMPARE(cuts[1].bytes, pingResponse);
    QCOMPARE(cuts[2].status, LineCut::Ok);
    QCOMPARE(cuts[2].bytes, dataIndication);
    QTRY_VERIFY(!c.ready.isEmpty());
    QVERIFY(reader.takeCuts().isEmpty());
    QVERIFY(c.port.close());
}

void TestComPort::closeStopsReaderPromptly()
{
    Capture c;
    QVERIFY(c.start());
    QVERIFY(c.arrives(pingResponse));

    QElapsedTimer timer;
    timer.start();
    QVERIFY(c.port.close());
    // One read time-out plus one frame, with room for a loaded machine.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(c.port.reader().isFinished());
    QVERIFY(!c.port.reader().isPortOpen());
    QVERIFY(!c.port.close());
    // The port was given back.
    SerialLine other;
    QVERIFY(other.open(PtyPair::portName(), 9600));
}

void TestComPort::staleStopRequestDoesNotEndNextCapture()
{
    Capture c;
    QVERIFY(!c.port.close()); // leaves a stop request behind
    QVERIFY(c.start());
    QVERIFY(c.arrives(pingResponse));
    QVERIFY(c.port.reader().isRunning());
    QVERIFY(c.port.close());
}

void TestComPort::secondOpenOfHeldPortFails()
{
    Capture c;
    QVERIFY(c.start());
    ComPort second;
    QVERIFY(!second.open(PtyPair::portName(), 9600));
    QVERIFY(!second.startReader());
    // The holder refuses too, and its reader carries on.
    QVERIFY(!c.port.open(PtyPair::portName(), 9600));
    QVERIFY(c.arrives(pingResponse));
    QVERIFY(c.port.close());
}

void TestComPort::vanishedPortCostsNoBusyLoop()
{
    Capture c;
    QVERIFY(c.start());
    c.pty.vanish();

    const int before = c.port.reader().readCount();
    QElapsedTimer timer;
    timer.start();
    QTRY_VERIFY_WITH_TIMEOUT(c.port.reader().readCount() >= before + 3, 5000);
    // Two whole failed reads lie between; a spinning reader takes no time.
    QVERIFY2(timer.elapsed() >= 2 * SerialLine::readTotalMs - 20,
             qPrintable(QString::number(timer.elapsed())));
    QVERIFY(c.port.close());
    QVERIFY(c.port.reader().isFinished());
}

void TestComPort::destroyingRunningPortReleasesIt()
{
    PtyPair pty;
    {
        ComPort port;
        QVERIFY(port.open(PtyPair::portName(), 9600) && port.startReader());
    }
    SerialLine other;
    QVERIFY(other.open(PtyPair::portName(), 9600));
}

QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
