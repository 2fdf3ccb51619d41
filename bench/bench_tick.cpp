// One tick of the node timer over a large network.
#include "BenchSupport.h"
#include "DongleWire.h"
#include "FigureReporter.h"
#include "model/NodeList.h"
#include "model/ReportClock.h"
#include "view/NetworkView.h"

#include <QSet>

namespace {
constexpr int nodes = 10000;
constexpr qint64 silentMs = 30000; // past the default removal interval of 20 s

enum class Silence { None, Routers };

QList<int> leafAddresses(const NodeList& db)
{
    QSet<int> parents;
    NodeRecord* record = nullptr;
    for (int i = 1; db.nodeAt(i, record); ++i)
        parents.insert(record->parentAddress);
    QList<int> leaves;
    for (int i = 1; db.nodeAt(i, record); ++i) {
        if (!parents.contains(record->address))
            leaves.append(record->address);
    }
    return leaves;
}

void tick(benchmark::State& state, Silence silence)
{
    BenchNetwork& network = BenchNetwork::shared(nodes);
    NetworkView& view = network.view();
    view.startNodeTimer(); // reads the removal interval
    view.stopNodeTimer();  // the ticks are driven by hand

    // Every node reports at a pinned time, so that the ages are exact.
    qint64 now = ReportClock::nowMs();
    ReportClock::pin(now);
    for (const QByteArray& frame : network.knownReports())
        network.deliver(frame);
    if (silence == Silence::Routers) {
        // Routers with children fall silent while the leaves go on: each tick
        // keeps every such router as an empty one and removes nothing.
        now += silentMs;
        ReportClock::pin(now);
        for (int address : leafAddresses(network.nodeList()))
            network.deliver(queuedFrame(DongleWire::dataIndication(quint16(address), 20, 30)));
    }
    ReportClock::pin(now + 1000);
    network.settle();

    const int before = network.nodeList().count();
    for (auto _ : state) {
        const double start = cpuSeconds();
        view.ageNodes();
        state.SetIterationTime(cpuSeconds() - start);
        // Ticks are a second apart: the flash timers they start have fired by the next.
        if (silence == Silence::Routers)
            network.settle();
    }
    ReportClock::pin(std::nullopt);
    if (network.nodeList().count() != before)
        state.SkipWithError("a tick removed a node");
}
} // namespace

void registerTickBenchmarks()
{
    FigureReporter::add("node-tick/10000", "ms",
                        [](benchmark::State& state) { tick(state, Silence::None); });
    FigureReporter::add("node-tick/10000/silent-routers", "ms", [](benchmark::State& state) {
        tick(state, Silence::Routers);
    })->Iterations(10);
}
