/*
 * Supplies the benchmarks with clocks, memory readings, a floor plan picture and a simulated
 * network whose reports have gone through decode, merge and view update. Building a BenchNetwork
 * wires the link to the list, then plays simulated wire frames through deliver() until every node
 * has been heard. The addresses gathered on the way feed knownReports() and newcomerReports(),
 * which build further frames without delivering them. Both simulations take their options from one
 * helper, so equal seeds stay comparable.
 */
#include "BenchSupport.h"

#include "DongleWire.h"
#include "SimulatedNetwork.h"
#include "app/ReportStore.h"
#include "link/Frame.h"
#include "model/NodeList.h"
#include "protocol/DongleLink.h"
#include "view/NetworkView.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <ctime>

namespace {
constexpr int baud = 9600;
constexpr int bitsPerByte = 10; // start, 8 data, stop
constexpr int reportIntervalMs = 3000;

NetworkOptions optionsFor(int nodes, quint32 seed)
{
    NetworkOptions options;
    options.nodes = nodes;
    options.reportIntervalMs = reportIntervalMs;
    options.seed = seed;
    // The constructor loops until every node has been heard, so nodes that join late or fall
    // silent are switched off.
    options.lateJoiners = false;
    options.silences = false;
    return options;
}

std::unique_ptr<BenchNetwork>& sharedNetwork()
{
    static std::unique_ptr<BenchNetwork> network;
    return network;
}
} // namespace

double reportLineSeconds()
{
    const int bytes = Frame::overhead + DongleWire::dataIndicationLength;
    // 13 bytes make 130 bits, which at 9600 baud take about 13.5 ms.
    return double(bytes * bitsPerByte) / baud;
}

QByteArray queuedFrame(const QByteArray& wire)
{
    return wire.mid(1, wire.size() - 2);
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line holds a label, padding, a number and "kB": "VmRSS:  20480 kB" gives 20480 /
        // 1024 = 20.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

QByteArray planPicture(int side)
{
    static QHash<int, QByteArray> made;
    if (made.contains(side))
        return made.value(side);
    QImage plan(side, side, QImage::Format_Grayscale8);
    plan.fill(Qt::white);
    QPainter painter(&plan);
    // A side of 8000 gives rooms of 500 pixels and walls of 12; the minimums of 40 and 2 keep
    // small plans legible.
    const int room = std::max(40, side / 16);
    const int wall = std::max(2, room / 40);
    painter.setPen(QPen(Qt::black, wall));
    for (int x = 0; x < side; x += room) {
        for (int y = 0; y < side; y += room) {
            painter.drawRect(x, y, room, room);
            // A door in each room's lower wall, and a desk.
            painter.fillRect(x + room / 3, y + room - wall, room / 5, 2 * wall, Qt::white);
            painter.fillRect(x + room / 5, y + room / 5, room / 4, room / 8, Qt::lightGray);
        }
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    plan.save(&buffer, "png");
    made.insert(side, bytes);
    return bytes;
}

quint16 addressOf(const QByteArray& frame)
{
    // Low byte first: 0x6F then 0x79 gives 0x796F. The quint8 casts stop a negative char from
    // spreading its sign into the high byte. The frame must be stripped already and hold at least
    // five bytes.
    return quint16(quint8(frame[3]) | quint8(frame[4]) << 8);
}

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

BenchNetwork::BenchNetwork(int nodes, quint32 networkSeed)
    : nodeCount(nodes), seed(networkSeed), list(std::make_unique<NodeList>()),
      networkView(std::make_unique<NetworkView>(*list)),
      ioHandler(std::make_unique<DongleLink>(nullptr))
{
    connectReports(*ioHandler, *list);
    // Reports arrive in the order the nodes speak, so ancestors may first
    // show up as placeholders, as they do on a real line.
    SimulatedNetwork network(optionsFor(nodes, seed));
    QSet<quint16> heard;
    // Simulated time moves on by one report interval per round. A node heard again is delivered
    // again but enters known only once.
    for (qint64 until = reportIntervalMs; heard.size() < network.nodes().size();
         until += reportIntervalMs) {
        for (const SimReport& report : network.advanceTo(until)) {
            deliver(queuedFrame(report.frame));
            if (!heard.contains(report.address)) {
                heard.insert(report.address);
                known.append(report.address);
            }
        }
    }
    settle();
}

void BenchNetwork::settle()
{
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
}

// Defaulted here, where the types the header only declares are complete. Members go in reverse
// order, so the view is destroyed before the list it refers to.
BenchNetwork::~BenchNetwork() = default;

void BenchNetwork::deliver(const QByteArray& frame)
{
    ioHandler->handleFrame(frame);
    networkView->applyPendingChanges();
}

QList<QByteArray> BenchNetwork::knownReports() const
{
    // Shuffles a copy with a generator seeded afresh, so each call returns the same frames. The
    // upper bounds are exclusive: 15 to 29 and 27 to 35.
    QList<quint16> order = known;
    QRandomGenerator rng(seed);
    std::shuffle(order.begin(), order.end(), rng);
    QList<QByteArray> frames;
    for (quint16 address : std::as_const(order)) {
        const auto temperature = qint8(rng.bounded(15, 30));
        const auto voltage = qint8(rng.bounded(27, 36));
        frames.append(queuedFrame(DongleWire::dataIndication(address, temperature, voltage)));
    }
    return frames;
}

QList<QByteArray> BenchNetwork::newcomerReports(int count) const
{
    // The first nodes of a larger network with the same seed are this network.
    const SimulatedNetwork larger(optionsFor(nodeCount + 4 * count, seed));
    // For 2000 nodes and a count of 16, the larger network has 2064, leaving 64 candidates. Those
    // whose parent is itself a newcomer are passed over, so fewer than count frames may come back.
    const QSet<quint16> knownSet(known.cbegin(), known.cend());
    QList<QByteArray> frames;
    for (int i = nodeCount; i < larger.nodes().size() && frames.size() < count; ++i) {
        const SimNode& node = larger.nodes().at(i);
        if (node.parent == 0 || knownSet.contains(node.parent))
            frames.append(queuedFrame(DongleWire::dataIndication(node.address, 21, 30)));
    }
    return frames;
}

// Leaves known untouched, so knownReports() still includes a forgotten node.
void BenchNetwork::forget(quint16 address)
{
    const int index = list->indexOfAddress(address);
    if (index > 0)
        networkView->removeNodeItem(index);
}

BenchNetwork& BenchNetwork::shared(int nodes)
{
    std::unique_ptr<BenchNetwork>& network = sharedNetwork();
    if (!network || network->nodes() != nodes) {
        // Frees the old network before building the next, as assignment alone would hold both for
        // a while. References from earlier calls dangle from here on.
        network.reset();
        network = std::make_unique<BenchNetwork>(nodes, 7);
    }
    return *network;
}

// The static holder would otherwise keep the view until after main returns, and a widget must be
// destroyed before its QApplication.
void BenchNetwork::releaseShared()
{
    sharedNetwork().reset();
}
