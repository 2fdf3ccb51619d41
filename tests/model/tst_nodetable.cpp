/*
 * Feeds a small made-up network with reports at known times and checks what a table model shows of
 * it: cell texts, sort and filter keys, change signals, and the per-node history behind it.
 * Reports go in through the fixture and wait until flush() or the model's own delayed flush turns
 * them into inserted or changed rows; removing a node or clearing the list acts at once. A fixed
 * clock replaces the real one, so that ages come out the same on every run.
 */
#include "model/NodeHistory.h"
#include "model/NodeList.h"
#include "model/NodeTableModel.h"
#include "support/ReportedNetwork.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTest>
#include <memory>

Q_DECLARE_METATYPE(QList<int>)

namespace {
constexpr qint64 t0 = 1'700'000'000'000;
constexpr qint64 seconds = 1000;

// The network the table is checked against, its readings at known times:
//   0x0001 router, three reports; 0x0002 its child, two reports;
//   0x287B a placeholder for 0x287C; 0x796F an end device; 0x143E silent.
struct Network : ReportedNetwork
{
    // The clock is fixed first, at 60 s, after the last report at 50 s, so that ages are known.
    // The order of the first reports sets the order of the rows, 0x0001, 0x143E, 0x0002, 0x287B,
    // 0x287C, 0x796F, on which the tests of unsorted rows rely.
    Network()
    {
        table.setClock([] { return t0 + 60 * seconds; });
        report(0x0001, 0, 20, 30);
        report(0x143E, 1, 19, 27);
        report(0x0002, 2, 21, 31);
        report(0x0002, 5, 22, 31);
        report(0x0001, 10, 30, 33);
        report(0x0001, 20, -1, 36);
        // Its parent has not been heard of yet, so this one report adds two rows, 0x287B just
        // ahead of 0x287C.
        report(0x287C, 30, 25, 29);
        report(0x796F, 50, 18, 28);
        // Comes after the node's report, which puts it in the list; emptying takes its reading
        // away but leaves its row.
        list.emptyRouter(list.indexOfAddress(0x143E));
        // Without this the rows would still be waiting when a test starts to read them.
        table.flush();
    }

    // Hides the base class's report() and takes seconds after t0, so 10 becomes t0 + 10,000 ms.
    // The call has to be qualified, or this method would call itself.
    void report(int address, qint64 atSecond, int temperature, int voltageTenths)
    {
        ReportedNetwork::report(address, t0 + atSecond * seconds, temperature, voltageTenths);
    }

    QString shown(int address, int column) const
    {
        return table.index(table.rowOf(address), column).data().toString();
    }
};

// Takes the abstract base so that a proxy can be passed as well as the table. The result follows
// the row order of that model, which is how sorting and filtering are checked.
QList<int> addressesOf(const QAbstractItemModel& model)
{
    QList<int> addresses;
    for (int row = 0; row < model.rowCount(); ++row)
        addresses.append(model.index(row, 0).data(NodeTableModel::AddressRole).toInt());
    return addresses;
}

QString degrees(int value, char unit)
{
    return QString::number(value) + QChar(0x00B0) + QLatin1Char(unit);
}
} // namespace

class TestNodeTable : public QObject
{
    Q_OBJECT

private slots:
    void columns_data();
    void columns();
    void lastReportShowsTimeAndAge();
    void sortsByValue_data();
    void sortsByValue();
    void sortsVoltagesAsNumbers_data();
    void sortsVoltagesAsNumbers();
    void filtersOnAddressParentAndRole_data();
    void filtersOnAddressParentAndRole();
    void changesWaitForOneFlush();
    void newcomersAndRemovalsFollowTheList();
    void statisticsOverTheCapture();
    void historyKeepsTheLastThousand();
    void clearedWithTheList();
};

// The values of a row must match the columns in order and exact type, hence int() around the
// enumerators.
void TestNodeTable::columns_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("celsius");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");

    using M = NodeTableModel;
    QTest::newRow("address in hex") << 0x287C << true << int(M::AddressColumn) << "0x287C";
    QTest::newRow("router") << 0x0001 << true << int(M::RoleColumn) << "router";
    QTest::newRow("end device") << 0x796F << true << int(M::RoleColumn) << "end device";
    QTest::newRow("depth") << 0x0002 << true << int(M::DepthColumn) << "2";
    QTest::newRow("parent") << 0x0002 << true << int(M::ParentColumn) << "0x0001";
    QTest::newRow("parent the sink") << 0x796F << true << int(M::ParentColumn) << "0x0000";
    QTest::newRow("latest temperature")
        << 0x0001 << true << int(M::TemperatureColumn) << degrees(-1, 'C');
    // -1 * 9 / 5 + 32 is 30.2, shown as a whole number.
    QTest::newRow("-1 C in F is 30")
        << 0x0001 << false << int(M::TemperatureColumn) << degrees(30, 'F');
    QTest::newRow("18 C in F") << 0x796F << false << int(M::TemperatureColumn) << degrees(64, 'F');
    QTest::newRow("voltage") << 0x0001 << true << int(M::VoltageColumn) << "3.6V";
    QTest::newRow("reports") << 0x0001 << true << int(M::ReportsColumn) << "3";
    // Reports at 0, 10 and 20 s: 20 s shared between two intervals, not three reports.
    QTest::newRow("mean interval") << 0x0001 << true << int(M::MeanIntervalColumn) << "10.0 s";
    // A single report spans no interval, so the cell is blank, although meanIntervalMs() gives 0
    // for this node.
    QTest::newRow("one report, no interval") << 0x796F << true << int(M::MeanIntervalColumn) << "";
    QTest::newRow("live") << 0x0001 << true << int(M::StateColumn) << "live";
    QTest::newRow("silent") << 0x143E << true << int(M::StateColumn) << "silent";
    QTest::newRow("silent has no reading") << 0x143E << true << int(M::TemperatureColumn) << "";
    QTest::newRow("placeholder") << 0x287B << true << int(M::StateColumn) << "placeholder";
    QTest::newRow("placeholder's reports") << 0x287B << true << int(M::ReportsColumn) << "0";
    QTest::newRow("placeholder's voltage") << 0x287B << true << int(M::VoltageColumn) << "";
    QTest::newRow("placeholder's last report") << 0x287B << true << int(M::LastReportColumn) << "";
}

// Each data row gets a new network. The unit is switched after the readings are in and with no
// flush, so the texts must follow it at once.
void TestNodeTable::columns()
{
    QFETCH(int, address);
    QFETCH(bool, celsius);
    QFETCH(int, column);
    QFETCH(QString, expected);

    Network network;
    network.table.setTemperatureInCelsius(celsius);
    // Five addresses reported, and 0x287B came in as a parent.
    QCOMPARE(network.table.rowCount(), 6);
    QCOMPARE(network.table.columnCount(), int(NodeTableModel::ColumnCount));
    QCOMPARE(network.shown(address, column), expected);
}

void TestNodeTable::lastReportShowsTimeAndAge()
{
    Network network;
    // Formatted in local time, so the expected text follows the machine's time zone.
    const QString time =
        QDateTime::fromMSecsSinceEpoch(t0 + 20 * seconds).toString(QStringLiteral("hh:mm:ss"));
    QCOMPARE(network.shown(0x0001, NodeTableModel::LastReportColumn), time + ", 40 s ago");
    // The age is read afresh: no change notice is needed for it to move on.
    network.table.setClock([] { return t0 + 200 * seconds; });
    QCOMPARE(network.shown(0x0001, NodeTableModel::LastReportColumn), time + ", 3 min ago");
}

void TestNodeTable::sortsByValue_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    // The first rows after sorting; ties further down are left out.
    QTest::addColumn<QList<int>>("first");

    using M = NodeTableModel;
    QTest::newRow("address") << int(M::AddressColumn) << false
                             << QList<int>{0x0001, 0x0002, 0x143E, 0x287B, 0x287C, 0x796F};
    QTest::newRow("last report, newest first")
        << int(M::LastReportColumn) << true
        << QList<int>{0x796F, 0x287C, 0x0001, 0x0002, 0x143E, 0x287B};
    // As text "10.0 s" would come before "3.0 s".
    QTest::newRow("mean interval as a number")
        << int(M::MeanIntervalColumn) << true << QList<int>{0x0001, 0x0002};
    // 0x0001 reads -1 and must still rank above the nodes without a reading, so a missing value
    // cannot be sorted as 0.
    QTest::newRow("temperature, readings above none")
        << int(M::TemperatureColumn) << true << QList<int>{0x287C, 0x0002, 0x796F, 0x0001};
    QTest::newRow("voltage") << int(M::VoltageColumn) << true
                             << QList<int>{0x0001, 0x0002, 0x287C, 0x796F};
    QTest::newRow("reports") << int(M::ReportsColumn) << true << QList<int>{0x0001, 0x0002};
    // Live, then placeholder, then silent; the four live nodes are equal and keep their order in
    // the table.
    QTest::newRow("state") << int(M::StateColumn) << false
                           << QList<int>{0x0001, 0x0002, 0x287C, 0x796F, 0x287B, 0x143E};
}

void TestNodeTable::sortsByValue()
{
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QList<int>, first);

    Network network;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&network.table);
    proxy.setSortRole(NodeTableModel::SortRole);
    proxy.sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QCOMPARE(addressesOf(proxy).mid(0, first.size()), first);

    // A report that moves a node in the order moves its row once shown.
    if (column == NodeTableModel::LastReportColumn) {
        // 55 s is later than the 50 s of 0x796F, so 0x0002 goes from fourth place to first. The
        // proxy sorts again by itself when the flush announces the change, as its dynamic sorting
        // is on by default.
        network.report(0x0002, 55, 22, 31);
        network.table.flush();
        QCOMPARE(addressesOf(proxy).first(), 0x0002);
    }
}

void TestNodeTable::sortsVoltagesAsNumbers_data()
{
    // Tenths of a volt for 0x0001, 0x0002 and 0x0003, and the addresses in
    // ascending order of voltage.
    QTest::addColumn<QList<int>>("tenths");
    QTest::addColumn<QList<int>>("ascending");

    // As text, "12.7 V" comes before "3.3 V" and "-0.5 V" before "-1.2 V".
    QTest::newRow("two digits before the point")
        << QList<int>{127, 33, 95} << QList<int>{0x0002, 0x0003, 0x0001};
    QTest::newRow("below zero") << QList<int>{-12, -5, 0} << QList<int>{0x0001, 0x0002, 0x0003};
    QTest::newRow("both sides of zero")
        << QList<int>{5, -5, -127} << QList<int>{0x0003, 0x0002, 0x0001};
}

// The voltages within a data row all differ, so there are no ties and the descending order must be
// the exact reverse of the ascending one.
void TestNodeTable::sortsVoltagesAsNumbers()
{
    QFETCH(QList<int>, tenths);
    QFETCH(QList<int>, ascending);

    // The bare base class, as the fixture's own readings would mix with these.
    ReportedNetwork network;
    for (int i = 0; i < tenths.size(); ++i)
        network.report(i + 1, t0, 20, tenths[i]);
    network.table.flush();
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&network.table);
    proxy.setSortRole(NodeTableModel::SortRole);
    proxy.sort(NodeTableModel::VoltageColumn, Qt::AscendingOrder);
    // The sink has no readings; where it goes is another row's matter.
    const auto nodes = [&proxy] {
        // The proxy is captured by reference and read on each call, so the lambda also serves
        // after the second sort.
        QList<int> addresses = addressesOf(proxy);
        addresses.removeAll(0);
        return addresses;
    };
    QCOMPARE(nodes(), ascending);
    proxy.sort(NodeTableModel::VoltageColumn, Qt::DescendingOrder);
    QCOMPARE(nodes(), QList<int>(ascending.rbegin(), ascending.rend()));
}

// An empty filter lets every row through and so shows the unsorted order. "0x287B" finds that node
// and also 0x287C, whose parent it is; "end" finds 0x796F by its role.
void TestNodeTable::filtersOnAddressParentAndRole_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<int>>("shown");

    QTest::newRow("nothing") << "" << QList<int>{0x0001, 0x143E, 0x0002, 0x287B, 0x287C, 0x796F};
    QTest::newRow("address part") << "0x287" << QList<int>{0x287B, 0x287C};
    QTest::newRow("any case") << "287c" << QList<int>{0x287C};
    QTest::newRow("address or parent") << "0x0001" << QList<int>{0x0001, 0x0002};
    QTest::newRow("parent") << "0x287B" << QList<int>{0x287B, 0x287C};
    QTest::newRow("role") << "end" << QList<int>{0x796F};
    QTest::newRow("no match") << "0x9999" << QList<int>{};
}

void TestNodeTable::filtersOnAddressParentAndRole()
{
    QFETCH(QString, filter);
    QFETCH(QList<int>, shown);

    Network network;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&network.table);
    // The proxy filters on column 0 by default, so the text of this role there must hold address,
    // parent and role together.
    proxy.setFilterRole(NodeTableModel::FilterRole);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setFilterFixedString(filter);
    QCOMPARE(addressesOf(proxy), shown);
}

// Reports alone must emit nothing; wait() then runs the event loop in which the model's delayed
// flush happens. Four reports on three nodes come out as two ranges, row 0 alone and rows 2 to 3.
void TestNodeTable::changesWaitForOneFlush()
{
    Network network;
    // Set up after the fixture's own flush, so that the counts start at zero.
    QSignalSpy changed(&network.table, &QAbstractItemModel::dataChanged);
    QSignalSpy flushed(&network.table, &NodeTableModel::flushed);
    // Rows 0 and 2 apart, rows 2 and 3 next to each other: two notices.
    network.report(0x0001, 61, 20, 30);
    network.report(0x0001, 62, 20, 30);
    network.report(0x0002, 63, 20, 30);
    network.report(0x287B, 64, 20, 30);
    QCOMPARE(changed.count(), 0);
    QVERIFY(flushed.wait());
    QCOMPARE(changed.count(), 2);
    const auto first = changed.at(0).at(0).value<QModelIndex>();
    const auto last = changed.at(0).at(1).value<QModelIndex>();
    QCOMPARE(first.row(), network.table.rowOf(0x0001));
    QCOMPARE(last.row(), network.table.rowOf(0x0001));
    QCOMPARE(changed.at(1).at(0).value<QModelIndex>().row(), network.table.rowOf(0x0002));
    QCOMPARE(changed.at(1).at(1).value<QModelIndex>().row(), network.table.rowOf(0x287B));
    // Three reports from the fixture and two from this test.
    QCOMPARE(network.shown(0x0001, NodeTableModel::ReportsColumn), QStringLiteral("5"));
}

void TestNodeTable::newcomersAndRemovalsFollowTheList()
{
    Network network;
    QSignalSpy inserted(&network.table, &QAbstractItemModel::rowsInserted);
    // A newcomer under an unknown router brings that router with it.
    network.report(0x0004, 70, 20, 30);
    QCOMPARE(network.table.rowCount(), 6);
    network.table.flush();
    // Both new rows come in one insertion, the router ahead of its child.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(network.table.rowCount(), 8);
    QCOMPARE(network.table.rowOf(0x0003), 6);
    QCOMPARE(network.table.rowOf(0x0004), 7);

    network.list.removeNode(network.list.indexOfAddress(0x0002));
    QCOMPARE(network.table.rowCount(), 7);
    QCOMPARE(network.table.rowOf(0x0002), -1);
    // Rows below the removed one move up, here from 7 to 6, and rowOf() and addressAt() must agree
    // on it.
    QCOMPARE(network.table.rowOf(0x0004), 6);
    QCOMPARE(network.table.addressAt(6), 0x0004);
    // The history goes with the node: one that comes back starts afresh.
    QVERIFY(!network.history.stats(0x0002));
}

void TestNodeTable::statisticsOverTheCapture()
{
    Network network;
    const NodeStats* stats = network.history.stats(0x0001);
    QVERIFY(stats);
    QCOMPARE(stats->firstSeenMs, t0);
    QCOMPARE(stats->lastReportMs, t0 + 20 * seconds);
    QCOMPARE(stats->reports, 3);
    QCOMPARE(stats->meanIntervalMs(), 10 * seconds);
    QCOMPARE(stats->minTemperature, -1);
    QCOMPARE(stats->maxTemperature, 30);
    // 20 + 30 - 1 is 49, over three reports, divided in floating point.
    QCOMPARE(stats->meanTemperature(), 49 / 3.0);
    QCOMPARE(stats->minVoltageTenths, 30);
    QCOMPARE(stats->maxVoltageTenths, 36);
    QCOMPARE(stats->meanVoltageTenths(), 33.0);

    const NodeStats* once = network.history.stats(0x796F);
    QVERIFY(once);
    QCOMPARE(once->meanIntervalMs(), 0);
    QCOMPARE(once->minTemperature, 18);
    QCOMPARE(once->maxTemperature, 18);
    QVERIFY(!network.history.stats(0x287B));
}

// Fills a history directly, with no table. 1005 readings a second apart go into room for 1000, so
// numbers 0 to 4 drop out and 5 to 1004 stay, oldest first, while the statistics still count all
// of them.
void TestNodeTable::historyKeepsTheLastThousand()
{
    NodeList list;
    NodeHistory history(list);
    const int kept = NodeHistory::readingsKept;
    QCOMPARE(kept, 1000);
    // The coldest reading is the first, dropped from the ring but not from the
    // statistics.
    for (int i = 0; i < kept + 5; ++i)
        history.add(7, t0 + i * seconds, i == 0 ? -30 : i % 50, 30);

    const std::vector<NodeReading> readings = history.readings(7);
    QCOMPARE(int(readings.size()), kept);
    QCOMPARE(history.timeOf(readings.front()), t0 + 5 * seconds);
    QCOMPARE(history.timeOf(readings.back()), t0 + (kept + 4) * seconds);
    // Starts at 1 because each reading is compared with the one before it; equal offsets would
    // fail too.
    for (size_t i = 1; i < readings.size(); ++i)
        QVERIFY(readings[i - 1].offsetMs < readings[i].offsetMs);
    QCOMPARE(int(readings.back().temperature), (kept + 4) % 50);
    QCOMPARE(history.stats(7)->reports, kept + 5);
    QCOMPARE(history.stats(7)->minTemperature, -30);
    QVERIFY(history.readings(8).empty());
}

// Clearing reaches the table as a single reset, without a flush, and empties the history as well.
void TestNodeTable::clearedWithTheList()
{
    Network network;
    QSignalSpy reset(&network.table, &QAbstractItemModel::modelReset);
    network.list.clearNodes();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(network.table.rowCount(), 0);
    QCOMPARE(network.history.nodeCount(), 0);

    // The next capture starts its own statistics.
    network.report(0x0001, 100, 20, 30);
    network.table.flush();
    QCOMPARE(network.table.rowCount(), 1);
    // A count of 1 shows that none of the node's three earlier reports carried over.
    QCOMPARE(network.history.stats(0x0001)->reports, 1);
    QCOMPARE(network.history.stats(0x0001)->firstSeenMs, t0 + 100 * seconds);
}

// No GUI is needed: a QCoreApplication provides the event loop that wait() runs. The moc output is
// included below because the class is declared in this source file.
QTEST_GUILESS_MAIN(TestNodeTable)
#include "tst_nodetable.moc"
