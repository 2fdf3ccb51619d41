/*
 * Drives a NetworkView over a NodeList and checks that what the scene shows stays in step with the
 * records. Tests report addresses to the list, call applyPendingChanges() to bring the items up to
 * date, then compare the two sides with VERIFY_PARALLEL, which reads records, items and scene
 * together. Ageing runs on a pinned ReportClock, so a test moves time by hand and calls ageNodes()
 * where it wants a tick. The remaining tests send key, wheel, mouse and tooltip events and look at
 * the zoom, the positions and the scene's index. Settings, list and clock are set afresh for each
 * test, and the view is a local that is gone before they are torn down.
 */
#include "ViewTestSupport.h"
#include "model/NodeList.h"
#include "model/ReportClock.h"
#include "support/SceneItems.h"
#include "support/TestSettings.h"
#include "view/Edge.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGraphicsScene>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(QList<int>)

namespace {
// The items that show the network, without what the view draws over it.
int nodeAndEdgeItems(const QGraphicsScene& scene)
{
    return shownItems(scene, Node::Type) + shownItems(scene, Edge::Type);
}
} // namespace

namespace {
// Empty when every record has exactly one item, showing its place and role,
// with one edge to its parent's item; else what is wrong.
QString mismatch(const NetworkView& view)
{
    const NodeList& db = view.nodeList();
    // While changes wait, the items may rightly lag behind the records, so the comparisons below
    // would mean nothing. This also lets callers prove that an operation such as ageing or
    // clearing needs no further applyPendingChanges().
    if (view.hasPendingChanges())
        return QString("changes left pending");
    const NodeItemKeeper& items = view.items();
    if (items.count() != db.count())
        return QString("%1 entries for %2 records").arg(items.count()).arg(db.count());

    // The scene is counted apart from the keeper, so an item that the keeper has dropped but the
    // scene still holds is noticed. Each record but the sink has one edge, to its parent: four
    // records need four nodes and three edges.
    const int nodes = shownItems(*view.scene(), Node::Type);
    const int edges = shownItems(*view.scene(), Edge::Type);
    if (nodes != db.count() || edges != db.count() - 1)
        return QString("scene holds %1 nodes and %2 edges").arg(nodes).arg(edges);

    for (int i = 0; i < db.count(); ++i) {
        NodeRecord* record = nullptr;
        db.nodeAt(i, record);
        const Node* node = items.node(record->address);
        const Edge* edge = items.edge(record->address);
        const QString where = QString("index %1 (address %2): ").arg(i).arg(record->address);
        if (!node)
            return where + "no item";
        if (node->address() != record->address)
            return where + QString("item of address %1").arg(node->address());
        if (node->pos() != QPointF(record->x, record->y))
            return where + "item not at the record's place";
        if (node->role() != record->role)
            return where + "item role differs";

        // Counts the records that name this one as parent. It starts at 1 because index 0 is the
        // sink, which is nobody's child.
        int children = 0;
        for (int j = 1; j < db.count(); ++j) {
            NodeRecord* other = nullptr;
            db.nodeAt(j, other);
            children += j != i && other->parentAddress == record->address;
        }
        // The sink has no parent, so it has no edge of its own and holds just those of its
        // children. It is also left out of the value check, since it shows a connection text in
        // place of readings.
        if (i == 0) {
            if (edge)
                return where + "sink has an edge";
            if (node->edges().size() != children)
                return where + QString("sink holds %1 edges").arg(node->edges().size());
            continue;
        }
        // Readings are padded to two digits and the voltage is stored in tenths: 5 and 36 give
        // "05°C 3.6V". The text is in Celsius, so this check suits tests that leave TempInCelsius
        // alone.
        const QString shown = QString::asprintf("%02d\u00B0C %.1fV", record->temperature,
                                                record->voltageTenths / 10.0);
        if (node->temperatureText() + ' ' + node->voltageText() != shown)
            return where + "item shows other values";
        const Node* parent = items.node(record->parentAddress);
        // An edge runs from the child as source to the parent as destination. Both ends must be
        // the very items the keeper holds, not others of the same address.
        if (!edge || edge->sourceNode() != node || edge->destNode() != parent)
            return where + "no edge to the parent's item";
        if (!parent->edges().contains(edge))
            return where + "parent does not know the edge";
        // One edge leads up to the parent and one comes from each child, so a router with two
        // children holds three. An edge left behind by a removed child makes the number too high.
        if (node->edges().size() != 1 + children)
            return where + QString("item holds %1 edges").arg(node->edges().size());
    }
    return QString();
}

// Sets the removal interval without leaving the real timer running.
void armTimeout(NetworkView& view, int seconds)
{
    // The interval is in seconds and has to be stored before the start, which is when it is read.
    // It stays in force after the stop, so a test can call ageNodes() itself and no tick comes in
    // between.
    QSettings().setValue("NodeTimeout", seconds);
    view.startNodeTimer();
    view.stopNodeTimer();
}

// The addresses in the order the items are kept, which the tests compare exactly: nodes nearer the
// sink come before deeper ones, so 5182 stands before 2.
QList<int> addresses(const NetworkView& view)
{
    QList<int> result;
    for (const NodeItemEntry& entry : view.items())
        result << entry.node->address();
    return result;
}

// Counts the timers registered to this very object; those of its child objects are registered to
// the children. Callers compare with a number taken earlier, as the view may have other timers
// running.
int timerCount(QObject* object)
{
    return QAbstractEventDispatcher::instance()->registeredTimers(object).size();
}
} // namespace

// A macro, because QVERIFY2 returns from the function it stands in: here that ends the test itself
// and reports the line of the check. The do-while makes it one statement and keeps its variable
// local, so it can be used several times in one test.
#define VERIFY_PARALLEL(view)                                                                      \
    do {                                                                                           \
        const QString problem = mismatch(view);                                                    \
        QVERIFY2(problem.isEmpty(), qPrintable(problem));                                          \
    } while (false)

class TestNetworkView : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The settings are in place before the list is made and outlive it, as cleanup() goes in
        // the reverse order. With the clock pinned to 0, nodes reported at the start have an age
        // equal to whatever time a test pins later.
        settings = std::make_unique<TestSettings>();
        nodes = std::make_unique<NodeList>();
        ReportClock::pin(0);
    }
    void cleanup()
    {
        // The pin is global and would outlast the test. Qt Test calls cleanup() after a failed
        // test too, so a check that returns early cannot leave the clock standing still.
        ReportClock::pin(std::nullopt);
        nodes.reset();
        settings.reset();
    }

    void constructionPutsSinkAlone();
    void laterViewShowsListedNodes();
    void tooltips_data();
    void tooltips();
    void tooltipShowsLatestValues_data();
    void tooltipShowsLatestValues();
    void updatePassKeepsItemsParallel();
    void nodeExactlyAtIntervalIsKept();
    void silentLeavesGoOnePerTick();
    void silentRouterWithLiveChildBecomesEmptyPlaceholder();
    void tickBeforeUpdatePassRemovesTheSilentNode();
    void removeNodeTakesDescendants();
    void removeAllNodeItemsLeavesSinkAlone();
    void clearingTheListClearsTheView_data();
    void clearingTheListClearsTheView();
    void timerRunsOnceWithIntervalReadLast();
    void zoom_data();
    void zoom();
    void scatterKeys_data();
    void scatterKeys();
    void arrowKeysAreConsumed();
    void draggingWritesPositionBack();
    void movedPositionIsTruncatedTowardZero();
    void sceneIsIndexedOnlyWhenLittleOfItIsInSight_data();
    void sceneIsIndexedOnlyWhenLittleOfItIsInSight();

private:
    std::unique_ptr<TestSettings> settings;
    // The views work on this list by reference, so it must outlive each of them.
    std::unique_ptr<NodeList> nodes;
};

void TestNetworkView::constructionPutsSinkAlone()
{
    NetworkView view(*nodes);
    NodeList& db = *nodes;
    QCOMPARE(db.count(), 1);
    NodeRecord* sink = nullptr;
    QVERIFY(db.nodeAt(0, sink));
    QCOMPARE(sink->address, 0);
    QCOMPARE(int(sink->role), int(NodeRole::Sink));
    QCOMPARE(QPoint(sink->x, sink->y), QPoint(0, -200));

    QCOMPARE(view.items().count(), 1);
    QCOMPARE(view.items().edge(0), nullptr);
    QCOMPARE(view.items().sink()->pos(), QPointF(0, -200));
    QCOMPARE(view.items().sink()->sinkText(), QString("SINK\nNOT CONN."));
    QCOMPARE(view.scene()->sceneRect(), QRectF(-2000, -1600, 4000, 3200));
    QCOMPARE(view.transform().m11(), 1.0);
    VERIFY_PARALLEL(view);
}

void TestNetworkView::laterViewShowsListedNodes()
{
    {
        NetworkView first(*nodes);
        report(*nodes, 3);
        first.applyPendingChanges();
    }
    // A view put on a filled list must not add a second sink nor leave records without items.
    NetworkView view(*nodes);
    // Reporting 3 also brought in its missing ancestors 1 and 2, which makes four with the sink.
    // The second view has to build items for all of them from the list, as it saw none of the
    // reports.
    QCOMPARE(nodes->count(), 4);
    QCOMPARE(view.items().count(), 4);
    VERIFY_PARALLEL(view);
    report(*nodes, 5182);
    view.applyPendingChanges();
    VERIFY_PARALLEL(view);
}

void TestNetworkView::tooltips_data()
{
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("tooltip");

    QTest::newRow("sink") << 0 << 0
                          << "This is the Sink node connected to the PC\n"
                             "         Solid gray color with black outline indicate that the "
                             "dongle is not connected or not responding.\n"
                             "         Solid red color with black outline means that the dongle "
                             "is connected and the COM port is open.\n"
                             "         Solid grey color with red outline indicate the the dongle "
                             "is connected but the COM port is not open.";
    QTest::newRow("router") << 1 << 1 << "Sensor node defined as Router and Source.";
    // Only 2 reports here. Node 1 is there as its parent and has sent nothing, yet it carries the
    // same sentence as a router that has reported.
    QTest::newRow("placeholder") << 2 << 1 << "Sensor node defined as Router and Source.";
    QTest::newRow("end device") << 31087 << 31087 << "Sensor node defined as a Source.";
}

void TestNetworkView::tooltips()
{
    QFETCH(int, reported);
    QFETCH(int, address);
    QFETCH(QString, tooltip);

    NetworkView view(*nodes);
    if (reported != 0)
        report(*nodes, reported);
    view.applyPendingChanges();
    QCOMPARE(itemOf(view, address)->toolTip(), tooltip);
}

void TestNetworkView::tooltipShowsLatestValues_data()
{
    QTest::addColumn<bool>("celsius");
    QTest::addColumn<QString>("temperature");

    QTest::newRow("celsius") << true << QString("-1\u00B0C");
    // The labels' conversion: -1 C is 30 F, not 31.
    QTest::newRow("fahrenheit") << false << QString("30\u00B0F");
}

void TestNetworkView::tooltipShowsLatestValues()
{
    QFETCH(bool, celsius);
    QFETCH(QString, temperature);

    QSettings().setValue("TempInCelsius", celsius);
    ReportClock::pin(100'000);
    NetworkView view(*nodes);
    view.resize(800, 600);
    report(*nodes, 0x0002, -1, 36);
    view.applyPendingChanges();
    // Twelve seconds after the report at 100000 ms, hence "12 s ago" below. The clock must stay
    // pinned until the tooltip has been compared, since its age is worked out from the current
    // time.
    ReportClock::pin(112'000);
    Node* node = itemOf(view, 0x0002);
    QVERIFY(node);
    const QString expected = QStringLiteral("Sensor node defined as Router and Source.\n"
                                            "Address: 0x0002\n"
                                            "Parent: 0x0001\n"
                                            "Temperature: %1\n"
                                            "Voltage: 3.6V\n"
                                            "Last report: %2, 12 s ago")
                                 .arg(temperature, node->timeText());
    QCOMPARE(node->toolTipText(), expected);
    // The role sentence alone stays the item's own tooltip.
    QCOMPARE(node->toolTip(), QStringLiteral("Sensor node defined as Router and Source."));

    // What the pointer resting on the node brings up.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The node has to lie inside the viewport, or the position mapped from it would miss it. The
    // event goes to the viewport, where a graphics view receives its help events and looks up the
    // item under the point.
    view.centerOn(node);
    const QPoint at = view.mapFromScene(node->pos());
    QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), expected);
    QToolTip::hideText();
    ReportClock::pin(std::nullopt);
}

void TestNetworkView::updatePassKeepsItemsParallel()
{
    NetworkView view(*nodes);
    const QList<QList<int>> batches = {
        {3},            // placeholders 1 and 2 come first
        {5183, 31087},  // placeholder 5182; the sink's children re-spread
        {1, 5181, 3},   // 1 turns router, a new end device under it, 3 refreshed
        {4, 6, 65535},  // deeper levels and another end device of the sink
        {31087, 5182}}; // plain refreshes
    int temperature = 0;
    for (const QList<int>& batch : batches) {
        // Each report carries a new temperature, so an item that missed a refresh shows an old
        // value and fails the check. Node 3, for instance, is reported with 1 in the first batch
        // and with 6 in the third.
        for (int address : batch)
            report(*nodes, address, ++temperature);
        view.applyPendingChanges();
        VERIFY_PARALLEL(view);
    }

    // Both began as placeholders for a deeper node. Node 1 reported in the third batch and 5182
    // only in the last, and each has turned router in the item it already had or a new one.
    QCOMPARE(int(itemOf(view, 1)->role()), int(NodeRole::Router));
    QCOMPARE(int(itemOf(view, 5182)->role()), int(NodeRole::Router));
    QCOMPARE(int(itemOf(view, 31087)->role()), int(NodeRole::EndDevice));
}

void TestNetworkView::nodeExactlyAtIntervalIsKept()
{
    NetworkView view(*nodes);
    armTimeout(view, 20);
    report(*nodes, 31087);
    view.applyPendingChanges();

    // The report came at 0, so the age is exactly the 20 s interval and the node stays. One
    // millisecond more takes it away: the age must exceed the interval, not just reach it.
    ReportClock::pin(20000);
    view.ageNodes();
    QCOMPARE(addresses(view), (QList<int>{0, 31087}));

    ReportClock::pin(20001);
    view.ageNodes();
    QCOMPARE(addresses(view), QList<int>{0});
    VERIFY_PARALLEL(view);
}

void TestNetworkView::silentLeavesGoOnePerTick()
{
    NetworkView view(*nodes);
    armTimeout(view, 20);
    for (int address : {31087, 31088, 31089})
        report(*nodes, address);
    view.applyPendingChanges();

    // All three are long overdue, yet a tick removes one, the first in list order. The fourth tick
    // finds the sink alone and leaves it, as the sink does not age away.
    ReportClock::pin(60000);
    view.ageNodes();
    QCOMPARE(addresses(view), (QList<int>{0, 31088, 31089}));
    VERIFY_PARALLEL(view);
    view.ageNodes();
    QCOMPARE(addresses(view), (QList<int>{0, 31089}));
    view.ageNodes();
    QCOMPARE(addresses(view), QList<int>{0});
    view.ageNodes();
    QCOMPARE(addresses(view), QList<int>{0});
    VERIFY_PARALLEL(view);
}

void TestNetworkView::silentRouterWithLiveChildBecomesEmptyPlaceholder()
{
    NetworkView view(*nodes);
    armTimeout(view, 20);
    report(*nodes, 1, 25, 33);
    report(*nodes, 2, 22, 31);
    view.applyPendingChanges();

    ReportClock::pin(15000);
    report(*nodes, 2, 23, 31);
    view.applyPendingChanges();

    // Node 1 is now 20001 ms old but 2, heard at 15000, only 5001. A router with a child cannot go
    // without cutting the child off, so it stays as a placeholder and loses its readings.
    ReportClock::pin(20001);
    view.ageNodes();
    QCOMPARE(addresses(view), (QList<int>{0, 1, 2}));
    NodeRecord* router = recordOf(*nodes, 1);
    QCOMPARE(int(router->role), int(NodeRole::Placeholder));
    QCOMPARE(router->temperature, 0);
    QCOMPARE(router->voltageTenths, 0);
    Node* item = itemOf(view, 1);
    QCOMPARE(int(item->role()), int(NodeRole::Placeholder));
    QCOMPARE(item->temperatureText(), QString("00") + QChar(0xB0) + 'C');
    QCOMPARE(item->voltageText(), QString("0.0V"));
    // Still expired: the placeholder keeps its old report time.
    QCOMPARE(ReportClock::nowMs() - router->reportedMs, 20001);

    // Now 2 is 20001 ms old and goes. Node 1 is overdue as well, but it had a child until this
    // tick and one node goes per tick, so it waits for the next.
    ReportClock::pin(35001);
    view.ageNodes();
    QCOMPARE(addresses(view), (QList<int>{0, 1}));
    VERIFY_PARALLEL(view);
    view.ageNodes();
    QCOMPARE(addresses(view), QList<int>{0});
    VERIFY_PARALLEL(view);
}

// The list ages its records whether or not the view has caught up: the
// node that goes is the silent one, and items and records stay paired.
void TestNetworkView::tickBeforeUpdatePassRemovesTheSilentNode()
{
    NetworkView view(*nodes);
    armTimeout(view, 20);
    report(*nodes, 2);
    view.applyPendingChanges();
    ReportClock::pin(15000);
    // 5182 goes between 1 and 2 in the list but has no item yet.
    report(*nodes, 5182);

    // Node 2 is 30 s old and 5182 only 15 s. The list holds 0, 1, 5182, 2 while the items are
    // still 0, 1, 2, so index 2 means different nodes on the two sides and a removal by that index
    // would take the wrong one.
    ReportClock::pin(30000);
    view.ageNodes();
    QVERIFY(!recordOf(*nodes, 2));
    QVERIFY(recordOf(*nodes, 5182));
    view.applyPendingChanges();
    QCOMPARE(addresses(view), (QList<int>{0, 1, 5182}));
    VERIFY_PARALLEL(view);
}

void TestNetworkView::removeNodeTakesDescendants()
{
    NetworkView view(*nodes);
    for (int address : {3, 5181, 5183, 31087})
        report(*nodes, address);
    view.applyPendingChanges();
    Node* sink = itemOf(view, 0);
    QCOMPARE(sink->edges().size(), 3);

    // The call takes a list index, which shifts with each removal, so it is looked up just before
    // use. Along with 1 go its children 2 and 5181, and 3 below 2. Unlike removeAllNodeItems(),
    // this takes the records out too.
    view.removeNodeItem(nodes->indexOfAddress(1));
    QCOMPARE(addresses(view), (QList<int>{0, 5182, 31087, 5183}));
    for (int gone : {1, 2, 3, 5181})
        QVERIFY(!recordOf(*nodes, gone));
    QCOMPARE(sink->edges().size(), 2);
    VERIFY_PARALLEL(view);

    // A leaf takes nobody with it. Its parent 5182 keeps the one edge to the sink and stays,
    // although it has no children left and never reported.
    view.removeNodeItem(nodes->indexOfAddress(5183));
    QCOMPARE(addresses(view), (QList<int>{0, 5182, 31087}));
    QVERIFY(itemOf(view, 5182)->edges().size() == 1);
    VERIFY_PARALLEL(view);
}

void TestNetworkView::removeAllNodeItemsLeavesSinkAlone()
{
    NetworkView view(*nodes);
    for (int address : {3, 5183, 31087})
        report(*nodes, address);
    view.applyPendingChanges();

    view.removeAllNodeItems();
    QCOMPARE(view.items().count(), 1);
    QCOMPARE(view.items().edge(0), nullptr);
    QVERIFY(view.items().sink()->edges().isEmpty());
    QCOMPARE(nodeAndEdgeItems(*view.scene()), 1);
    // The node list is the caller's to clear.
    QCOMPARE(nodes->count(), 7);

    // Until here the list still has seven records, the sink, 1, 2, 3, 5182, 5183 and 31087,
    // against one item, so the two sides can be compared again only after this. Clearing has to
    // cope with items that are already gone.
    nodes->clearNodes();
    report(*nodes, 2);
    view.applyPendingChanges();
    VERIFY_PARALLEL(view);
}

void TestNetworkView::clearingTheListClearsTheView_data()
{
    QTest::addColumn<bool>("appliedFirst");

    QTest::newRow("shown nodes") << true;
    QTest::newRow("reports not shown yet") << false;
}

void TestNetworkView::clearingTheListClearsTheView()
{
    QFETCH(bool, appliedFirst);

    NetworkView view(*nodes);
    report(*nodes, 31087);
    view.applyPendingChanges();
    for (int address : {3, 5183})
        report(*nodes, address);
    if (appliedFirst)
        view.applyPendingChanges();

    // The view follows at once, without applyPendingChanges(). In the second row the reports of 3
    // and 5183 are still waiting, and they must be dropped as well, or they would bring back nodes
    // that the list no longer has.
    nodes->clearNodes();
    QCOMPARE(view.items().count(), 1);
    QCOMPARE(nodeAndEdgeItems(*view.scene()), 1);
    VERIFY_PARALLEL(view);

    report(*nodes, 2);
    view.applyPendingChanges();
    VERIFY_PARALLEL(view);
}

void TestNetworkView::timerRunsOnceWithIntervalReadLast()
{
    NetworkView view(*nodes);
    const int baseline = timerCount(&view);
    report(*nodes, 31087);
    view.applyPendingChanges();

    QSettings().setValue("NodeTimeout", 20);
    view.startNodeTimer();
    QSettings().setValue("NodeTimeout", 5);
    view.startNodeTimer();
    // The second start replaces the running timer; two of them would age the nodes twice as often.
    QCOMPARE(timerCount(&view), baseline + 1);

    // Kept by 20 s, removed by 5 s: the second read counts.
    ReportClock::pin(5001);
    // Here the real timer does the ageing, so the event loop has to run. The pinned clock keeps
    // the age at 5001 ms however long the wait, which is over 5 s and well under 20 s.
    QTRY_COMPARE(view.items().count(), 1);

    view.stopNodeTimer();
    view.stopNodeTimer();
    QCOMPARE(timerCount(&view), baseline);
}

void TestNetworkView::zoom_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<int>("key");        // 0: turn the wheel instead
    QTest::addColumn<int>("wheelDelta"); // 120 per notch, positive away from the user
    QTest::addColumn<qreal>("expected");

    // A key press scales by 1.2, and a step that would leave the range from 0.07 to 100 is refused
    // whole, not cut to the limit: 90 times 1.2 is 108, so the zoom stays at 90, and 0.08 divided
    // by 1.2 is about 0.067, so it stays at 0.08.
    QTest::newRow("plus") << 1.0 << int(Qt::Key_Plus) << 0 << 1.2;
    QTest::newRow("plus past 100 at 90") << 90.0 << int(Qt::Key_Plus) << 0 << 90.0;
    QTest::newRow("minus at 90") << 90.0 << int(Qt::Key_Minus) << 0 << 75.0;
    QTest::newRow("minus below 0.07 at 0.08") << 0.08 << int(Qt::Key_Minus) << 0 << 0.08;
    QTest::newRow("plus at 0.08") << 0.08 << int(Qt::Key_Plus) << 0 << 0.096;
    // The wheel scales by 2 to the power of -delta/240: one notch away gives about 0.71, two
    // notches toward give 2. Turning away zooms out. From 90, one notch toward would reach about
    // 127 and is refused.
    QTest::newRow("wheel one notch away") << 1.0 << 0 << 120 << std::sqrt(0.5);
    QTest::newRow("wheel two notches toward") << 1.0 << 0 << -240 << 2.0;
    QTest::newRow("wheel below 0.07 at 0.08") << 0.08 << 0 << 120 << 0.08;
    QTest::newRow("wheel past 100 at 90") << 90.0 << 0 << -120 << 90.0;
}

void TestNetworkView::zoom()
{
    QFETCH(qreal, zoom);
    QFETCH(int, key);
    QFETCH(int, wheelDelta);
    QFETCH(qreal, expected);

    NetworkView view(*nodes);
    view.resize(400, 300);
    view.setTransform(QTransform::fromScale(zoom, zoom));
    if (key != 0) {
        QTest::keyClick(&view, Qt::Key(key));
    } else {
        const QPointF at(200, 150);
        QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, wheelDelta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
        // Taken here, so the wheel never scrolls the view.
        QVERIFY(wheel.isAccepted());
    }
    QCOMPARE(view.transform().m11(), expected);
    QCOMPARE(view.transform().m22(), expected);
}

void TestNetworkView::scatterKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("scatters");

    QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    // The keypad's Enter and the main Return are different keys in Qt, and only the first
    // scatters.
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
}

void TestNetworkView::scatterKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, scatters);

    NetworkView view(*nodes);
    for (int address : {3, 31087})
        report(*nodes, address);
    view.applyPendingChanges();

    QTest::keyClick(&view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    if (!scatters) {
        // The sink still stands where it was put, far outside the scatter square.
        QCOMPARE(itemOf(view, 0)->pos(), QPointF(0, -200));
        VERIFY_PARALLEL(view);
        return;
    }
    // The scatter square spans -150 to 149 both ways. The sink starts at y -200, outside it, so a
    // sink that was not moved fails here.
    for (const NodeItemEntry& entry : view.items()) {
        const QPointF p = entry.node->pos();
        QVERIFY2(p.x() >= -150 && p.x() <= 149 && p.y() >= -150 && p.y() <= 149,
                 qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
    }
    // Each move reached the node list.
    VERIFY_PARALLEL(view);
}

void TestNetworkView::arrowKeysAreConsumed()
{
    NetworkView view(*nodes);
    report(*nodes, 1);
    view.applyPendingChanges();
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.centerOn(0, 0);

    QScrollBar* h = view.horizontalScrollBar();
    QScrollBar* v = view.verticalScrollBar();
    const int hBefore = h->value(), vBefore = v->value();
    // Both bars need room on either side. At an end of its range a bar could not move anyway, and
    // the checks below would pass without proving anything.
    QVERIFY(h->minimum() < hBefore && hBefore < h->maximum());
    QVERIFY(v->minimum() < vBefore && vBefore < v->maximum());

    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        QCOMPARE(h->value(), hBefore);
        QCOMPARE(v->value(), vBefore);
    }
    QCOMPARE(itemOf(view, 1)->pos(), QPointF(0, 100));
    QCOMPARE(itemOf(view, 0)->pos(), QPointF(0, -200));
}

void TestNetworkView::draggingWritesPositionBack()
{
    NetworkView view(*nodes);
    report(*nodes, 1);
    view.applyPendingChanges();
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.centerOn(0, 0);

    Node* node = itemOf(view, 1);
    QWidget* viewport = view.viewport();
    // At zoom 1 a viewport pixel is one scene unit, so dragging by (100, 50) takes the node from
    // (0, 100) to (100, 150).
    const QPoint from = view.mapFromScene(node->pos());
    const QPoint to = from + QPoint(100, 50);
    auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButton button,
                           Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(50, 25), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);

    QCOMPARE(node->pos(), QPointF(100, 150));
    NodeRecord* record = recordOf(*nodes, 1);
    QCOMPARE(QPoint(record->x, record->y), QPoint(100, 150));
    // The edge ends 55 units short of the sink's centre, on the line to the node. From the sink at
    // (0, -200) to the node is (100, 350), about 364 long, so the end lies near (15.1, -147.1).
    QCOMPARE(itemAt(view, 1).edge->line().p2(),
             QPointF(0, -200) + QPointF(100, 350) * 55 / QLineF(0, 0, 100, 350).length());

    // The dropped node is pinned: a new sibling spreads the row around it.
    report(*nodes, 5182);
    view.applyPendingChanges();
    QCOMPARE(node->pos(), QPointF(100, 150));
    QVERIFY(itemOf(view, 5182)->pos() != node->pos());
    VERIFY_PARALLEL(view);
}

void TestNetworkView::movedPositionIsTruncatedTowardZero()
{
    NetworkView view(*nodes);
    report(*nodes, 1);
    view.applyPendingChanges();

    itemOf(view, 1)->setPos(10.7, -20.9);
    NodeRecord* record = recordOf(*nodes, 1);
    // The record holds whole numbers. Rounding would give 11 and -21, and rounding down would give
    // -21 for y, so these values tell the three apart.
    QCOMPARE(QPoint(record->x, record->y), QPoint(10, -20));
}

void TestNetworkView::sceneIsIndexedOnlyWhenLittleOfItIsInSight_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<bool>("manyGliding");
    QTest::addColumn<bool>("indexed");

    // A 400 by 300 view at zoom 1 shows under one percent of the 4000 by 3200 scene a view starts
    // with. At 0.07 it spans about 5714 by 4286, more than all of it.
    QTest::newRow("a small part in sight") << 1.0 << false << true;
    QTest::newRow("the whole scene in sight") << 0.07 << false << false;
    // Many nodes gliding move on every frame: an index would follow each move.
    QTest::newRow("many nodes gliding") << 1.0 << true << false;
}

void TestNetworkView::sceneIsIndexedOnlyWhenLittleOfItIsInSight()
{
    QFETCH(qreal, zoom);
    QFETCH(bool, manyGliding);
    QFETCH(bool, indexed);

    // Placed apart from the tree's layout, the end devices of every router
    // glide once it is laid out.
    nodes->setArranged(false);
    NetworkView view(*nodes);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    reportEndDevicesOfEveryRouter(*nodes);
    view.applyPendingChanges();
    view.setFollowing(false);
    view.setTransform(QTransform::fromScale(zoom, zoom));
    if (manyGliding) {
        nodes->setArranged(true);
        view.applyPendingChanges();
        QVERIFY(view.isGlidingMany());
    }
    view.centerOn(itemOf(view, 1)->pos());
    // repaint() paints before it returns, unlike update(), so the index method read next is the
    // one in use once this zoom and place have been painted.
    view.viewport()->repaint();

    const auto expected = indexed ? QGraphicsScene::BspTreeIndex : QGraphicsScene::NoIndex;
    QCOMPARE(view.scene()->itemIndexMethod(), expected);
    // Whichever the scene uses, a click finds the node under it.
    const QPoint onNode = view.mapFromScene(itemOf(view, 1)->pos());
    QCOMPARE(view.addressAt(onNode), 1);
}

QTEST_MAIN(TestNetworkView)
#include "tst_networkview.moc"
