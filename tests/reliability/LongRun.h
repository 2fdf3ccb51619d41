#pragma once

#include "SimulatedNetwork.h"
#include "link/FrameScanner.h"

#include <QHash>
#include <QString>
#include <memory>

class DongleLink;
class NetworkView;
class NodeList;

struct LongRunOptions
{
    qint64 reports = 200000;
    NetworkOptions network;
};

struct LongRunSample
{
    qint64 reports = 0;
    qint64 simulatedS = 0;
    int listed = 0;
    int sceneItems = 0;
    qint64 rssKb = 0;
};

// A simulated network reporting to the monitor in accelerated time: each step
// is one simulated second whose reports are cut out of the wire bytes by the
// reader's scanner, decoded by the message layer and shown by the view's
// update pass, followed by one tick of the node timer. The report clock
// follows the simulated time. Needs the application object.
class LongRun
{
public:
    explicit LongRun(const LongRunOptions& options);
    ~LongRun();

    // One simulated second with its reports (none once `silent`).
    void step(bool silent = false);
    bool done() const { return sent >= opts.reports; }
    qint64 reportsSent() const { return sent; }
    qint64 nowMs() const { return clockMs; }

    // What is wrong with the node list, the view or the values they show
    // for the reports so far; empty when nothing is.
    QString fault() const;
    LongRunSample sample() const;
    const SimulatedNetwork& network() const { return net; }
    NetworkView& view() { return *networkView; }
    const NodeList& nodeList() const { return *nodes; }

private:
    QString shownFault() const;

    LongRunOptions opts;
    SimulatedNetwork net;
    std::unique_ptr<NodeList> nodes;
    std::unique_ptr<NetworkView> networkView;
    std::unique_ptr<DongleLink> handler;
    FrameScanner scanner;
    qint64 clockMs = 0;
    qint64 sent = 0;
    int timeoutMs = 0;
    struct Heard
    {
        qint64 atMs;
        int temperature;
        int voltageTenths;
    };
    // The last good report of each address, as it went on the wire.
    QHash<int, Heard> lastHeard;
};

// Resident memory of this process in KiB.
qint64 residentKb();
