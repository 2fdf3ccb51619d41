// The whole program (window, link, protocol, model and view) in one process,
// against a machine mocked by umockdev: the dongle is plugged in and out as
// udev would report it, and the test plays it on the far end of its tty.

#include "MachineFixture.h"
#include "support/MockedMachine.h"

#include "DongleWire.h"
#include "TreeAddress.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "link/PortEntry.h"
#include "link/SerialLine.h"
#include "model/NodeList.h"
#include "support/SceneItems.h"
#include "support/TestSettings.h"
#include "view/Edge.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <memory>

using namespace WindowText;

namespace {

// The ping check runs a second after a start; a coarse timer may run it up to
// 5 % early.
constexpr int pingCheckEarliestMs = 950;
// Device-change events are dropped for this long after one stopped a capture.
constexpr int holdOffMs = 2000;
} // namespace

// Qt Test runs each private slot as a test, and calls init() and cleanup() around every data row,
// so no row sees the window, machine, stored options or message boxes of another. Tests plug
// devices in before makeWindow(), because the window picks its port and starts capturing while it
// is being built.
class TestCaptureE2E : public QObject, MachineFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpWithDongleCaptures();
    void noPingAnswerClosesPort();
    void reportsBecomeNodesWithEdges();
    void stopOrPauseThenStart_data();
    void stopOrPauseThenStart();
    void pingCheckOfEarlierStart_data();
    void pingCheckOfEarlierStart();
    void unplugStopsCapture_data();
    void unplugStopsCapture();
    void portChoice_data();
    void portChoice();
    void portHeldElsewhereShowsBoxAndRefreshes();

private:
    // Kept out of the slots section, or Qt Test would run it as a test.
    QStringList chooserEntries() const;
};

// A failure here makes Qt Test skip all the test functions, so without the mock none of them runs.
void TestCaptureE2E::initTestCase()
{
    QVERIFY2(prepareCase(), "run this test under umockdev-wrapper");
}

// The window is left to each test, which may first have to store options or plug devices in.
void TestCaptureE2E::init()
{
    setUpMachine();
}

// Runs after a failed check too, so a test may return early without closing anything itself.
void TestCaptureE2E::cleanup()
{
    tearDownMachine();
}

QStringList TestCaptureE2E::chooserEntries() const
{
    QStringList entries;
    for (int i = 0; i < chooser()->count(); ++i)
        entries.append(chooser()->itemText(i));
    return entries;
}

// The interval must be stored before makeWindow(), since the capture that uses it starts during
// construction.
void TestCaptureE2E::startUpWithDongleCaptures()
{
    QSettings().setValue(QStringLiteral("NodeTimeout"), 2);
    PluggedDevice* dongle = plug(MockedMachine::Dongle);
    QVERIFY(dongle);
    makeWindow();

    // No events are processed between makeWindow() and these checks, so the port must already be
    // chosen and opened when the constructor returns.
    QCOMPARE(chooser()->currentText(), QStringLiteral("Quillon Application UART (ttyACM0)"));
    QVERIFY(isCapturing());
    QCOMPARE(statusLabel()->text(), waitingForPing);
    QVERIFY(dongle->isHeldOpen());
    // Compares the exact bytes, so a changed or repeated ping fails here, not just a missing one.
    QTRY_COMPARE(dongle->written(), QByteArray::fromHex("fe00210120"));

    QVERIFY(dongle->answerPing());
    QTRY_COMPARE(statusLabel()->text(), reading);
    QCOMPARE(sink()->sinkText(), sinkReading);
    QCOMPARE(sink()->fillGradient(false).stops().constLast().second, QColor(Qt::darkRed));

    // The node timer of the start-up capture ages a silent node out after the
    // stored interval, not the default 20 s.
    QVERIFY(dongle->report(0x0001, 21, 33));
    QTRY_VERIFY(itemOf(0x0001));
    QElapsedTimer shown;
    shown.start();
    // The limit lies far below the default 20 s, so a window that ignored the stored 2 s would run
    // into it.
    QTRY_VERIFY_WITH_TIMEOUT(!itemOf(0x0001), 8000);
    // The clock starts only once polling has noticed the node, a little after it appeared, so
    // slightly less than 2000 ms may be measured; 1900 leaves room for that.
    QVERIFY2(shown.elapsed() >= 1900, qPrintable(QString::number(shown.elapsed())));
    QVERIFY(isCapturing());
    QVERIFY(MessageBox::history().isEmpty());
}

// The dongle stays silent. The ping request is awaited first, so that the "no response" verdict is
// known to follow a request that really went out.
void TestCaptureE2E::noPingAnswerClosesPort()
{
    PluggedDevice* dongle = plug(MockedMachine::Dongle);
    QVERIFY(dongle);
    makeWindow();
    QVERIFY(isCapturing());
    QTRY_COMPARE(dongle->pingRequests(), 1);

    QTRY_COMPARE(statusLabel()->text(), noResponse);
    QCOMPARE(sink()->sinkText(), sinkNoResponse);
    QVERIFY(isIdle());
    QTRY_VERIFY(!dongle->isHeldOpen());
    // Still one open after the port was closed: the window does not try again by itself.
    QCOMPARE(dongle->opens(), 1);
    QVERIFY(MessageBox::history().isEmpty());
}

void TestCaptureE2E::reportsBecomeNodesWithEdges()
{
    using namespace TreeAddress;
    // The second argument grows by one per level: 0 below the sink, 1 below router, 2 below middle
    // and 3 below lower. It has to match the parent's place in the tree.
    const quint16 router = routerChild(0, 0, 0);
    const quint16 endDevice = endDeviceChild(router, 1, 0);
    // Two levels of routers that never report lie between this one and the router.
    const quint16 middle = routerChild(router, 1, 1);
    const quint16 lower = routerChild(middle, 2, 0);
    const quint16 deep = endDeviceChild(lower, 3, 2);

    PluggedDevice* dongle = plug(MockedMachine::Dongle);
    QVERIFY(dongle);
    makeWindow();
    QVERIFY(dongle->answerPing());
    QTRY_COMPARE(statusLabel()->text(), reading);

    QVERIFY(dongle->report(router, 22, 33));
    QVERIFY(dongle->report(endDevice, 19, 29));
    QVERIFY(dongle->report(deep, -5, 31));
    // The deepest node is reported last on the same line, so once its item exists the two earlier
    // reports have been handled too.
    QTRY_VERIFY(itemOf(deep));

    // An empty temperature means that it is not compared, as for the placeholders, which never
    // sent one.
    struct Expected
    {
        quint16 address;
        quint16 parent;
        NodeRole role;
        QString temperature;
    };
    // Three nodes report, yet five are expected: the report from deep alone must also bring in
    // lower and middle, so that its chain reaches router. A parent of 0 is the sink.
    const Expected expected[] = {
        {router, 0, NodeRole::Router, QStringLiteral("22\u00B0C")},
        {endDevice, router, NodeRole::EndDevice, QStringLiteral("19\u00B0C")},
        {middle, router, NodeRole::Placeholder, QString()},
        {lower, middle, NodeRole::Placeholder, QString()},
        {deep, lower, NodeRole::EndDevice, QStringLiteral("-5\u00B0C")},
    };
    QCOMPARE(view()->items().count(), 1 + int(std::size(expected)));
    // The sink is the root of the tree, so it has no edge to a parent.
    QCOMPARE(view()->items().edge(0), nullptr);
    for (const Expected& e : expected) {
        const QString what = QString::number(e.address, 16);
        Node* node = itemOf(e.address);
        QVERIFY2(node, qPrintable(what));
        QCOMPARE(int(node->role()), int(e.role));
        if (!e.temperature.isEmpty())
            QCOMPARE(node->temperatureText(), e.temperature);
        const QList<Edge*> edges = node->edges();
        // Edges run from child to parent, so a node's own edge is the one it is the source of.
        // Those from endDevice and middle end at router and must not be taken for router's own.
        const auto toParent = std::find_if(edges.cbegin(), edges.cend(), [node](const Edge* edge) {
            return edge->sourceNode() == node;
        });
        QVERIFY2(toParent != edges.cend(), qPrintable(what));
        QCOMPARE((*toParent)->destNode(), itemOf(e.parent));
    }

    // The scene must agree with the node list: the sink plus five nodes, and one edge for each
    // node except the sink.
    QCOMPARE(shownItems(*view()->scene(), Node::Type), 6);
    QCOMPARE(shownItems(*view()->scene(), Edge::Type), 5);
    QVERIFY(isCapturing());
}

// The counts include the sink: 1 is the sink alone, 3 is the sink and the two reported nodes.
void TestCaptureE2E::stopOrPauseThenStart_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("nodesAfterStart");

    QTest::newRow("Stop (F4) clears the nodes") << int(Qt::Key_F4) << 1;
    QTest::newRow("Pause (F6) keeps them") << int(Qt::Key_F6) << 3;
}

void TestCaptureE2E::stopOrPauseThenStart()
{
    QFETCH(int, key);
    QFETCH(int, nodesAfterStart);

    PluggedDevice* dongle = plug(MockedMachine::Dongle);
    QVERIFY(dongle);
    makeWindow();
    // The keys work as window shortcuts, which Qt delivers only to an active window.
    QVERIFY(activate());
    QVERIFY(dongle->answerPing());
    QVERIFY(dongle->report(0x0001, 20, 33));
    QVERIFY(dongle->report(0x0002, 21, 33));
    // Both reports must be in before the key is pressed, or the counts after it would depend on
    // timing.
    QTRY_COMPARE(view()->items().count(), 3);
    QTRY_COMPARE(statusLabel()->text(), reading);

    QTest::keyClick(window.get(), Qt::Key(key));
    QVERIFY(isIdle());
    QCOMPARE(statusLabel()->text(), idle);
    QCOMPARE(sink()->sinkText(), sinkIdle);
    QVERIFY(!dongle->isHeldOpen());
    // Even Stop leaves the nodes on view; they are cleared by the next start, as the count after
    // F5 shows.
    QCOMPARE(view()->items().count(), 3);

    QTest::keyClick(window.get(), Qt::Key_F5);
    QVERIFY(isCapturing());
    QCOMPARE(statusLabel()->text(), waitingForPing);
    QCOMPARE(view()->items().count(), nodesAfterStart);
    QCOMPARE(view()->nodeList().count(), nodesAfterStart);
    QVERIFY(dongle->isHeldOpen());
    // The device counts requests over both captures: one from the start-up, one from F5.
    QTRY_COMPARE(dongle->pingRequests(), 2);

    QVERIFY(dongle->answerPing());
    QTRY_COMPARE(statusLabel()->text(), reading);
    QVERIFY(MessageBox::history().isEmpty());
}

void TestCaptureE2E::pingCheckOfEarlierStart_data()
{
    QTest::addColumn<bool>("startAgain");

    QTest::newRow("pause: the check still reports") << false;
    QTest::newRow("pause, start again: the new start's own check reports") << true;
}

// Pausing does not cancel the ping check. Without a new start, the status goes from idle to "no
// response" about a second after the window started capturing.
void TestCaptureE2E::pingCheckOfEarlierStart()
{
    QFETCH(bool, startAgain);

    PluggedDevice* dongle = plug(MockedMachine::Dongle);
    QVERIFY(dongle);
    // Started before the window exists, so the measured time is never shorter than the time since
    // the first start, and the lower bound below cannot fail by mistake.
    QElapsedTimer sinceStart;
    sinceStart.start();
    makeWindow();
    QVERIFY(activate());
    QVERIFY(isCapturing());
    QTest::keyClick(window.get(), Qt::Key_F6);
    QCOMPARE(statusLabel()->text(), idle);

    if (startAgain) {
        // The user starts again half a second after the first start, well
        // within the second of the first start's ping check.
        QTimer::singleShot(qMax<qint64>(0, 500 - sinceStart.elapsed()), window.get(), [&] {
            // Runs inside the event loop of the wait below. The clock restarts here, so a verdict
            // from the first start's check would come at about 500 ms on it, under the 950
            // required.
            QTest::keyClick(window.get(), Qt::Key_F5);
            sinceStart.restart();
        });
        QTRY_COMPARE(dongle->pingRequests(), 2);
        QVERIFY(isCapturing());
    }

    // Nobody answers: the verdict comes from the latest start's check only.
    QTRY_COMPARE(statusLabel()->text(), noResponse);
    QVERIFY2(sinceStart.elapsed() >= pingCheckEarliestMs,
             qPrintable(QString::number(sinceStart.elapsed())));
    QCOMPARE(sink()->sinkText(), sinkNoResponse);
    QVERIFY(isIdle());
    QTRY_VERIFY(!dongle->isHeldOpen());
    QVERIFY(MessageBox::history().isEmpty());
}

// With a hold-off of 2000 ms, the dongle returns 3000 ms after the unplug in the first row, when
// events count again, and 1000 ms after it in the second, when they are dropped.
void TestCaptureE2E::unplugStopsCapture_data()
{
    QTest::addColumn<int>("replugAfterMs");
    QTest::addColumn<bool>("restarts");

    QTest::newRow("replugged after the hold-off: new capture") << holdOffMs + 1000 << true;
    QTest::newRow("replugged within the hold-off: not seen") << holdOffMs / 2 << false;
}

void TestCaptureE2E::unplugStopsCapture()
{
    QFETCH(int, replugAfterMs);
    QFETCH(bool, restarts);

    PluggedDevice* dongle = plug(MockedMachine::Dongle);
    QVERIFY(dongle);
    makeWindow();
    QVERIFY(dongle->answerPing());
    QVERIFY(dongle->report(0x0001, 20, 33));
    QTRY_VERIFY(itemOf(0x0001));
    QTRY_COMPARE(statusLabel()->text(), reading);

    QElapsedTimer sinceUnplug;
    // A failed check inside the helper returns only from the helper, so the test has to ask for
    // the failure and stop itself.
    unplugAndSeeItGone(dongle, sinceUnplug);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(chooser()->findText(dongle->entry()) < 0);
    QTRY_VERIFY(!dongle->isHeldOpen());

    // The user plugs the dongle back in; it comes back under a new name.
    PluggedDevice* replugged = nullptr;
    // The delay counts from the unplug, not from here: if the checks above took 100 ms, a replug
    // due at 1000 ms is set for 900. qMax keeps it from going negative on a slow run.
    QTimer::singleShot(qMax<qint64>(0, replugAfterMs - sinceUnplug.elapsed()), window.get(),
                       [&] { replugged = machine->plug(MockedMachine::Dongle); });
    QTRY_VERIFY_WITH_TIMEOUT(replugged, replugAfterMs + 1000);
    QCOMPARE(replugged->portName(), QStringLiteral("ttyACM1"));

    // The replug came at about 1000 ms and the wait lasts 3000 more, so it ends near 4000, well
    // past the hold-off. An event that was merely postponed would show up as a capture.
    if (!restarts) {
        // Dropped, not deferred: nothing looks again until the next device change.
        QVERIFY(!QTest::qWaitFor([&] { return isCapturing(); }, holdOffMs + 1000));
        QCOMPARE(replugged->opens(), 0);
        QCOMPARE(statusLabel()->text(), disconnected);
        QVERIFY(MessageBox::history().isEmpty());
        return;
    }
    QTRY_VERIFY(isCapturing());
    QCOMPARE(chooser()->currentText(), replugged->entry());
    QCOMPARE(statusLabel()->text(), waitingForPing);
    QVERIFY(replugged->isHeldOpen());
    // The replugged dongle is a new device with its own counters, so its first request is number
    // one.
    QTRY_COMPARE(replugged->pingRequests(), 1);
    QVERIFY(replugged->answerPing());
    QTRY_COMPARE(statusLabel()->text(), reading);
    QCOMPARE(sink()->sinkText(), sinkReading);
    // Not stopped with Stop, so the nodes stay.
    QVERIFY(itemOf(0x0001));
    QVERIFY(MessageBox::history().isEmpty());
}

// In the first row the adapter is plugged in first but listed second, so the expected list is not
// simply the plug order.
void TestCaptureE2E::portChoice_data()
{
    QTest::addColumn<QList<int>>("kinds"); // plugged in this order
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("captures");

    const int dongle = MockedMachine::Dongle;
    const int adapter = MockedMachine::SerialAdapter;
    QTest::newRow("foreign adapter beside the dongle")
        << QList<int>{adapter, dongle}
        << QStringList{"Quillon Application UART (ttyACM0)", "FT232R USB UART (ttyUSB0)"}
        << "ttyACM0" << true;
    QTest::newRow("two dongles: the first")
        << QList<int>{dongle, dongle}
        << QStringList{"Quillon Application UART (ttyACM0)", "Quillon Application UART (ttyACM1)"}
        << "ttyACM0" << true;
    QTest::newRow("no dongle: the first entry, nothing opened")
        << QList<int>{adapter, adapter}
        << QStringList{"FT232R USB UART (ttyUSB0)", "FT232R USB UART (ttyUSB1)"} << "ttyUSB0"
        << false;
}

// Opens and ping requests are counted on every device, which shows that the ports not chosen were
// left alone, and not only that the right one was used.
void TestCaptureE2E::portChoice()
{
    QFETCH(QList<int>, kinds);
    QFETCH(QStringList, listed);
    QFETCH(QString, selected);
    QFETCH(bool, captures);

    QList<PluggedDevice*> devices;
    for (int kind : kinds) {
        devices.append(plug(MockedMachine::Kind(kind)));
        QVERIFY(devices.last());
    }
    makeWindow();
    QCOMPARE(chooserEntries(), listed);
    QCOMPARE(portNameFromEntry(chooser()->currentText()), selected);
    QCOMPARE(isCapturing(), captures);
    QCOMPARE(statusLabel()->text(), captures ? waitingForPing : disconnectedInitially);

    // A refresh and a second start open nothing else either.
    QVERIFY(activate());
    QTest::keyClick(window.get(), Qt::Key_F7);
    QCOMPARE(chooserEntries(), listed);
    // Without a dongle there is no capture to stop, so that row only refreshes.
    if (captures) {
        QTest::keyClick(window.get(), Qt::Key_F4);
        QTest::keyClick(window.get(), Qt::Key_F5);
        QVERIFY(isCapturing());
    }
    for (PluggedDevice* device : devices) {
        const bool chosen = captures && device->portName() == selected;
        // Two opens for the chosen port: one by the window at start-up and one by F5. F7 must add
        // none, and the other devices stay at 0.
        QCOMPARE(device->opens(), chosen ? 2 : 0);
        QTRY_COMPARE(device->pingRequests(), chosen ? 2 : 0);
    }
    QVERIFY(MessageBox::history().isEmpty());
}

// The port is taken before the window is made, so the start-up capture is refused first, then a
// start by key, and only then does one succeed.
void TestCaptureE2E::portHeldElsewhereShowsBoxAndRefreshes()
{
    PluggedDevice* dongle = plug(MockedMachine::Dongle);
    QVERIFY(dongle);
    // Another program has the dongle's port.
    auto other = std::make_unique<SerialLine>();
    QVERIFY(other->open(dongle->portName(), 9600));

    makeWindow();
    checkPortRefused();
    if (QTest::currentTestFailed())
        return;

    // Start again while the port is still taken.
    checkStartRefusedAgain(*dongle);
    if (QTest::currentTestFailed())
        return;

    // Once the other program lets go, Start works.
    other.reset();
    QTest::keyClick(window.get(), Qt::Key_F5);
    QVERIFY(isCapturing());
    QCOMPARE(statusLabel()->text(), waitingForPing);
    QVERIFY(dongle->answerPing());
    QTRY_COMPARE(statusLabel()->text(), reading);
    // Still the two boxes from the refusals: the successful start adds none.
    QCOMPARE(MessageBox::history().size(), 2);
}

// Creates the QApplication that the widgets need, then runs the slots of the class.
QTEST_MAIN(TestCaptureE2E)
#include "tst_capture_e2e.moc"
