// The checks that the fuzz targets and the long run rely on must see the
// faults they are there for; a check that never fires would make every run
// look clean.

#include "NodeListChecks.h"
#include "model/NodeList.h"
#include "support/TestSettings.h"
#include "view/NetworkView.h"

#include <QSignalBlocker>
#include <QTest>

namespace {
// Sets no depth or parent, the fields that two of the cases below overwrite once the node is in
// the list.
void report(NodeList& nodes, int address)
{
    auto* record = new NodeRecord;
    record->address = address;
    record->voltageTenths = 33;
    nodes.insertOrUpdate(record, true);
}

enum Breakage {
    NoBreakage,
    ParentRemoved,
    DepthOutOfOrder,
    ParentsOutOfOrder,
    AddressTwice,
    SinkNotFirst,
    RecordWithoutItem,
    ItemWithoutRecord,
};
} // namespace

class TestNodeListChecks : public QObject
{
    Q_OBJECT

private slots:
    void faultsAreSeen_data();
    void faultsAreSeen();
};

// Each text is a fragment that the fault message must contain; an empty one means that this check
// must stay silent, which shows that the two checks tell their faults apart.
void TestNodeListChecks::faultsAreSeen_data()
{
    QTest::addColumn<int>("breakage");
    QTest::addColumn<QString>("listFault");
    QTest::addColumn<QString>("viewFault");
    QTest::newRow("whole") << int(NoBreakage) << ""
                           << "";
    QTest::newRow("parent removed") << int(ParentRemoved) << "parent missing"
                                    << "entries";
    QTest::newRow("depth out of order") << int(DepthOutOfOrder) << "depth groups"
                                        << "";
    QTest::newRow("parents out of order") << int(ParentsOutOfOrder) << "parents out of order"
                                          << "";
    QTest::newRow("address twice") << int(AddressTwice) << "twice"
                                   << "does not show";
    QTest::newRow("sink not first") << int(SinkNotFirst) << "not the sink"
                                    << "does not show";
    QTest::newRow("record without item") << int(RecordWithoutItem) << ""
                                         << "entries";
    QTest::newRow("item without record") << int(ItemWithoutRecord) << ""
                                         << "entries";
}

void TestNodeListChecks::faultsAreSeen()
{
    QFETCH(int, breakage);
    QFETCH(QString, listFault);
    QFETCH(QString, viewFault);

    TestSettings settings;
    NodeList db;
    NetworkView view(db);
    // Sink, 1 and 5182 under it, 2 and 3 down the first branch.
    for (int address : {3, 5182})
        report(db, address);
    view.applyPendingChanges();
    // The tree must pass before it is broken, or a later fault would prove nothing. The `::` is
    // needed because the fetched string of the same name hides the function.
    QCOMPARE(::viewFault(view), QString());

    switch (breakage) {
    // Removals behind the view's back: it hears of nothing.
    case ParentRemoved: {
        const QSignalBlocker quiet(db);
        // Node 3 hangs below 2 and stays listed, so it loses its parent while the view keeps an
        // entry too many.
        db.removeNode(db.indexOfAddress(2));
        break;
    }
    case DepthOutOfOrder:
        // Writing through the record changes the list in place, without a call that could tell the
        // view.
        db.recordOf(3)->depth = 1;
        break;
    case ParentsOutOfOrder:
        // Node 1 beside it has the sink's address 0 as parent, and -1 sorts below that.
        db.recordOf(5182)->parentAddress = -1;
        break;
    case AddressTwice:
        db.recordOf(5182)->address = 1;
        break;
    case SinkNotFirst:
        db.recordOf(0)->address = 31087;
        break;
    case RecordWithoutItem:
        // The list stays whole; the view lacks the item because applyPendingChanges() is not
        // called again.
        report(db, 31087);
        break;
    case ItemWithoutRecord: {
        const QSignalBlocker quiet(db);
        // Node 3 has no children, so unlike the removal of 2 this leaves the list itself in order.
        db.removeNode(db.indexOfAddress(3));
        break;
    }
    }

    const QString list = nodeListFault(db);
    // Every string contains the empty one, so a row that expects no fault needs the isEmpty() test
    // of its own.
    QVERIFY2(listFault.isEmpty() ? list.isEmpty() : list.contains(listFault), qPrintable(list));
    const QString shown = ::viewFault(view);
    QVERIFY2(viewFault.isEmpty() ? shown.isEmpty() : shown.contains(viewFault), qPrintable(shown));
}

QTEST_MAIN(TestNodeListChecks)
#include "tst_nodelistchecks.moc"
