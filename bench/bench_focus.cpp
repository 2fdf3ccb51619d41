// Focus on a large network: what a change of the focus costs, from the choice
// to every item dimmed or shown in full.
#include "BenchSupport.h"
#include "FigureReporter.h"
#include "model/NodeList.h"
#include "view/MapFocus.h"
#include "view/NetworkView.h"

namespace {
constexpr int nodes = 2000;

// A router near the top, holding a good share of the network.
int bigRouter(const NodeList& list)
{
    NodeRecord* record = nullptr;
    for (int i = 1; list.nodeAt(i, record); ++i) {
        if (record->role == NodeRole::Router)
            return record->address;
    }
    return 0;
}

void applyFocus(benchmark::State& state)
{
    BenchNetwork& network = BenchNetwork::shared(nodes);
    MapFocus& focus = *network.view().focus();
    NodeFilter subtree;
    subtree.kind = NodeFilter::Kind::Subtree;
    subtree.subtreeRoot = bigRouter(network.nodeList());
    NodeFilter text;
    text.kind = NodeFilter::Kind::Text;
    text.text = QStringLiteral("1");
    // Each round changes the match of many nodes: the costly case.
    const NodeFilter filters[] = {subtree, text, NodeFilter()};
    int next = 0;
    for (auto _ : state) {
        const double start = cpuSeconds();
        focus.setFilter(filters[next]);
        state.SetIterationTime(cpuSeconds() - start);
        next = (next + 1) % 3;
    }
    focus.setFilter(NodeFilter());
}
} // namespace

void registerFocusBenchmarks()
{
    FigureReporter::add("focus/2000", "ms", applyFocus);
}
