/*
 * Tests how a NodeItemKeeper keeps scene items in step with a NodeList: a ball for each record,
 * and an edge to the parent for each record but the sink. A report changes the list at once, while
 * the keeper only notes it; takeChanges() then hands the news of shown nodes to a callback and
 * returns the newcomers, which add() turns into items. Removals and clearing don't wait for such a
 * pass but reach the keeper directly through signals. The random test at the end mixes all of
 * these and compares items with records as it goes.
 */
#include "NodeListChecks.h"
#include "TreeAddress.h"
#include "ViewTestSupport.h"
#include "model/NodeList.h"
#include "support/TestSettings.h"
#include "view/Edge.h"
#include "view/Node.h"
#include "view/NodeItemKeeper.h"

#include <QGraphicsScene>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(QList<int>)

namespace {
// The list, the scene and the keeper, wired as the view wires them.
struct Shown
{
    // The sink is listed before addListed() runs, so its ball exists from the start; later
    // arrivals get theirs in pass(). Without the two connections, a removed record would leave its
    // ball behind.
    Shown()
    {
        auto* sink = new NodeRecord;
        sink->role = NodeRole::Sink;
        sink->y = -200;
        nodes.insertOrUpdate(sink, true);
        keeper.addListed();
        QObject::connect(&nodes, &NodeList::nodeRemoved, &keeper, &NodeItemKeeper::take);
        QObject::connect(&nodes, &NodeList::cleared, &keeper, &NodeItemKeeper::removeAllButSink);
    }

    // One update pass: values and places go to the balls, newcomers get theirs.
    void pass()
    {
        // takeChanges() is evaluated before add(), so shown balls have their new values and places
        // before newcomers join them. Values are written for either kind of change, but the
        // position only when Moved is set in the mask.
        keeper.add(keeper.takeChanges([](Node& node, const NodeRecord& record, int change) {
            node.updateFromRecord(record, false);
            if (change & NodeItemKeeper::Moved)
                node.setPos(record.x, record.y);
        }));
    }

    QList<int> walked() const
    {
        QList<int> addresses;
        for (const NodeItemEntry& entry : keeper)
            addresses << entry.node->address();
        return addresses;
    }

    // Addresses of the balls, or of the edges' sources, bottom first: items
    // of equal z are stacked in the order they went into the scene.
    QList<int> stacked(int type) const
    {
        // Any matching type other than Node::Type is cast to Edge, so callers may pass only
        // Node::Type or Edge::Type.
        QList<int> addresses;
        for (const QGraphicsItem* item : scene.items(Qt::AscendingOrder)) {
            if (item->type() == type && type == Node::Type)
                addresses << static_cast<const Node*>(item)->address();
            else if (item->type() == type)
                addresses << static_cast<const Edge*>(item)->sourceNode()->address();
        }
        return addresses;
    }

    QString fault() const { return itemsFault(nodes, keeper, scene); }

    // The keeper refers to the list and the scene, so it is declared last: members are built in
    // this order and destroyed in reverse, which lets the keeper go first.
    NodeList nodes;
    QGraphicsScene scene;
    NodeItemKeeper keeper{nodes, scene};
};
} // namespace

class TestNodeItemKeeper : public QObject
{
    Q_OBJECT

private slots:
    void init() { settings = std::make_unique<TestSettings>(); }
    void cleanup() { settings.reset(); }

    void joinsGetBallsInListOrder_data();
    void joinsGetBallsInListOrder();
    void newsReachTheirBalls_data();
    void newsReachTheirBalls();
    void removalsTakeBallAndEdge_data();
    void removalsTakeBallAndEdge();
    void subtreeComesBackUnderNewBalls();
    void clearKeepsTheSinkAndDropsNews();
    void randomSequenceKeepsItemsAndRecordsInStep();

private:
    std::unique_ptr<TestSettings> settings;
};

void TestNodeItemKeeper::joinsGetBallsInListOrder_data()
{
    QTest::addColumn<QList<int>>("firstPass");
    QTest::addColumn<QList<int>>("secondPass");
    QTest::addColumn<QList<int>>("listOrder");
    QTest::addColumn<QList<int>>("sceneOrder");

    QTest::newRow("end device brings its routers")
        << QList<int>{3} << QList<int>{} << QList<int>{0, 1, 2, 3} << QList<int>{0, 1, 2, 3};
    QTest::newRow("reported twice, one ball")
        << QList<int>{1, 1} << QList<int>{1} << QList<int>{0, 1} << QList<int>{0, 1};
    // The list runs level by level and by address within a level: 1, 5182 and 31087 are under the
    // sink, 2 is one level down and 3 below that. The order of the reports leaves no trace.
    QTest::newRow("deepest reported first")
        << QList<int>{3, 5182, 31087} << QList<int>{} << QList<int>{0, 1, 5182, 31087, 2, 3}
        << QList<int>{0, 1, 5182, 31087, 2, 3};
    // A later pass puts its balls on top, whatever their place in the list.
    QTest::newRow("second pass") << QList<int>{3} << QList<int>{5182}
                                 << QList<int>{0, 1, 5182, 2, 3} << QList<int>{0, 1, 2, 3, 5182};
}

void TestNodeItemKeeper::joinsGetBallsInListOrder()
{
    QFETCH(QList<int>, firstPass);
    QFETCH(QList<int>, secondPass);
    QFETCH(QList<int>, listOrder);
    QFETCH(QList<int>, sceneOrder);

    Shown shown;
    // Both passes run even if the second batch is empty, so a pass without news must leave
    // everything as it was.
    for (const QList<int>& batch : {firstPass, secondPass}) {
        for (int address : batch)
            report(shown.nodes, address);
        shown.pass();
        QVERIFY2(shown.fault().isEmpty(), qPrintable(shown.fault()));
    }
    QCOMPARE(shown.walked(), listOrder);
    QCOMPARE(shown.keeper.count(), listOrder.size());
    QCOMPARE(shown.stacked(Node::Type), sceneOrder);
    // An edge is known by its source, the child. The sink comes first and has no parent, so it is
    // dropped: balls {0, 1, 2, 3} go with edges {1, 2, 3}.
    QCOMPARE(shown.stacked(Edge::Type), sceneOrder.mid(1));
    QCOMPARE(shown.keeper.sink(), shown.keeper.node(0));
    QCOMPARE(shown.keeper.edge(0), nullptr);
}

void TestNodeItemKeeper::newsReachTheirBalls_data()
{
    QTest::addColumn<QList<int>>("shownFirst");
    QTest::addColumn<QList<int>>("reported");
    QTest::addColumn<QList<int>>("valuesFor");
    QTest::addColumn<QList<int>>("movedFor");
    QTest::addColumn<QList<int>>("newcomers");

    QTest::newRow("report of a shown node")
        << QList<int>{1} << QList<int>{1} << QList<int>{1} << QList<int>{} << QList<int>{};
    // With 5182 as a second child of the sink, 1 gets a new place. It is told Moved without
    // Values, since nothing was reported about it.
    QTest::newRow("a sibling joins")
        << QList<int>{1} << QList<int>{5182} << QList<int>{} << QList<int>{1} << QList<int>{5182};
    // Not shown yet: the newcomer's ball takes its latest values when it is made.
    QTest::newRow("reported twice before a pass")
        << QList<int>{} << QList<int>{1, 1} << QList<int>{} << QList<int>{} << QList<int>{1};
}

void TestNodeItemKeeper::newsReachTheirBalls()
{
    QFETCH(QList<int>, shownFirst);
    QFETCH(QList<int>, reported);
    QFETCH(QList<int>, valuesFor);
    QFETCH(QList<int>, movedFor);
    QFETCH(QList<int>, newcomers);

    Shown shown;
    for (int address : shownFirst)
        report(shown.nodes, address);
    shown.pass();
    for (int address : reported)
        report(shown.nodes, address, 27);
    QVERIFY(shown.keeper.hasPendingChanges());

    QList<int> values;
    QList<int> moved;
    // takeChanges() is called without add() here, so the news can be looked at alone. A failed
    // QCOMPARE in the callback returns from the callback only, but the test is still marked as
    // failed.
    const QList<int> added =
        shown.keeper.takeChanges([&](Node& node, const NodeRecord& record, int change) {
            QCOMPARE(node.address(), record.address);
            QCOMPARE(&node, shown.keeper.node(record.address));
            if (change & NodeItemKeeper::Values)
                values << record.address;
            if (change & NodeItemKeeper::Moved)
                moved << record.address;
        });
    QCOMPARE(values, valuesFor);
    QCOMPARE(moved, movedFor);
    QCOMPARE(added, newcomers);
    // News is handed out once. The newcomers have no balls yet and still no longer count as
    // pending, so the returned addresses must be kept for add().
    QVERIFY(!shown.keeper.hasPendingChanges());

    shown.keeper.add(added);
    for (int address : newcomers)
        QCOMPARE(shown.keeper.node(address)->temperatureText(), QStringLiteral("27\u00B0C"));
}

void TestNodeItemKeeper::removalsTakeBallAndEdge_data()
{
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<QList<int>>("left");
    QTest::addColumn<int>("sinkEdges");

    // 1, 5182 and 31087 under the sink; 2 and 5181 under 1, 5183 under 5182; 3 under 2.
    QTest::newRow("leaf") << QList<int>{3} << QList<int>{0, 1, 5182, 31087, 2, 5181, 5183} << 3;
    // Children go before their parent, because the list doesn't remove a node that still has any.
    // Losing 1 takes one of the sink's three edges, which leaves 2.
    QTest::newRow("router with its subtree, deepest first")
        << QList<int>{3, 2, 5181, 1} << QList<int>{0, 5182, 31087, 5183} << 2;
    QTest::newRow("end device under the sink")
        << QList<int>{31087} << QList<int>{0, 1, 5182, 2, 5181, 5183, 3} << 2;
    QTest::newRow("the sink stays")
        << QList<int>{0} << QList<int>{0, 1, 5182, 31087, 2, 5181, 5183, 3} << 3;
}

void TestNodeItemKeeper::removalsTakeBallAndEdge()
{
    QFETCH(QList<int>, removed);
    QFETCH(QList<int>, left);
    QFETCH(int, sinkEdges);

    Shown shown;
    for (int address : {3, 5181, 5183, 31087})
        report(shown.nodes, address);
    shown.pass();
    // A QPointer turns null when its object is deleted, so it tells a deleted ball from one merely
    // taken out of the scene. The pointers are fetched now because the keeper returns null for an
    // address once it is removed.
    QList<QPointer<Node>> balls;
    for (int address : removed)
        balls << shown.keeper.node(address);

    for (int address : removed) {
        // The list never lets the sink go; the keeper is told directly.
        if (address == 0)
            shown.keeper.take(0);
        else
            shown.nodes.removeNode(shown.nodes.indexOfAddress(address));
    }
    QCOMPARE(shown.walked(), left);
    QCOMPARE(shown.keeper.sink()->edges().size(), sinkEdges);
    QVERIFY2(shown.fault().isEmpty(), qPrintable(shown.fault()));
    for (qsizetype i = 0; i < removed.size(); ++i) {
        QCOMPARE(balls.at(i).isNull(), removed.at(i) != 0);
        if (removed.at(i) != 0)
            QCOMPARE(shown.keeper.node(removed.at(i)), nullptr);
    }
}

void TestNodeItemKeeper::subtreeComesBackUnderNewBalls()
{
    Shown shown;
    report(shown.nodes, 3);
    shown.pass();
    const QPointer<Node> oldParent = shown.keeper.node(2);
    for (int address : {3, 2, 1})
        shown.nodes.removeNode(shown.nodes.indexOfAddress(address));
    QVERIFY(oldParent.isNull());

    // Its routers come back as new records, and 3's edge must lead to their new balls.
    report(shown.nodes, 3);
    shown.pass();
    Node* parent = shown.keeper.node(2);
    QVERIFY(parent);
    // An edge that still led to the ball of the old 2 would point at a deleted object.
    QCOMPARE(shown.keeper.edge(3)->destNode(), parent);
    QVERIFY(parent->edges().contains(shown.keeper.edge(3)));
    QCOMPARE(shown.keeper.edge(1)->destNode(), shown.keeper.sink());
    QVERIFY2(shown.fault().isEmpty(), qPrintable(shown.fault()));
}

void TestNodeItemKeeper::clearKeepsTheSinkAndDropsNews()
{
    Shown shown;
    report(shown.nodes, 3);
    shown.pass();
    Node* sink = shown.keeper.sink();
    // News of both kinds is waiting when the list is cleared: 5182 is a newcomer and 3 is already
    // shown. If it survived, the next pass would deal with records that are gone.
    report(shown.nodes, 5182);
    report(shown.nodes, 3);

    shown.nodes.clearNodes();
    QVERIFY(!shown.keeper.hasPendingChanges());
    QCOMPARE(shown.keeper.sink(), sink);
    QCOMPARE(shown.keeper.count(), 1);

    report(shown.nodes, 31087);
    shown.pass();
    QCOMPARE(shown.keeper.edge(31087)->destNode(), sink);
    QVERIFY2(shown.fault().isEmpty(), qPrintable(shown.fault()));
}

void TestNodeItemKeeper::randomSequenceKeepsItemsAndRecordsInStep()
{
    Shown shown;
    NodeList& nodes = shown.nodes;
    // A fixed seed gives the same sequence in each run, so a failing step can be reached again by
    // its number.
    QRandomGenerator random(20261217);
    int largest = 0;
    const auto randomRecord = [&]() -> const NodeRecord& {
        NodeRecord* record = nullptr;
        // The sink stays listed, so count() is at least 1 and there is a record to pick. The
        // reference leads into the list and is good only until that record is removed.
        nodes.nodeAt(random.bounded(nodes.count()), record);
        return *record;
    };
    for (int step = 0; step < 400; ++step) {
        const int kind = random.bounded(100);
        // Out of 100 draws, about 45 try to add a child, 10 repeat a report, 20 try a removal, 2
        // clear the list and 23 run a pass. More frequent clearing would keep the network small.
        if (kind < 45) {
            const NodeRecord& parent = randomRecord();
            if (!TreeAddress::canHaveChildren(parent.depth))
                continue;
            // Slots below maxRouters are router children. The rest are end devices counted from 0
            // again, so a slot equal to maxRouters is end device 0.
            const int slot = random.bounded(TreeAddressing::maxChildren);
            report(nodes,
                   slot < TreeAddressing::maxRouters
                       ? TreeAddress::routerChild(quint16(parent.address), parent.depth, slot)
                       : TreeAddress::endDeviceChild(quint16(parent.address), parent.depth,
                                                     slot - TreeAddressing::maxRouters));
        } else if (kind < 55) {
            report(nodes, randomRecord().address);
        } else if (kind < 75) {
            // The list lets a node go only once its children are gone.
            const int index = nodes.indexOfAddress(randomRecord().address);
            NodeRecord* record = nullptr;
            // Index 0 is the sink, so it is passed over. A node with a child is left alone too:
            // while 2 is listed under 1, drawing 1 does nothing.
            if (index > 0 && nodes.nodeAt(index, record) &&
                nodes.indexOfChild(0, record->address) < 0)
                nodes.removeNode(index);
        } else if (kind < 77) {
            nodes.clearNodes();
        } else {
            shown.pass();
            QVERIFY2(shown.fault().isEmpty(),
                     qPrintable(QStringLiteral("step %1: ").arg(step) + shown.fault()));
        }
        largest = std::max(largest, nodes.count());
        // Between passes records may wait for their balls, but no ball
        // outlives its record.
        for (const QGraphicsItem* item : shown.scene.items()) {
            if (item->type() != Node::Type)
                continue;
            const int address = static_cast<const Node*>(item)->address();
            QVERIFY2(nodes.recordOf(address), qPrintable(QString::number(address)));
            // Comparing pointers also catches a second ball for the same address, since the keeper
            // can return only one of the two.
            QVERIFY(shown.keeper.node(address) == item);
        }
    }
    // The last draws may have left news waiting, so a full comparison needs one more pass.
    shown.pass();
    QVERIFY2(shown.fault().isEmpty(), qPrintable(shown.fault()));
    // The sequence grew a real network on the way.
    QVERIFY2(largest > 30, qPrintable(QString::number(largest)));
}

QTEST_MAIN(TestNodeItemKeeper)
#include "tst_nodeitemkeeper.moc"
