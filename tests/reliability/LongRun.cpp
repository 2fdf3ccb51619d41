/*
 * Drives a node list, its view and the message layer through simulated seconds and judges them
 * against a separate record of what was sent. step() joins the due reports into one run of bytes,
 * passes it through the scanner to the handler and then ages the nodes, all under a pinned report
 * clock. It also fills lastHeard, which shownFault() compares with the list.
 */
#include "LongRun.h"

#include "FrameFeed.h"
#include "NodeListChecks.h"
#include "app/ReportStore.h"
#include "model/NodeList.h"
#include "model/ReportClock.h"
#include "model/Settings.h"
#include "protocol/DongleLink.h"
#include "view/NetworkView.h"

#include <QCoreApplication>
#include <QFile>
#include <QGraphicsScene>
#include <unistd.h>

namespace {
constexpr int tickMs = 1000;

const NodeRecord* recordAt(const NodeList& nodes, int index)
{
    NodeRecord* record = nullptr;
    return nodes.nodeAt(index, record) ? record : nullptr;
}
} // namespace

qint64 residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field counts resident pages: 5000 pages of 4096 bytes give 20000 KiB.
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) / 1024 : -1;
}

LongRun::LongRun(const LongRunOptions& options) : opts(options), net(options.network)
{
    ReportClock::pin(0);
    scanner.reset();
    nodes = std::make_unique<NodeList>();
    networkView = std::make_unique<NetworkView>(*nodes);
    networkView->resize(800, 600);
    networkView->show();
    networkView->startNodeTimer();
    timeoutMs = Settings::nodeTimeout() * 1000;
    handler = std::make_unique<DongleLink>(nullptr);
    // As the main window does on every report.
    connectReports(*handler, *nodes);
    // Qt calls a signal's slots in the order they were connected, so this must stay after
    // connectReports() for the view to find the list already updated.
    QObject::connect(handler.get(), &DongleLink::reportReceived, networkView.get(),
                     &NetworkView::applyPendingChanges);
}

LongRun::~LongRun()
{
    // The view refers to the list and must go before it; the clock stays pinned until all three
    // are gone.
    handler.reset();
    networkView.reset();
    nodes.reset();
    ReportClock::pin(std::nullopt);
}

void LongRun::step(bool silent)
{
    clockMs += tickMs;
    const QList<SimReport> due = net.advanceTo(clockMs);
    if (!silent) {
        QByteArray wire;
        for (const SimReport& report : due) {
            wire += report.frame;
            // A corrupted report still counts in `sent`, but the list should never show its
            // values, so the last good ones stay the reference.
            if (!report.corrupted)
                lastHeard[report.address] = {report.timeMs, report.temperature,
                                             report.voltageTenths};
        }
        sent += due.size();

        // What the reader makes of this second's bytes.
        ReportClock::pin(clockMs);
        feedFrames(scanner, reinterpret_cast<const quint8*>(wire.constData()), size_t(wire.size()),
                   FrameScanner::maxChunk,
                   [this](const QByteArray& frame) { handler->handleFrame(frame); });
    }
    // Silent steps skip the pin above, and ageing needs the new time in them too.
    ReportClock::pin(clockMs);
    networkView->ageNodes();
    // Flash timers and painting.
    QCoreApplication::processEvents();
}

QString LongRun::fault() const
{
    QString fault = nodeListFault(*nodes);
    if (fault.isEmpty())
        fault = viewFault(*networkView);
    if (fault.isEmpty())
        fault = shownFault();
    return fault;
}

// Every listed node is one of the network's; one heard within the removal
// interval is listed with the values it last sent; one silent for much longer
// is kept only for listed children.
QString LongRun::shownFault() const
{
    QHash<int, int> simDepth;
    for (const SimNode& node : net.nodes())
        simDepth.insert(node.address, node.depth);

    // With 60 nodes and a 20 s interval, lingerMs below is 20000 + 2 * 60 * 1000 = 140000.
    const NodeList& db = *nodes;
    // Removal goes one node per tick, so give every node a tick, twice.
    const qint64 lingerMs = timeoutMs + 2 * qint64(net.nodes().size()) * tickMs;
    for (int i = 1; i < db.count(); ++i) {
        const NodeRecord& record = *recordAt(db, i);
        if (!simDepth.contains(record.address) || simDepth[record.address] != record.depth)
            return QStringLiteral("address %1 at depth %2 is no node of the network")
                .arg(record.address)
                .arg(record.depth);
        const auto heard = lastHeard.constFind(record.address);
        // A listed node that was never heard counts as long silent at once, so it passes only as
        // the parent of a listed node.
        const bool longSilent = heard == lastHeard.cend() || clockMs - heard->atMs > lingerMs;
        if (longSilent && db.indexOfChild(0, record.address) < 0)
            return QStringLiteral("address %1 silent too long but still listed")
                .arg(record.address);
    }
    for (auto heard = lastHeard.cbegin(); heard != lastHeard.cend(); ++heard) {
        // From timeoutMs up to lingerMs a node may be listed or already gone, so neither loop
        // objects to its silence or absence.
        if (clockMs - heard->atMs >= timeoutMs)
            continue;
        const int index = db.indexOfAddress(heard.key());
        const NodeRecord* record = recordAt(db, index);
        // The index test comes first because an address that is not listed has no record to read.
        if (index <= 0 || record->temperature != heard->temperature ||
            record->voltageTenths != heard->voltageTenths)
            return QStringLiteral("address %1 heard at %2 s not shown with its values")
                .arg(heard.key())
                .arg(heard->atMs / 1000.0);
    }
    return {};
}

LongRunSample LongRun::sample() const
{
    LongRunSample s;
    s.reports = sent;
    s.simulatedS = clockMs / 1000;
    s.listed = nodes->count();
    s.sceneItems = int(networkView->scene()->items().size());
    s.rssKb = residentKb();
    return s;
}
