/*
 * Runs HeadlessCapture against a mock dongle and checks what it tells, records and publishes, in
 * one test through a Mosquitto broker. Before each test init() makes fresh settings and a
 * MockDongle; the test plugs the dongle in, constructs the capture and calls startReading(), which
 * takes it through the ping to Reading. Frames sent from the dongle then travel by the event loop
 * to the node list, the session and the broker, so their effects are awaited with QTRY macros.
 * State changes that follow a device notice are checked at once.
 */
#include "app/headless/HeadlessCapture.h"
#include "app/session/SessionRecorder.h"
#include "app/share/MqttPublisher.h"
#include "link/DeviceMonitor.h"
#include "model/NodeList.h"
#include "protocol/DongleLink.h"
#include "store/SessionFile.h"
#include "support/MockDongle.h"
#include "support/MosquittoBroker.h"
#include "support/ReportFrame.h"
#include "support/TestSettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>

class TestHeadless : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void capturesWithoutAWindow();
    void followsUnplugAndPlug();
    void recordsAndPublishes();
    void terminationSignalEndsCleanly_data();
    void terminationSignalEndsCleanly();

private:
    // Takes the place of a hot-plug notice: finds the DeviceMonitor among the capture's children
    // and emits its signal directly. The tests rely on the capture having reacted by the time this
    // returns. False means that there is no monitor to emit from.
    bool deviceChange(HeadlessCapture& capture)
    {
        auto* monitor = capture.findChild<DeviceMonitor*>();
        if (!monitor)
            return false;
        emit monitor->devicesChanged();
        return true;
    }
    // Needs a plugged dongle and a fresh capture. begin() must reach WaitingForPing before it
    // returns, while Reading follows after the mock's answer has come in through the event loop,
    // hence the retrying comparison.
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
    // umockdev-wrapper puts its library into LD_PRELOAD. A failure here keeps the tests from
    // running at all, instead of letting them fail one by one for want of a device.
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
    // Waits out the hold-off first, because the next device change is expected to lead to
    // WaitingForPing without delay.
    QTRY_VERIFY(!capture.capture().isHoldingOff());

    dongle->plug();
    QVERIFY(deviceChange(capture));
    QCOMPARE(capture.capture().state(), CaptureController::State::WaitingForPing);
}

void TestHeadless::recordsAndPublishes()
{
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttInbox inbox;
    QVERIFY(inbox.listen(broker, "rig/#"));
    Settings::setValue(Settings::Key::MqttUser, QString::fromLatin1(MosquittoBroker::user));
    qputenv(mqttPasswordVariable, MosquittoBroker::password);
    QTemporaryDir folder;

    dongle->plug();
    HeadlessCapture capture;
    capture.publishTo(QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()),
                      QStringLiteral("rig"));
    capture.recordSessions(folder.path());
    startReading(capture);
    QVERIFY(capture.publisher());
    // The frame must not be sent before the broker has accepted the client, or the inbox might
    // miss it.
    QTRY_VERIFY(capture.publisher()->client().isConnected());
    const QString session = capture.recorder()->sessionPath();
    QVERIFY(!session.isEmpty());

    const QByteArray frame = reportFrame(2, 21, 30);
    QVERIFY(dongle->send(frame));
    QTRY_COMPARE(inbox.last("rig/frames"), frame);
    QTRY_VERIFY(inbox.last("rig/node/0x0002/state").contains(R"("temperature_c":21)"));
    QCOMPARE(inbox.last("rig/status"), QByteArray("online"));
    // An alert goes to standard error, the broker and the session, as in the window.
    QSignalSpy told(&capture, &HeadlessCapture::told);
    // 22 tenths make 2.2 V, under the limit of 2.4 V named in the alert; node 2 at 30 tenths stays
    // above it.
    QVERIFY(dongle->send(reportFrame(3, 20, 22)));
    QTRY_VERIFY(inbox.last("rig/alert").startsWith(R"({"kind":"low-voltage","address":"0x0003")"));
    QVERIFY(std::any_of(told.cbegin(), told.cend(), [](const QList<QVariant>& line) {
        return line.first().toString().contains("Node 0x0003: supply voltage 2.2 V, below 2.4 V");
    }));

    // Ending drops the publisher but must still get the offline status out and complete the
    // session file, which is read back below.
    capture.end();
    QVERIFY(!capture.publisher());
    QTRY_COMPARE(inbox.last("rig/status"), QByteArray("offline"));
    qunsetenv(mqttPasswordVariable);

    // Written out at the end: readable with every frame and report.
    SessionFile file;
    QVERIFY2(file.open(session), qPrintable(file.errorString()));
    qint64 after = 0;
    QList<SessionFrame> frames;
    QVERIFY(file.readFrames(after, 100, frames));
    QVERIFY(std::any_of(frames.cbegin(), frames.cend(), [&frame](const SessionFrame& f) {
        return f.bytes == frame && f.status == QLatin1String("ok");
    }));
    after = 0;
    QList<SessionReport> reports;
    QVERIFY(file.readReports(after, 100, reports));
    // Nodes 2 and 3 reported; the ancestor 1 gets into the node list without a report of its own.
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.first().address, 2);
    QCOMPARE(reports.first().temperatureC, 21);
    after = 0;
    QList<SessionEvent> events;
    QVERIFY(file.readEvents(after, 100, events));
    QVERIFY(std::any_of(events.cbegin(), events.cend(), [](const SessionEvent& event) {
        return event.kind == QLatin1String("low-voltage") &&
               event.detail == QLatin1String("0x0003");
    }));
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
    // Without this the signals keep their default action, and raise() would end the test process.
    capture.endOnTerminationSignals();
    startReading(capture);
    QSignalSpy finished(&capture, &HeadlessCapture::finished);
    QSignalSpy lines(&capture, &HeadlessCapture::told);

    QCOMPARE(::raise(signalNumber), 0);
    // wait() counts an emission from this point on, so finished must come from the event loop and
    // not from within raise().
    QVERIFY(finished.wait());
    QVERIFY(!capture.capture().isCapturing());
    QStringList texts;
    // Cuts the prefix up to the first space, leaving the messages for an exact comparison in
    // order.
    for (const QList<QVariant>& line : lines)
        texts.append(line.at(0).toString().section(u' ', 1));
    QCOMPARE(texts, (QStringList{told, "Port ttyACM0 closed.", "Connected and idle. (ttyACM0)",
                                 "Capture stopped."}));
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
