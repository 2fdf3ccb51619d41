/*
 * Checks what a Node shows for its record: texts, colours, outlines, gradients, flash and
 * position. Most tests take the same path: report() puts a record into the NodeList,
 * view.applyPendingChanges() carries the change to the item, and itemOf() fetches that item so its
 * getters can be compared. The item is not expected to follow a report before
 * applyPendingChanges() has run. Settings, list and clock are shared test state, renewed around
 * each test function and data row, while the NetworkView is a local of the test.
 */
#include "ViewTestSupport.h"
#include "model/NodeList.h"
#include "model/ReportClock.h"
#include "support/TestSettings.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QAbstractEventDispatcher>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTest>
#include <memory>

using TimerList = QList<QAbstractEventDispatcher::TimerInfo>;
Q_DECLARE_METATYPE(QList<int>)

namespace {
// The dispatcher is that of the calling thread, so the object has to live in the thread that runs
// the test.
TimerList timersOf(QObject* object)
{
    return QAbstractEventDispatcher::instance()->registeredTimers(object);
}

// The number comes as ready text, so a row spells out sign and padding itself. The degree sign is
// built from its code point, which keeps it independent of the source file's encoding.
QString degrees(const char* number, char unit)
{
    return QString::fromLatin1(number) + QChar(0x00B0) + QLatin1Char(unit);
}
} // namespace

class TestNode : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings = std::make_unique<TestSettings>();
        nodes = std::make_unique<NodeList>();
        ReportClock::pin(std::nullopt);
    }
    void cleanup()
    {
        // Qt Test calls cleanup() after a failed check too, so a test that pinned the clock and
        // stopped early can't leave the next one at a fixed time.
        ReportClock::pin(std::nullopt);
        nodes.reset();
        settings.reset();
    }

    void temperatureText_data();
    void temperatureText();
    void temperatureUnitFollowsRefresh();
    void addressAndVoltageText_data();
    void addressAndVoltageText();
    void timeTextIsWallClockOfLastReport();
    void coloursByRole_data();
    void coloursByRole();
    void sinkStates_data();
    void sinkStates();
    void pressedLook();
    void twoQuickRefreshesStartOneFlashTimer();
    void refreshFlashesAndRestartsAgeUnlessPlaceholder_data();
    void refreshFlashesAndRestartsAgeUnlessPlaceholder();
    void paintingClearsFlash();
    void refreshMovesOnlyWhenMarkedMoved();

private:
    std::unique_ptr<TestSettings> settings;
    // The views are built on this list, so a view must be gone before cleanup() resets it. Keeping
    // the view local to the test body ensures that.
    std::unique_ptr<NodeList> nodes;
};

void TestNode::temperatureText_data()
{
    QTest::addColumn<bool>("celsius");
    QTest::addColumn<bool>("placeholder");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<QString>("expected");

    QTest::newRow("25 C in F") << false << false << 25 << degrees("77", 'F');
    // 21 * 1.8 + 32 is 69.8, and the text keeps 69.
    QTest::newRow("21 C in F truncates") << false << false << 21 << degrees("69", 'F');
    // -18 C is -0.4 F. Printed without decimals that would read "-0", so the value has to be cut
    // to a plain 0 first and then padded.
    QTest::newRow("-18 C in F truncates toward zero, never -0")
        << false << false << -18 << degrees("00", 'F');
    QTest::newRow("-20 C in F") << false << false << -20 << degrees("-4", 'F');
    // A negative Celsius value with a positive Fahrenheit fraction: whole-number
    // arithmetic (-1 * 9 / 5 + 32) would read 31 and 2 here.
    QTest::newRow("-1 C in F cuts the fraction") << false << false << -1 << degrees("30", 'F');
    QTest::newRow("-17 C in F cuts the fraction") << false << false << -17 << degrees("01", 'F');
    QTest::newRow("-40 C in F") << false << false << -40 << degrees("-40", 'F');
    QTest::newRow("-15 C in F exact") << false << false << -15 << degrees("05", 'F');
    // The 25 is reported for node 2, while the text is read from its parent 1, which has no
    // reading. Its zero is not converted, or the text would read 32 in F.
    QTest::newRow("placeholder in F") << false << true << 25 << degrees("00", 'F');
    QTest::newRow("5 C padded") << true << false << 5 << degrees("05", 'C');
    QTest::newRow("-5 C") << true << false << -5 << degrees("-5", 'C');
    QTest::newRow("placeholder in C") << true << true << 25 << degrees("00", 'C');
}

void TestNode::temperatureText()
{
    QFETCH(bool, celsius);
    QFETCH(bool, placeholder);
    QFETCH(int, temperature);
    QFETCH(QString, expected);

    // Stored before the view exists, because a node already shown keeps its unit until
    // refreshTemperatureUnit() is called.
    QSettings().setValue("TempInCelsius", celsius);
    NetworkView view(*nodes);
    // Reporting 2 makes its parent 1 a placeholder known only by address.
    report(*nodes, placeholder ? 2 : 1, temperature);
    view.applyPendingChanges();

    Node* node = itemOf(view, 1);
    QVERIFY(node);
    QCOMPARE(int(node->role()), placeholder ? int(NodeRole::Placeholder) : int(NodeRole::Router));
    QCOMPARE(node->temperatureText(), expected);
}

void TestNode::temperatureUnitFollowsRefresh()
{
    NetworkView view(*nodes);
    report(*nodes, 1, 25);
    view.applyPendingChanges();
    Node* node = itemOf(view, 1);
    QCOMPARE(node->temperatureText(), degrees("25", 'C'));

    // Storing the setting alone must not change a shown node. The refresh then converts the 25
    // already reported, so 77 appears without a new report.
    QSettings().setValue("TempInCelsius", false);
    QCOMPARE(node->temperatureText(), degrees("25", 'C'));
    view.refreshTemperatureUnit();
    QCOMPARE(node->temperatureText(), degrees("77", 'F'));
}

void TestNode::addressAndVoltageText_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("voltageTenths");
    QTest::addColumn<QString>("addressText");
    QTest::addColumn<QString>("voltageText");

    QTest::newRow("router 1, 3.3 V") << 1 << 33 << "0x0001"
                                     << "3.3V";
    // Addresses are four upper-case hex digits with leading zeros: 31087 is 7 * 4096 + 9 * 256 + 6
    // * 16 + 15, or 0x796F. Voltages come in tenths, and 0 still shows both digits.
    QTest::newRow("end device 31087, 0 V") << 31087 << 0 << "0x796F"
                                           << "0.0V";
    QTest::newRow("last address, 2.9 V") << 65535 << 29 << "0xFFFF"
                                         << "2.9V";
}

void TestNode::addressAndVoltageText()
{
    QFETCH(int, address);
    QFETCH(int, voltageTenths);
    QFETCH(QString, addressText);
    QFETCH(QString, voltageText);

    NetworkView view(*nodes);
    report(*nodes, address, 20, voltageTenths);
    view.applyPendingChanges();
    Node* node = itemOf(view, address);
    QVERIFY(node);
    QCOMPARE(node->addressText(), addressText);
    QCOMPARE(node->voltageText(), voltageText);
}

void TestNode::timeTextIsWallClockOfLastReport()
{
    NetworkView view(*nodes);
    const QTime now = QTime::currentTime();
    // The text has whole seconds only, so the lower bound drops its milliseconds. With
    // 12:00:05.400 as the bound, a correct "12:00:05" would count as too early.
    const QTime before(now.hour(), now.minute(), now.second());
    report(*nodes, 1);
    view.applyPendingChanges();
    const QTime after = QTime::currentTime();

    const QString text = itemOf(view, 1)->timeText();
    QCOMPARE(text.size(), 8);
    const QTime shown = QTime::fromString(text, "hh:mm:ss");
    QVERIFY2(shown.isValid(), qPrintable(text));
    QVERIFY2(before <= shown && shown <= after, qPrintable(text));
}

void TestNode::coloursByRole_data()
{
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<int>("address");
    // -1 keeps the role that the reports led to; a value from 0 up is written into the record
    // after them.
    QTest::addColumn<int>("forcedRole");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("darkColor");
    QTest::addColumn<QColor>("textColor");

    const QColor gray(Qt::gray), darkGray(Qt::darkGray), white(Qt::white);
    QTest::newRow("sink") << QList<int>{} << 0 << -1 << int(NodeRole::Sink) << gray << darkGray
                          << white;
    QTest::newRow("router") << QList<int>{1} << 1 << -1 << int(NodeRole::Router)
                            << QColor(10, 227, 246) << QColor(Qt::blue) << white;
    QTest::newRow("end device") << QList<int>{31087} << 31087 << -1 << int(NodeRole::EndDevice)
                                << QColor(Qt::yellow) << QColor(Qt::darkYellow)
                                << QColor(Qt::black);
    QTest::newRow("placeholder") << QList<int>{2} << 1 << -1 << int(NodeRole::Placeholder) << gray
                                 << darkGray << white;
    QTest::newRow("placeholder that reported")
        << QList<int>{2, 1} << 1 << -1 << int(NodeRole::Router) << QColor(10, 227, 246)
        << QColor(Qt::blue) << white;
    QTest::newRow("unclassified") << QList<int>{1} << 1 << int(NodeRole::Unclassified)
                                  << int(NodeRole::Unclassified) << QColor(Qt::blue)
                                  << QColor(Qt::darkBlue) << white;
}

void TestNode::coloursByRole()
{
    QFETCH(QList<int>, reports);
    QFETCH(int, address);
    QFETCH(int, forcedRole);
    QFETCH(int, role);
    QFETCH(QColor, color);
    QFETCH(QColor, darkColor);
    QFETCH(QColor, textColor);

    NetworkView view(*nodes);
    // A pass after each report lets {2, 1} show node 1 as a placeholder before its own report
    // comes in. With a single pass at the end, the item would never go through the change of role.
    for (int a : reports) {
        report(*nodes, a);
        view.applyPendingChanges();
    }
    if (forcedRole >= 0) {
        // The record is changed directly, which the list can't notice, so valuesChanged has to be
        // emitted by hand to make the view look at this address again.
        recordOf(*nodes, address)->role = NodeRole(forcedRole);
        emit nodes->valuesChanged(address);
        view.applyPendingChanges();
    }

    Node* node = itemOf(view, address);
    QVERIFY(node);
    QCOMPARE(int(node->role()), role);
    const QGradientStops stops = node->fillGradient(false).stops();
    QCOMPARE(stops.size(), 2);
    // Only the inner colour is lightened; the outer one is used as the row gives it.
    QCOMPARE(stops.at(0), QGradientStop(0, color.lighter(150)));
    QCOMPARE(stops.at(1), QGradientStop(1, darkColor));
    QCOMPARE(node->textPen().color(), textColor);
    QVERIFY(node->textPen().isCosmetic());
}

void TestNode::sinkStates_data()
{
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("labelTop");
    QTest::addColumn<QColor>("outline");
    QTest::addColumn<int>("outlineWidth");
    QTest::addColumn<QColor>("light");
    QTest::addColumn<QColor>("dark");

    const QColor gray(Qt::gray), darkGray(Qt::darkGray), black(Qt::black);
    QTest::newRow("no state yet") << 0 << 0 << "SINK\nNO RESP." << -22 << black << 3
                                  << gray.lighter(150) << darkGray;
    QTest::newRow("disconnected") << 0 << int(SinkDisconnected) << "SINK\nNOT CONN." << -30 << black
                                  << 3 << gray.lighter(150) << darkGray;
    QTest::newRow("reading") << 0 << int(SinkReading) << "SINK\nRX" << -22 << black << 3
                             << QColor(Qt::red).lighter(150) << QColor(Qt::darkRed);
    QTest::newRow("idle after reading") << int(SinkReading) << int(SinkIdle) << "SINK\nIDLE" << -22
                                        << QColor(Qt::red) << 5 << gray.lighter(150) << darkGray;
    // Label and outline equal those of the row with no state yet. Only the inner colour differs,
    // gray.lighter(200) against gray.lighter(150), so the fill alone tells the two apart.
    QTest::newRow("no response after reading")
        << int(SinkReading) << int(SinkNoResponse) << "SINK\nNO RESP." << -22 << black << 3
        << gray.lighter(200) << darkGray;
}

void TestNode::sinkStates()
{
    QFETCH(int, previous);
    QFETCH(int, state);
    QFETCH(QString, label);
    QFETCH(int, labelTop);
    QFETCH(QColor, outline);
    QFETCH(int, outlineWidth);
    QFETCH(QColor, light);
    QFETCH(QColor, dark);

    NetworkView view(*nodes);
    // The states are set one after the other so that a row can check a change of state. No
    // applyPendingChanges() follows, so the look has to be right as soon as setNodeState()
    // returns.
    view.setNodeState(previous, 0);
    view.setNodeState(state, 0);
    Node* sink = view.items().sink();

    QCOMPARE(sink->sinkText(), label);
    QCOMPARE(sink->sinkTextRect(), QRect(-50, labelTop, 100, 60));
    QCOMPARE(sink->outlinePen().color(), outline);
    QCOMPARE(sink->outlinePen().width(), outlineWidth);
    QCOMPARE(sink->outlinePen().capStyle(), Qt::SquareCap);
    QCOMPARE(sink->outlinePen().joinStyle(), Qt::BevelJoin);
    const QGradientStops stops = sink->fillGradient(false).stops();
    QCOMPARE(stops.at(0), QGradientStop(0, light));
    QCOMPARE(stops.at(1), QGradientStop(1, dark));
    QCOMPARE(sink->textPen().color(), QColor(Qt::white));
}

void TestNode::pressedLook()
{
    NetworkView view(*nodes);
    report(*nodes, 1);
    view.applyPendingChanges();
    Node* node = itemOf(view, 1);

    const QRadialGradient normal = node->fillGradient(false);
    QCOMPARE(normal.center(), QPointF(0, 0));
    QCOMPARE(normal.focalPoint(), QPointF(-30, -30));
    QCOMPARE(normal.radius(), 50.0);

    // Pressed, the two router colours swap places: blue goes to the middle and the light one to
    // the rim, both at lighter(120). Centre and focal point fall together, 3 to the right and 3
    // down.
    const QRadialGradient pressed = node->fillGradient(true);
    QCOMPARE(pressed.center(), QPointF(3, 3));
    QCOMPARE(pressed.focalPoint(), QPointF(3, 3));
    QCOMPARE(pressed.radius(), 50.0);
    QCOMPARE(pressed.stops().at(0), QGradientStop(0, QColor(Qt::blue).lighter(120)));
    QCOMPARE(pressed.stops().at(1), QGradientStop(1, QColor(10, 227, 246).lighter(120)));
}

void TestNode::twoQuickRefreshesStartOneFlashTimer()
{
    NetworkView view(*nodes);
    report(*nodes, 1);
    view.applyPendingChanges();
    Node* node = itemOf(view, 1);
    // The first report only makes the item. A flash marks a later refresh, so no timer may exist
    // yet.
    QVERIFY(!node->isFlashing());
    QVERIFY(timersOf(node).isEmpty());

    report(*nodes, 1, 21);
    view.applyPendingChanges();
    QVERIFY(node->isFlashing());
    const TimerList first = timersOf(node);
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.at(0).interval, 200);

    // This refresh comes while the flash is still on. One timer with the id seen before means that
    // no second one was added to it.
    report(*nodes, 1, 22);
    view.applyPendingChanges();
    const TimerList second = timersOf(node);
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.at(0).timerId, first.at(0).timerId);

    // QTRY_VERIFY runs the event loop, which lets the timer fire. No timer may be left afterwards,
    // so it must not go on repeating every 200 ms.
    QTRY_VERIFY(!node->isFlashing());
    QVERIFY(timersOf(node).isEmpty());
}

void TestNode::refreshFlashesAndRestartsAgeUnlessPlaceholder_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("voltageTenths");
    QTest::addColumn<bool>("flashes");
    QTest::addColumn<int>("age");

    // Address 2 is reported at once; its parent 1 is a placeholder.
    QTest::newRow("router") << 2 << 33 << true << 0;
    QTest::newRow("placeholder reporting no voltage") << 1 << 0 << false << 5000;
}

void TestNode::refreshFlashesAndRestartsAgeUnlessPlaceholder()
{
    QFETCH(int, address);
    QFETCH(int, voltageTenths);
    QFETCH(bool, flashes);
    QFETCH(int, age);

    // A pinned clock makes the ages exact: stamped at 1000 and read at 6000 gives 5000. That holds
    // for placeholder 1 too, which gets its time when the report of 2 brings it in.
    ReportClock::pin(1000);
    NetworkView view(*nodes);
    report(*nodes, 2);
    view.applyPendingChanges();
    Node* node = itemOf(view, address);

    const auto ageOf = [this](int address) {
        return ReportClock::nowMs() - nodes->recordOf(address)->reportedMs;
    };
    ReportClock::pin(6000);
    QCOMPARE(ageOf(address), 5000);
    // A router's report moves its time to 6000, so the age falls to 0. The placeholder's report
    // without voltage leaves the time at 1000 and the age at 5000.
    report(*nodes, address, 20, voltageTenths);
    view.applyPendingChanges();

    QCOMPARE(node->isFlashing(), flashes);
    QCOMPARE(ageOf(address), age);
    // The timer runs either way; it only repaints.
    QCOMPARE(timersOf(node).size(), 1);
}

void TestNode::paintingClearsFlash()
{
    NetworkView view(*nodes);
    report(*nodes, 1);
    view.applyPendingChanges();
    // This report repeats the first one's values and still has to flash: being heard again is
    // enough, with no change of value.
    report(*nodes, 1);
    view.applyPendingChanges();
    Node* node = itemOf(view, 1);
    QVERIFY(node->isFlashing());

    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // render() paints within this call, so the test runs no event loop in which the timer could
    // end the flash instead. The empty target rectangle means the whole image, and the source is
    // limited to the node's own bounds.
    view.scene()->render(&painter, QRectF(), node->sceneBoundingRect());
    painter.end();
    QVERIFY(!node->isFlashing());
}

void TestNode::refreshMovesOnlyWhenMarkedMoved()
{
    NetworkView view(*nodes);
    report(*nodes, 1);
    view.applyPendingChanges();
    Node* node = itemOf(view, 1);
    QCOMPARE(node->pos(), QPointF(0, 100));

    NodeRecord* record = recordOf(*nodes, 1);
    // The record has its new place before either signal goes out, so only the kind of signal
    // decides. After valuesChanged the item stays at (0, 100) although the record says (500, 700);
    // nodeMoved takes it there.
    record->x = 500;
    record->y = 700;
    emit nodes->valuesChanged(1);
    view.applyPendingChanges();
    QCOMPARE(node->pos(), QPointF(0, 100));

    emit nodes->nodeMoved(1);
    view.applyPendingChanges();
    QCOMPARE(node->pos(), QPointF(500, 700));
}

QTEST_MAIN(TestNode)
#include "tst_node.moc"
