// One data indication from queued frame to updated scene: decode, merge,
// update pass, item refresh, and the scene's own handling of what changed.
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "model/NodeList.h"
#include "view/NetworkView.h"

#include <QCoreApplication>

namespace {
enum class Mix { Alternate, Known, Newcomers };

void reportPipeline(benchmark::State& state, int nodes, Mix mix, bool arranged)
{
    BenchNetwork& network = BenchNetwork::shared(nodes);
    // Arranged, a join also lays out the nodes that make room, and they glide.
    network.nodeList().setArranged(arranged);
    network.view().applyPendingChanges();
    network.settle();
    const QList<QByteArray> known = network.knownReports();
    const QList<QByteArray> newcomers = network.newcomerReports(64);
    if (known.isEmpty() || newcomers.isEmpty()) {
        state.SkipWithError("the network has no room for newcomers");
        return;
    }
    // Newcomers go again in batches, so that the network keeps about its size.
    // The scene pays for a removal once, at the next item it adds; the node
    // timer removes at most one node a second, so it does not pay per report.
    const qsizetype batch = qBound(1, nodes / 20, 32);
    QList<quint16> joined;
    qsizetype nextKnown = 0;
    qsizetype nextNewcomer = 0;
    bool newcomerTurn = false;
    for (auto _ : state) {
        newcomerTurn = !newcomerTurn;
        const bool newcomer = mix == Mix::Newcomers || (mix == Mix::Alternate && newcomerTurn);
        const QByteArray& frame = newcomer ? newcomers[nextNewcomer++ % newcomers.size()]
                                           : known[nextKnown++ % known.size()];
        const double start = cpuSeconds();
        network.deliver(frame);
        // The scene's pass over dirty items, and flash timers that came due.
        QCoreApplication::processEvents();
        state.SetIterationTime(cpuSeconds() - start);
        if (newcomer)
            joined.append(addressOf(frame));
        if (joined.size() == batch || (newcomer && nextNewcomer % newcomers.size() == 0)) {
            for (quint16 address : std::as_const(joined))
                network.forget(address);
            joined.clear();
        }
    }
    for (quint16 address : std::as_const(joined))
        network.forget(address);
    network.nodeList().setArranged(false);
}

void add(const std::string& figure, int nodes, Mix mix, bool arranged = false)
{
    FigureReporter::add(figure, "us", [nodes, mix, arranged](benchmark::State& state) {
        reportPipeline(state, nodes, mix, arranged);
    });
    FigureReporter::compareWith(figure, reportLineSeconds(), "line time");
}
} // namespace

void registerReportBenchmarks()
{
    for (int nodes : {10, 100, 1000, 10000})
        add("report-pipeline/" + std::to_string(nodes), nodes, Mix::Alternate);
    // Where the cost of the largest network goes.
    add("report-pipeline/10000/known", 10000, Mix::Known);
    add("report-pipeline/10000/new", 10000, Mix::Newcomers);
    // As the monitor runs by default: the tree arranged.
    add("report-pipeline/10000/arranged", 10000, Mix::Alternate, true);
    add("report-pipeline/10000/arranged-new", 10000, Mix::Newcomers, true);
}
