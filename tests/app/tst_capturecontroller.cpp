/*
 * Drives the capture controller through a scripted host and checks its state, its requests to the
 * host and its signals. The host answers as each test tells it and logs what it is asked, so whole
 * sequences are compared, order included. arrive() brings a new controller to a starting state by
 * its public calls and then empties the log; apply() turns one table entry into one call. The
 * host's answers for the step under test are set after arrive(), which itself needs a port that
 * opens and closes.
 */
#include "app/CaptureController.h"

#include <QSignalSpy>
#include <QTest>

using State = CaptureController::State;
using Scan = CaptureHost::PortScan;
using Status = CaptureHost::Status;

namespace {
// These texts are the log entries the tables expect. The switch has no default, so a compiler can
// warn when a Status is added and not named here.
const char* statusName(Status status)
{
    switch (status) {
    case Status::Disconnected:
        return "show disconnected";
    case Status::Idle:
        return "show idle";
    case Status::NoResponse:
        return "show no response";
    case Status::WaitingForPing:
        return "show waiting";
    case Status::Reading:
        return "show reading";
    }
    return "show ?";
}

// Answers as told and writes down every request, in order.
class RecordingHost : public CaptureHost
{
public:
    // With these defaults arrive() can reach each state; a test changes them only for the event it
    // looks at.
    Scan scan = Scan::DongleListed;
    bool opens = true;
    bool closes = true;
    QStringList done;

    Scan scanPorts() override
    {
        done << "scan";
        return scan;
    }
    bool openPort() override
    {
        // The outcome goes into the log as well, so a row shows both that the port was tried and
        // how it went.
        done << (opens ? "open" : "open refused");
        return opens;
    }
    void showOpenFailed(StartCause cause) override
    {
        // Logs which kind of message was asked for: a note when a device change led to the
        // attempt, a box for any other cause.
        done << (cause == StartCause::DeviceChange ? "open failed note" : "open failed box");
    }
    bool closePort() override
    {
        done << (closes ? "close" : "close refused");
        return closes;
    }
    void clearNodes() override { done << "clear nodes"; }
    void setNodeTimerRunning(bool running) override
    {
        done << (running ? "timer on" : "timer off");
    }
    void showScanFailed() override { done << "refresh box"; }
    void showStatus(Status status) override { done << statusName(status); }
};

// One value for each call a test can make on the controller, so that a table row can carry the
// step as data.
enum class Event {
    Probe,
    Start,
    Pause,
    Stop,
    Refresh,
    PingAnswered,
    PingUnanswered,
    Devices,
    Close
};
} // namespace

// Test columns travel in QVariant, which has to know both types. The macro specialises a Qt
// template and so cannot stand inside the unnamed namespace above.
Q_DECLARE_METATYPE(Scan)
Q_DECLARE_METATYPE(Event)

class TestCaptureController : public QObject
{
    Q_OBJECT

private slots:
    void transitions_data();
    void transitions();
    void stateChangesAnnounced();
    void answerAfterNoAnswerVerdictChangesNothing();
    void holdOffDropsFurtherDeviceChanges();
    void holdOffOnlyAfterDeviceChangeActed();
    void captureAndDongleAnnounced_data();
    void captureAndDongleAnnounced();

private:
    // False when a device change was dropped.
    static bool apply(CaptureController& controller, Event event, Scan scan);
    // Brings a new controller to a state the way a user would; clearOnStart
    // comes from a Stop on the way.
    static void arrive(CaptureController& controller, RecordingHost& host, State state, bool listed,
                       bool afterStop);
};

// For Idle and NoDongle the listing alone decides which one is reached. The capturing states can
// be reached without a listed dongle too, since start() tries the port all the same. The host has
// to open and close its port here.
void TestCaptureController::arrive(CaptureController& controller, RecordingHost& host, State state,
                                   bool listed, bool afterStop)
{
    host.scan = listed ? Scan::DongleListed : Scan::DongleMissing;
    controller.refresh();
    // A Stop is what sets clearsOnStart. A start afterwards leaves it set, so it also holds in the
    // capturing states reached below.
    if (afterStop) {
        controller.start();
        controller.stop();
    }
    if (state == State::WaitingForPing || state == State::Reading)
        controller.start();
    if (state == State::Reading)
        controller.pingAnswered();
    // The way here has left its own entries; the expected effects hold only those of the event
    // that follows.
    host.done.clear();
}

// Only a device change has a result to pass on; the other events count as taken.
bool TestCaptureController::apply(CaptureController& controller, Event event, Scan scan)
{
    switch (event) {
    case Event::Probe:
        // The probe is told the listing and does not scan for it, so its rows do not begin with a
        // scan.
        controller.initialProbe(scan == Scan::DongleListed);
        break;
    case Event::Start:
        controller.start();
        break;
    case Event::Pause:
        controller.pause();
        break;
    case Event::Stop:
        controller.stop();
        break;
    case Event::Refresh:
        controller.refresh();
        break;
    case Event::PingAnswered:
        controller.pingAnswered();
        break;
    case Event::PingUnanswered:
        controller.pingUnanswered();
        break;
    case Event::Devices:
        return controller.devicesChanged();
    case Event::Close:
        controller.shutdown();
        break;
    }
    return true;
}

// The first three columns go to arrive(), then come the event and the host's answers while it is
// handled. The last four are what has to hold afterwards. Some rows give a scan that is never
// asked for, which shows in their effects having no "scan".
void TestCaptureController::transitions_data()
{
    QTest::addColumn<State>("from");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("afterStop");
    QTest::addColumn<Event>("event");
    QTest::addColumn<Scan>("scan");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<State>("to");
    QTest::addColumn<QStringList>("effects");
    QTest::addColumn<bool>("holdingOff");
    QTest::addColumn<bool>("clearsOnStart");

    const Scan listed = Scan::DongleListed;
    const Scan missing = Scan::DongleMissing;
    // No "close" here: this is what an end of capture asks for when the port is already closed.
    const QStringList stopNoPort{"timer off", "show idle"};
    // The port comes first: a refused open leaves neither the waiting status nor a running timer
    // behind.
    const QStringList starts{"open", "show waiting", "timer on"};
    // Disconnected is shown twice: once for what the scan found, and once after the close, where
    // the end of a capture shows idle if the dongle is still listed.
    const QStringList unplugWhileCapturing{"scan", "show disconnected", "timer off", "close",
                                           "show disconnected"};

    // Unplugged in every state.
    QTest::newRow("unplug: no dongle")
        << State::NoDongle << false << false << Event::Devices << missing << true << true
        << State::NoDongle << QStringList{"scan", "show disconnected"} << false << false;
    // There is no capture to end, so no hold-off begins; compare the next row, where there is one.
    QTest::newRow("unplug: idle") << State::Idle << true << false << Event::Devices << missing
                                  << true << true << State::NoDongle
                                  << QStringList{"scan", "show disconnected"} << false << false;
    QTest::newRow("unplug: waiting for the ping")
        << State::WaitingForPing << true << false << Event::Devices << missing << true << true
        << State::NoDongle << unplugWhileCapturing << true << false;
    QTest::newRow("unplug: reading")
        << State::Reading << true << false << Event::Devices << missing << true << true
        << State::NoDongle << unplugWhileCapturing << true << false;
    // A port that will not close does not keep the capture alive. clearsOnStart stays as the
    // earlier Stop left it, as an unplug neither sets nor resets it.
    QTest::newRow("unplug: reading, close refused")
        << State::Reading << true << true << Event::Devices << missing << true << false
        << State::NoDongle
        << QStringList{"scan", "show disconnected", "timer off", "close refused",
                       "show disconnected"}
        << true << true;

    // Plugged in, or another device came or went.
    QTest::newRow("plug: no dongle starts")
        << State::NoDongle << false << false << Event::Devices << listed << true << true
        << State::WaitingForPing << QStringList{"scan"} + starts << true << false;
    // The old nodes go after the scan has found the dongle and before the port is opened.
    QTest::newRow("plug after a Stop clears first")
        << State::NoDongle << false << true << Event::Devices << listed << true << true
        << State::WaitingForPing << QStringList{"scan", "clear nodes"} + starts << true << true;
    // What counts is that the dongle is listed while nothing is captured, not that it has just
    // appeared.
    QTest::newRow("other device while idle starts")
        << State::Idle << true << false << Event::Devices << listed << true << true
        << State::WaitingForPing << QStringList{"scan"} + starts << true << false;
    // Nothing was started, so there is no hold-off, and the next device change may try again at
    // once. The second scan still lists the dongle, hence Idle and not NoDongle.
    QTest::newRow("plug: port refused")
        << State::NoDongle << false << false << Event::Devices << listed << false << true
        << State::Idle << QStringList{"scan", "open refused", "open failed note", "scan"} << false
        << false;
    // A running capture is left alone, and since the change had no effect there is no hold-off
    // either.
    QTest::newRow("other device while reading")
        << State::Reading << true << false << Event::Devices << listed << true << true
        << State::Reading << QStringList{"scan"} << false << false;

    // The ping's verdict.
    QTest::newRow("ping answered")
        << State::WaitingForPing << true << false << Event::PingAnswered << listed << true << true
        << State::Reading << QStringList{"show reading"} << false << false;
    // An answer the reader still passed on while the port was closing.
    QTest::newRow("late answer after Pause changes nothing")
        << State::Idle << true << false << Event::PingAnswered << listed << true << true
        << State::Idle << QStringList{} << false << false;
    // Unlike a late "no answer" below, a late answer asks nothing of the host, and clearsOnStart
    // survives it.
    QTest::newRow("late answer after Stop changes nothing")
        << State::Idle << true << true << Event::PingAnswered << listed << true << true
        << State::Idle << QStringList{} << false << true;
    QTest::newRow("late answer after the dongle went changes nothing")
        << State::NoDongle << false << false << Event::PingAnswered << missing << true << true
        << State::NoDongle << QStringList{} << false << false;
    // The status is shown again but the state is the same, so stateChangesAnnounced() sees no
    // second change.
    QTest::newRow("second answer while reading")
        << State::Reading << true << false << Event::PingAnswered << listed << true << true
        << State::Reading << QStringList{"show reading"} << false << false;
    // "No response" comes last, or the idle status from ending the capture would cover it.
    QTest::newRow("no answer, dongle listed")
        << State::WaitingForPing << true << false << Event::PingUnanswered << listed << true << true
        << State::Idle << QStringList{"timer off", "close", "show idle", "show no response"}
        << false << false;
    // Without a listed dongle, disconnected takes the place of both idle and "no response", which
    // is why it appears twice.
    QTest::newRow("no answer, dongle not listed")
        << State::WaitingForPing << false << false << Event::PingUnanswered << listed << true
        << true << State::NoDongle
        << QStringList{"timer off", "close", "show disconnected", "show disconnected"} << false
        << false;
    // Here the verdict still switches the timer off and shows its statuses, but must not close a
    // port that Stop has closed already.
    QTest::newRow("no answer after Stop keeps the port closed")
        << State::Idle << true << true << Event::PingUnanswered << listed << true << true
        << State::Idle << stopNoPort + QStringList{"show no response"} << false << true;

    // The buttons.
    QTest::newRow("start") << State::Idle << true << false << Event::Start << listed << true << true
                           << State::WaitingForPing << starts << false << false;
    // The flag is still set afterwards: starting uses it but does not reset it.
    QTest::newRow("start after Stop clears the nodes")
        << State::Idle << true << true << Event::Start << listed << true << true
        << State::WaitingForPing << QStringList{"clear nodes"} + starts << false << true;
    // The listing does not hold a start back; whether the port opens is what decides.
    QTest::newRow("start without the dongle listed")
        << State::NoDongle << false << false << Event::Start << missing << true << true
        << State::WaitingForPing << starts << false << false;
    // The user asked for this start, so the refusal comes as a box. The scan after it finds the
    // dongle still there, which leaves the state at Idle.
    QTest::newRow("start refused refreshes")
        << State::Idle << true << false << Event::Start << listed << false << true << State::Idle
        << QStringList{"open refused", "open failed box", "scan"} << false << false;
    QTest::newRow("start while reading does nothing")
        << State::Reading << true << false << Event::Start << listed << true << true
        << State::Reading << QStringList{} << false << false;
    // Pause asks the same of the host as Stop. The difference is the flag: set by the Stop on the
    // way here, it is reset, so the next start keeps the nodes.
    QTest::newRow("pause while reading")
        << State::Reading << true << true << Event::Pause << listed << true << true << State::Idle
        << QStringList{"timer off", "close", "show idle"} << false << false;
    QTest::newRow("stop while waiting")
        << State::WaitingForPing << true << false << Event::Stop << listed << true << true
        << State::Idle << QStringList{"timer off", "close", "show idle"} << false << true;
    // The refusal changes neither the new state nor the flag that a Stop sets.
    QTest::newRow("stop, close refused: ended all the same")
        << State::Reading << true << false << Event::Stop << listed << true << false << State::Idle
        << QStringList{"timer off", "close refused", "show idle"} << false << true;
    // Goes by the listing from the last scan, not by a new one: the row's scan would list the
    // dongle, but no "scan" is among the effects and the result is NoDongle.
    QTest::newRow("stop while reading, dongle gone from the list")
        << State::Reading << false << false << Event::Stop << listed << true << true
        << State::NoDongle << QStringList{"timer off", "close", "show disconnected"} << false
        << true;
    // Without a capture to end, Stop does not set clearsOnStart either.
    QTest::newRow("stop while idle does nothing")
        << State::Idle << true << false << Event::Stop << listed << true << true << State::Idle
        << QStringList{} << false << false;

    // Refresh.
    QTest::newRow("refresh fails while reading: capture goes on")
        << State::Reading << true << false << Event::Refresh << Scan::Failed << true << true
        << State::Reading << QStringList{"scan", "show disconnected", "refresh box"} << false
        << false;
    // A scan that finds the dongle leaves the shown status alone, while the failed one above shows
    // disconnected although the capture goes on.
    QTest::newRow("refresh finds the dongle while reading")
        << State::Reading << true << false << Event::Refresh << listed << true << true
        << State::Reading << QStringList{"scan"} << false << false;
    QTest::newRow("refresh without the dongle while idle")
        << State::Idle << true << false << Event::Refresh << missing << true << true
        << State::NoDongle << QStringList{"scan", "show disconnected"} << false << false;
    // A refresh only brings the state up to date; the same finding after a device change would
    // start a capture.
    QTest::newRow("refresh finds the dongle while idle")
        << State::NoDongle << false << false << Event::Refresh << listed << true << true
        << State::Idle << QStringList{"scan"} << false << false;

    // Start-up and closing.
    QTest::newRow("probe finds the dongle")
        << State::NoDongle << false << false << Event::Probe << listed << true << true
        << State::WaitingForPing << starts << false << false;
    // The start was not caused by a device change, so the refusal comes as a box, as it does for
    // the button.
    QTest::newRow("probe: port refused")
        << State::NoDongle << false << false << Event::Probe << listed << false << true
        << State::Idle << QStringList{"open refused", "open failed box", "scan"} << false << false;
    // Nothing at all is asked of the host, not even to show a status.
    QTest::newRow("probe without the dongle")
        << State::NoDongle << false << false << Event::Probe << missing << true << true
        << State::NoDongle << QStringList{} << false << false;
    // Ends the capture like Stop, but leaves clearsOnStart unset.
    QTest::newRow("closing while reading ends the capture")
        << State::Reading << true << false << Event::Close << listed << true << true << State::Idle
        << QStringList{"timer off", "close", "show idle"} << false << false;
    QTest::newRow("closing while idle")
        << State::Idle << true << false << Event::Close << listed << true << true << State::Idle
        << QStringList{} << false << false;
}

void TestCaptureController::transitions()
{
    QFETCH(State, from);
    QFETCH(bool, listed);
    QFETCH(bool, afterStop);
    QFETCH(Event, event);
    QFETCH(Scan, scan);
    QFETCH(bool, opens);
    QFETCH(bool, closes);

    RecordingHost host;
    CaptureController controller(host);
    arrive(controller, host, from, listed, afterStop);
    // Catches a row whose columns contradict each other: Idle with no dongle listed, for example,
    // would arrive at NoDongle.
    QCOMPARE(controller.state(), from);
    QCOMPARE(controller.isHoldingOff(), false);

    // Only now, since a port refused earlier would have kept arrive() from its state.
    host.scan = scan;
    host.opens = opens;
    host.closes = closes;
    QVERIFY(apply(controller, event, scan));

    // QTEST compares with the row's column of that name, so the expected columns are not fetched
    // above.
    QTEST(controller.state(), "to");
    QTEST(host.done, "effects");
    QTEST(controller.isHoldingOff(), "holdingOff");
    QTEST(controller.clearsOnStart(), "clearsOnStart");
    // Holds for every row, whatever its event: capturing means waiting or reading.
    QCOMPARE(controller.isCapturing(),
             controller.state() == State::WaitingForPing || controller.state() == State::Reading);
}

void TestCaptureController::stateChangesAnnounced()
{
    RecordingHost host;
    CaptureController controller(host);
    QSignalSpy changes(&controller, &CaptureController::stateChanged);
    // One call, two changes: the listed dongle first makes the state Idle, then the start moves it
    // on to WaitingForPing.
    controller.initialProbe(true);
    controller.pingAnswered();
    // The second answer finds the state already at Reading and must not announce it again.
    controller.pingAnswered();
    controller.pause();
    QList<State> seen;
    for (const QList<QVariant>& change : changes)
        seen << change.at(0).value<State>();
    QCOMPARE(seen, (QList<State>{State::Idle, State::WaitingForPing, State::Reading, State::Idle}));
}

void TestCaptureController::answerAfterNoAnswerVerdictChangesNothing()
{
    RecordingHost host;
    CaptureController controller(host);
    arrive(controller, host, State::WaitingForPing, true, false);
    controller.pingUnanswered();
    QCOMPARE(host.done.last(), QStringLiteral("show no response"));
    // The log is emptied and the spy made only after the verdict, so that the verdict's own
    // requests and changes are not taken for those of the late answer.
    host.done.clear();
    QSignalSpy changes(&controller, &CaptureController::stateChanged);

    // The reader was still stopping when the verdict closed the port.
    controller.pingAnswered();
    QCOMPARE(host.done, QStringList{});
    QCOMPARE(changes.count(), 0);
    QCOMPARE(controller.state(), State::Idle);
}

void TestCaptureController::holdOffDropsFurtherDeviceChanges()
{
    RecordingHost host;
    CaptureController controller(host);
    arrive(controller, host, State::Reading, true, false);

    host.scan = Scan::DongleMissing;
    // Acted on, as it ended a capture, and so it begins the hold-off.
    QVERIFY(controller.devicesChanged());
    QCOMPARE(controller.state(), State::NoDongle);

    // The dongle is back within the hold-off: nothing is looked at.
    host.scan = Scan::DongleListed;
    host.done.clear();
    // Dropped before any scan: the log stays empty, and the state stays NoDongle although the host
    // would now list the dongle.
    QVERIFY(!controller.devicesChanged());
    QCOMPARE(host.done, QStringList{});
    QCOMPARE(controller.state(), State::NoDongle);

    // Waits with the event loop running, which a timer needs to fire. Twice the hold-off leaves
    // room for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isHoldingOff(), CaptureController::holdOffMs * 2);
    QVERIFY(controller.devicesChanged());
    QCOMPARE(controller.state(), State::WaitingForPing);
}

void TestCaptureController::holdOffOnlyAfterDeviceChangeActed()
{
    // A change that neither starts nor stops leaves later changes their say.
    RecordingHost host;
    CaptureController controller(host);
    arrive(controller, host, State::NoDongle, false, false);
    host.scan = Scan::DongleMissing;
    // True although nothing was done: the change was looked at. Only a dropped one gives false.
    QVERIFY(controller.devicesChanged());
    QVERIFY(!controller.isHoldingOff());
    host.scan = Scan::DongleListed;
    // Comes right after the first without any wait, so it would be dropped if that one had begun a
    // hold-off. This one starts a capture and does begin it.
    QVERIFY(controller.devicesChanged());
    QCOMPARE(controller.state(), State::WaitingForPing);
    QVERIFY(controller.isHoldingOff());
}

// The expected words stand for signals in the order they are sent. There is no column for an
// earlier Stop, as none of these rows depends on one.
void TestCaptureController::captureAndDongleAnnounced_data()
{
    QTest::addColumn<State>("from");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<Event>("event");
    QTest::addColumn<Scan>("scan");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QStringList>("announced");

    const Scan listed = Scan::DongleListed;
    const Scan missing = Scan::DongleMissing;
    QTest::newRow("start") << State::Idle << true << Event::Start << listed << true
                           << QStringList{"started"};
    // A capture counts as started only once the port is open.
    QTest::newRow("start refused")
        << State::Idle << true << Event::Start << listed << false << QStringList{};
    QTest::newRow("probe finds the dongle")
        << State::NoDongle << false << Event::Probe << listed << true << QStringList{"started"};
    QTest::newRow("pause") << State::Reading << true << Event::Pause << listed << true
                           << QStringList{"paused"};
    QTest::newRow("stop") << State::WaitingForPing << true << Event::Stop << listed << true
                          << QStringList{"stopped"};
    QTest::newRow("stop while idle")
        << State::Idle << true << Event::Stop << listed << true << QStringList{};
    // A ping left without an answer ends the capture as stopped, not as paused.
    QTest::newRow("no answer to the ping") << State::WaitingForPing << true << Event::PingUnanswered
                                           << listed << true << QStringList{"stopped"};
    QTest::newRow("no answer after Pause")
        << State::Idle << true << Event::PingUnanswered << listed << true << QStringList{};
    QTest::newRow("late answer") << State::Idle << true << Event::PingAnswered << listed << true
                                 << QStringList{};
    // Closing the program is told as a stop too, though it does not set clearsOnStart as the
    // button does.
    QTest::newRow("closing while reading")
        << State::Reading << true << Event::Close << listed << true << QStringList{"stopped"};
    // The unplugging comes first, so whoever hears of the stop already knows what caused it.
    QTest::newRow("unplugged while reading: told first")
        << State::Reading << true << Event::Devices << missing << true
        << QStringList{"unplugged", "stopped"};
    QTest::newRow("unplugged while idle")
        << State::Idle << true << Event::Devices << missing << true << QStringList{"unplugged"};
    QTest::newRow("plugged in: told first") << State::NoDongle << false << Event::Devices << listed
                                            << true << QStringList{"plugged", "started"};
    // The dongle is there even if its port cannot be used, so the plug is told without a start.
    QTest::newRow("plugged in, port refused")
        << State::NoDongle << false << Event::Devices << listed << false << QStringList{"plugged"};
    // The dongle was listed before, so its listing has not changed; only the capture is news.
    QTest::newRow("another device while idle: no plug")
        << State::Idle << true << Event::Devices << listed << true << QStringList{"started"};
    QTest::newRow("another device while reading")
        << State::Reading << true << Event::Devices << listed << true << QStringList{};
    QTest::newRow("another device, still no dongle")
        << State::NoDongle << false << Event::Devices << missing << true << QStringList{};
    // The listing does change here, but the signal is kept for device changes and a refresh does
    // not send it.
    QTest::newRow("refresh finds the dongle: no device change")
        << State::NoDongle << false << Event::Refresh << listed << true << QStringList{};
}

void TestCaptureController::captureAndDongleAnnounced()
{
    QFETCH(State, from);
    QFETCH(bool, listed);
    QFETCH(Event, event);
    QFETCH(Scan, scan);
    QFETCH(bool, opens);

    RecordingHost host;
    CaptureController controller(host);
    // Ahead of the connections below, so the starts and stops on the way are not written down.
    arrive(controller, host, from, listed, false);
    // One list for all four signals: a spy for each would count them but lose their order among
    // each other.
    QStringList announced;
    connect(&controller, &CaptureController::captureStarted, this,
            [&announced] { announced << "started"; });
    connect(&controller, &CaptureController::capturePaused, this,
            [&announced] { announced << "paused"; });
    connect(&controller, &CaptureController::captureStopped, this,
            [&announced] { announced << "stopped"; });
    connect(&controller, &CaptureController::dongleListingChanged, this,
            [&announced](bool nowListed) { announced << (nowListed ? "plugged" : "unplugged"); });

    host.scan = scan;
    host.opens = opens;
    // All objects live in one thread, so the slots run within this call and the list is complete
    // when it returns.
    QVERIFY(apply(controller, event, scan));
    QTEST(announced, "announced");
}

QTEST_MAIN(TestCaptureController)
#include "tst_capturecontroller.moc"
