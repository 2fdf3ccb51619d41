/*
 * Drives a NodeList through 6000 random inserts, updates, removals and clears while a plain set of
 * addresses tracks which nodes should exist. After each step the whole list is compared with that
 * set and checked for tree order, so a failure surfaces at the step that caused it. The fixed seed
 * makes every run replay the same sequence.
 */
#include "model/NodeList.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

namespace {

const NodeRecord& recordAt(const NodeList& nodes, int index)
{
    // The lookup result is dereferenced unchecked, so callers must pass an index that is in range.
    NodeRecord* record = nullptr;
    nodes.nodeAt(index, record);
    return *record;
}

// Addresses skewed towards the deep corners of the tree as well as the wide end-device range.
int randomAddress(QRandomGenerator& random)
{
    // Upper bounds are exclusive: the widest case yields 1 to 65535, which fits quint16 and never
    // hits the sink's address 0.
    switch (random.bounded(4)) {
    case 0:
        return random.bounded(1, 65536);
    case 1:
        return random.bounded(1, 200);
    case 2:
        return 25906 + random.bounded(0, 1000);
    default:
        return 5182 + random.bounded(0, 900);
    }
}

} // namespace

class TestNodeListProperty : public QObject
{
    Q_OBJECT

private slots:
    void randomReportsKeepTheListOrdered();
};

void TestNodeListProperty::randomReportsKeepTheListOrdered()
{
    NodeList db;
    auto* sink = new NodeRecord;
    sink->role = NodeRole::Sink;
    sink->y = -200;
    db.insertOrUpdate(sink, false);

    QRandomGenerator random(20240611);
    QSet<int> expected{0};
    for (int step = 0; step < 6000; ++step) {
        const int action = random.bounded(100);
        // Index 0 is never picked for removal. With only the sink left, rolls 0 to 7 fall through
        // to the clear branch.
        if (action < 8 && db.count() > 1) {
            // Like the view: only nodes without children go.
            const int index = random.bounded(1, db.count());
            if (db.indexOfChild(0, recordAt(db, index).address) < 0) {
                // The address has to be read before removal, while the index still refers to this
                // node.
                expected.remove(recordAt(db, index).address);
                QVERIFY(db.removeNode(index));
            }
        } else if (action < 9) {
            QVERIFY(db.clearNodes());
            expected = {0};
        } else {
            auto* record = new NodeRecord;
            record->address = randomAddress(random);
            record->temperature = random.bounded(-40, 85);
            record->voltageTenths = random.bounded(-5, 40);
            record->role = random.bounded(10) == 0 ? NodeRole::Placeholder : NodeRole::Unclassified;
            // Copied out first because the record is not touched again once handed to the list.
            const int address = record->address;
            const int index = db.insertOrUpdate(record, true);
            QCOMPARE(recordAt(db, index).address, address);

            NodeRole role = NodeRole::Unclassified;
            int depth = 0;
            QList<int> ancestors;
            // Inserting a node may also bring in its missing ancestors, so the set must gain them
            // too.
            db.deriveAncestry(quint16(address), role, depth, ancestors);
            for (int ancestor : ancestors)
                expected.insert(ancestor);
            expected.insert(address);
        }

        QCOMPARE(db.count(), int(expected.size()));
        QCOMPARE(recordAt(db, 0).address, 0);
        QCOMPARE(int(recordAt(db, 0).role), int(NodeRole::Sink));
        QSet<int> seen;
        for (int i = 0; i < db.count(); ++i) {
            const NodeRecord& record = recordAt(db, i);
            QVERIFY2(!seen.contains(record.address), qPrintable(QString::number(record.address)));
            seen.insert(record.address);
            if (i == 0)
                continue;

            const NodeRecord& previous = recordAt(db, i - 1);
            // Siblings stay adjacent: order is by depth, then by parent address within a depth.
            QVERIFY(record.depth >= previous.depth);
            if (record.depth == previous.depth)
                QVERIFY(record.parentAddress >= previous.parentAddress);

            const int parentIndex = db.indexOfAddress(record.parentAddress);
            QVERIFY(parentIndex >= 0);
            const NodeRecord& parent = recordAt(db, parentIndex);
            QCOMPARE(parent.address, record.parentAddress);
            // Parents precede their children, so one forward pass meets each parent first.
            QVERIFY(parentIndex < i);
            QCOMPARE(record.depth, parent.depth + 1);
            // With the sink at y -200, its children belong at 100 and grandchildren at 400.
            QCOMPARE(record.y, parent.y + 300);
        }
        QCOMPARE(seen, expected);
    }
}

QTEST_GUILESS_MAIN(TestNodeListProperty)
#include "tst_nodelist_property.moc"
