#include "ComPort.h"
#include "Frame.h"
#include "PtyPair.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {
const QByteArray pingRequest("\xFE\x00\x21\x01\x20", 5);
const QByteArray pingResponse = Frame::encode(0x61, 0x01);
const QByteArray dataIndication =
    Frame::encode(0x46, 0x87, QByteArray("\x34\x12\x00\x00\x00\x00\xF6\x1E", 8));

QByteArray body(const QByteArray& wire)
{
    return wire.mid(1, wire.size() - 2);
}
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

private:
    // Opens the pty's port and starts its reader.
    static bool capture(ComPort& port)
    {
        return port.open(PtyPair::portName(), 9600) && port.startReader();
    }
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
    PtyPair pty;
    ComPort port;
    QVERIFY(capture(port));
    QCOMPARE(port.write(pingRequest.constData(), 5), 5);
    QCOMPARE(pty.read(5), pingRequest);
    QVERIFY(port.close());
}

void TestComPort::framesQueuedInOrder()
{
    PtyPair pty;
    ComPort port;
    Relay relay(port.reader());
    QSignalSpy ready(&relay, &Relay::packetReady);
    QVERIFY(capture(port));
    QVERIFY(pty.write(QByteArray("\x12\x34") + pingResponse + dataIndication));
    QTRY_COMPARE(ready.count(), 2);

    QByteArray frame;
    QCOMPARE(port.reader().takeFrame(frame), 3);
    QCOMPARE(frame, body(pingResponse));
    QCOMPARE(port.reader().takeFrame(frame), 11);
    QCOMPARE(frame, body(dataIndication));
    frame = "untouched";
    QCOMPARE(port.reader().takeFrame(frame), 0);
    QCOMPARE(frame, QByteArray("untouched"));
    QVERIFY(port.close());
}

void TestComPort::closeStopsReaderPromptly()
{
    PtyPair pty;
    ComPort port;
    Relay relay(port.reader());
    QSignalSpy ready(&relay, &Relay::packetReady);
    QVERIFY(capture(port));
    QVERIFY(pty.write(pingResponse));
    QVERIFY(ready.wait());

    QElapsedTimer timer;
    timer.start();
    QVERIFY(port.close());
    // One read time-out plus one frame, with room for a loaded machine.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(port.reader().isFinished());
    QVERIFY(!port.reader().isPortOpen());
    QVERIFY(!port.close());
    // The port was given back.
    SerialLine other;
    QVERIFY(other.open(PtyPair::portName(), 9600));
}

void TestComPort::staleStopRequestDoesNotEndNextCapture()
{
    PtyPair pty;
    ComPort port;
    QVERIFY(!port.close()); // leaves a stop request behind
    Relay relay(port.reader());
    QSignalSpy ready(&relay, &Relay::packetReady);
    QVERIFY(capture(port));
    QVERIFY(pty.write(pingResponse));
    QVERIFY(ready.wait());
    QVERIFY(port.reader().isRunning());
    QVERIFY(port.close());
}

void TestComPort::secondOpenOfHeldPortFails()
{
    PtyPair pty;
    ComPort first;
    ComPort second;
    QVERIFY(capture(first));
    QVERIFY(!second.open(PtyPair::portName(), 9600));
    QVERIFY(!second.startReader());
    // The same object refuses too, and its reader carries on.
    QVERIFY(!first.open(PtyPair::portName(), 9600));
    Relay relay(first.reader());
    QSignalSpy ready(&relay, &Relay::packetReady);
    QVERIFY(pty.write(pingResponse));
    QVERIFY(ready.wait());
    QVERIFY(first.close());
}

void TestComPort::vanishedPortCostsNoBusyLoop()
{
    PtyPair pty;
    ComPort port;
    QVERIFY(capture(port));
    pty.vanish();

    const int before = port.reader().readCount();
    QElapsedTimer timer;
    timer.start();
    QTRY_VERIFY_WITH_TIMEOUT(port.reader().readCount() >= before + 3, 5000);
    // Two whole failed reads lie between; a spinning reader takes no time.
    QVERIFY2(timer.elapsed() >= 2 * SerialLine::readTotalMs - 20,
             qPrintable(QString::number(timer.elapsed())));
    QVERIFY(port.close());
    QVERIFY(port.reader().isFinished());
}

void TestComPort::destroyingRunningPortReleasesIt()
{
    PtyPair pty;
    {
        ComPort port;
        QVERIFY(capture(port));
    }
    SerialLine other;
    QVERIFY(other.open(PtyPair::portName(), 9600));
}

QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
