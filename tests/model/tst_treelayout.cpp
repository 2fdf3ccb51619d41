#include "TreeAddress.h"
#include "model/TreeLayout.h"

#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cmath>

namespace {

// The test's own picture of a network, built by the forward addressing rules.
struct Network
{
    struct Member
    {
        quint16 parent = 0;
        int depth = 0;
        bool endDevice = false;
    };
    QMap<quint16, Member> members; // the sink is not listed

    int depthOf(quint16 address) const { return address == 0 ? 0 : members.value(address).depth; }
    QVector<quint16> leaves() const
    {
        QSet<quint16> parents;
        for (const Member& member : members)
            parents.insert(member.parent);
        QVector<quint16> found;
        for (auto it = members.begin(); it != members.end(); ++it) {
            if (!parents.contains(it.key()))
                found.append(it.key());
        }
        return found;
    }
    void join(TreeLayout& layout, quint16 address, quint16 parent, bool endDevice)
    {
        members.insert(address, Member{parent, depthOf(parent) + 1, endDevice});
        QVERIFY(layout.insert(address, parent, endDevice));
    }
    void leave(TreeLayout& layout, quint16 address)
    {
        members.remove(address);
        QVERIFY(layout.remove(address));
    }
};

quint16 endDevice(quint16 parent, int parentDepth, int n)
{
    return TreeAddress::endDeviceChild(parent, parentDepth, n);
}

quint16 router(quint16 parent, int parentDepth, int k)
{
    return TreeAddress::routerChild(parent, parentDepth, k);
}

// A node that may join now, under a router (or the sink) that is there; 0 when
// the draw found no free address.
quint16 drawNewcomer(const Network& network, QRandomGenerator& random, quint16& parent,
                     bool& isEndDevice)
{
    QVector<quint16> parents{0};
    for (auto it = network.members.begin(); it != network.members.end(); ++it) {
        if (!it->endDevice && TreeAddress::canHaveChildren(it->depth))
            parents.append(it.key());
    }
    parent = parents[random.bounded(int(parents.size()))];
    const int depth = network.depthOf(parent);
    isEndDevice = random.bounded(3) != 0;
    const quint16 address =
        isEndDevice ? endDevice(parent, depth, random.bounded(TreeAddress::maxEndDevices))
                    : router(parent, depth, random.bounded(TreeAddress::maxRouters));
    return network.members.contains(address) ? 0 : address;
}

// As drawNewcomer(), trying a few times.
quint16 randomNewcomer(const Network& network, QRandomGenerator& random, quint16& parent,
                       bool& isEndDevice)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const quint16 address = drawNewcomer(network, random, parent, isEndDevice);
        if (address != 0)
            return address;
    }
    return 0;
}

QRectF ball(const TreeLayout& layout, quint16 address)
{
    const qreal radius = layout.metrics().diameter / 2;
    return QRectF(layout.position(address) - QPointF(radius, radius),
                  QSizeF(2 * radius, 2 * radius));
}

// What breaks the layout's frame: the count, the bounds, or two balls closer
// than a diameter and the spacing; empty when nothing does.
QString frameFaultIn(const TreeLayout& layout, const Network& network)
{
    if (layout.count() != network.members.size() + 1)
        return QStringLiteral("%1 nodes laid out, %2 in the network")
            .arg(layout.count())
            .arg(network.members.size() + 1);

    QVector<quint16> all = network.members.keys().toVector();
    all.append(0);
    QRectF everything;
    for (quint16 address : all)
        everything |= ball(layout, address);
    if (layout.bounds() != everything)
        return QStringLiteral("bounds are not those of the balls");

    // A sweep along x.
    const qreal least = layout.metrics().diameter + layout.metrics().spacing;
    std::sort(all.begin(), all.end(), [&layout](quint16 a, quint16 b) {
        return layout.position(a).x() < layout.position(b).x();
    });
    for (int i = 0; i < all.size(); ++i) {
        const QPointF here = layout.position(all[i]);
        for (int j = i + 1; j < all.size() && layout.position(all[j]).x() - here.x() < least; ++j) {
            const QPointF there = layout.position(all[j]);
            if (std::hypot(there.x() - here.x(), there.y() - here.y()) < least)
                return QStringLiteral("%1 and %2 too close").arg(all[i]).arg(all[j]);
        }
    }
    return QString();
}

// What is wrong with the layout of this network; empty when nothing is.
QString faultIn(const TreeLayout& layout, const Network& network)
{
    if (const QString fault = frameFaultIn(layout, network); !fault.isEmpty())
        return fault;

    // Each subtree's region: the rectangle around its balls.
    QMap<quint16, QRectF> regions;
    for (auto it = network.members.begin(); it != network.members.end(); ++it) {
        if (layout.position(it.key()).y() <= layout.position(it->parent).y())
            return QStringLiteral("%1 not below its parent").arg(it.key());
        const QRectF own = ball(layout, it.key());
        for (quint16 up = it.key(); up != 0; up = network.members.value(up).parent)
            regions[up] |= own;
    }
    QMap<quint16, QVector<quint16>> childrenOf;
    for (auto it = network.members.begin(); it != network.members.end(); ++it)
        childrenOf[it->parent].append(it.key());
    for (const QVector<quint16>& siblings : childrenOf) {
        for (int i = 0; i < siblings.size(); ++i) {
            for (int j = i + 1; j < siblings.size(); ++j) {
                if (regions[siblings[i]].intersects(regions[siblings[j]]))
                    return QStringLiteral("regions of %1 and %2 meet")
                        .arg(siblings[i])
                        .arg(siblings[j]);
            }
        }
    }
    return QString();
}

// The same network laid out afresh, its nodes inserted parents first but
// otherwise in a shuffled order.
QString differenceFromFresh(const TreeLayout& layout, const Network& network,
                            QRandomGenerator& random)
{
    QVector<quint16> order = network.members.keys().toVector();
    std::shuffle(order.begin(), order.end(), random);
    std::stable_sort(order.begin(), order.end(), [&network](quint16 a, quint16 b) {
        return network.depthOf(a) < network.depthOf(b);
    });
    TreeLayout fresh;
    for (auto pin = layout.pinned().begin(); pin != layout.pinned().end(); ++pin)
        fresh.pin(pin.key(), pin.value());
    for (quint16 address : order) {
        const Network::Member member = network.members.value(address);
        fresh.insert(address, member.parent, member.endDevice);
    }
    fresh.arrangeAll();
    order.append(0);
    for (quint16 address : order) {
        if (fresh.position(address) != layout.position(address))
            return QStringLiteral("%1 at (%2, %3), afresh at (%4, %5)")
                .arg(address)
                .arg(layout.position(address).x())
                .arg(layout.position(address).y())
                .arg(fresh.position(address).x())
                .arg(fresh.position(address).y());
    }
    return QString();
}

// How far a ball's centre stands from the edge between from and to.
qreal distanceFromEdge(QPointF centre, QPointF from, QPointF to)
{
    const QPointF along = to - from;
    const qreal t = std::clamp(
        QPointF::dotProduct(centre - from, along) / QPointF::dotProduct(along, along), 0.0, 1.0);
    const QPointF gap = from + t * along - centre;
    return std::hypot(gap.x(), gap.y());
}

// Routers under the sink in address order, each with end devices under it.
void joinRoutersWithEndDevices(TreeLayout& layout, Network& network, int routers, int endDevices)
{
    for (int k = 0; k < routers; ++k) {
        const quint16 parent = router(0, 0, k);
        network.join(layout, parent, 0, false);
        for (int n = 0; n < endDevices; ++n)
            network.join(layout, endDevice(parent, 1, n), parent, true);
    }
}

// The first edge that runs over a ball other than its ends', as text; empty
// when every edge keeps off the other balls.
QString edgeOverBall(const TreeLayout& layout, const Network& network)
{
    const qreal radius = layout.metrics().diameter / 2;
    QVector<quint16> all = network.members.keys().toVector();
    all.append(0);
    for (auto child = network.members.begin(); child != network.members.end(); ++child) {
        const QPointF from = layout.position(child.key());
        const QPointF to = layout.position(child->parent);
        for (quint16 other : all) {
            if (other == child.key() || other == child->parent)
                continue;
            if (distanceFromEdge(layout.position(other), from, to) < radius)
                return QStringLiteral("edge from %1 to %2 over %3")
                    .arg(child.key())
                    .arg(child->parent)
                    .arg(other);
        }
    }
    return QString();
}

// What is wrong with a layout around pins: a pinned node off its pin, or
// another node not below its parent; empty when nothing is.
QString pinFaultIn(const TreeLayout& layout, const Network& network)
{
    if (const QString fault = frameFaultIn(layout, network); !fault.isEmpty())
        return fault;
    for (auto it = network.members.begin(); it != network.members.end(); ++it) {
        if (layout.isPinned(it.key())) {
            if (layout.position(it.key()) != layout.pinned().value(it.key()))
                return QStringLiteral("%1 off its pin").arg(it.key());
        } else if (layout.position(it.key()).y() <= layout.position(it->parent).y()) {
            return QStringLiteral("%1 not below its parent").arg(it.key());
        }
    }
    return QString();
}

// A network of about this size, grown at random.
Network randomNetwork(TreeLayout& layout, QRandomGenerator& random, int size)
{
    Network network;
    for (int i = 0; i < size; ++i) {
        quint16 parent = 0;
        bool isEndDevice = false;
        const quint16 address = randomNewcomer(network, random, parent, isEndDevice);
        if (address != 0)
            network.join(layout, address, parent, isEndDevice);
    }
    return network;
}

QMap<quint16, QPointF> positions(const TreeLayout& layout, const Network& network)
{
    QMap<quint16, QPointF> places{{0, layout.position(0)}};
    for (auto it = network.members.begin(); it != network.members.end(); ++it)
        places.insert(it.key(), layout.position(it.key()));
    return places;
}

// The nodes that are new or stand elsewhere than before, in address order.
QVector<quint16> movedSince(const QMap<quint16, QPointF>& before,
                            const QMap<quint16, QPointF>& after)
{
    QVector<quint16> moved;
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            moved.append(it.key());
    }
    return moved;
}

} // namespace

class TestTreeLayout : public QObject
{
    Q_OBJECT

private slots:
    void randomNetworksStayTidy_data();
    void randomNetworksStayTidy();
    void siblingsFollowAddressOrder();
    void endDevicesFormAGridWithClearEdges_data();
    void endDevicesFormAGridWithClearEdges();
    void endDevicesStayUnderTheirParent();
    void subtreesWrapToTheAspect_data();
    void subtreesWrapToTheAspect();
    void edgesPassClearOfTheirRow();
    void edgesToLowerRowsPassThroughTheBlock_data();
    void edgesToLowerRowsPassThroughTheBlock();
    void edgesKeepOffOtherBalls_data();
    void edgesKeepOffOtherBalls();
    void edgesToWrappedRowsKeepOffOtherBalls_data();
    void edgesToWrappedRowsKeepOffOtherBalls();
    void aShortSubtreeLeavesRoomUnderIt();
    void aChangeMovesOnlyWhatItMust_data();
    void aChangeMovesOnlyWhatItMust();
    void refusesWhatWouldBreakTheTree();
    void othersKeepOffPinnedNodes_data();
    void othersKeepOffPinnedNodes();
};

void TestTreeLayout::randomNetworksStayTidy_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("size"); // about where the network settles
    QTest::addColumn<int>("steps");
    QTest::newRow("small") << 1u << 60 << 120;
    QTest::newRow("mid") << 2u << 600 << 60;
    QTest::newRow("large") << 3u << 2000 << 40;
}

void TestTreeLayout::randomNetworksStayTidy()
{
    QFETCH(quint32, seed);
    QFETCH(int, size);
    QFETCH(int, steps);
    QRandomGenerator random(seed);
    TreeLayout layout;
    Network network;
    layout.update();
    QMap<quint16, QPointF> before = positions(layout, network);

    for (int step = 0; step < steps; ++step) {
        // The first step builds most of the network; then half the steps
        // change one node, the others a batch, and joins outweigh leaves
        // until the network reaches its size.
        const int count = int(network.members.size());
        const int batch = step == 0           ? size * 3 / 4
                          : random.bounded(2) ? 1
                                              : 1 + random.bounded(std::max(1, size / 10));
        QSet<quint16> joined;
        for (int i = 0; i < batch; ++i) {
            const int joinShare = network.members.size() < size ? 3 : 1;
            if (step == 0 || network.members.isEmpty() || random.bounded(joinShare + 1) != 0) {
                quint16 parent = 0;
                bool isEndDevice = false;
                const quint16 address = randomNewcomer(network, random, parent, isEndDevice);
                if (address != 0) {
                    network.join(layout, address, parent, isEndDevice);
                    joined.insert(address);
                }
            } else {
                const QVector<quint16> leaves = network.leaves();
                network.leave(layout, leaves[random.bounded(int(leaves.size()))]);
            }
        }
        const QVector<quint16> reported = layout.update();
        const QMap<quint16, QPointF> after = positions(layout, network);
        const QString where = QStringLiteral("step %1, %2 nodes (was %3): ")
                                  .arg(step)
                                  .arg(network.members.size())
                                  .arg(count);
        // A node that left and came back counts as placed anew, even on its old spot.
        QVector<quint16> expected = movedSince(before, after);
        for (quint16 address : joined) {
            if (network.members.contains(address) && !expected.contains(address))
                expected.append(address);
        }
        std::sort(expected.begin(), expected.end());
        QVERIFY2(reported == expected, qPrintable(where + "moves misreported"));
        const QString fault = faultIn(layout, network);
        QVERIFY2(fault.isEmpty(), qPrintable(where + fault));
        const QString difference = differenceFromFresh(layout, network, random);
        QVERIFY2(difference.isEmpty(), qPrintable(where + difference));
        before = after;
    }
}

void TestTreeLayout::siblingsFollowAddressOrder()
{
    TreeLayout layout;
    Network network;
    // Joined out of order: an end device, then the routers backwards.
    const quint16 lone = endDevice(0, 0, 0);
    network.join(layout, lone, 0, true);
    for (int k = 2; k >= 0; --k)
        network.join(layout, router(0, 0, k), 0, false);
    layout.update();
    QVERIFY2(faultIn(layout, network).isEmpty(), qPrintable(faultIn(layout, network)));

    // The routers stand left to right in address order; the end device in
    // their row, right under its parent.
    const qreal y = layout.position(lone).y();
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(layout.position(router(0, 0, k)).y(), y);
        if (k > 0)
            QVERIFY(layout.position(router(0, 0, k - 1)).x() <
                    layout.position(router(0, 0, k)).x());
    }
    QCOMPARE(layout.position(lone).x(), layout.position(0).x());
}

void TestTreeLayout::endDevicesFormAGridWithClearEdges_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("eight") << 8;
    QTest::newRow("ten") << 10;
    QTest::newRow("a full block") << TreeAddress::maxEndDevices;
}

void TestTreeLayout::endDevicesFormAGridWithClearEdges()
{
    // A square view leaves no room for the block in one row; the lower rows
    // take only cells whose edges pass clear of the end devices above.
    QFETCH(int, count);
    TreeLayout layout;
    layout.setAspectRatio(1.0);
    Network network;
    const quint16 parent = router(0, 0, 0);
    network.join(layout, parent, 0, false);
    for (int n = count - 1; n >= 0; --n)
        network.join(layout, endDevice(parent, 1, n), parent, true);
    layout.update();
    QVERIFY2(faultIn(layout, network).isEmpty(), qPrintable(faultIn(layout, network)));
    QVERIFY2(edgeOverBall(layout, network).isEmpty(), qPrintable(edgeOverBall(layout, network)));

    // Cells one pitch apart, filled row by row in address order, in more
    // than one row and narrower than one.
    const qreal step = layout.metrics().diameter + layout.metrics().spacing;
    const QPointF first = layout.position(endDevice(parent, 1, 0));
    QVERIFY(first.y() > layout.position(parent).y());
    qreal right = first.x();
    for (int n = 1; n < count; ++n) {
        const QPointF at = layout.position(endDevice(parent, 1, n));
        const QPointF before = layout.position(endDevice(parent, 1, n - 1));
        const QPointF cell = (at - first) / step;
        QCOMPARE(cell, QPointF(std::round(cell.x()), std::round(cell.y())));
        QVERIFY(at.y() > before.y() || (at.y() == before.y() && at.x() > before.x()));
        right = std::max(right, at.x());
    }
    QVERIFY(layout.position(endDevice(parent, 1, count - 1)).y() > first.y());
    QVERIFY(right - first.x() < (count - 1) * step);
}

void TestTreeLayout::endDevicesStayUnderTheirParent()
{
    // So many routers that they wrap: the end devices still stand in the
    // first row, under the sink, not after the routers in a row below.
    TreeLayout layout;
    layout.setAspectRatio(0.5);
    Network network;
    for (int k = 0; k < TreeAddress::maxRouters; ++k)
        network.join(layout, router(0, 0, k), 0, false);
    for (int n = 0; n < TreeAddress::maxEndDevices; ++n)
        network.join(layout, endDevice(0, 0, n), 0, true);
    layout.update();
    QVERIFY2(faultIn(layout, network).isEmpty(), qPrintable(faultIn(layout, network)));

    const QPointF last = layout.position(router(0, 0, TreeAddress::maxRouters - 1));
    const QPointF first = layout.position(endDevice(0, 0, 0));
    QVERIFY(first.y() <= layout.position(router(0, 0, 0)).y());
    qreal left = first.x();
    qreal right = first.x();
    for (int n = 0; n < TreeAddress::maxEndDevices; ++n) {
        const QPointF at = layout.position(endDevice(0, 0, n));
        QVERIFY(at.y() < last.y());
        left = std::min(left, at.x());
        right = std::max(right, at.x());
    }
    QVERIFY(left <= layout.position(0).x() && layout.position(0).x() <= right);
}

void TestTreeLayout::subtreesWrapToTheAspect_data()
{
    QTest::addColumn<qreal>("aspect");
    QTest::addColumn<int>("rows");
    QTest::newRow("tall") << 0.5 << 3;
    QTest::newRow("16:9") << 16.0 / 9.0 << 2;
    QTest::newRow("very wide") << 8.0 << 1;
}

void TestTreeLayout::subtreesWrapToTheAspect()
{
    QFETCH(qreal, aspect);
    QFETCH(int, rows);
    TreeLayout layout;
    layout.setAspectRatio(aspect);
    Network network;
    joinRoutersWithEndDevices(layout, network, TreeAddress::maxRouters, TreeAddress::maxEndDevices);
    layout.update();
    QVERIFY2(faultIn(layout, network).isEmpty(), qPrintable(faultIn(layout, network)));

    // The routers stand in rows of equal length, in address order.
    QVector<qreal> rowY;
    for (int k = 0; k < TreeAddress::maxRouters; ++k) {
        const QPointF at = layout.position(router(0, 0, k));
        if (rowY.isEmpty() || at.y() > rowY.last())
            rowY.append(at.y());
        QCOMPARE(at.y(), rowY.last());
        if (k % (TreeAddress::maxRouters / rows) != 0)
            QVERIFY(at.x() > layout.position(router(0, 0, k - 1)).x());
    }
    QCOMPARE(rowY.size(), rows);
}

void TestTreeLayout::edgesPassClearOfTheirRow()
{
    // One wide row: the outer children's edges slant, and would graze the
    // balls next to them if the row hung as close as a narrow one.
    TreeLayout layout;
    layout.setAspectRatio(20.0);
    Network network;
    for (int k = 0; k < TreeAddress::maxRouters; ++k)
        network.join(layout, router(0, 0, k), 0, false);
    for (int n = 0; n < 2; ++n)
        network.join(layout, endDevice(0, 0, n), 0, true);
    layout.update();

    const qreal clear = (layout.metrics().diameter + layout.metrics().spacing) / 2;
    const QPointF parent = layout.position(0);
    for (auto child = network.members.begin(); child != network.members.end(); ++child) {
        QCOMPARE(layout.position(child.key()).y(), layout.position(router(0, 0, 0)).y());
        const QPointF edge = layout.position(child.key()) - parent;
        for (auto other = network.members.begin(); other != network.members.end(); ++other) {
            if (other == child)
                continue;
            const QPointF centre = layout.position(other.key()) - parent;
            const qreal distance = std::abs(edge.x() * centre.y() - edge.y() * centre.x()) /
                                   std::hypot(edge.x(), edge.y());
            QVERIFY2(distance >= clear,
                     qPrintable(
                         QStringLiteral("edge to %1 grazes %2").arg(child.key()).arg(other.key())));
        }
    }
}

void TestTreeLayout::edgesToLowerRowsPassThroughTheBlock_data()
{
    QTest::addColumn<qreal>("aspect");
    QTest::addColumn<int>("endDevices"); // under the sink
    QTest::newRow("tall view, a few end devices") << 0.5 << 4;
    QTest::newRow("square view, half a block") << 1.0 << 7;
    QTest::newRow("tall view, half a block") << 0.5 << 7;
}

void TestTreeLayout::edgesToLowerRowsPassThroughTheBlock()
{
    // The routers wrap into rows below the sink's end devices: their edges
    // pass between those end devices, which leave gaps for them.
    QFETCH(qreal, aspect);
    QFETCH(int, endDevices);
    TreeLayout layout;
    layout.setAspectRatio(aspect);
    Network network;
    joinRoutersWithEndDevices(layout, network, TreeAddress::maxRouters, 3);
    for (int n = 0; n < endDevices; ++n)
        network.join(layout, endDevice(0, 0, n), 0, true);
    layout.update();
    QVERIFY2(faultIn(layout, network).isEmpty(), qPrintable(faultIn(layout, network)));
    QVERIFY(layout.position(router(0, 0, TreeAddress::maxRouters - 1)).y() >
            layout.position(router(0, 0, 0)).y());

    const qreal radius = layout.metrics().diameter / 2;
    const QPointF sink = layout.position(0);
    for (int k = 0; k < TreeAddress::maxRouters; ++k) {
        for (int n = 0; n < endDevices; ++n) {
            QVERIFY2(
                distanceFromEdge(layout.position(endDevice(0, 0, n)), sink,
                                 layout.position(router(0, 0, k))) >= radius,
                qPrintable(QStringLiteral("edge to router %1 over end device %2").arg(k).arg(n)));
        }
    }
}

void TestTreeLayout::edgesKeepOffOtherBalls_data()
{
    // Routers under the sink, and end devices under each of them.
    QTest::addColumn<qreal>("aspect");
    QTest::addColumn<int>("routers");
    QTest::addColumn<int>("endDevices");
    QTest::newRow("a few end devices") << 16.0 / 9.0 << 1 << 5;
    QTest::newRow("routers with a few end devices") << 16.0 / 9.0 << 3 << 4;
    QTest::newRow("many routers, wide view") << 8.0 << TreeAddress::maxRouters << 6;
}

void TestTreeLayout::edgesKeepOffOtherBalls()
{
    // Where the view's shape leaves room, end devices stand in one row and
    // subtrees are not wrapped, so no edge runs under another ball.
    QFETCH(qreal, aspect);
    QFETCH(int, routers);
    QFETCH(int, endDevices);
    TreeLayout layout;
    layout.setAspectRatio(aspect);
    Network network;
    joinRoutersWithEndDevices(layout, network, routers, endDevices);
    layout.update();
    QVERIFY2(faultIn(layout, network).isEmpty(), qPrintable(faultIn(layout, network)));
    QVERIFY2(edgeOverBall(layout, network).isEmpty(), qPrintable(edgeOverBall(layout, network)));
}

void TestTreeLayout::edgesToWrappedRowsKeepOffOtherBalls_data()
{
    // Routers under the sink in a square view, end devices under each.
    QTest::addColumn<int>("routers");
    QTest::addColumn<int>("endDevices");
    QTest::newRow("three routers") << 3 << 5;
    QTest::newRow("four routers") << 4 << 6;
    QTest::newRow("five routers") << 5 << 3;
}

void TestTreeLayout::edgesToWrappedRowsKeepOffOtherBalls()
{
    // Too many subtrees for one row: the wrapped ones stand where their
    // edges pass between the subtrees above.
    QFETCH(int, routers);
    QFETCH(int, endDevices);
    TreeLayout layout;
    layout.setAspectRatio(1.0);
    Network network;
    joinRoutersWithEndDevices(layout, network, routers, endDevices);
    layout.update();
    QVERIFY2(faultIn(layout, network).isEmpty(), qPrintable(faultIn(layout, network)));
    QVERIFY(layout.position(router(0, 0, routers - 1)).y() > layout.position(router(0, 0, 0)).y());
    QVERIFY2(edgeOverBall(layout, network).isEmpty(), qPrintable(edgeOverBall(layout, network)));
}

void TestTreeLayout::aShortSubtreeLeavesRoomUnderIt()
{
    // A deep subtree first, then leaf routers, in a square view: some of the
    // wrapped routers hang under the short ones, above the deep one's lowest
    // ball.
    TreeLayout layout;
    layout.setAspectRatio(1.0);
    Network network;
    quint16 deep = router(0, 0, 0);
    network.join(layout, deep, 0, false);
    for (int depth = 1; depth < 3; ++depth) {
        for (int n = 0; n < 3; ++n)
            network.join(layout, endDevice(deep, depth, n), deep, true);
        const quint16 below = router(deep, depth, 0);
        network.join(layout, below, deep, false);
        deep = below;
    }
    for (int k = 1; k < TreeAddress::maxRouters; ++k)
        network.join(layout, router(0, 0, k), 0, false);
    layout.update();
    QVERIFY2(faultIn(layout, network).isEmpty(), qPrintable(faultIn(layout, network)));

    const qreal firstRow = layout.position(router(0, 0, 0)).y();
    const qreal lowest = layout.position(deep).y();
    int tucked = 0;
    for (int k = 1; k < TreeAddress::maxRouters; ++k) {
        const qreal y = layout.position(router(0, 0, k)).y();
        tucked += y > firstRow && y < lowest;
    }
    QVERIFY(tucked > 0);
}

void TestTreeLayout::aChangeMovesOnlyWhatItMust_data()
{
    const quint16 b = router(0, 0, 1);
    const quint16 newRouter = router(0, 0, 2);
    QTest::addColumn<int>("blockSize"); // end devices under b
    QTest::addColumn<bool>("join");     // else the last end device leaves
    QTest::addColumn<quint16>("address");
    QTest::addColumn<quint16>("parent");
    QTest::addColumn<bool>("isEndDevice");
    QTest::addColumn<QVector<quint16>>("moved");
    // The block widens or narrows to the right: a's subtree to its left
    // stays, b and the sink centre themselves over their rows again.
    QTest::newRow("end device joins") << 3 << true << endDevice(b, 1, 3) << b << true
                                      << QVector<quint16>{0, b, endDevice(b, 1, 3)};
    QTest::newRow("end device leaves")
        << 4 << false << endDevice(b, 1, 3) << b << true << QVector<quint16>{0, b};
    // The row widens to the right: its older members stay, the sink centres
    // itself over the row again.
    QTest::newRow("router joins at the end of the row")
        << 0 << true << newRouter << quint16(0) << false << QVector<quint16>{0, newRouter};
}

void TestTreeLayout::aChangeMovesOnlyWhatItMust()
{
    QFETCH(int, blockSize);
    QFETCH(bool, join);
    QFETCH(quint16, address);
    QFETCH(quint16, parent);
    QFETCH(bool, isEndDevice);
    QFETCH(QVector<quint16>, moved);
    const quint16 a = router(0, 0, 0);
    const quint16 b = router(0, 0, 1);
    TreeLayout layout;
    layout.setAspectRatio(0.5);
    Network network;
    network.join(layout, a, 0, false);
    network.join(layout, b, 0, false);
    network.join(layout, endDevice(a, 1, 0), a, true);
    for (int n = 0; n < blockSize; ++n)
        network.join(layout, endDevice(b, 1, n), b, true);
    layout.update();
    const QMap<quint16, QPointF> before = positions(layout, network);

    if (join)
        network.join(layout, address, parent, isEndDevice);
    else
        network.leave(layout, address);
    QCOMPARE(layout.update(), moved);
    QCOMPARE(movedSince(before, positions(layout, network)), moved);
    QVERIFY2(faultIn(layout, network).isEmpty(), qPrintable(faultIn(layout, network)));
}

void TestTreeLayout::refusesWhatWouldBreakTheTree()
{
    TreeLayout layout;
    QVERIFY(layout.insert(1, 0, false));
    QVERIFY(layout.insert(2, 1, false));
    QVERIFY(!layout.insert(7, 3, true));  // the parent is not there
    QVERIFY(!layout.insert(1, 2, false)); // under its own child
    QVERIFY(!layout.insert(0, 1, false));
    QVERIFY(!layout.remove(1)); // still a parent
    QVERIFY(!layout.remove(0));
    QVERIFY(!layout.remove(9));
    layout.update();
    QCOMPARE(layout.count(), 3);
    QVERIFY(layout.position(2).y() > layout.position(1).y());
    QVERIFY(layout.remove(2));
    layout.clear();
    QCOMPARE(layout.count(), 1);
    QVERIFY(layout.contains(0));
    QVERIFY(!layout.contains(1));
}

enum class PinSpot {
    Scattered, // anywhere over the tidy picture
    OnAnother, // where the tidy layout puts another node
    AboveTheSink,
};

void TestTreeLayout::othersKeepOffPinnedNodes_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("pinCount");
    QTest::addColumn<PinSpot>("spot");
    QTest::addColumn<bool>("pinnedFirst"); // pins set before the nodes join, as at start
    QTest::newRow("one pinned over the picture") << 11u << 40 << 1 << PinSpot::Scattered << false;
    QTest::newRow("pinned onto other nodes") << 12u << 80 << 6 << PinSpot::OnAnother << false;
    QTest::newRow("pinned above the sink") << 13u << 60 << 4 << PinSpot::AboveTheSink << false;
    QTest::newRow("many pins, large network") << 14u << 1500 << 60 << PinSpot::Scattered << false;
    QTest::newRow("pinned before joining") << 15u << 300 << 20 << PinSpot::OnAnother << true;
}

void TestTreeLayout::othersKeepOffPinnedNodes()
{
    QFETCH(quint32, seed);
    QFETCH(int, size);
    QFETCH(int, pinCount);
    QFETCH(PinSpot, spot);
    QFETCH(bool, pinnedFirst);
    QRandomGenerator random(seed);
    TreeLayout tidy;
    const Network network = randomNetwork(tidy, random, size);
    tidy.update();
    const QMap<quint16, QPointF> tidyPlaces = positions(tidy, network);

    // Pins on whole units and a ball's room apart, as the user drops them.
    const qreal least = tidy.metrics().diameter + tidy.metrics().spacing;
    const QVector<quint16> members = network.members.keys().toVector();
    QMap<quint16, QPointF> pins;
    const QRectF over = tidy.bounds();
    while (pins.size() < pinCount) {
        const quint16 address = members[random.bounded(int(members.size()))];
        QPointF at;
        switch (spot) {
        case PinSpot::Scattered:
            at = QPointF(std::round(over.left() + random.bounded(over.width())),
                         std::round(over.top() + random.bounded(over.height())));
            break;
        case PinSpot::OnAnother:
            at = tidyPlaces.value(members[random.bounded(int(members.size()))]);
            break;
        case PinSpot::AboveTheSink:
            at = tidy.position(0) + QPointF(std::round((random.bounded(2.0) - 1) * over.width()),
                                            -least * (1 + random.bounded(3)));
            break;
        }
        const bool roomy = std::all_of(pins.begin(), pins.end(), [&](const QPointF& other) {
            return std::hypot(other.x() - at.x(), other.y() - at.y()) >= least;
        });
        if (roomy && !pins.contains(address))
            pins.insert(address, at);
    }

    TreeLayout layout;
    for (auto pin = pins.begin(); pin != pins.end() && pinnedFirst; ++pin)
        layout.pin(pin.key(), pin.value());
    for (auto it = network.members.begin(); it != network.members.end(); ++it)
        layout.insert(it.key(), it->parent, it->endDevice);
    layout.update();
    const QMap<quint16, QPointF> before = positions(layout, network);
    for (auto pin = pins.begin(); pin != pins.end() && !pinnedFirst; ++pin)
        layout.pin(pin.key(), pin.value());
    const QVector<quint16> reported = layout.update();
    QCOMPARE(reported, movedSince(before, positions(layout, network)));
    QVERIFY2(pinFaultIn(layout, network).isEmpty(), qPrintable(pinFaultIn(layout, network)));
    const QString difference = differenceFromFresh(layout, network, random);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // Without its pins the network is tidy again, every node at its old place.
    for (auto pin = pins.begin(); pin != pins.end(); ++pin)
        layout.unpin(pin.key());
    layout.update();
    QVERIFY2(faultIn(layout, network).isEmpty(), qPrintable(faultIn(layout, network)));
    QCOMPARE(positions(layout, network), tidyPlaces);
}

QTEST_GUILESS_MAIN(TestTreeLayout)
#include "tst_treelayout.moc"
