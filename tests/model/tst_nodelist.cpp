/*
 * Checks NodeList without a view: classification from addresses, merging, order, placement, pins,
 * ageing and the signals that tell others about it. init() builds a new Listed for each row, a
 * list of its own with the sink at index 0, so no nodes pass from row to row. Reports go in
 * through insertOrUpdate() or applyReport(); Listed notes the signals per address until
 * applyChanges(), and the tests compare those notes with the records read back. The report clock
 * is the exception: it is shared, so a test that pins it has to release it.
 */
#include "model/NodeList.h"
#include "model/ReportClock.h"

#include <QHash>
#include <QLineF>
#include <QPoint>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// Ownership leaves with the pointer: the record goes to insertOrUpdate() and is not deleted here.
// Left unclassified, its role is worked out from the address; some merge rows pass Placeholder
// instead.
NodeRecord* report(int address, int temperature = 21, int voltageTenths = 33,
                   NodeRole role = NodeRole::Unclassified)
{
    auto* record = new NodeRecord;
    record->address = address;
    record->temperature = temperature;
    record->voltageTenths = voltageTenths;
    record->role = role;
    return record;
}

// Address and x are left at their defaults, which the tests read as 0. The y of -200 puts the
// first level at 100, the second at 400 and the third at 700.
NodeRecord* sinkRecord()
{
    auto* sink = new NodeRecord;
    sink->role = NodeRole::Sink;
    sink->y = -200;
    return sink;
}

// What the list announced for an address since the last applyChanges(); a
// later announcement only ever raises it, as in the view.
enum class Announced { None, Values, Moved, Added };

// One list with the sink, and what it announced.
struct Listed
{
    // Connected before the first insert, so nothing the list announces is missed. The lambdas hold
    // this, so a Listed must stay where it was built; the tests use it through a unique_ptr or as
    // a local.
    Listed()
    {
        QObject::connect(&nodes, &NodeList::nodeAdded,
                         [this](int a) { note(a, Announced::Added); });
        QObject::connect(&nodes, &NodeList::nodeMoved,
                         [this](int a) { note(a, Announced::Moved); });
        QObject::connect(&nodes, &NodeList::valuesChanged,
                         [this](int a) { note(a, Announced::Values); });
    }

    void note(int address, Announced change)
    {
        // The first access creates the entry as None, the zero value of the enum.
        Announced& noted = announced[address];
        // max() goes by the order of the enumerators: None, Values, Moved, Added. A node that is
        // added and then moved stays Added, because a node not shown yet has to be created, not
        // moved.
        noted = std::max(noted, change);
    }

    // An int, since the test tables hold the expected change as int. An address without an entry
    // reads as None.
    int changeOf(int address) const { return int(announced.value(address, Announced::None)); }

    // What the main window has the view do after each data indication.
    void applyChanges() { announced.clear(); }

    NodeRecord* at(int index) const
    {
        NodeRecord* record = nullptr;
        // A refused index gives null, and the -1 of a failed lookup is such an index.
        if (!nodes.nodeAt(index, record))
            return nullptr;
        return record;
    }

    NodeRecord* byAddress(int address) const
    {
        NodeRecord* record = at(nodes.indexOfAddress(address));
        // A failed lookup gives -1 and then null; the address is compared as well, so a wrong
        // index cannot pass for a hit.
        return record && record->address == address ? record : nullptr;
    }

    QList<int> addressesInOrder() const
    {
        QList<int> addresses;
        for (int i = 0; i < nodes.count(); ++i)
            addresses.append(at(i)->address);
        return addresses;
    }

    void feed(const QList<int>& addresses, bool applyAfterEach = false)
    {
        for (int address : addresses) {
            nodes.insertOrUpdate(report(address), true);
            if (applyAfterEach)
                applyChanges();
        }
    }

    NodeList nodes;
    // Strongest change per address since the last clearing. Keyed by address, not index, because
    // inserts shift the indices.
    QHash<int, Announced> announced;
};

} // namespace

class TestNodeList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deriveAncestry_data();
    void deriveAncestry();
    void ageingWithoutView_data();
    void ageingWithoutView();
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
    void emptyRouter_data();
    void emptyRouter();
    void removeNode_data();
    void removeNode();
    void clearNodes_data();
    void clearNodes();
    void searches_data();
    void searches();
    void reportApplied_data();
    void reportApplied();
    void newcomerNeverOnAnotherSpot();
    void siblingsSpreadNeverOnAnotherSpot_data();
    void siblingsSpreadNeverOnAnotherSpot();
    void arrangedPlacement();
    void pinsKeepTheirPlace_data();
    void pinsKeepTheirPlace();

private:
    // Created in init() and released in cleanup(), so list and notes last for one row.
    std::unique_ptr<Listed> f;
};

void TestNodeList::init()
{
    // No reset of shared state is needed, as a new object starts empty.
    f = std::make_unique<Listed>();
    QCOMPARE(f->nodes.insertOrUpdate(sinkRecord(), false), 0);
}

void TestNodeList::cleanup()
{
    f.reset();
}

void TestNodeList::deriveAncestry_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("roleIn");
    QTest::addColumn<bool>("classified");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QList<int>>("ancestors");

    // Roles travel as int and are cast back, so the table needs no meta type for the enum.
    const int none = int(NodeRole::Unclassified);
    QTest::newRow("1 first router of the sink")
        << 1 << none << true << int(NodeRole::Router) << 1 << QList<int>{0};
    // In a first-level block of 5181 addresses the first is the router itself, followed by six
    // router blocks of 861 and 14 end devices: 1 + 6 * 861 + 14 = 5181. For router 1 the end
    // devices are 5168 to 5181.
    QTest::newRow("2 first router of 1")
        << 2 << none << true << int(NodeRole::Router) << 2 << QList<int>{0, 1};
    QTest::newRow("5181 end device of 1")
        << 5181 << none << true << int(NodeRole::EndDevice) << 2 << QList<int>{0, 1};
    QTest::newRow("5182 second router of the sink")
        << 5182 << none << true << int(NodeRole::Router) << 1 << QList<int>{0};
    QTest::newRow("5183 first router of 5182")
        << 5183 << none << true << int(NodeRole::Router) << 2 << QList<int>{0, 5182};
    QTest::newRow("25906 last router of the sink")
        << 25906 << none << true << int(NodeRole::Router) << 1 << QList<int>{0};
    QTest::newRow("25907 first router of 25906")
        << 25907 << none << true << int(NodeRole::Router) << 2 << QList<int>{0, 25906};
    QTest::newRow("31072 last of 25906's router blocks")
        << 31072 << none << true << int(NodeRole::EndDevice) << 3 << QList<int>{0, 25906, 30212};
    QTest::newRow("31073 first end device of 25906")
        << 31073 << none << true << int(NodeRole::EndDevice) << 2 << QList<int>{0, 25906};
    QTest::newRow("31086 end device of 25906")
        << 31086 << none << true << int(NodeRole::EndDevice) << 2 << QList<int>{0, 25906};
    QTest::newRow("31087 first end device of the sink")
        << 31087 << none << true << int(NodeRole::EndDevice) << 1 << QList<int>{0};
    QTest::newRow("65535 end device of the sink")
        << 65535 << none << true << int(NodeRole::EndDevice) << 1 << QList<int>{0};
    QTest::newRow("863 second router of 1")
        << 863 << none << true << int(NodeRole::Router) << 2 << QList<int>{0, 1};
    // The same pattern goes on below: 2 owns 861 addresses, 2 to 862, and 863 starts its sibling's
    // block.
    QTest::newRow("862 end device of 2")
        << 862 << none << true << int(NodeRole::EndDevice) << 3 << QList<int>{0, 1, 2};
    // 708 is the sixth router of 2, at 3 + 5 * 141, and its block ends at 708 + 140 = 848.
    QTest::newRow("848 end device of 708")
        << 848 << none << true << int(NodeRole::EndDevice) << 4 << QList<int>{0, 1, 2, 708};
    // Routers under 4 take one address each, 5 to 10, with no room for children of their own; 11
    // to 24 are end devices.
    QTest::newRow("6 router at the deepest level")
        << 6 << none << true << int(NodeRole::Router) << 5 << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("10 last router of 4")
        << 10 << none << true << int(NodeRole::Router) << 5 << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("11 first end device of 4")
        << 11 << none << true << int(NodeRole::EndDevice) << 5 << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("24 last end device of 4")
        << 24 << none << true << int(NodeRole::EndDevice) << 5 << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("25 second router of 3")
        << 25 << none << true << int(NodeRole::Router) << 4 << QList<int>{0, 1, 2, 3};
    QTest::newRow("placeholder router keeps its role")
        << 5182 << int(NodeRole::Placeholder) << true << int(NodeRole::Placeholder) << 1
        << QList<int>{0};
    QTest::newRow("placeholder end device keeps its role")
        << 31087 << int(NodeRole::Placeholder) << true << int(NodeRole::Placeholder) << 1
        << QList<int>{0};
    QTest::newRow("0 is not in anyone's range")
        << 0 << int(NodeRole::Sink) << false << int(NodeRole::Sink) << -1 << QList<int>{0};
}

void TestNodeList::deriveAncestry()
{
    QFETCH(int, address);
    QFETCH(int, roleIn);

    NodeRole role = NodeRole(roleIn);
    int depth = -1;
    QList<int> ancestors;
    // Called on a list that holds the sink alone, so the ancestors come from arithmetic on the
    // address, not from listed nodes.
    const bool classified = f->nodes.deriveAncestry(quint16(address), role, depth, ancestors);

    // QTEST compares with the named column of the current row and leaves the function at the first
    // mismatch.
    QTEST(classified, "classified");
    QTEST(int(role), "role");
    QTEST(depth, "depth");
    QTEST(ancestors, "ancestors");
}

void TestNodeList::mergeKnownAddress_data()
{
    QTest::addColumn<QList<int>>("earlier");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("incomingRole");
    QTest::addColumn<int>("voltageTenths");
    QTest::addColumn<bool>("valuesTaken");
    QTest::addColumn<int>("role");

    const int none = int(NodeRole::Unclassified);
    QTest::newRow("router takes new values")
        << QList<int>{1} << 1 << none << 30 << true << int(NodeRole::Router);
    QTest::newRow("end device takes new values, stays end device")
        << QList<int>{31087} << 31087 << none << 33 << true << int(NodeRole::EndDevice);
    // 1 came in as an ancestor of 2. Taking values and changing role are separate: 33, 0 and -5
    // tenths are all stored, but a voltage above zero is needed to become a router.
    QTest::newRow("placeholder reporting 3.3 V becomes router")
        << QList<int>{2} << 1 << none << 33 << true << int(NodeRole::Router);
    QTest::newRow("placeholder reporting 0 V stays placeholder")
        << QList<int>{2} << 1 << none << 0 << true << int(NodeRole::Placeholder);
    QTest::newRow("placeholder reporting negative voltage stays placeholder")
        << QList<int>{2} << 1 << none << -5 << true << int(NodeRole::Placeholder);
    QTest::newRow("incoming placeholder leaves a router alone")
        << QList<int>{1} << 1 << int(NodeRole::Placeholder) << 33 << false << int(NodeRole::Router);
    QTest::newRow("incoming placeholder leaves a placeholder alone")
        << QList<int>{2} << 1 << int(NodeRole::Placeholder) << 33 << false
        << int(NodeRole::Placeholder);
}

void TestNodeList::mergeKnownAddress()
{
    QFETCH(QList<int>, earlier);
    QFETCH(int, address);
    QFETCH(int, incomingRole);
    QFETCH(int, voltageTenths);
    QFETCH(bool, valuesTaken);

    NodeList& db = f->nodes;
    f->feed(earlier);
    f->applyChanges();
    const int index = db.indexOfAddress(address);
    // Rules out both a miss, -1, and the sink at 0.
    QVERIFY(index > 0);
    // The layout would not put a node here, so a merge that placed it again would show in the last
    // check.
    QVERIFY(db.setPosition(index, 555, 666));
    // A copy is needed because the merge writes into the listed record.
    const NodeRecord before = *f->at(index);
    const QList<int> order = f->addressesInOrder();

    QCOMPARE(db.insertOrUpdate(report(address, -7, voltageTenths, NodeRole(incomingRole)), true),
             index);

    QCOMPARE(f->addressesInOrder(), order);
    const NodeRecord& after = *f->at(index);
    // -7 is unlike both the 21 fed earlier and a placeholder's 0, so this line decides even where
    // the voltage stays at 33.
    QCOMPARE(after.temperature, valuesTaken ? -7 : before.temperature);
    QCOMPARE(after.voltageTenths, valuesTaken ? voltageTenths : before.voltageTenths);
    QCOMPARE(f->changeOf(address), valuesTaken ? int(Announced::Values) : int(Announced::None));
    QTEST(int(after.role), "role");
    QCOMPARE(after.depth, before.depth);
    QCOMPARE(after.parentAddress, before.parentAddress);
    QCOMPARE(QPoint(after.x, after.y), QPoint(555, 666));
}

void TestNodeList::placeholdersForMissingAncestors_data()
{
    QTest::addColumn<QList<int>>("earlier");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("addAncestors");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QList<int>>("newRoles");

    QTest::newRow("deep first report fills in 1 and 2")
        << QList<int>{} << 3 << true << QList<int>{0, 1, 2, 3}
        << QList<int>{int(NodeRole::Placeholder), int(NodeRole::Placeholder),
                      int(NodeRole::Router)};
    QTest::newRow("known ancestors are not duplicated")
        << QList<int>{3} << 4 << true << QList<int>{0, 1, 2, 3, 4}
        << QList<int>{int(NodeRole::Router)};
    QTest::newRow("only the missing ancestor is added")
        << QList<int>{1} << 3 << true << QList<int>{0, 1, 2, 3}
        << QList<int>{int(NodeRole::Placeholder), int(NodeRole::Router)};
    // Without ancestors 3 stands right after the sink although its parent 2 is unlisted; the list
    // accepts such gaps.
    QTest::newRow("without ancestors only the record goes in")
        << QList<int>{} << 3 << false << QList<int>{0, 3} << QList<int>{int(NodeRole::Router)};
}

void TestNodeList::placeholdersForMissingAncestors()
{
    QFETCH(QList<int>, earlier);
    QFETCH(int, address);
    QFETCH(bool, addAncestors);
    QFETCH(QList<int>, newRoles);

    f->feed(earlier);
    // Cleared so that Added marks what the next call brings in.
    f->applyChanges();
    const int index = f->nodes.insertOrUpdate(report(address), addAncestors);

    QTEST(f->addressesInOrder(), "order");
    // The index returned belongs to the reported node, not to a placeholder inserted on the way.
    QCOMPARE(f->at(index)->address, address);
    QList<int> roles;
    for (int i = 0; i < f->nodes.count(); ++i) {
        const NodeRecord* record = f->at(i);
        if (f->changeOf(record->address) != int(Announced::Added))
            continue;
        roles.append(int(record->role));
        // A placeholder must show zeros, not a copy of the values that caused it.
        QCOMPARE(record->temperature, record->address == address ? 21 : 0);
        QCOMPARE(record->voltageTenths, record->address == address ? 33 : 0);
    }
    QCOMPARE(roles, newRoles);
}

void TestNodeList::insertionOrder_data()
{
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<int>("lastIndex");

    // Depth comes first, then the parent's address, then arrival. The node's own address plays no
    // part, so 5182 stays before 1.
    QTest::newRow("siblings keep arrival order")
        << QList<int>{5182, 1, 31087} << QList<int>{0, 5182, 1, 31087} << 3;
    // 5183 brings 5182 with it. Then 1 is added at the end of depth 1, and 2 goes before 5183
    // because parent 1 is lower than 5182: index 3.
    QTest::newRow("depth groups ordered by parent")
        << QList<int>{5183, 2} << QList<int>{0, 5182, 1, 2, 5183} << 3;
    QTest::newRow("lower parent goes before a higher one")
        << QList<int>{5182, 5183, 1, 863} << QList<int>{0, 5182, 1, 863, 5183} << 3;
    // 5181 has parent 1 and goes behind 2 and 863 but before 5183, whose parent is 5182, hence
    // index 5.
    QTest::newRow("equal parent goes after its siblings")
        << QList<int>{2, 863, 5182, 5183, 5181} << QList<int>{0, 1, 5182, 2, 863, 5181, 5183} << 5;
    QTest::newRow("new depth is appended")
        << QList<int>{1, 31087, 2} << QList<int>{0, 1, 31087, 2} << 3;
}

void TestNodeList::insertionOrder()
{
    QFETCH(QList<int>, reports);

    int lastIndex = -1;
    // An index holds until the next insert, which may shift it, so the one from the last report is
    // compared.
    for (int address : reports)
        lastIndex = f->nodes.insertOrUpdate(report(address), true);

    QTEST(f->addressesInOrder(), "order");
    QTEST(lastIndex, "lastIndex");
}

void TestNodeList::placement_data()
{
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<bool>("appliedBetween");
    QTest::addColumn<QList<int>>("addresses");
    QTest::addColumn<QList<QPoint>>("positions");
    QTest::addColumn<QList<int>>("changes");

    const int fresh = int(Announced::Added);
    const int moved = int(Announced::Moved);
    const int none = int(Announced::None);
    QTest::newRow("first child under the sink")
        << QList<int>{1} << true << QList<int>{1} << QList<QPoint>{{0, 100}} << QList<int>{fresh};
    // The gap is 300 and the group is centred under the parent, so a new sibling shifts the older
    // ones by 150 to the left.
    QTest::newRow("second child moves the first")
        << QList<int>{1, 5182} << true << QList<int>{1, 5182}
        << QList<QPoint>{{-150, 100}, {150, 100}} << QList<int>{moved, fresh};
    // The first node was announced as added and not applied since. A move announced now must not
    // weaken that, which note() sees to.
    QTest::newRow("second child leaves a first not yet shown new")
        << QList<int>{1, 5182} << false << QList<int>{1, 5182}
        << QList<QPoint>{{-150, 100}, {150, 100}} << QList<int>{fresh, fresh};
    QTest::newRow("third child") << QList<int>{1, 5182, 31087} << true << QList<int>{1, 5182, 31087}
                                 << QList<QPoint>{{-300, 100}, {0, 100}, {300, 100}}
                                 << QList<int>{moved, moved, fresh};
    QTest::newRow("deep first report")
        << QList<int>{3} << true << QList<int>{1, 2, 3}
        << QList<QPoint>{{0, 100}, {0, 400}, {0, 700}} << QList<int>{fresh, fresh, fresh};
    QTest::newRow("children of a moved node stay put")
        << QList<int>{2, 863, 5182} << true << QList<int>{1, 2, 863, 5182}
        << QList<QPoint>{{-150, 100}, {-150, 400}, {150, 400}, {150, 100}}
        << QList<int>{moved, none, none, fresh};
    // 5183 is the first child of 5182 and goes right below it at 150. It is not spaced together
    // with 2, which keeps x 0 and so ends up 150 away instead of 300.
    QTest::newRow("cousins are not siblings")
        << QList<int>{2, 5183} << true << QList<int>{1, 2, 5182, 5183}
        << QList<QPoint>{{-150, 100}, {0, 400}, {150, 100}, {150, 400}}
        << QList<int>{moved, none, fresh, fresh};
}

void TestNodeList::placement()
{
    QFETCH(QList<int>, reports);
    QFETCH(bool, appliedBetween);
    QFETCH(QList<int>, addresses);
    QFETCH(QList<QPoint>, positions);
    QFETCH(QList<int>, changes);

    // The last report's marks are left for the check; earlier ones may be shown already.
    for (int i = 0; i < reports.size(); ++i) {
        if (i > 0 && appliedBetween)
            f->applyChanges();
        f->nodes.insertOrUpdate(report(reports[i]), true);
    }

    for (int i = 0; i < addresses.size(); ++i) {
        const NodeRecord* record = f->byAddress(addresses[i]);
        QVERIFY(record);
        QCOMPARE(QPoint(record->x, record->y), positions[i]);
        QCOMPARE(f->changeOf(addresses[i]), changes[i]);
    }
}

void TestNodeList::placementFollowsDraggedParent_data()
{
    QTest::addColumn<QList<int>>("earlier");
    QTest::addColumn<int>("dragged");
    QTest::addColumn<QPoint>("dropAt");
    QTest::addColumn<int>("address");
    QTest::addColumn<QPoint>("position");

    // A child goes 300 below the place the parent has now, not where the layout first put it.
    QTest::newRow("dragged sink") << QList<int>{} << 0 << QPoint(400, 0) << 1 << QPoint(400, 300);
    QTest::newRow("dragged router")
        << QList<int>{1} << 1 << QPoint(-900, 50) << 2 << QPoint(-900, 350);
    QTest::newRow("dragged parent spreads siblings around it")
        << QList<int>{2} << 1 << QPoint(1000, 0) << 863 << QPoint(1150, 300);
}

void TestNodeList::placementFollowsDraggedParent()
{
    QFETCH(QList<int>, earlier);
    QFETCH(int, dragged);
    QFETCH(QPoint, dropAt);
    QFETCH(int, address);

    NodeList& db = f->nodes;
    f->feed(earlier, true);
    // Needed for the row that feeds nothing: feed() clears after a report, so a note left from
    // init() would otherwise remain.
    f->applyChanges();
    const int index = db.indexOfAddress(dragged);
    QCOMPARE(f->at(index)->address, dragged);
    // setPosition() writes the place without announcing it; the check below holds it to that.
    QVERIFY(db.setPosition(index, dropAt.x(), dropAt.y()));
    QCOMPARE(f->changeOf(dragged), int(Announced::None));

    const NodeRecord* record = f->at(db.insertOrUpdate(report(address), true));
    QTEST(QPoint(record->x, record->y), "position");
}

void TestNodeList::reportsThatChangeNothing_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("index");

    // The sink's own address is a known node and gives its index 0, while addresses outside 16
    // bits give -1. Wrapped, 0x10001 would be node 1 and -1 would be 65535.
    QTest::newRow("second sink record") << 0 << 0;
    QTest::newRow("address above 16 bits") << 0x10000 + 1 << -1;
    QTest::newRow("negative address") << -1 << -1;
}

void TestNodeList::reportsThatChangeNothing()
{
    QFETCH(int, address);

    f->feed({1});
    f->applyChanges();
    // Compared as a pointer later: the sink's record has to be the same object, not an equal one.
    NodeRecord* sink = f->at(0);
    QTEST(f->nodes.insertOrUpdate(report(address, 99, 99), true), "index");

    // The parentheses keep the macro from taking the comma in the braces as its own.
    QCOMPARE(f->addressesInOrder(), (QList<int>{0, 1}));
    QCOMPARE(f->at(0), sink);
    QCOMPARE(int(sink->role), int(NodeRole::Sink));
    QCOMPARE(sink->temperature, 0);
    QCOMPARE(sink->voltageTenths, 0);
    QCOMPARE(QPoint(sink->x, sink->y), QPoint(0, -200));
    QCOMPARE(f->changeOf(0), int(Announced::None));
}

void TestNodeList::reportsBeforeTheSink()
{
    // A second list, because the one from init() already has a sink.
    Listed empty;
    NodeList& db = empty.nodes;

    QCOMPARE(db.insertOrUpdate(report(1), true), 0);
    // With no parent listed, the node is placed as if below a sink at (0, -200).
    QCOMPARE(QPoint(empty.at(0)->x, empty.at(0)->y), QPoint(0, 100));

    QCOMPARE(db.insertOrUpdate(sinkRecord(), false), 0);
    QCOMPARE(empty.addressesInOrder(), (QList<int>{0, 1}));
}

void TestNodeList::indexAccess_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("valid");

    QTest::newRow("sink") << 0 << true;
    QTest::newRow("last") << 2 << true;
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("count") << 3 << false;
}

void TestNodeList::indexAccess()
{
    QFETCH(int, index);
    QFETCH(bool, valid);

    NodeList& db = f->nodes;
    f->feed({1, 5182}, true);
    const QList<int> order = f->addressesInOrder();

    NodeRecord* record = nullptr;
    QCOMPARE(db.nodeAt(index, record), valid);
    QCOMPARE(record != nullptr, valid);

    QCOMPARE(db.setPosition(index, 7, 8), valid);
    QCOMPARE(f->addressesInOrder(), order);
    for (int i = 0; i < db.count(); ++i) {
        const NodeRecord* other = f->at(i);
        // No node starts at (7, 8): they are at (0, -200), (-150, 100) and (150, 100). With a
        // refused index, none may match.
        const bool moved = QPoint(other->x, other->y) == QPoint(7, 8);
        QCOMPARE(moved, i == index);
        QCOMPARE(f->changeOf(other->address), int(Announced::None));
    }
}

void TestNodeList::emptyRouter_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("emptied");
    QTest::addColumn<int>("announced");

    // List: 0, 1, 5182 (a placeholder for 5183), 2, 5183.
    QTest::newRow("router that reported") << 1 << true << 1;
    // 5182 has no values to lose, so the call succeeds without a signal.
    QTest::newRow("placeholder already empty") << 5182 << true << 0;
    QTest::newRow("sink") << 0 << false << 0;
    QTest::newRow("unlisted") << 7 << false << 0;
}

void TestNodeList::emptyRouter()
{
    QFETCH(int, address);
    QFETCH(bool, emptied);

    f->feed({1, 2, 5183});
    // Attached after the feed, so the spies count what emptying does and not the reports.
    QSignalSpy changed(&f->nodes, &NodeList::valuesChanged);
    QSignalSpy silenced(&f->nodes, &NodeList::nodeSilenced);

    QCOMPARE(f->nodes.emptyRouter(f->nodes.indexOfAddress(address)), emptied);
    // The next tick finds it silent again and changes nothing.
    QCOMPARE(f->nodes.emptyRouter(f->nodes.indexOfAddress(address)), emptied);
    QTEST(int(changed.size()), "announced");
    // Told once, as it turns placeholder, and only then.
    QTEST(int(silenced.size()), "announced");
    if (!silenced.isEmpty())
        QCOMPARE(silenced.at(0).at(0).toInt(), address);
    if (emptied) {
        // The router stays in the list, so its children keep their parent; its role and values are
        // what changes.
        const NodeRecord* record = f->byAddress(address);
        QCOMPARE(int(record->role), int(NodeRole::Placeholder));
        QCOMPARE(record->temperature, 0);
        QCOMPARE(record->voltageTenths, 0);
        if (!changed.isEmpty())
            QCOMPARE(changed.at(0).at(0).toInt(), address);
    }
}

void TestNodeList::removeNode_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QList<int>>("order");

    // The feed gives four records, so 4 is the first index past the end.
    QTest::newRow("sink stays") << 0 << false << QList<int>{0, 1, 5182, 2};
    QTest::newRow("negative") << -1 << false << QList<int>{0, 1, 5182, 2};
    QTest::newRow("past the end") << 4 << false << QList<int>{0, 1, 5182, 2};
    QTest::newRow("middle") << 2 << true << QList<int>{0, 1, 2};
    QTest::newRow("last") << 3 << true << QList<int>{0, 1, 5182};
}

void TestNodeList::removeNode()
{
    QFETCH(int, index);

    QFETCH(bool, removed);

    f->feed({2, 5182});
    const NodeRecord* record = f->at(index);
    // Read before the removal, as the record may be gone after it. For a bad index -1 stands in
    // and is not compared.
    const int address = record ? record->address : -1;
    QSignalSpy gone(&f->nodes, &NodeList::nodeRemoved);
    QCOMPARE(f->nodes.removeNode(index), removed);
    QTEST(f->addressesInOrder(), "order");
    QCOMPARE(gone.size(), removed ? 1 : 0);
    if (removed)
        QCOMPARE(gone.at(0).at(0).toInt(), address);
}

void TestNodeList::clearNodes_data()
{
    QTest::addColumn<QList<int>>("reports");

    QTest::newRow("only the sink") << QList<int>{};
    QTest::newRow("tree") << QList<int>{6, 5183, 65535};
}

void TestNodeList::clearNodes()
{
    QFETCH(QList<int>, reports);

    f->feed(reports);
    NodeRecord* sink = f->at(0);
    QSignalSpy cleared(&f->nodes, &NodeList::cleared);
    QVERIFY(f->nodes.clearNodes());
    // One signal for the whole clearing, also when the sink was alone.
    QCOMPARE(cleared.size(), 1);
    QCOMPARE(f->addressesInOrder(), QList<int>{0});
    QCOMPARE(f->at(0), sink);

    // The list is usable again: the next child of the sink sits right under it.
    const NodeRecord* record = f->at(f->nodes.insertOrUpdate(report(5182), true));
    QCOMPARE(QPoint(record->x, record->y), QPoint(0, 100));
}

void TestNodeList::searches_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("parentAddress");
    QTest::addColumn<int>("childIndex");

    // List: 0, 1, 5182, 2, 863, 5183.
    QTest::newRow("first child of the sink") << 0 << 0 << 1;
    // The search includes its starting index, so from 2 it finds 5182 at 2.
    QTest::newRow("next child of the sink") << 2 << 0 << 2;
    // A failed search gives -1, which cannot be taken for the sink's index 0.
    QTest::newRow("no more children of the sink") << 3 << 0 << -1;
    QTest::newRow("first child of 1") << 0 << 1 << 3;
    QTest::newRow("next child of 1") << 4 << 1 << 4;
    QTest::newRow("childless router") << 0 << 2 << -1;
    QTest::newRow("unknown parent") << 0 << 12345 << -1;
    QTest::newRow("from past the end") << 6 << 5182 << -1;
    QTest::newRow("negative from") << -3 << 5182 << 5;
}

void TestNodeList::searches()
{
    QFETCH(int, from);
    QFETCH(int, parentAddress);

    NodeList& db = f->nodes;
    f->feed({2, 863, 5183});
    QCOMPARE(f->addressesInOrder(), (QList<int>{0, 1, 5182, 2, 863, 5183}));

    QTEST(db.indexOfChild(from, parentAddress), "childIndex");
    QCOMPARE(db.indexOfAddress(0), 0);
    QCOMPARE(db.indexOfAddress(863), 4);
    // 864 would be a child of 863, but an address in range is not yet a listed node.
    QCOMPARE(db.indexOfAddress(864), -1);
}

void TestNodeList::reportApplied_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QList<int>>("added");

    // 1 is already listed, so 2 is the one placeholder. It is announced before 3, parent first.
    QTest::newRow("new node under a missing ancestor")
        << 3 << QList<int>{0, 1, 2, 3} << QList<int>{2, 3};
    QTest::newRow("known node") << 1 << QList<int>{0, 1} << QList<int>{};
}

void TestNodeList::reportApplied()
{
    QFETCH(int, address);

    f->feed({1}, true);
    // Set up after the feed, so node 1's first arrival is not counted.
    QSignalSpy added(&f->nodes, &NodeList::nodeAdded);
    QSignalSpy changed(&f->nodes, &NodeList::valuesChanged);
    f->nodes.applyReport(quint16(address), -5, 31);

    QTEST(f->addressesInOrder(), "order");
    const NodeRecord* record = f->byAddress(address);
    QVERIFY(record);
    QCOMPARE(record->temperature, -5);
    QCOMPARE(record->voltageTenths, 31);
    QList<int> addedAddresses;
    for (const QList<QVariant>& signal : std::as_const(added))
        addedAddresses.append(signal.at(0).toInt());
    QTEST(addedAddresses, "added");
    // Either added or changed, not both: a newcomer's values come with nodeAdded.
    QCOMPARE(changed.size(), addedAddresses.isEmpty() ? 1 : 0);
}

// Siblings are spread under their own parent only, so neighbouring families
// reach into each other's columns: the newcomer must not land on a cousin.
void TestNodeList::newcomerNeverOnAnotherSpot()
{
    // Routers 1 and 5182 at -150 and 150; 1's three children spread to -450,
    // -150 and 150; 5182's first child goes right under it, at 150.
    f->feed({1, 5182, 2, 863, 1724});
    const NodeRecord* cousin = f->byAddress(1724);
    QCOMPARE(QPoint(cousin->x, cousin->y), QPoint(150, 400));
    const NodeRecord* newcomer = f->at(f->nodes.insertOrUpdate(report(5183), true));
    // 1724 already holds (150, 400), the very place right under 5182. The newcomer keeps the row
    // at 400 and has to give way sideways.
    QCOMPARE(newcomer->y, 400);
    for (int i = 0; i < f->nodes.count(); ++i) {
        const NodeRecord* other = f->at(i);
        if (other != newcomer)
            QVERIFY(QLineF(other->x, other->y, newcomer->x, newcomer->y).length() >= 110);
    }
}

void TestNodeList::siblingsSpreadNeverOnAnotherSpot_data()
{
    QTest::addColumn<QList<int>>("reports");

    // Router 0x143E's child 0x143F goes under it at (0, 400); 0x0002, spread
    // again around router 1 for its new sibling 0x035F, went there too.
    QTest::newRow("spread onto a cousin")
        << QList<int>{0x0001, 0x143E, 0x0002, 0x143F, 0x035F, 0x179C};
    // Routers 1, 5182 and 10363 get children in turn on the row below, so the spread of one family
    // reaches into the next; 1725 adds a third level.
    QTest::newRow("three families on one band")
        << QList<int>{1, 5182, 10363, 2, 5183, 10364, 863, 6044, 11225, 1724, 1725};
    QList<int> many;
    // 7919 and 40000 share no factor, so the 120 addresses differ: 1, 7920, 15839 and so on, with
    // 1 + 47514 % 40000 = 7515 for i = 6. Adding 1 keeps them off the sink's 0, and 40000 fits in
    // 16 bits.
    for (int i = 0; i < 120; ++i)
        many << 1 + (i * 7919) % 40000;
    QTest::newRow("a hundred and twenty scattered") << many;
}

// Not arranged, siblings spread again under their parent whenever one joins:
// none of them lands on another node either.
void TestNodeList::siblingsSpreadNeverOnAnotherSpot()
{
    QFETCH(QList<int>, reports);

    for (int address : std::as_const(reports)) {
        f->nodes.insertOrUpdate(report(address), true);
        // Checked after each report, since a later spread could pull apart two nodes that lay on
        // each other for a while.
        for (int i = 0; i < f->nodes.count(); ++i) {
            for (int j = i + 1; j < f->nodes.count(); ++j) {
                const NodeRecord* a = f->at(i);
                const NodeRecord* b = f->at(j);
                // Apart by 110 along at least one axis. This is stricter than distance: 80 across
                // and 80 down is about 113 away, yet fails.
                QVERIFY2(std::abs(a->x - b->x) >= 110 || std::abs(a->y - b->y) >= 110,
                         qPrintable(QStringLiteral("0x%1 and 0x%2 at (%3, %4) and (%5, %6)")
                                        .arg(a->address, 4, 16, QLatin1Char('0'))
                                        .arg(b->address, 4, 16, QLatin1Char('0'))
                                        .arg(a->x)
                                        .arg(a->y)
                                        .arg(b->x)
                                        .arg(b->y)));
            }
        }
    }
}

void TestNodeList::arrangedPlacement()
{
    f->feed({1, 2, 5181});
    f->nodes.setArranged(true);
    QVERIFY(f->nodes.isArranged());
    // Attached after setArranged(), so moves made by the switch itself are not counted.
    QSignalSpy moved(&f->nodes, &NodeList::nodeMoved);
    // Arranged, a join places the newcomer where the layout puts it and
    // announces the nodes that made room; the others keep their places.
    QHash<int, QPoint> before;
    for (int address : {0, 1, 2, 5181})
        before.insert(address, QPoint(f->byAddress(address)->x, f->byAddress(address)->y));
    f->nodes.insertOrUpdate(report(5182), true);
    QList<int> announced;
    for (const QList<QVariant>& signal : std::as_const(moved))
        announced << signal.at(0).toInt();
    for (int address : {0, 1, 2, 5181}) {
        const NodeRecord* record = f->byAddress(address);
        const bool stayed = QPoint(record->x, record->y) == before.value(address);
        // Holds both ways: a moved node must be announced, and one that stayed must not.
        QCOMPARE(announced.contains(address), !stayed);
    }
    QVERIFY(!announced.contains(5182));
    // At least one node must have moved, or the loop above would prove nothing about announcing.
    QVERIFY(!announced.isEmpty());
    // A pinned node keeps its place through joins; arrange() forgets the pin.
    f->nodes.pin(5182);
    NodeRecord* pinned = f->byAddress(5182);
    // Writes straight into the listed record, after the pin: the join has to respect where the
    // node is now, 333 further right than when it was pinned.
    pinned->x += 333;
    const QPoint dropped(pinned->x, pinned->y);
    f->nodes.insertOrUpdate(report(863), true);
    QCOMPARE(QPoint(pinned->x, pinned->y), dropped);
    // Without an argument arrange() drops the pins, so the node returns to the layout.
    f->nodes.arrange();
    QVERIFY(!f->nodes.isPinned(5182));
    QVERIFY(QPoint(pinned->x, pinned->y) != dropped);
}

void TestNodeList::pinsKeepTheirPlace_data()
{
    QTest::addColumn<bool>("arranged");
    QTest::addColumn<bool>("pinnedAtStart"); // else the user drops the node there
    QTest::newRow("dropped, spread") << false << false;
    QTest::newRow("dropped, arranged") << true << false;
    QTest::newRow("kept from before, spread") << false << true;
    QTest::newRow("kept from before, arranged") << true << true;
}

void TestNodeList::pinsKeepTheirPlace()
{
    QFETCH(bool, arranged);
    QFETCH(bool, pinnedAtStart);
    // Off to the lower left of the tree.
    const QPoint place(-600, 700);
    // Returns bool, because QVERIFY() contains a plain return and so does not fit a function with
    // a result.
    const auto noneOnAnother = [this] {
        for (int i = 0; i < f->nodes.count(); ++i) {
            for (int j = i + 1; j < f->nodes.count(); ++j) {
                const NodeRecord* a = f->at(i);
                const NodeRecord* b = f->at(j);
                if (QLineF(a->x, a->y, b->x, b->y).length() < 110)
                    return false;
            }
        }
        return true;
    };
    const auto at = [this](int address) {
        const NodeRecord* record = f->byAddress(address);
        // (-1, -1) stands for a node that is not listed; it differs from place, so the comparison
        // fails instead of reading through null.
        return record ? QPoint(record->x, record->y) : QPoint(-1, -1);
    };
    f->nodes.setArranged(arranged);
    QSignalSpy pinned(&f->nodes, &NodeList::pinned);
    QSignalSpy unpinned(&f->nodes, &NodeList::unpinned);
    if (pinnedAtStart) {
        // The pin is set for an address that is not listed yet and has to wait for the node to
        // join.
        f->nodes.setPins({{5182, place}});
        f->feed({1, 2, 5181, 5182, 863});
    } else {
        f->feed({1, 2, 5181, 5182, 863});
        NodeRecord* dropped = f->byAddress(5182);
        // The place is written first, since pin() takes it from the record and sends it along with
        // the signal.
        dropped->x = place.x();
        dropped->y = place.y();
        f->nodes.pin(5182);
        QCOMPARE(pinned.count(), 1);
        QCOMPARE(pinned.at(0).at(0).toInt(), 5182);
        QCOMPARE(pinned.at(0).at(1).toPoint(), place);
    }
    QVERIFY(f->nodes.isPinned(5182));
    // Both ways of pinning have to end in the same state.
    QCOMPARE(f->nodes.pinnedPlaces(), (QHash<int, QPoint>{{5182, place}}));
    // Arranged, the others make room: the pinned node is not nudged.
    if (arranged)
        QCOMPARE(at(5182), place);
    QVERIFY(noneOnAnother());

    // More joins; the node, a leaf, leaves and comes back: still at its pin.
    f->feed({10363, 3, 1724});
    // Nothing listed lies in 5182's own range, so it is a leaf; 10363 starts the next but one
    // router block after 1.
    QVERIFY(f->nodes.removeNode(f->nodes.indexOfAddress(5182)));
    // The pin belongs to the address and outlives the record.
    QVERIFY(f->nodes.isPinned(5182));
    f->feed({5182});
    if (arranged)
        QCOMPARE(at(5182), place);
    QVERIFY(noneOnAnother());

    // Arranging may keep the pins; unpinned, the node takes its tidy place.
    f->nodes.arrange(true);
    QVERIFY(f->nodes.isPinned(5182));
    // Cleared so that Moved, checked below, can come from unpin() alone.
    f->applyChanges();
    f->nodes.unpin(5182);
    // One signal so far: neither removing the node nor arrange(true) released the pin.
    QCOMPARE(unpinned.count(), 1);
    QVERIFY(!f->nodes.isPinned(5182));
    if (arranged) {
        QVERIFY(at(5182) != place);
        QCOMPARE(f->changeOf(5182), int(Announced::Moved));
    }
    QVERIFY(noneOnAnother());
    f->nodes.pin(5182);
    f->nodes.arrange();
    // The second comes from arrange() itself, which announces the pin it drops.
    QCOMPARE(unpinned.count(), 2);
    QVERIFY(f->nodes.pinnedPlaces().isEmpty());
}

void TestNodeList::ageingWithoutView_data()
{
    // Reports: address and the clock when it came; then the clock of one tick.
    QTest::addColumn<QList<QPoint>>("reports");
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<QList<int>>("left");
    QTest::addColumn<QList<int>>("placeholders");
    QTest::addColumn<QList<int>>("gone");

    // The limit is 20000 ms. At exactly that age a node stays; at 20001 it goes.
    QTest::newRow("exactly at the interval")
        << QList<QPoint>{{31087, 0}} << 20000 << QList<int>{0, 31087} << QList<int>{}
        << QList<int>{};
    QTest::newRow("one past it") << QList<QPoint>{{31087, 0}} << 20001 << QList<int>{0}
                                 << QList<int>{} << QList<int>{31087};
    // Both are 30000 ms old, but one ageNodes() call removes one leaf, the first in the list.
    QTest::newRow("one leaf a tick") << QList<QPoint>{{31087, 0}, {31088, 0}} << 30000
                                     << QList<int>{0, 31088} << QList<int>{} << QList<int>{31087};
    // 1 is 20001 ms old and 2 is 5001. As 2 hangs under it, 1 is emptied and not removed.
    QTest::newRow("silent router with a live child")
        << QList<QPoint>{{1, 0}, {2, 15000}} << 20001 << QList<int>{0, 1, 2} << QList<int>{1}
        << QList<int>{};
    // Placeholder 1 came with 2 at 10 s; 2 keeps reporting.
    QTest::newRow("placeholder ages from its arrival")
        << QList<QPoint>{{2, 10000}, {2, 29000}} << 30001 << QList<int>{0, 1, 2} << QList<int>{1}
        << QList<int>{};
}

// Headless captures have no view: the list alone must let silent nodes go.
void TestNodeList::ageingWithoutView()
{
    QFETCH(QList<QPoint>, reports);
    QFETCH(int, tickMs);
    QFETCH(QList<int>, left);
    QFETCH(QList<int>, placeholders);
    QFETCH(QList<int>, gone);

    NodeList list;
    // A plain record takes index 0 as the root; the loop below leaves it out of the placeholder
    // check.
    list.insertOrUpdate(new NodeRecord, false);
    for (const QPoint& report : reports) {
        // x is the address and y the time. The clock is set before the report, which is stamped
        // with it.
        ReportClock::pin(report.y());
        list.applyReport(quint16(report.x()), 21, 30);
    }
    QSignalSpy removed(&list, &NodeList::nodeRemoved);
    ReportClock::pin(tickMs);
    list.ageNodes(20000);
    // Released before the checks: a failing one leaves the function early and would keep the
    // shared clock pinned for other tests.
    ReportClock::pin(std::nullopt);

    QList<int> addresses;
    QList<int> empty;
    for (int i = 0; i < list.count(); ++i) {
        NodeRecord* record = nullptr;
        QVERIFY(list.nodeAt(i, record));
        addresses.append(record->address);
        if (i > 0 && record->role == NodeRole::Placeholder)
            empty.append(record->address);
    }
    QCOMPARE(addresses, left);
    QCOMPARE(empty, placeholders);
    QList<int> removedAddresses;
    for (const QList<QVariant>& signal : std::as_const(removed))
        removedAddresses.append(signal.at(0).toInt());
    QCOMPARE(removedAddresses, gone);
}

// Places and signals need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestNodeList)
#include "tst_nodelist.moc"
