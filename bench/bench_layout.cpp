// The tree layout on simulated networks: a full arrange, the re-arrange after
// one node joins, and the zoom at which the whole network fits a full HD view.
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "SimulatedNetwork.h"
#include "model/TreeLayout.h"

#include <QSet>
#include <QSize>
#include <algorithm>
#include <memory>
#include <string>

namespace {
const QSize fitView(1920, 1080);
constexpr qreal fitMargin = 20; // pixels left free on every side

// Every node of a simulated network of this size, all joined, parents first.
std::unique_ptr<TreeLayout> laidOut(int nodes, QList<SimNode>* members = nullptr)
{
    NetworkOptions options;
    options.nodes = nodes;
    const SimulatedNetwork network(options);
    auto layout = std::make_unique<TreeLayout>();
    layout->setAspectRatio(qreal(fitView.width()) / fitView.height());
    for (const SimNode& node : network.nodes())
        layout->insert(node.address, node.parent, node.role == NodeRole::EndDevice);
    layout->update();
    if (members)
        *members = network.nodes();
    return layout;
}

void arrange(benchmark::State& state, int nodes)
{
    const std::unique_ptr<TreeLayout> layout = laidOut(nodes);
    for (auto _ : state) {
        const double start = cpuSeconds();
        benchmark::DoNotOptimize(layout->arrangeAll());
        state.SetIterationTime(cpuSeconds() - start);
    }
}

// Each round one of the leaves leaves untimed and joins again timed; with
// pins, ten nodes the user moved a little stay where they were put.
void join(benchmark::State& state, int nodes, bool pinned = false)
{
    QList<SimNode> members;
    const std::unique_ptr<TreeLayout> layout = laidOut(nodes, &members);
    for (int i = 0; pinned && i < 10; ++i) {
        const quint16 address = members[i * int(members.size()) / 10].address;
        layout->pin(address, layout->position(address) + QPointF(330, 20));
    }
    layout->update();
    QSet<quint16> parents;
    for (const SimNode& node : members)
        parents.insert(node.parent);
    QList<SimNode> leaves;
    for (const SimNode& node : members) {
        if (!parents.contains(node.address) && !layout->isPinned(node.address))
            leaves.append(node);
    }
    int next = 0;
    for (auto _ : state) {
        const SimNode& leaf = leaves[next];
        next = (next + 97) % int(leaves.size());
        layout->remove(leaf.address);
        layout->update();
        const double start = cpuSeconds();
        layout->insert(leaf.address, leaf.parent, leaf.role == NodeRole::EndDevice);
        benchmark::DoNotOptimize(layout->update());
        state.SetIterationTime(cpuSeconds() - start);
    }
}

double fitZoom(const TreeLayout& layout)
{
    const QRectF bounds = layout.bounds();
    return std::min((fitView.width() - 2 * fitMargin) / bounds.width(),
                    (fitView.height() - 2 * fitMargin) / bounds.height());
}

// Share of the edges, in percent, that run over a ball other than their ends'.
double edgesOverBalls(const TreeLayout& layout, const QList<SimNode>& members)
{
    const qreal radius = layout.metrics().diameter / 2;
    QList<QPointF> centres{layout.position(0)};
    for (const SimNode& node : members)
        centres.append(layout.position(node.address));
    int over = 0;
    for (const SimNode& node : members) {
        const QPointF from = layout.position(node.address);
        const QPointF to = layout.position(node.parent);
        const QPointF along = to - from;
        const qreal length = QPointF::dotProduct(along, along);
        over += std::any_of(centres.begin(), centres.end(), [&](const QPointF& centre) {
            if (centre == from || centre == to)
                return false;
            const qreal t =
                std::clamp(QPointF::dotProduct(centre - from, along) / length, 0.0, 1.0);
            const QPointF gap = from + t * along - centre;
            return QPointF::dotProduct(gap, gap) < radius * radius;
        });
    }
    return 100.0 * over / std::max<qsizetype>(1, members.size());
}
} // namespace

void registerLayoutBenchmarks()
{
    for (int nodes : {300, 1000, 2000, 10000}) {
        const std::string size = std::to_string(nodes);
        FigureReporter::add("layout-arrange/" + size, "ms",
                            [nodes](benchmark::State& state) { arrange(state, nodes); });
        FigureReporter::add("layout-join/" + size, "us",
                            [nodes](benchmark::State& state) { join(state, nodes); });
        FigureReporter::add("layout-join-pinned/" + size, "us",
                            [nodes](benchmark::State& state) { join(state, nodes, true); });
    }
    for (int nodes : {24, 300, 1000, 2000}) {
        QList<SimNode> members;
        const std::unique_ptr<TreeLayout> layout = laidOut(nodes, &members);
        const std::string size = std::to_string(nodes);
        FigureReporter::print("fit-zoom/" + size, fitZoom(*layout), "zoom");
        FigureReporter::print("edges-over-balls/" + size, edgesOverBalls(*layout, members), "%");
    }
}
