#pragma once

#include "model/NodeList.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <vector>

// Options of the simulated sensor network.
struct NetworkOptions
{
    int nodes = 24;
    int reportIntervalMs = 3000;
    quint32 seed = 1;
    // Share of data indications sent with a broken check byte, 0 to 1.
    double corruptRate = 0.0;
    // Some nodes join only after a while.
    bool lateJoiners = true;
    // A few nodes fall silent for a while, long enough to be aged out.
    bool silences = true;
    // Nodes whose battery runs down: drainStartTenths at the start, then
    // drainTenthsPerMinute less each minute, to nothing.
    QList<quint16> drained;
    // Nodes that stop reporting for good at the given time since the start.
    QHash<quint16, qint64> silencedFromMs;

    static constexpr int drainStartTenths = 30;
    static constexpr int drainTenthsPerMinute = 1;
};

// One simulated sensor node, with where the tree puts it.
struct SimNode
{
    quint16 address = 0;
    quint16 parent = 0;
    int depth = 0;
    NodeRole role = NodeRole::EndDevice; // Router or EndDevice
    QList<int> ancestors;                // the sink (0) first, the parent last
    qint64 joinAtMs = 0;
    qint64 silentFromMs = -1; // -1: never silent
    qint64 silentUntilMs = -1;
    qint64 quietForGoodMs = -1; // -1: reports to the end
    bool draining = false;
    double temperature = 20.0;
    double voltage = 3.3;
    double baseTemperature = 20.0;
    int routerChildren = 0;
    int endDeviceChildren = 0;
};

// One report put on the line.
struct SimReport
{
    qint64 timeMs = 0;
    quint16 address = 0;
    qint8 temperature = 0;
    qint8 voltageTenths = 0;
    bool corrupted = false;
    QByteArray frame; // wire bytes, start byte to FCS
};

// A sensor network laid out by the tree addressing rules whose nodes report
// on simulated time. Time only moves when the caller advances it, so the same
// network can run in real time behind a timer or as fast as a test likes.
class SimulatedNetwork
{
public:
    explicit SimulatedNetwork(const NetworkOptions& options);

    // The addresses of options.drained and options.silencedFromMs that no node
    // of this network has; empty when every one is there.
    QList<quint16> unknownAddresses() const;

    const QList<SimNode>& nodes() const { return simNodes; }
    const NetworkOptions& options() const { return opts; }
    qint64 now() const { return nowMs; }

    // Moves simulated time forward to `timeMs` and returns every report due
    // until then, oldest first. Time never moves backwards.
    QList<SimReport> advanceTo(qint64 timeMs);

    // Whether the node at this index reports at the given time.
    bool isSpeaking(int index, qint64 timeMs) const;

private:
    struct Due
    {
        qint64 timeMs;
        int index;
        bool operator>(const Due& other) const
        {
            return timeMs != other.timeMs ? timeMs > other.timeMs : index > other.index;
        }
    };

    void buildTree();
    int addChild(int parentIndex, bool router); // parentIndex -1 is the sink
    void planTimes();
    SimReport report(int index, qint64 timeMs);
    void scheduleSilence(SimNode& node, qint64 after);
    qint64 jittered(qint64 base);
    double uniform(double low, double high);

    NetworkOptions opts;
    QRandomGenerator rng;
    QList<SimNode> simNodes;
    int sinkRouters = 0;
    int sinkEndDevices = 0;
    std::vector<Due> queue; // min-heap on time
    qint64 nowMs = 0;
};
