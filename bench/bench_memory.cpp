// Peak memory of the network view with 10,000 nodes and the Nodes panel, once
// every node holds the readings it keeps (fast-forwarded: the readings go
// straight into the history, then one round of reports takes the program's
// road). Prints "peak-rss/10000/full: <MB> MB".
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "model/NodeHistory.h"
#include "model/NodeList.h"
#include "model/NodeTableModel.h"
#include "support/TestSettings.h"
#include "view/NetworkView.h"
#include "view/NodesPanel.h"

#include <QApplication>
#include <QDateTime>
#include <QTableView>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSettings settings;
    constexpr int nodes = 10000;

    BenchNetwork network(nodes, 7);
    NodeList& list = network.nodeList();
    NodeHistory history(list);
    NodeTableModel table(list, history);
    NodesPanel panel(table, history);
    panel.resize(900, 700);
    panel.show();
    panel.tableView()->sortByColumn(NodeTableModel::LastReportColumn, Qt::DescendingOrder);

    QList<int> addresses;
    for (int i = 1; i < list.count(); ++i) {
        NodeRecord* record = nullptr;
        if (list.nodeAt(i, record))
            addresses.append(record->address);
    }
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 24 * 3600 * 1000;
    for (int round = 0; round < NodeHistory::readingsKept - 1; ++round) {
        for (int address : std::as_const(addresses))
            history.add(address, start + round * 60'000, 15 + round % 10, 28 + round % 8);
    }
    for (int address : std::as_const(addresses)) {
        history.add(address, QDateTime::currentMSecsSinceEpoch(), 20, 30);
        list.applyReport(quint16(address), 20, 30);
        network.view().applyPendingChanges();
    }
    table.flush();
    panel.selectNode(addresses.at(addresses.size() / 2));
    QCoreApplication::processEvents();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    FigureReporter::print("peak-rss/" + std::to_string(nodes) + "/full",
                          double(usage.ru_maxrss) / 1024.0, "MB");
    return 0;
}
