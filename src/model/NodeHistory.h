#pragma once

#include <QHash>
#include <QObject>
#include <QtGlobal>
#include <vector>

class NodeList;

// One reading, kept small: thousands of nodes hold a thousand each.
struct NodeReading
{
    qint32 offsetMs = 0; // since the history's first reading
    qint16 temperature = 0;
    qint16 voltageTenths = 0;
};
static_assert(sizeof(NodeReading) == 8, "a reading should stay 8 bytes");

// What a node reported over the capture, kept as reports come in.
struct NodeStats
{
    qint64 firstSeenMs = 0;
    qint64 lastReportMs = 0;
    int reports = 0;
    int minTemperature = 0;
    int maxTemperature = 0;
    int minVoltageTenths = 0;
    int maxVoltageTenths = 0;
    qint64 temperatureSum = 0;
    qint64 voltageSum = 0;

    // Zero until the node has reported twice.
    qint64 meanIntervalMs() const;
    double meanTemperature() const;
    double meanVoltageTenths() const;
};

// The last readings of each node (at most readingsKept, the oldest dropped
// first) and its statistics over the capture. Follows the node list it is
// given: cleared with it, and a node removed after its silence loses its
// history, so that one that comes back starts afresh.
class NodeHistory : public QObject
{
    Q_OBJECT

public:
    static constexpr int readingsKept = 1000;

    explicit NodeHistory(NodeList& nodes, QObject* parent = nullptr);

    void add(int address, qint64 timeMs, int temperature, int voltageTenths);
    // Null for a node never heard from.
    const NodeStats* stats(int address) const;
    // Oldest first.
    std::vector<NodeReading> readings(int address) const;
    // The time of a reading, ms since the epoch.
    qint64 timeOf(const NodeReading& reading) const { return baseMs + reading.offsetMs; }
    int nodeCount() const { return int(nodes.size()); }
    void clear();
    void remove(int address);

private:
    struct Track
    {
        NodeStats stats;
        std::vector<NodeReading> ring;
        int oldest = 0; // where the ring starts once full
    };

    QHash<int, Track> nodes;
    qint64 baseMs = 0;
    bool haveBase = false;
};
