/*
 * Checks the tree address arithmetic from three sides: fixed numbers for TreeAddress, a walk over
 * the complete tree, and the nodes SimulatedNetwork generates. For the last two, each address goes
 * through NodeList::deriveAncestry, and the role, depth and ancestors it derives must equal what
 * was meant. The sink has address 0 and is not itself among the nodes checked.
 */
#include "SimulatedNetwork.h"
#include "TreeAddress.h"
#include "model/NodeList.h"

#include <QSet>
#include <QtTest>

// The simulated network must put every node where the monitor's address walk
// will look for it; otherwise the view would show a different tree than the
// one the simulation meant.
class TestSimAddresses : public QObject
{
    Q_OBJECT

private:
    struct Expected
    {
        int address;
        int depth;
        NodeRole role;
        // Runs from the sink down to the direct parent: the router at address 6 has 0, 1, 2, 3, 4.
        QList<int> ancestors;
    };

    // Adds everything below one parent to out, depth first. The list of ancestors is passed by
    // value, so each call extends its own copy and siblings don't see each other's entries.
    // canHaveChildren() ends the recursion.
    static void collect(quint16 parent, int depth, QList<int> ancestors, QList<Expected>& out)
    {
        ancestors.append(parent);
        for (int k = 0; k < TreeAddress::maxRouters; ++k) {
            const quint16 child = TreeAddress::routerChild(parent, depth, k);
            out.append({child, depth + 1, NodeRole::Router, ancestors});
            if (TreeAddress::canHaveChildren(depth + 1))
                collect(child, depth + 1, ancestors, out);
        }
        for (int n = 0; n < TreeAddress::maxEndDevices; ++n)
            out.append({TreeAddress::endDeviceChild(parent, depth, n), depth + 1,
                        NodeRole::EndDevice, ancestors});
    }

    // Returns an empty string when the walk agrees, else a message with both versions, so callers
    // can test isEmpty() and print the result.
    static QString check(int address, int depth, NodeRole role, const QList<int>& ancestors)
    {
        // A fresh list that has heard of no nodes, so the answer must come from the address alone.
        NodeList db;
        NodeRole gotRole = NodeRole::Unclassified;
        int gotDepth = 0;
        QList<int> gotAncestors;
        const bool classified =
            db.deriveAncestry(quint16(address), gotRole, gotDepth, gotAncestors);
        if (!classified || gotRole != role || gotDepth != depth || gotAncestors != ancestors) {
            QStringList want;
            for (int a : ancestors)
                want << QString::number(a);
            QStringList got;
            for (int a : gotAncestors)
                got << QString::number(a);
            return QStringLiteral("address %1: meant depth %2 role %3 under [%4], walk gave %5 "
                                  "depth %6 role %7 under [%8]")
                .arg(address)
                .arg(depth)
                .arg(int(role))
                .arg(want.join(','))
                .arg(classified)
                .arg(gotDepth)
                .arg(int(gotRole))
                .arg(got.join(','));
        }
        return QString();
    }

private slots:
    void blockSizes_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("size");
        // Each block holds the router itself, six blocks of the next size and 14 end devices: 1 +
        // 6 * 861 + 14 = 5181, and at the bottom 1 + 6 * 1 + 14 = 21. At depth 5 there is no room
        // for children, hence 0.
        const int sizes[] = {5181, 861, 141, 21, 1, 0};
        for (int d = 0; d < 6; ++d)
            QTest::addRow("depth %d", d) << d << sizes[d];
    }
    void blockSizes()
    {
        QFETCH(int, depth);
        QFETCH(int, size);
        QCOMPARE(TreeAddress::blockSize(depth), size);
    }

    void childAddresses_data()
    {
        QTest::addColumn<int>("parent");
        QTest::addColumn<int>("parentDepth");
        QTest::addColumn<bool>("router");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("address");
        QTest::newRow("first router of the sink") << 0 << 0 << true << 0 << 1;
        // Router children start right after the parent, one block apart: 0 + 1 + 1 * 5181 = 5182.
        QTest::newRow("second router of the sink") << 0 << 0 << true << 1 << 5182;
        QTest::newRow("sixth router of the sink") << 0 << 0 << true << 5 << 25906;
        // End devices follow the six router blocks: 0 + 6 * 5181 + 1 = 31087.
        QTest::newRow("first end device of the sink") << 0 << 0 << false << 0 << 31087;
        QTest::newRow("last end device of the sink") << 0 << 0 << false << 13 << 31100;
        QTest::newRow("router under 25906") << 25906 << 1 << true << 0 << 25907;
        // One level down the blocks are 861 long: 25906 + 6 * 861 + 1 = 31073.
        QTest::newRow("end device under 25906") << 25906 << 1 << false << 0 << 31073;
        QTest::newRow("end device under 1") << 1 << 1 << false << 0 << 5168;
        // Address 4 lies at depth 4 on the chain 0, 1, 2, 3, 4. Blocks there have size 1, so slot
        // 1 is 4 + 1 + 1 = 6 and the first end device is 4 + 6 + 1 = 11.
        QTest::newRow("router at depth 5") << 4 << 4 << true << 1 << 6;
        QTest::newRow("end device at depth 5") << 4 << 4 << false << 0 << 11;
    }
    void childAddresses()
    {
        QFETCH(int, parent);
        QFETCH(int, parentDepth);
        QFETCH(bool, router);
        QFETCH(int, slot);
        QFETCH(int, address);
        const quint16 got = router
                                ? TreeAddress::routerChild(quint16(parent), parentDepth, slot)
                                : TreeAddress::endDeviceChild(quint16(parent), parentDepth, slot);
        QCOMPARE(int(got), address);
    }

    // The whole address space the layout allows, every address exactly once.
    void everyTreeAddressClassifies()
    {
        QList<Expected> all;
        collect(0, 0, {}, all);
        QSet<int> seen;
        for (const Expected& e : all) {
            QVERIFY2(!seen.contains(e.address), qPrintable(QString::number(e.address)));
            seen.insert(e.address);
            const QString fault = check(e.address, e.depth, e.role, e.ancestors);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // Six blocks of 5181 plus the sink's 14 end devices make 31100. As duplicates were refused
        // above and children start at 1, a count equal to the highest address means there are no
        // gaps.
        QCOMPARE(seen.size(), 31100);
        QCOMPARE(*std::max_element(seen.begin(), seen.end()), 31100);
    }

    void simulatedNodesClassify_data()
    {
        QTest::addColumn<int>("nodes");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("tiny") << 3 << 1u;
        QTest::newRow("demo size") << 24 << 7u;
        QTest::newRow("demo size, other seed") << 24 << 99u;
        QTest::newRow("large") << 400 << 3u;
        QTest::newRow("very large") << 3000 << 12345u;
    }
    void simulatedNodesClassify()
    {
        QFETCH(int, nodes);
        QFETCH(quint32, seed);
        NetworkOptions options;
        options.nodes = nodes;
        options.seed = seed;
        const SimulatedNetwork network(options);
        QCOMPARE(network.nodes().size(), nodes);

        // Starts with the sink, which nodes() leaves out, so that its children find their parent
        // and no node may take address 0.
        QSet<int> addresses{0};
        for (const SimNode& node : network.nodes()) {
            QVERIFY2(!addresses.contains(node.address), qPrintable(QString::number(node.address)));
            // A parent is listed before its children, so the tree has no holes.
            QVERIFY(addresses.contains(node.parent));
            // The last ancestor is the direct parent, the same order that check() compares.
            QCOMPARE(node.ancestors.last(), int(node.parent));
            addresses.insert(node.address);
            const QString fault = check(node.address, node.depth, node.role, node.ancestors);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }

    // What the demo is meant to show, even with few nodes.
    void smallNetworkHasTheShapesToShow()
    {
        NetworkOptions options;
        options.nodes = 11;
        const SimulatedNetwork network(options);
        int depthOneRouters = 0;
        int sinkEndDevices = 0;
        int routerEndDevices = 0;
        QSet<int> depths;
        for (const SimNode& node : network.nodes()) {
            depths.insert(node.depth);
            if (node.depth == 1 && node.role == NodeRole::Router)
                ++depthOneRouters;
            // The conditional picks the counter to increment: end devices directly under the sink,
            // or those under a router.
            if (node.role == NodeRole::EndDevice)
                ++(node.parent == 0 ? sinkEndDevices : routerEndDevices);
        }
        QVERIFY(depthOneRouters >= 2);
        QVERIFY(sinkEndDevices >= 1);
        QVERIFY(routerEndDevices >= 1);
        // The sink is not counted, so eleven nodes must already cover all the depths from 1 to 5.
        QCOMPARE(depths.size(), 5);
    }

    // Asking for more nodes than the tree holds gives a full tree, not a loop.
    void fullAddressSpaceStops()
    {
        NetworkOptions options;
        // More than the 31100 addresses below the sink, so the generator has to stop by itself.
        options.nodes = 40000;
        const SimulatedNetwork network(options);
        QCOMPARE(network.nodes().size(), 31100);
    }
};

QTEST_GUILESS_MAIN(TestSimAddresses)
#include "tst_simaddresses.moc"
