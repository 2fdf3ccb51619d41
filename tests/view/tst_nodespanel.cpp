/*
 * Checks the panel that pairs a sortable, filterable node table with the details and trend chart
 * of the picked node. Reports with chosen times go into a ReportedNetwork, whose table model and
 * history the panel is built on; table.flush() then passes them on, and the tests read the result
 * from detail(), trendPoints(), the chart series and the table view. A visible panel follows each
 * flush, while a hidden one catches up when shown.
 */
#include "model/NodeHistory.h"
#include "model/NodeList.h"
#include "model/NodeTableModel.h"
#include "support/ReportedNetwork.h"
#include "view/NodesPanel.h"
#include "view/TrendChart.h"

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <memory>

namespace {
// A fixed start in milliseconds since the epoch, so that intervals and ages come out the same on
// every run. It is too large for an int.
constexpr qint64 t0 = 1'700'000'000'000;
constexpr qint64 seconds = 1000;

using Network = ReportedNetwork;

QString degrees(int value, char unit)
{
    return QString::number(value) + QChar(0x00B0) + QLatin1Char(unit);
}

// Series 0 is the temperature and 1 the voltage. The cast is unchecked, so the chart has to hold
// line series at these places.
QLineSeries* seriesOf(const NodesPanel& panel, int which)
{
    return static_cast<QLineSeries*>(panel.trendView()->chart()->series().at(which));
}

// Gives -1 unless exactly one whole row is selected. The address is read through the model's role,
// so the result does not depend on how the table is sorted.
int selectedAddress(const QTableView& table)
{
    const QModelIndexList rows = table.selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.constFirst().data(NodeTableModel::AddressRole).toInt() : -1;
}
} // namespace

class TestNodesPanel : public QObject
{
    Q_OBJECT

private slots:
    void detailsShowTheCapture();
    void hiddenPanelCatchesUpWhenShown();
    void liveUpdatesKeepScrollSortAndSelection();
    void filterFieldNarrowsTheTable();
    void leadingColumnsShowWhole_data();
    void leadingColumnsShowWhole();
};

void TestNodesPanel::detailsShowTheCapture()
{
    Network network;
    network.report(0x0001, t0, 20, 30);
    network.report(0x0001, t0 + 10 * seconds, 30, 33);
    network.report(0x0001, t0 + 20 * seconds, -1, 36);
    network.report(0x0002, t0 + 25 * seconds, 22, 31);
    network.table.flush();

    NodesPanel panel(network.table, network.history);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Until a node is picked, a hint stands in for the details and the trend.
    auto* hint = panel.findChild<QLabel*>(QStringLiteral("detailsHint"));
    QVERIFY(hint);
    QVERIFY(hint->isVisible());
    QVERIFY(!panel.trendView()->isVisible());
    panel.selectNode(0x0001);
    QVERIFY(!hint->isVisible());
    QVERIFY(panel.trendView()->isVisible());
    QCOMPARE(panel.selectedNode(), 0x0001);
    QCOMPARE(panel.detail("address"), QStringLiteral("0x0001"));
    QCOMPARE(panel.detail("reports"), QStringLiteral("3"));
    // Three reports at 0, 10 and 20 s leave two gaps, 20 s / 2 = 10.0 s.
    QCOMPARE(panel.detail("meanInterval"), QStringLiteral("10.0 s"));
    QCOMPARE(panel.detail("firstSeen"),
             QDateTime::fromMSecsSinceEpoch(t0).toString(QStringLiteral("hh:mm:ss")));
    // The mean of 20, 30 and -1 is 16.3; of 3.0, 3.3 and 3.6 V, 3.3 V.
    QCOMPARE(panel.detail("temperatureRange"),
             QStringLiteral("min %1, max %2, mean %3")
                 .arg(degrees(-1, 'C'), degrees(30, 'C'), degrees(16, 'C')));
    QCOMPARE(panel.detail("voltageRange"), QStringLiteral("min 3.0V, max 3.6V, mean 3.3V"));

    // These pointers are used again after the change of unit, so the panel has to refill its
    // series and not replace them.
    QLineSeries* temperature = seriesOf(panel, 0);
    QLineSeries* voltage = seriesOf(panel, 1);
    QCOMPARE(temperature->count(), 3);
    QCOMPARE(temperature->at(2), QPointF(t0 + 20 * seconds, -1));
    // Points lie at milliseconds since the epoch and in the unit shown, so 30 tenths are plotted
    // as 3.0 V.
    QCOMPARE(voltage->at(0), QPointF(t0, 3.0));

    // In Fahrenheit through the one conversion: -1 C is 30 F.
    panel.setTemperatureInCelsius(false);
    // The mean is brought to 16 C before it is converted: 16 * 1.8 + 32 is 60.8, cut to 60.
    // Converting 16.33 directly would give 61.
    QCOMPARE(panel.detail("temperatureRange"),
             QStringLiteral("min %1, max %2, mean %3")
                 .arg(degrees(30, 'F'), degrees(86, 'F'), degrees(60, 'F')));
    QCOMPARE(temperature->at(2).y(), 30.0);

    // A later report shows at the next flush.
    network.report(0x0001, t0 + 30 * seconds, 40, 29);
    network.table.flush();
    QCOMPARE(panel.detail("reports"), QStringLiteral("4"));
    // The new mean is (3.0 + 3.3 + 3.6 + 2.9) / 4 = 3.2 V.
    QCOMPARE(panel.detail("voltageRange"), QStringLiteral("min 2.9V, max 3.6V, mean 3.2V"));
    QCOMPARE(panel.trendPoints(), 4);

    // Another node's report leaves the details alone; its own pick shows its own.
    panel.selectNode(0x0002);
    QCOMPARE(panel.detail("parent"), QStringLiteral("0x0001"));
    QCOMPARE(panel.trendPoints(), 1);
    // -1 clears the pick, which empties the details and brings the hint back.
    panel.selectNode(-1);
    QCOMPARE(panel.detail("address"), QString());
    QCOMPARE(panel.trendPoints(), 0);
    QVERIFY(hint->isVisible());
}

void TestNodesPanel::hiddenPanelCatchesUpWhenShown()
{
    Network network;
    network.report(0x0001, t0, 20, 30);
    network.table.flush();
    NodesPanel panel(network.table, network.history);
    panel.selectNode(0x0001);
    // Picking a node fills the trend even while the panel is hidden; only later reports wait.
    QCOMPARE(panel.trendPoints(), 1);

    network.report(0x0001, t0 + seconds, 21, 30);
    network.table.flush();
    // Still one point after the flush, since the panel has not been shown yet.
    QCOMPARE(panel.trendPoints(), 1);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.trendPoints(), 2);
    QCOMPARE(panel.detail("reports"), QStringLiteral("2"));
}

void TestNodesPanel::liveUpdatesKeepScrollSortAndSelection()
{
    Network network;
    constexpr int count = 400;
    for (int address = 1; address <= count; ++address)
        network.report(address, t0 + address * seconds, 20, 30);
    network.table.flush();

    NodesPanel panel(network.table, network.history);
    panel.resize(600, 500);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTableView* table = panel.tableView();
    table->sortByColumn(NodeTableModel::LastReportColumn, Qt::DescendingOrder);
    QScrollBar* bar = table->verticalScrollBar();
    // Without rows out of sight there would be no scroll position to keep.
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    // With the bar half way down, the centre row is near the middle of the 400 nodes, so the pick
    // is not one of the 50 that report again below.
    const QModelIndex picked = table->indexAt(table->viewport()->rect().center());
    // Selected in the table and not through selectNode(), so the panel has to follow the table's
    // selection. Whole rows are needed because selectedAddress() counts only those.
    table->selectionModel()->select(picked, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    const int pickedAddress = selectedAddress(*table);
    QVERIFY(pickedAddress > 0);
    QCOMPARE(panel.selectedNode(), pickedAddress);

    // Reports from the oldest nodes bring them to the top, past the pick.
    for (int address = 1; address <= 50; ++address)
        network.report(address, t0 + (count + address) * seconds, 25, 31);
    network.table.flush();
    // Node 50 now has the latest report, 450 s after t0. Fifty rows have moved in above the pick,
    // yet the bar must keep its value and the selection must stay with the node, not with the row
    // number.
    QCOMPARE(table->model()->index(0, 0).data(NodeTableModel::AddressRole).toInt(), 50);
    QCOMPARE(bar->value(), scrolled);
    QCOMPARE(selectedAddress(*table), pickedAddress);
    QCOMPARE(panel.selectedNode(), pickedAddress);
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(),
             int(NodeTableModel::LastReportColumn));
}

void TestNodesPanel::filterFieldNarrowsTheTable()
{
    Network network;
    for (int address : {0x0001, 0x0002, 0x796F})
        network.report(address, t0, 20, 30);
    network.table.flush();
    NodesPanel panel(network.table, network.history);
    // Typed key by key, so the filter passes through every shorter text first. Part of the role's
    // name is enough to leave only the end device.
    QTest::keyClicks(panel.filterField(), QStringLiteral("end dev"));
    // The view's own model is asked, since it holds the rows left after filtering.
    QCOMPARE(panel.tableView()->model()->rowCount(), 1);
    QCOMPARE(panel.tableView()->model()->index(0, 0).data().toString(), QStringLiteral("0x796F"));
}

void TestNodesPanel::leadingColumnsShowWhole_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<int>("voltageTenths");
    QTest::addColumn<bool>("celsius");
    QTest::addColumn<QString>("lastReport");

    // The suffix matters: the column is a qint64, and Qt Test rejects a plain int in it.
    QTest::newRow("just now") << 0LL << 21 << 30 << true << "0 s ago";
    QTest::newRow("seconds") << 59 * seconds << -40 << 127 << true << "59 s ago";
    // 125 C is 257 F, which gives the temperature column three digits to fit.
    QTest::newRow("minutes, Fahrenheit")
        << 59 * 60 * seconds << 125 << -128 << false << "59 min ago";
    // Hours are not turned into days, so this text can grow to three digits and more.
    QTest::newRow("hours") << 123 * 3600 * seconds << -40 << 24 << false << "123 h ago";
}

// The panel as wide as it says it needs: address, temperature, voltage, last
// report and state in sight and none of their texts cut, the others after them.
void TestNodesPanel::leadingColumnsShowWhole()
{
    QFETCH(qint64, ageMs);
    QFETCH(int, temperature);
    QFETCH(int, voltageTenths);
    QFETCH(bool, celsius);
    QFETCH(QString, lastReport);

    Network network;
    network.report(0x796F, t0, temperature, voltageTenths);
    // The table takes the current time from this function, which makes the report exactly ageMs
    // old. The age is captured by value, so the function does not depend on the test's local
    // variable.
    network.table.setClock([ageMs] { return t0 + ageMs; });
    network.table.flush();
    NodesPanel panel(network.table, network.history);
    panel.setTemperatureInCelsius(celsius);
    // The width is asked for once the unit is set and the row is in, and applied before the panel
    // is shown.
    panel.resize(panel.leadingColumnsWidth(), 500);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    QTableView* table = panel.tableView();
    const QHeaderView* header = table->horizontalHeader();
    const int leading[] = {NodeTableModel::AddressColumn, NodeTableModel::TemperatureColumn,
                           NodeTableModel::VoltageColumn, NodeTableModel::LastReportColumn,
                           NodeTableModel::StateColumn};
    // Ties the list above to the panel's constant, so that a column added there fails here before
    // the loop reads past the array.
    QCOMPARE(int(std::size(leading)), NodesPanel::leadingColumns);
    QCOMPARE(table->horizontalScrollBar()->value(), 0);
    for (int place = 0; place < NodesPanel::leadingColumns; ++place) {
        const int column = leading[place];
        // The model's column number and its place on screen differ once sections are moved, so the
        // place is asked from the header.
        QCOMPARE(header->visualIndex(column), place);
        const QModelIndex cell = table->model()->index(0, column);
        const QRect shown = table->visualRect(cell);
        const QString text = cell.data().toString();
        const QString name = table->model()->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(shown.right() < table->viewport()->width(),
                 qPrintable(name + " off to the right"));
        // Six pixels are allowed on top of the bare text: one that measures 60 needs a column of
        // at least 66.
        QVERIFY2(table->fontMetrics().horizontalAdvance(text) + 6 <= shown.width(),
                 qPrintable(name + " cuts " + text));
        QVERIFY2(header->fontMetrics().horizontalAdvance(name) + 6 <= header->sectionSize(column),
                 qPrintable(name + " cut in the header"));
    }
    // The cell gives the clock time of the report and then its age, and the clock time does not
    // change with the row's ageMs.
    QCOMPARE(table->model()->index(0, NodeTableModel::LastReportColumn).data().toString(),
             QDateTime::fromMSecsSinceEpoch(t0).toString(QStringLiteral("hh:mm:ss, ")) +
                 lastReport);
    // The tree's details follow.
    QVERIFY(header->visualIndex(NodeTableModel::RoleColumn) >= NodesPanel::leadingColumns);
}

QTEST_MAIN(TestNodesPanel)
#include "tst_nodespanel.moc"
