/*
 * Runs a HeadlessCapture against a mock dongle and checks it through its state, its node list and
 * the lines it tells. Tests plug the dongle first, then build the capture, and startReading()
 * takes it from the ping to the Reading state. Reports come in as encoded bytes through the
 * dongle, while device changes are raised on the capture's own DeviceMonitor. Each test gets fresh
 * settings and a fresh dongle from init().
 */
#include "DeviceMonitor.h"
#include "DongleCommands.h"
#include "DongleLink.h"
#include "Frame.h"
#include "HeadlessCapture.h"
#include "NodeList.h"
#include "support/MockDongle.h"
#include "support/TestSettings.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <memory>

namespace {
// Address 0x143E goes in low byte first, as 0x3E then 0x14, and a voltage of 30 stands for 3.0 V;
// bytes not set here stay zero.
QByteArray reportFrame(quint16 address, qint8 temperature, qint8 voltageTenths)
{
    using namespace DongleCommands;
    QByteArray data(dataIndicationLength, '\0');
    data[addressData] = char(address & 0xFF);
    data[addressData + 1] = char(address >> 8);
    data[temperatureData] = char(temperature);
    data[voltageData] = char(voltageTenths);
    return Frame::encode(high(dataIndication), low(dataIndication), data);
}
} // namespace

class TestHeadless : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void capturesWithoutAWindow();
    void followsUnplugAndPlug();
    void terminationSignalEndsCleanly_data();
    void terminationSignalEndsCleanly();

private:
    // Emits the monitor's signal by hand, so a test picks the moment of the change; false means
    // that the capture has no monitor to emit from.
    bool deviceChange(HeadlessCapture& capture)
    {
        auto* monitor = capture.findChild<DeviceMonitor*>();
        if (!monitor)
            return false;
        emit monitor->devicesChanged();
        return true;
    }
    void startReading(HeadlessCapture& capture)
    {
        capture.begin();
        QCOMPARE(capture.capture().state(), CaptureController::State::WaitingForPing);
        QVERIFY(dongle->answerPing());
        QTRY_COMPARE(capture.capture().state(), CaptureController::State::Reading);
    }

    std::unique_ptr<TestSettings> store;
    std::unique_ptr<MockDongle> dongle;
};

void TestHeadless::initTestCase()
{
    // umockdev-wrapper puts its library into LD_PRELOAD, so a run without it stops here, before a
    // test touches a device.
    QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("umockdev")),
             "run this test under umockdev-wrapper");
}

void TestHeadless::init()
{
    store = std::make_unique<TestSettings>();
    dongle = std::make_unique<MockDongle>();
}

void TestHeadless::cleanup()
{
    dongle.reset();
    store.reset();
}

void TestHeadless::capturesWithoutAWindow()
{
    dongle->plug();
    HeadlessCapture capture;
    QSignalSpy told(&capture, &HeadlessCapture::told);
    startReading(capture);
    QCOMPARE(capture.portName(), QString::fromLatin1(MockDongle::portName));
    QVERIFY(
        told.last().at(0).toString().endsWith(QStringLiteral("Connected and reading. (ttyACM0)")));

    QVERIFY(dongle->send(reportFrame(2, 21, 30)));
    QTRY_VERIFY(capture.nodes().recordOf(2));
    // The ancestor came with it, as on the map.
    QVERIFY(capture.nodes().recordOf(1));
    QCOMPARE(capture.nodes().recordOf(2)->temperature, 21);
}

void TestHeadless::followsUnplugAndPlug()
{
    dongle->plug();
    HeadlessCapture capture;
    startReading(capture);

    dongle->unplug();
    QVERIFY(deviceChange(capture));
    QCOMPARE(capture.capture().state(), CaptureController::State::NoDongle);
    // Waits out the hold-off that the stop began, so that the plug below is not judged within it.
    QTRY_VERIFY(!capture.capture().isHoldingOff());

    dongle->plug();
    QVERIFY(deviceChange(capture));
    QCOMPARE(capture.capture().state(), CaptureController::State::WaitingForPing);
}

void TestHeadless::terminationSignalEndsCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("told");
    QTest::newRow("SIGTERM") << SIGTERM << "Ending on SIGTERM.";
    QTest::newRow("SIGINT") << SIGINT << "Ending on SIGINT.";
}

void TestHeadless::terminationSignalEndsCleanly()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, told);
    dongle->plug();
    HeadlessCapture capture;
    capture.endOnTerminationSignals();
    startReading(capture);
    // Both spies start after startReading(), so the first line caught is the one about the signal,
    // not one from the start.
    QSignalSpy finished(&capture, &HeadlessCapture::finished);
    QSignalSpy lines(&capture, &HeadlessCapture::told);

    QCOMPARE(::raise(signalNumber), 0);
    // The end comes through the event loop after raise() has returned, and wait() runs that loop.
    QVERIFY(finished.wait());
    QVERIFY(!capture.capture().isCapturing());
    QVERIFY(lines.first().at(0).toString().endsWith(told));
    QVERIFY(
        lines.last().at(0).toString().endsWith(QStringLiteral("Connected and idle. (ttyACM0)")));
}

// Makes a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
