/*
 * Checks a tree of nodes kept in one flat list: what an address says about a node's place, how
 * reports merge, where records land, and how lookups and removals behave. init() empties the list
 * and puts a sink at index 0 before each row; report() makes records for insertOrUpdate(), and
 * at() and addressesInOrder() read the result back. NodeDb objects are built on the spot and still
 * see one another's records, so the list is shared state that would leak between tests without the
 * reset. A record's change mark tells what a report did and stays until applyChanges() clears it.
 */
#include "NodeDb.h"

#include <QPoint>
#include <QTest>

namespace {

// The record is handed to insertOrUpdate() and no test deletes it or keeps this pointer; results
// are read back through at(). With the role left unclassified, the list works it out from the
// address. The defaults 21 and 33 are what later checks look for in a node that really reported.
NodeRecord* report(int address, int temperature = 21, int voltageTenths = 33,
                   int role = RoleUnclassified)
{
    auto* record = new NodeRecord;
    record->address = address;
    record->temperature = temperature;
    record->voltageTenths = voltageTenths;
    record->role = role;
    return record;
}

// The address is not set, and the tests find this record as address 0. With y at -200 a first
// child comes out at y 100, since a level lies 300 further down.
NodeRecord* sinkRecord()
{
    auto* sink = new NodeRecord;
    sink->role = RoleSink;
    sink->y = -200;
    return sink;
}

NodeRecord* at(int index)
{
    NodeRecord* record = nullptr;
    if (!NodeDb().nodeAt(index, record))
        return nullptr;
    return record;
}

NodeRecord* byAddress(int address)
{
    const int index = NodeDb().indexOfAddress(address);
    NodeRecord* record = at(index);
    // indexOfAddress() answers 0 for an address it does not find, which is also the sink's index.
    // Comparing the address turns that answer into null: for an unlisted 864 the sink comes back,
    // its 0 differs from 864, and the caller gets nothing.
    return record && record->address == address ? record : nullptr;
}

// Gives the list as addresses by index, so one comparison checks both which nodes are there and
// their order. at() is not tested for null because i stays below count().
QList<int> addressesInOrder()
{
    QList<int> addresses;
    for (int i = 0; i < NodeDb().count(); ++i)
        addresses.append(at(i)->address);
    return addresses;
}

// What the main window does after each data indication.
void applyChanges()
{
    // The sink's mark is cleared too. A mark seen afterwards therefore belongs to a later report.
    for (int i = 0; i < NodeDb().count(); ++i)
        at(i)->change = ChangeNone;
}

// Reports go in with ancestors asked for, so feeding 2 alone also lists 1. With applyAfterEach the
// marks are cleared after each report; without it a new node is still marked new while the later
// reports go in.
void feed(const QList<int>& addresses, bool applyAfterEach = false)
{
    for (int address : addresses) {
        NodeDb().insertOrUpdate(report(address), true);
        if (applyAfterEach)
            applyChanges();
    }
}

} // namespace

class TestNodeDb : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function, again for each data row, and
    // cleanupTestCase() once at the end. A slot ending in _data fills the table for the slot of
    // the same name and runs before it.
    void init();
    void cleanupTestCase();

    void deriveAncestry_data();
    void deriveAncestry();
    void mergeKnownAddress_data();
    void mergeKnownAddress();
    void placeholdersForMissingAncestors_data();
    void placeholdersForMissingAncestors();
    void insertionOrder_data();
    void insertionOrder();
    void placement_data();
    void placement();
    void placementFollowsDraggedParent_data();
    void placementFollowsDraggedParent();
    void reportsThatChangeNothing_data();
    void reportsThatChangeNothing();
    void reportsBeforeTheSink();
    void indexAccess_data();
    void indexAccess();
    void removeNode_data();
    void removeNode();
    void clearNodes_data();
    void clearNodes();
    void searches_data();
    void searches();
};

void TestNodeDb::init()
{
    // The reset has to come first: with nodes left over from the last row, the new sink would meet
    // the old one at index 0 instead of an empty list. The rest of the tests rely on the sink
    // being at the index 0 checked here.
    NodeDb::resetForTesting();
    QCOMPARE(NodeDb().insertOrUpdate(sinkRecord(), false), 0);
}

void TestNodeDb::cleanupTestCase()
{
    NodeDb::resetForTesting();
}

void TestNodeDb::deriveAncestry_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("roleIn");
    QTest::addColumn<bool>("classified");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QList<int>>("ancestors");

    const int none = RoleUnclassified;
    // Routers directly under the sink are 5181 addresses apart, from 1 to 25906 = 1 + 5 * 5181,
    // which makes six. What lies past the last block, from 31087 = 1 + 6 * 5181 up, is an end
    // device of the sink.
    QTest::newRow("1 first router of the sink")
        << 1 << none << true << int(RoleRouter) << 1 << QList<int>{0};
    QTest::newRow("2 first router of 1")
        << 2 << none << true << int(RoleRouter) << 2 << QList<int>{0, 1};
    QTest::newRow("5181 end device of 1")
        << 5181 << none << true << int(RoleEndDevice) << 2 << QList<int>{0, 1};
    QTest::newRow("5182 second router of the sink")
        << 5182 << none << true << int(RoleRouter) << 1 << QList<int>{0};
    QTest::newRow("5183 first router of 5182")
        << 5183 << none << true << int(RoleRouter) << 2 << QList<int>{0, 5182};
    QTest::newRow("25906 last router of the sink")
        << 25906 << none << true << int(RoleRouter) << 1 << QList<int>{0};
    QTest::newRow("25907 first router of 25906")
        << 25907 << none << true << int(RoleRouter) << 2 << QList<int>{0, 25906};
    // 25906 has its own routers 861 apart from 25907 on, the last at 25907 + 5 * 861 = 30212. That
    // block runs to 30212 + 860 = 31072, so 31072 is one level deeper than the next address,
    // 31073.
    QTest::newRow("31072 last of 25906's router blocks")
        << 31072 << none << true << int(RoleEndDevice) << 3 << QList<int>{0, 25906, 30212};
    QTest::newRow("31073 first end device of 25906")
        << 31073 << none << true << int(RoleEndDevice) << 2 << QList<int>{0, 25906};
    QTest::newRow("31086 end device of 25906")
        << 31086 << none << true << int(RoleEndDevice) << 2 << QList<int>{0, 25906};
    QTest::newRow("31087 first end device of the sink")
        << 31087 << none << true << int(RoleEndDevice) << 1 << QList<int>{0};
    QTest::newRow("65535 end device of the sink")
        << 65535 << none << true << int(RoleEndDevice) << 1 << QList<int>{0};
    QTest::newRow("863 second router of 1")
        << 863 << none << true << int(RoleRouter) << 2 << QList<int>{0, 1};
    QTest::newRow("862 end device of 2")
        << 862 << none << true << int(RoleEndDevice) << 3 << QList<int>{0, 1, 2};
    QTest::newRow("848 end device of 708")
        << 848 << none << true << int(RoleEndDevice) << 4 << QList<int>{0, 1, 2, 708};
    // Five levels is as deep as the rows go. Router 4 has routers 5 to 10 and end devices 11 to
    // 24, and 25 is already its sibling.
    QTest::newRow("6 router at the deepest level")
        << 6 << none << true << int(RoleRouter) << 5 << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("10 last router of 4")
        << 10 << none << true << int(RoleRouter) << 5 << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("11 first end device of 4")
        << 11 << none << true << int(RoleEndDevice) << 5 << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("24 last end device of 4")
        << 24 << none << true << int(RoleEndDevice) << 5 << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("25 second router of 3")
        << 25 << none << true << int(RoleRouter) << 4 << QList<int>{0, 1, 2, 3};
    QTest::newRow("placeholder router keeps its role")
        << 5182 << int(RolePlaceholder) << true << int(RolePlaceholder) << 1 << QList<int>{0};
    QTest::newRow("placeholder end device keeps its role")
        << 31087 << int(RolePlaceholder) << true << int(RolePlaceholder) << 1 << QList<int>{0};
    // With no range to match, the call returns false and leaves depth at the -1 the test put
    // there, yet the ancestor list holds 0.
    QTest::newRow("0 is not in anyone's range")
        << 0 << int(RoleSink) << false << int(RoleSink) << -1 << QList<int>{0};
}

void TestNodeDb::deriveAncestry()
{
    QFETCH(int, address);
    QFETCH(int, roleIn);

    int role = roleIn;
    int depth = -1;
    QList<int> ancestors;
    const bool classified = NodeDb().deriveAncestry(quint16(address), role, depth, ancestors);

    QTEST(classified, "classified");
    QTEST(role, "role");
    QTEST(depth, "depth");
    QTEST(ancestors, "ancestors");
}

void TestNodeDb::mergeKnownAddress_data()
{
    QTest::addColumn<QList<int>>("earlier");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("incomingRole");
    QTest::addColumn<int>("voltageTenths");
    QTest::addColumn<bool>("valuesTaken");
    QTest::addColumn<int>("role");

    const int none = RoleUnclassified;
    QTest::newRow("router takes new values")
        << QList<int>{1} << 1 << none << 30 << true << int(RoleRouter);
    QTest::newRow("end device takes new values, stays end device")
        << QList<int>{31087} << 31087 << none << 33 << true << int(RoleEndDevice);
    // Feeding 2 puts router 1 in as a placeholder with zero values. A positive voltage, here 33
    // tenths, is what turns it into a router; the next two rows take the values over but keep the
    // role at 0 and -5.
    QTest::newRow("placeholder reporting 3.3 V becomes router")
        << QList<int>{2} << 1 << none << 33 << true << int(RoleRouter);
    QTest::newRow("placeholder reporting 0 V stays placeholder")
        << QList<int>{2} << 1 << none << 0 << true << int(RolePlaceholder);
    QTest::newRow("placeholder reporting negative voltage stays placeholder")
        << QList<int>{2} << 1 << none << -5 << true << int(RolePlaceholder);
    QTest::newRow("incoming placeholder leaves a router alone")
        << QList<int>{1} << 1 << int(RolePlaceholder) << 33 << false << int(RoleRouter);
    QTest::newRow("incoming placeholder leaves a placeholder alone")
        << QList<int>{2} << 1 << int(RolePlaceholder) << 33 << false << int(RolePlaceholder);
}

void TestNodeDb::mergeKnownAddress()
{
    QFETCH(QList<int>, earlier);
    QFETCH(int, address);
    QFETCH(int, incomingRole);
    QFETCH(int, voltageTenths);
    QFETCH(bool, valuesTaken);

    NodeDb db;
    feed(earlier);
    applyChanges();
    const int index = db.indexOfAddress(address);
    // 0 would mean that the address was not found, and setPosition() would then move the sink.
    QVERIFY(index > 0);
    QVERIFY(db.setPosition(index, 555, 666));
    const NodeRecord before = *at(index);
    const QList<int> order = addressesInOrder();

    QCOMPARE(db.insertOrUpdate(report(address, -7, voltageTenths, incomingRole), true), index);

    QCOMPARE(addressesInOrder(), order);
    const NodeRecord& after = *at(index);
    // -7 differs from the 21 of feed() and from a placeholder's 0, so the temperature shows
    // whether values were taken even in rows where the voltage stays at 33.
    QCOMPARE(after.temperature, valuesTaken ? -7 : before.temperature);
    QCOMPARE(after.voltageTenths, valuesTaken ? voltageTenths : before.voltageTenths);
    QCOMPARE(after.change, valuesTaken ? int(ChangeValues) : int(ChangeNone));
    QTEST(after.role, "role");
    QCOMPARE(after.depth, before.depth);
    QCOMPARE(after.parentAddress, before.parentAddress);
    QCOMPARE(QPoint(after.x, after.y), QPoint(555, 666));
}

void TestNodeDb::placeholdersForMissingAncestors_data()
{
    QTest::addColumn<QList<int>>("earlier");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("addAncestors");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QList<int>>("newRoles");

    QTest::newRow("deep first report fills in 1 and 2")
        << QList<int>{} << 3 << true << QList<int>{0, 1, 2, 3}
        << QList<int>{RolePlaceholder, RolePlaceholder, RoleRouter};
    QTest::newRow("known ancestors are not duplicated")
        << QList<int>{3} << 4 << true << QList<int>{0, 1, 2, 3, 4} << QList<int>{RoleRouter};
    QTest::newRow("only the missing ancestor is added")
        << QList<int>{1} << 3 << true << QList<int>{0, 1, 2, 3}
        << QList<int>{RolePlaceholder, RoleRouter};
    QTest::newRow("without ancestors only the record goes in")
        << QList<int>{} << 3 << false << QList<int>{0, 3} << QList<int>{RoleRouter};
}

void TestNodeDb::placeholdersForMissingAncestors()
{
    QFETCH(QList<int>, earlier);
    QFETCH(int, address);
    QFETCH(bool, addAncestors);
    QFETCH(QList<int>, newRoles);

    feed(earlier);
    applyChanges();
    const int index = NodeDb().insertOrUpdate(report(address), addAncestors);

    QTEST(addressesInOrder(), "order");
    QCOMPARE(at(index)->address, address);
    QList<int> roles;
    for (int i = 0; i < NodeDb().count(); ++i) {
        const NodeRecord* record = at(i);
        if (record->change != ChangeNew)
            continue;
        roles.append(record->role);
        // Placeholders have to carry zeros; the measured 21 and 33 belong to the reporting node
        // alone.
        QCOMPARE(record->temperature, record->address == address ? 21 : 0);
        QCOMPARE(record->voltageTenths, record->address == address ? 33 : 0);
    }
    QCOMPARE(roles, newRoles);
}

void TestNodeDb::insertionOrder_data()
{
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<int>("lastIndex");

    // The list is ordered by depth, then by parent address; children of one parent stay in the
    // order they came. 5182 thus stays before 1.
    QTest::newRow("siblings keep arrival order")
        << QList<int>{5182, 1, 31087} << QList<int>{0, 5182, 1, 31087} << 3;
    QTest::newRow("depth groups ordered by parent")
        << QList<int>{5183, 2} << QList<int>{0, 5182, 1, 2, 5183} << 3;
    QTest::newRow("lower parent goes before a higher one")
        << QList<int>{5182, 5183, 1, 863} << QList<int>{0, 5182, 1, 863, 5183} << 3;
    QTest::newRow("equal parent goes after its siblings")
        << QList<int>{2, 863, 5182, 5183, 5181} << QList<int>{0, 1, 5182, 2, 863, 5181, 5183} << 5;
    QTest::newRow("new depth is appended")
        << QList<int>{1, 31087, 2} << QList<int>{0, 1, 31087, 2} << 3;
}

void TestNodeDb::insertionOrder()
{
    QFETCH(QList<int>, reports);

    int lastIndex = -1;
    for (int address : reports)
        lastIndex = NodeDb().insertOrUpdate(report(address), true);

    QTEST(addressesInOrder(), "order");
    QTEST(lastIndex, "lastIndex");
}

void TestNodeDb::placement_data()
{
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<bool>("appliedBetween");
    QTest::addColumn<QList<int>>("addresses");
    QTest::addColumn<QList<QPoint>>("positions");
    QTest::addColumn<QList<int>>("changes");

    const int fresh = ChangeNew;
    const int moved = ChangeMoved;
    const int none = ChangeNone;
    // Siblings are 300 apart and centred on the parent's x: child i of n gets x + (i - (n - 1) /
    // 2) * 300. Two children give -150 and 150, three give -300, 0 and 300.
    QTest::newRow("first child under the sink")
        << QList<int>{1} << true << QList<int>{1} << QList<QPoint>{{0, 100}} << QList<int>{fresh};
    QTest::newRow("second child moves the first")
        << QList<int>{1, 5182} << true << QList<int>{1, 5182}
        << QList<QPoint>{{-150, 100}, {150, 100}} << QList<int>{moved, fresh};
    // Without clearing in between, ChangeNew must win over ChangeMoved, because a node that was
    // not shown yet has to be added, not moved.
    QTest::newRow("second child leaves a first not yet shown new")
        << QList<int>{1, 5182} << false << QList<int>{1, 5182}
        << QList<QPoint>{{-150, 100}, {150, 100}} << QList<int>{fresh, fresh};
    QTest::newRow("third child") << QList<int>{1, 5182, 31087} << true << QList<int>{1, 5182, 31087}
                                 << QList<QPoint>{{-300, 100}, {0, 100}, {300, 100}}
                                 << QList<int>{moved, moved, fresh};
    QTest::newRow("deep first report")
        << QList<int>{3} << true << QList<int>{1, 2, 3}
        << QList<QPoint>{{0, 100}, {0, 400}, {0, 700}} << QList<int>{fresh, fresh, fresh};
    // The newcomer's siblings are placed again, but their children are not. 2 and 863 stay at -150
    // and 150 although their parent went from 0 to -150.
    QTest::newRow("children of a moved node stay put")
        << QList<int>{2, 863, 5182} << true << QList<int>{1, 2, 863, 5182}
        << QList<QPoint>{{-150, 100}, {-150, 400}, {150, 400}, {150, 100}}
        << QList<int>{moved, none, none, fresh};
    QTest::newRow("cousins are not siblings")
        << QList<int>{2, 5183} << true << QList<int>{1, 2, 5182, 5183}
        << QList<QPoint>{{-150, 100}, {0, 400}, {150, 100}, {150, 400}}
        << QList<int>{moved, none, fresh, fresh};
}

void TestNodeDb::placement()
{
    QFETCH(QList<int>, reports);
    QFETCH(bool, appliedBetween);
    QFETCH(QList<int>, addresses);
    QFETCH(QList<QPoint>, positions);
    QFETCH(QList<int>, changes);

    // The last report's marks are left for the check; earlier ones may be shown already.
    for (int i = 0; i < reports.size(); ++i) {
        if (i > 0 && appliedBetween)
            applyChanges();
        NodeDb().insertOrUpdate(report(reports[i]), true);
    }

    for (int i = 0; i < addresses.size(); ++i) {
        const NodeRecord* record = byAddress(addresses[i]);
        QVERIFY(record);
        QCOMPARE(QPoint(record->x, record->y), positions[i]);
        QCOMPARE(record->change, changes[i]);
    }
}

void TestNodeDb::placementFollowsDraggedParent_data()
{
    QTest::addColumn<QList<int>>("earlier");
    QTest::addColumn<int>("dragged");
    QTest::addColumn<QPoint>("dropAt");
    QTest::addColumn<int>("address");
    QTest::addColumn<QPoint>("position");

    // A child goes 300 below its parent's present place, not below where the parent started: 0 +
    // 300 here, 50 + 300 in the next row.
    QTest::newRow("dragged sink") << QList<int>{} << 0 << QPoint(400, 0) << 1 << QPoint(400, 300);
    QTest::newRow("dragged router")
        << QList<int>{1} << 1 << QPoint(-900, 50) << 2 << QPoint(-900, 350);
    QTest::newRow("dragged parent spreads siblings around it")
        << QList<int>{2} << 1 << QPoint(1000, 0) << 863 << QPoint(1150, 300);
}

void TestNodeDb::placementFollowsDraggedParent()
{
    QFETCH(QList<int>, earlier);
    QFETCH(int, dragged);
    QFETCH(QPoint, dropAt);
    QFETCH(int, address);

    NodeDb db;
    feed(earlier, true);
    const int index = db.indexOfAddress(dragged);
    QCOMPARE(at(index)->address, dragged);
    QVERIFY(db.setPosition(index, dropAt.x(), dropAt.y()));
    QCOMPARE(at(index)->change, int(ChangeNone));

    const NodeRecord* record = at(db.insertOrUpdate(report(address), true));
    QTEST(QPoint(record->x, record->y), "position");
}

void TestNodeDb::reportsThatChangeNothing_data()
{
    QTest::addColumn<int>("address");

    QTest::newRow("second sink record") << 0;
    // Cut to 16 bits this would be 1, a listed node, and -1 would be 65535, an end device of the
    // sink. Both must be refused, not wrapped.
    QTest::newRow("address above 16 bits") << 0x10000 + 1;
    QTest::newRow("negative address") << -1;
}

void TestNodeDb::reportsThatChangeNothing()
{
    QFETCH(int, address);

    feed({1});
    applyChanges();
    NodeRecord* sink = at(0);
    QCOMPARE(NodeDb().insertOrUpdate(report(address, 99, 99), true), 0);

    QCOMPARE(addressesInOrder(), (QList<int>{0, 1}));
    QCOMPARE(at(0), sink);
    QCOMPARE(sink->role, int(RoleSink));
    QCOMPARE(sink->temperature, 0);
    QCOMPARE(sink->voltageTenths, 0);
    QCOMPARE(QPoint(sink->x, sink->y), QPoint(0, -200));
    QCOMPARE(sink->change, int(ChangeNone));
}

void TestNodeDb::reportsBeforeTheSink()
{
    NodeDb::resetForTesting();
    NodeDb db;

    QCOMPARE(db.insertOrUpdate(report(1), true), 0);
    QCOMPARE(QPoint(at(0)->x, at(0)->y), QPoint(0, 100));

    // The sink takes index 0 even when it comes late, and pushes 1 to index 1.
    QCOMPARE(db.insertOrUpdate(sinkRecord(), false), 0);
    QCOMPARE(addressesInOrder(), (QList<int>{0, 1}));
}

void TestNodeDb::indexAccess_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("valid");

    QTest::newRow("sink") << 0 << true;
    QTest::newRow("last") << 2 << true;
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("count") << 3 << false;
}

void TestNodeDb::indexAccess()
{
    QFETCH(int, index);
    QFETCH(bool, valid);

    NodeDb db;
    feed({1, 5182}, true);
    const QList<int> order = addressesInOrder();

    NodeRecord* record = nullptr;
    QCOMPARE(db.nodeAt(index, record), valid);
    QCOMPARE(record != nullptr, valid);

    QCOMPARE(db.setPosition(index, 7, 8), valid);
    QCOMPARE(addressesInOrder(), order);
    for (int i = 0; i < db.count(); ++i) {
        const NodeRecord* other = at(i);
        // No node of this layout sits at (7, 8), so a match marks the one that was moved. A
        // refused index equals no i, and then no node may match.
        const bool moved = QPoint(other->x, other->y) == QPoint(7, 8);
        QCOMPARE(moved, i == index);
        QCOMPARE(other->change, int(ChangeNone));
    }
}

void TestNodeDb::removeNode_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QList<int>>("order");

    // The reports 2 and 5182 give four records, so index 4 is the first past the end. The sink is
    // refused although index 0 is in range.
    QTest::newRow("sink stays") << 0 << false << QList<int>{0, 1, 5182, 2};
    QTest::newRow("negative") << -1 << false << QList<int>{0, 1, 5182, 2};
    QTest::newRow("past the end") << 4 << false << QList<int>{0, 1, 5182, 2};
    QTest::newRow("middle") << 2 << true << QList<int>{0, 1, 2};
    QTest::newRow("last") << 3 << true << QList<int>{0, 1, 5182};
}

void TestNodeDb::removeNode()
{
    QFETCH(int, index);

    feed({2, 5182});
    QTEST(NodeDb().removeNode(index), "removed");
    QTEST(addressesInOrder(), "order");
}

void TestNodeDb::clearNodes_data()
{
    QTest::addColumn<QList<int>>("reports");

    QTest::newRow("only the sink") << QList<int>{};
    QTest::newRow("tree") << QList<int>{6, 5183, 65535};
}

void TestNodeDb::clearNodes()
{
    QFETCH(QList<int>, reports);

    feed(reports);
    NodeRecord* sink = at(0);
    QVERIFY(NodeDb().clearNodes());
    QCOMPARE(addressesInOrder(), QList<int>{0});
    QCOMPARE(at(0), sink);

    // The list is usable again: the next child of the sink sits right under it.
    const NodeRecord* record = at(NodeDb().insertOrUpdate(report(5182), true));
    QCOMPARE(QPoint(record->x, record->y), QPoint(0, 100));
}

void TestNodeDb::searches_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("parentAddress");
    QTest::addColumn<int>("childIndex");

    // List: 0, 1, 5182, 2, 863, 5183.
    QTest::newRow("first child of the sink") << 0 << 0 << 1;
    QTest::newRow("next child of the sink") << 2 << 0 << 2;
    // 0 means that no child was found. It cannot be mistaken for a child, since index 0 holds the
    // sink.
    QTest::newRow("no more children of the sink") << 3 << 0 << 0;
    QTest::newRow("first child of 1") << 0 << 1 << 3;
    QTest::newRow("next child of 1") << 4 << 1 << 4;
    QTest::newRow("childless router") << 0 << 2 << 0;
    QTest::newRow("unknown parent") << 0 << 12345 << 0;
    QTest::newRow("from past the end") << 6 << 5182 << 0;
    QTest::newRow("negative from") << -3 << 5182 << 5;
}

void TestNodeDb::searches()
{
    QFETCH(int, from);
    QFETCH(int, parentAddress);

    NodeDb db;
    feed({2, 863, 5183});
    QCOMPARE(addressesInOrder(), (QList<int>{0, 1, 5182, 2, 863, 5183}));

    QTEST(db.indexOfChild(from, parentAddress), "childIndex");
    QCOMPARE(db.indexOfAddress(0), 0);
    QCOMPARE(db.indexOfAddress(863), 4);
    // A miss and the sink both give 0 here, so a caller has to compare addresses, as byAddress()
    // does.
    QCOMPARE(db.indexOfAddress(864), 0);
}

// Runs without a GUI application. The class has Q_OBJECT inside a .cpp file, so the generated moc
// source is included after it.
QTEST_GUILESS_MAIN(TestNodeDb)
#include "tst_nodedb.moc"
