// The Nodes panel at 10,000 nodes: what keeping the table (sorted by last
// report) and the picked node's details current adds to each report, and
// sorting the whole table.
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "model/NodeHistory.h"
#include "model/NodeList.h"
#include "model/NodeTableModel.h"
#include "view/NetworkView.h"
#include "view/NodesPanel.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <algorithm>

namespace {
constexpr int tableNodes = 10000;
// Reports that come in one flush interval at the line's full rate.
const int reportsPerFlush =
    qMax(1, int(NodeTableModel::flushIntervalMs / 1000.0 / reportLineSeconds()));

// The shared network with a history, the table and the panel shown, sorted
// by last report, newest first, and a node picked.
struct Panel
{
    NodeList& list;
    NodeHistory history;
    NodeTableModel table;
    NodesPanel panel;
    QList<int> addresses;
    qint64 now = QDateTime::currentMSecsSinceEpoch();

    explicit Panel(BenchNetwork& network)
        : list(network.nodeList()), history(list), table(list, history), panel(table, history)
    {
        for (int i = 1; i < list.count(); ++i) {
            NodeRecord* record = nullptr;
            if (list.nodeAt(i, record) && record->role != NodeRole::Placeholder)
                addresses.append(record->address);
        }
        QRandomGenerator order(7);
        std::shuffle(addresses.begin(), addresses.end(), order);
        for (int address : std::as_const(addresses))
            report(address);
        table.flush();
        panel.resize(900, 700);
        panel.show();
        panel.tableView()->sortByColumn(NodeTableModel::LastReportColumn, Qt::DescendingOrder);
        panel.selectNode(addresses.at(addresses.size() / 2));
        QCoreApplication::processEvents();
    }

    void report(int address)
    {
        now += 13;
        const NodeRecord* record = list.recordOf(address);
        const int temperature = record ? record->temperature : 20;
        history.add(address, now, temperature, 30);
        list.applyReport(quint16(address), temperature, 30);
    }
};

void keepCurrent(benchmark::State& state)
{
    BenchNetwork& network = BenchNetwork::shared(tableNodes);
    Panel panel(network);
    qsizetype next = 0;
    for (auto _ : state) {
        const double start = cpuSeconds();
        for (int i = 0; i < reportsPerFlush; ++i)
            panel.report(panel.addresses[next++ % panel.addresses.size()]);
        panel.table.flush();
        // The table's and the details' repaint.
        QCoreApplication::processEvents();
        state.SetIterationTime((cpuSeconds() - start) / reportsPerFlush);
    }
    // The map's share of these reports is not this figure's.
    network.view().applyPendingChanges();
}

void sortAll(benchmark::State& state)
{
    BenchNetwork& network = BenchNetwork::shared(tableNodes);
    Panel panel(network);
    QTableView* view = panel.panel.tableView();
    bool byAddress = false;
    for (auto _ : state) {
        byAddress = !byAddress;
        const double start = cpuSeconds();
        if (byAddress)
            view->sortByColumn(NodeTableModel::AddressColumn, Qt::AscendingOrder);
        else
            view->sortByColumn(NodeTableModel::LastReportColumn, Qt::DescendingOrder);
        QCoreApplication::processEvents();
        state.SetIterationTime(cpuSeconds() - start);
    }
    network.view().applyPendingChanges();
}
} // namespace

void registerNodeTableBenchmarks()
{
    const std::string perReport = "node-table/" + std::to_string(tableNodes);
    FigureReporter::add(perReport, "us", keepCurrent);
    FigureReporter::compareWith(perReport, reportLineSeconds(), "line time");
    FigureReporter::add("node-table-sort/" + std::to_string(tableNodes), "ms", sortAll);
}
