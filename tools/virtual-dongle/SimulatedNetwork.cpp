/*
 * Simulates a tree of reporting nodes from one seeded random generator. The constructor grows the
 * tree, then plans join times, silences and first reports, which fill a heap holding one entry per
 * node. advanceTo() takes due entries in time order, produces a report if the node is speaking,
 * and puts the entry back at a later time. All random draws share the generator, so adding,
 * removing or reordering one changes the network and readings that a given seed produces.
 */
#include "SimulatedNetwork.h"

#include "DongleWire.h"
#include "TreeAddress.h"

#include <QSet>

#include <algorithm>
#include <functional>

namespace {
// The first nodes always form the same shape, so even a small network shows
// two routers under the sink, end devices under the sink and under routers,
// and a branch down to the deepest level. {parent index (-1: sink), router}.
struct Step
{
    int parent;
    bool router;
};
// A parent index refers to an earlier entry, so order matters. The chain 0, 3, 6, 8, 9 is the deep
// branch, and planTimes() relies on entry 3 being a router with a child.
const Step skeleton[] = {
    {-1, true}, {-1, true}, {-1, false}, {0, true}, {0, false}, {1, false},
    {3, true},  {6, false}, {6, true},   {8, true}, {8, false},
};

// Nodes that fall silent stay quiet long enough to outlast the monitor's
// default removal interval (20 s), so ageing, empty routers and removal show.
constexpr qint64 minSilenceMs = 25000;
constexpr qint64 maxSilenceMs = 45000;
} // namespace

SimulatedNetwork::SimulatedNetwork(const NetworkOptions& options) : opts(options), rng(options.seed)
{
    // An interval of at least 1 ms keeps the scaled times below meaningful.
    opts.reportIntervalMs = std::max(opts.reportIntervalMs, 1);
    // The tree must exist before times are planned, because planTimes() walks its nodes.
    buildTree();
    planTimes();
    for (SimNode& node : simNodes) {
        node.draining = opts.drained.contains(node.address);
        // -1 means the node is never silenced for good, while 0 silences it from the start.
        node.quietForGoodMs = opts.silencedFromMs.value(node.address, -1);
    }
}

QList<quint16> SimulatedNetwork::unknownAddresses() const
{
    QSet<quint16> present;
    for (const SimNode& node : simNodes)
        present.insert(node.address);
    QList<quint16> unknown;
    QList<quint16> asked = opts.drained + opts.silencedFromMs.keys();
    std::sort(asked.begin(), asked.end());
    // unique() only drops neighbours, hence the sort: drained {5, 3} with silenced {3} becomes 3,
    // 5.
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    for (quint16 address : std::as_const(asked)) {
        if (!present.contains(address))
            unknown.append(address);
    }
    return unknown;
}

double SimulatedNetwork::uniform(double low, double high)
{
    return low + rng.generateDouble() * (high - low);
}

qint64 SimulatedNetwork::jittered(qint64 base)
{
    // A base of 5000 gives about 4000 to 6000 ms. The floor of 1 makes time move forward on every
    // reschedule, without which advanceTo() could loop forever.
    return std::max<qint64>(1, qint64(uniform(0.8, 1.2) * double(base)));
}

int SimulatedNetwork::addChild(int parentIndex, bool router)
{
    const bool underSink = parentIndex < 0;
    const quint16 parentAddress = underSink ? 0 : simNodes[parentIndex].address;
    const int parentDepth = underSink ? 0 : simNodes[parentIndex].depth;
    // These refer into simNodes, so they must not be used after the append below, which may move
    // its elements.
    int& routers = underSink ? sinkRouters : simNodes[parentIndex].routerChildren;
    int& endDevices = underSink ? sinkEndDevices : simNodes[parentIndex].endDeviceChildren;
    if (!TreeAddress::canHaveChildren(parentDepth))
        return -1;
    if ((router && routers >= TreeAddress::maxRouters) ||
        (!router && endDevices >= TreeAddress::maxEndDevices)) {
        return -1;
    }

    SimNode node;
    node.depth = parentDepth + 1;
    node.parent = parentAddress;
    node.role = router ? NodeRole::Router : NodeRole::EndDevice;
    // The counter's old value is the child's zero-based place among its kind, and the increment
    // takes up the slot.
    node.address = router ? TreeAddress::routerChild(parentAddress, parentDepth, routers++)
                          : TreeAddress::endDeviceChild(parentAddress, parentDepth, endDevices++);
    // The path runs from the sink, address 0, down to the direct parent.
    node.ancestors = underSink ? QList<int>{0} : simNodes[parentIndex].ancestors;
    if (!underSink)
        node.ancestors.append(parentAddress);
    node.baseTemperature = uniform(17.0, 27.0);
    node.temperature = node.baseTemperature;
    node.voltage = router ? 3.3 : uniform(2.7, 3.6);
    simNodes.append(node);
    return int(simNodes.size()) - 1;
}

void SimulatedNetwork::buildTree()
{
    for (const Step& step : skeleton) {
        if (simNodes.size() >= opts.nodes)
            return;
        addChild(step.parent, step.router);
    }

    // Parents with a free slot, by depth. Parents nearer the sink weigh more,
    // so the tree grows wide before it grows deep.
    QList<int> open[TreeAddress::maxDepth];
    // -1 stands for the sink, as in the skeleton.
    open[0].append(-1);
    for (int i = 0; i < simNodes.size(); ++i) {
        if (simNodes[i].role == NodeRole::Router && TreeAddress::canHaveChildren(simNodes[i].depth))
            open[simNodes[i].depth].append(i);
    }
    const auto weight = [](int depth) {
        // With a maximum depth of 5, the sink would weigh 25 and a parent at depth 4 only 1.
        return (TreeAddress::maxDepth - depth) * (TreeAddress::maxDepth - depth);
    };
    while (simNodes.size() < opts.nodes) {
        qint64 total = 0;
        for (int d = 0; d < TreeAddress::maxDepth; ++d)
            total += qint64(weight(d)) * open[d].size();
        if (total == 0)
            return; // the address space is full
        qint64 pick = qint64(rng.bounded(quint64(total)));
        int depth = 0;
        // Walks through the depths' shares of the total until pick falls inside one. With weight
        // 16, a remaining pick of 37 then selects slot 37 / 16 = 2.
        while (pick >= qint64(weight(depth)) * open[depth].size()) {
            pick -= qint64(weight(depth)) * open[depth].size();
            ++depth;
        }
        const int slot = int(pick / weight(depth));
        const int parent = open[depth][slot];

        const bool router = rng.generateDouble() < 0.35;
        int child = addChild(parent, router);
        // One kind may be used up while the other still has room, so try the other before giving
        // up on this draw.
        if (child < 0)
            child = addChild(parent, !router);
        if (child >= 0 && simNodes[child].role == NodeRole::Router &&
            TreeAddress::canHaveChildren(simNodes[child].depth)) {
            open[simNodes[child].depth].append(child);
        }
        const int used = parent < 0
                             ? sinkRouters + sinkEndDevices
                             : simNodes[parent].routerChildren + simNodes[parent].endDeviceChildren;
        if (used >= TreeAddress::maxChildren) {
            // Order within a depth carries no meaning, so the last entry fills the gap of the full
            // parent.
            open[depth][slot] = open[depth].last();
            open[depth].removeLast();
        }
    }
}

void SimulatedNetwork::scheduleSilence(SimNode& node, qint64 after)
{
    // With a 1000 ms interval, silence starts 15 to 45 s after the given time and lasts 30 to 50
    // s. The five intervals let slow reporters speak before it and miss several reports during it.
    node.silentFromMs = after + qint64(uniform(10000.0, 40000.0)) + 5 * opts.reportIntervalMs;
    node.silentUntilMs =
        node.silentFromMs + qint64(uniform(minSilenceMs, maxSilenceMs)) + 5 * opts.reportIntervalMs;
}

void SimulatedNetwork::planTimes()
{
    const qint64 interval = opts.reportIntervalMs;
    const int count = int(simNodes.size());
    if (opts.lateJoiners && count >= 6) {
        bool any = false;
        // The first three nodes are present from the start, and if chance picks no late joiner the
        // last node becomes one.
        for (int i = 3; i < count; ++i) {
            if (rng.bounded(6) == 0) {
                simNodes[i].joinAtMs = qint64(uniform(4.0, 20.0) * double(interval));
                any = true;
            }
        }
        if (!any)
            simNodes[count - 1].joinAtMs = qint64(uniform(4.0, 20.0) * double(interval));
    }
    if (opts.silences && count >= 8) {
        // One router with children goes quiet to show an empty router.
        scheduleSilence(simNodes[3], simNodes[3].joinAtMs);
        for (int i = 4; i < count; ++i) {
            if (rng.bounded(8) == 0)
                scheduleSilence(simNodes[i], simNodes[i].joinAtMs);
        }
    }
    queue.clear();
    for (int i = 0; i < count; ++i) {
        // First reports are spread over one interval so that the nodes don't all speak at once.
        const qint64 first = simNodes[i].joinAtMs + qint64(uniform(0.0, double(interval)));
        queue.push_back({first, i});
    }
    // The standard heap keeps the largest entry in front; greater turns that round so the earliest
    // comes first.
    std::make_heap(queue.begin(), queue.end(), std::greater<Due>());
}

bool SimulatedNetwork::isSpeaking(int index, qint64 timeMs) const
{
    const SimNode& node = simNodes[index];
    if (timeMs < node.joinAtMs)
        return false;
    if (node.quietForGoodMs >= 0 && timeMs >= node.quietForGoodMs)
        return false;
    // The window includes its start but not its end, so a report due exactly at silentUntilMs goes
    // out.
    return !(node.silentFromMs >= 0 && timeMs >= node.silentFromMs && timeMs < node.silentUntilMs);
}

SimReport SimulatedNetwork::report(int index, qint64 timeMs)
{
    SimNode& node = simNodes[index];
    // A random walk pulled back by 5% of the gap: at 24 with a base of 20 the pull is -0.2.
    node.temperature += uniform(-0.4, 0.4) + 0.05 * (node.baseTemperature - node.temperature);
    node.temperature = std::clamp(node.temperature, -40.0, 85.0);
    if (node.role == NodeRole::Router) {
        node.voltage += uniform(-0.03, 0.03) + 0.2 * (3.3 - node.voltage);
    } else {
        node.voltage -= uniform(0.0, 0.004);
        if (node.voltage < 2.1)
            node.voltage = 3.3; // battery changed
    }

    SimReport r;
    r.timeMs = timeMs;
    r.address = node.address;
    r.temperature = qint8(qRound(node.temperature));
    r.voltageTenths = qint8(qRound(node.voltage * 10.0));
    if (node.draining) {
        // Integer division drains in whole-minute steps of simulated time, replacing the voltage
        // computed above.
        const qint64 spent = timeMs / 60000 * NetworkOptions::drainTenthsPerMinute;
        r.voltageTenths = qint8(std::max<qint64>(0, NetworkOptions::drainStartTenths - spent));
    }
    r.frame = DongleWire::dataIndication(r.address, r.temperature, r.voltageTenths);
    if (opts.corruptRate > 0.0 && rng.generateDouble() < opts.corruptRate)
        r.corrupted = DongleWire::corrupt(r.frame, rng.generate());
    return r;
}

QList<SimReport> SimulatedNetwork::advanceTo(qint64 timeMs)
{
    QList<SimReport> reports;
    // Time never runs backwards: an earlier time yields nothing and leaves the state alone.
    if (timeMs < nowMs)
        return reports;
    nowMs = timeMs;
    while (!queue.empty() && queue.front().timeMs <= timeMs) {
        std::pop_heap(queue.begin(), queue.end(), std::greater<Due>());
        const Due due = queue.back();
        queue.pop_back();
        SimNode& node = simNodes[due.index];
        // Once a silence is over, the next is planned from a minute after its end, so such nodes
        // keep falling quiet.
        if (node.silentUntilMs >= 0 && due.timeMs >= node.silentUntilMs)
            scheduleSilence(node, node.silentUntilMs + 60000);
        if (isSpeaking(due.index, due.timeMs))
            reports.append(report(due.index, due.timeMs));
        // Silent nodes are requeued too, or they would never return. Counting from the due time,
        // not the current one, lets a long jump yield several reports per node.
        queue.push_back({due.timeMs + jittered(opts.reportIntervalMs), due.index});
        std::push_heap(queue.begin(), queue.end(), std::greater<Due>());
    }
    return reports;
}
