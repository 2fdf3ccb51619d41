#pragma once

#include <QByteArray>
#include <QList>
#include <memory>

class DongleLink;
class NetworkView;
class NodeList;
class SimulatedNetwork;

// One data indication on the line: 13 bytes of 10 bits each at 9600 baud.
double reportLineSeconds();

// The frame as the reader queues it: start byte and check byte stripped.
QByteArray queuedFrame(const QByteArray& wire);

// The address a queued data indication names.
quint16 addressOf(const QByteArray& frame);

// CPU time of this process in seconds, all threads: the raster engine hands
// large fills to a thread pool. Wall time would also count whatever else the
// machine is doing.
double cpuSeconds();

// A floor plan of side by side pixels, as a PNG file's bytes: a grid of rooms
// with walls and doors, made once per side.
QByteArray planPicture(int side);

// VmRSS in MB: the resident size now, not the peak; -1 if unknown.
double residentMegabytes();

// A view and a message layer into which every node of a simulated tree network
// has reported once, each report taking the program's road: decode, merge, and
// the update pass.
class BenchNetwork
{
public:
    BenchNetwork(int nodes, quint32 seed);
    ~BenchNetwork();
    BenchNetwork(const BenchNetwork&) = delete;
    BenchNetwork& operator=(const BenchNetwork&) = delete;

    NodeList& nodeList() { return *list; }
    NetworkView& view() { return *networkView; }
    DongleLink& handler() { return *ioHandler; }
    int nodes() const { return nodeCount; }

    // One queued frame through decode, merge and the update pass.
    void deliver(const QByteArray& frame);

    // A later report of every known node, in a shuffled order.
    QList<QByteArray> knownReports() const;
    // First reports of nodes that are not known yet but whose parent is; each
    // joins as a leaf.
    QList<QByteArray> newcomerReports(int count) const;
    // Removes a node and its item, as the node timer does.
    void forget(quint16 address);
    // Runs the event loop until every flash timer started so far has fired,
    // so that no later measurement pays for them.
    void settle();

    // The one network of this size, built on first use; building another
    // size replaces it, so that only one is ever held in memory.
    static BenchNetwork& shared(int nodes);
    static void releaseShared();

private:
    int nodeCount = 0;
    quint32 seed = 0;
    QList<quint16> known;
    std::unique_ptr<NodeList> list;
    std::unique_ptr<NetworkView> networkView;
    std::unique_ptr<DongleLink> ioHandler;
};
