/*
 * Tests the simulated network and its wire format together: reports come from
 * SimulatedNetwork::advanceTo(), their bytes pass through DongleWire::FrameSplitter, and decode()
 * reads the fields back. Other cases look at the reports directly, for timing, drift, drained
 * batteries and silenced nodes. Simulated time moves only through advanceTo(), so many minutes
 * pass without waiting. Several tests build a network first just to learn its addresses, then
 * build it again with options that name them, which relies on equal options and seed giving the
 * same nodes.
 */
#include "DongleWire.h"
#include "SimulatedNetwork.h"

#include <QHash>
#include <QtTest>

// Reads a data indication the way the monitor does: by fixed frame offsets.
struct Decoded
{
    // Stays -1 for a frame that is no data indication. Two address bytes can't produce that value,
    // so it never matches a real node.
    int address = -1;
    int temperature = 0;
    int voltageTenths = 0;
};

// Twelve nodes that all report from the start and never fall silent by
// themselves.
static NetworkOptions steadyNetwork()
{
    NetworkOptions options;
    options.nodes = 12;
    options.seed = 4;
    options.lateJoiners = false;
    options.silences = false;
    return options;
}

// Expects a frame from the splitter, without its start byte: the length is at 0, the command at 1
// and 2, the payload from 3 on. The size is checked before the payload is read, so a short frame
// gives the default values.
static Decoded decode(const QByteArray& frame)
{
    Decoded d;
    if (frame.size() < 3 + DongleWire::dataIndicationLength ||
        DongleWire::FrameSplitter::command(frame) != DongleWire::dataIndicationCommand) {
        return d;
    }
    // Low byte first: 34 12 reads as 0x1234. The casts to quint8 keep bytes from 0x80 up from
    // turning negative where char is signed.
    d.address = quint8(frame[3]) | quint8(frame[4]) << 8;
    // Signed, so f6 reads as -10.
    d.temperature = qint8(frame[9]);
    d.voltageTenths = qint8(frame[10]);
    return d;
}

class TestSimNetwork : public QObject
{
    Q_OBJECT

private slots:
    void wireBytes_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        // After fe come the length of the payload, two command bytes, the payload and a check
        // byte, the XOR of everything between fe and itself.
        QTest::newRow("ping request")
            << DongleWire::pingRequest() << QByteArray::fromHex("fe00210120");
        QTest::newRow("ping response")
            << DongleWire::pingResponse() << QByteArray::fromHex("fe00610160");
        // The payload is 34 12 for the address, four zero bytes, f6 for -10 and 1e for 30, eight
        // bytes in all.
        QTest::newRow("data indication") << DongleWire::dataIndication(0x1234, -10, 30)
                                         << QByteArray::fromHex("fe084687341200000000f61e07");
        // Two more bytes raise the length from 08 to 0a, and the check byte covers them too.
        QTest::newRow("data indication with more data")
            << DongleWire::dataIndication(0x796F, 25, 33, QByteArray::fromHex("aa55"))
            << QByteArray::fromHex("fe0a46876f79000000001921aa551a");
    }
    void wireBytes()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    // Every report put on the line decodes back to what the network meant.
    void framesDecodeBack()
    {
        NetworkOptions options;
        options.nodes = 60;
        options.seed = 5;
        SimulatedNetwork network(options);
        const QList<SimReport> reports = network.advanceTo(10 * 60 * 1000);
        // Ten minutes must bring more than 100 reports per node on average, so the loop below
        // can't pass on a nearly empty list.
        QVERIFY(reports.size() > 60 * 100);
        QSet<int> known;
        for (const SimNode& node : network.nodes())
            known.insert(node.address);

        DongleWire::FrameSplitter splitter;
        for (const SimReport& report : reports) {
            // One splitter serves all reports, so bytes left over from one frame would upset the
            // next or show in droppedBytes().
            const QList<QByteArray> frames = splitter.feed(report.frame);
            QCOMPARE(frames.size(), 1);
            // At least, not equal, since a report may carry more data after the fixed fields.
            QVERIFY(quint8(frames[0][0]) >= DongleWire::dataIndicationLength);
            const Decoded d = decode(frames[0]);
            QCOMPARE(d.address, int(report.address));
            QCOMPARE(d.temperature, int(report.temperature));
            QCOMPARE(d.voltageTenths, int(report.voltageTenths));
            QVERIFY(known.contains(d.address));
        }
        QCOMPARE(splitter.droppedBytes(), 0);
    }

    // On one continuous stream, corrupted frames are dropped whole and every
    // other frame still comes through, in order, with nothing false found.
    void corruptedFramesAreDroppedCleanly_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("now and then") << 0.05;
        QTest::newRow("one in three") << 0.33;
        QTest::newRow("all") << 1.0;
    }
    void corruptedFramesAreDroppedCleanly()
    {
        QFETCH(double, rate);
        NetworkOptions options;
        options.nodes = 40;
        options.seed = 11;
        options.corruptRate = rate;
        SimulatedNetwork network(options);
        const QList<SimReport> reports = network.advanceTo(20 * 60 * 1000);

        QByteArray stream;
        QList<int> goodAddresses;
        int corrupted = 0;
        for (const SimReport& report : reports) {
            stream.append(report.frame);
            if (report.corrupted)
                ++corrupted;
            else
                goodAddresses.append(report.address);
        }
        // Roughly the asked-for share; frames holding a start byte stay whole.
        QVERIFY(corrupted > 0);
        // The tolerance is absolute: at 0.05 a share of 0 would still be within 0.1, so the check
        // for more than zero above is needed too. At 1.0 over nine in ten must be corrupted.
        QVERIFY(qAbs(double(corrupted) / reports.size() - rate) < 0.1);

        DongleWire::FrameSplitter splitter;
        QList<int> received;
        // The shortest data frame has 13 bytes, so no frame fits in one read and the splitter has
        // to keep partial frames between calls.
        for (qsizetype at = 0; at < stream.size(); at += 7) // arbitrary read sizes
            for (const QByteArray& frame : splitter.feed(stream.mid(at, 7)))
                received.append(decode(frame).address);
        // A lost frame would shorten this list and a false one would lengthen it, so equality
        // covers both as well as the order.
        QCOMPARE(received, goodAddresses);
    }

    void corruptLeavesLengthAndStartBytesAlone()
    {
        // An address and readings chosen so that fe occurs only at the front, which the next line
        // confirms.
        const QByteArray good = DongleWire::dataIndication(0x0103, 21, 33);
        QCOMPARE(good.indexOf(char(0xFE), 1), -1);
        for (quint32 choice = 0; choice < 2000; ++choice) {
            QByteArray frame = good;
            // The product wraps at 32 bits, and as the multiplier is odd, the 2000 choices give
            // 2000 different values.
            QVERIFY(DongleWire::corrupt(frame, choice * 2654435761u));
            QCOMPARE(frame.size(), good.size());
            // fe and the length must survive, so that the splitter still takes the right number of
            // bytes and finds the next frame.
            QCOMPARE(frame.left(2), good.left(2));
            QCOMPARE(frame.indexOf(char(0xFE), 1), -1);
            QVERIFY(frame != good);
        }
        // The low address byte is fe here. corrupt() must then return false and leave the frame as
        // it was.
        QByteArray withStartByte = DongleWire::dataIndication(0x00FE, 21, 33);
        QVERIFY(!DongleWire::corrupt(withStartByte, 3));
        QCOMPARE(withStartByte, DongleWire::dataIndication(0x00FE, 21, 33));
    }

    void sameSeedSameStream()
    {
        NetworkOptions options;
        options.corruptRate = 0.1;
        options.seed = 42;
        SimulatedNetwork a(options);
        SimulatedNetwork b(options);
        options.seed = 43;
        SimulatedNetwork c(options);
        QByteArray streamA, streamB, streamC;
        for (const SimReport& r : a.advanceTo(300000))
            streamA.append(r.frame);
        // The last step lands on 386 * 777 = 299922, so the call after the loop fetches the
        // remaining 78 ms. Without it streamB could end short of streamA.
        for (qint64 t = 0; t <= 300000; t += 777) // advancing in steps changes nothing
            for (const SimReport& r : b.advanceTo(t))
                streamB.append(r.frame);
        for (const SimReport& r : b.advanceTo(300000))
            streamB.append(r.frame);
        for (const SimReport& r : c.advanceTo(300000))
            streamC.append(r.frame);
        QCOMPARE(streamA, streamB);
        QVERIFY(streamA != streamC);
    }

    // Nodes that have joined report about once per interval, except while silent;
    // late joiners stay quiet until they join; some nodes do fall silent.
    void reportTiming()
    {
        NetworkOptions options;
        options.nodes = 48;
        options.seed = 8;
        options.reportIntervalMs = 2000;
        SimulatedNetwork network(options);
        const QList<SimNode>& nodes = network.nodes();
        // Reports carry addresses while isSpeaking() takes an index. first and last are keyed by
        // address, the two silence sets by index.
        QHash<int, int> indexOf;
        for (int i = 0; i < nodes.size(); ++i)
            indexOf.insert(nodes[i].address, i);

        QHash<int, qint64> last;
        QHash<int, qint64> first;
        // Nodes seen silent since their latest report. The next report clears the entry, so a
        // silence excuses just the one gap that spans it.
        QSet<int> silentSinceLast;
        QSet<int> everSilent;
        qint64 previous = 0;
        for (qint64 t = 0; t <= 15 * 60 * 1000; t += 100) {
            for (const SimReport& r : network.advanceTo(t)) {
                // Times must not run backwards, even from one call to the next, nor lie ahead of
                // the time asked for.
                QVERIFY(r.timeMs >= previous && r.timeMs <= t);
                previous = r.timeMs;
                const int i = indexOf.value(r.address, -1);
                QVERIFY(i >= 0);
                QVERIFY(r.timeMs >= nodes[i].joinAtMs);
                if (last.contains(r.address)) {
                    const qint64 gap = r.timeMs - last[r.address];
                    // 2000 ms less a fifth. This lower limit holds across a silence too, while the
                    // upper limit of 2400 ms does not.
                    QVERIFY(gap >= 1600);
                    // A longer gap than the jitter allows only across a silence.
                    QVERIFY2(gap <= 2400 || silentSinceLast.contains(i),
                             qPrintable(QString::number(r.address)));
                } else {
                    first.insert(r.address, r.timeMs);
                }
                last[r.address] = r.timeMs;
                silentSinceLast.remove(i);
            }
            for (int i = 0; i < nodes.size(); ++i) {
                // Time before joining doesn't count as silence, or late joiners would be excused
                // from the checks and fill everSilent.
                if (t >= nodes[i].joinAtMs && !network.isSpeaking(i, t)) {
                    silentSinceLast.insert(i);
                    everSilent.insert(i);
                }
            }
        }
        int lateJoiners = 0;
        for (const SimNode& node : nodes) {
            lateJoiners += node.joinAtMs > 0;
            // Heard within one interval of joining (if not silent by then).
            QVERIFY(first.contains(node.address));
            // A node that was ever silent is let off, because the silence may have delayed its
            // first report.
            QVERIFY(first[node.address] <= node.joinAtMs + 2000 ||
                    everSilent.contains(indexOf[node.address]));
        }
        QVERIFY(lateJoiners >= 1);
        QVERIFY(everSilent.size() >= 2);
        // The router with children among them shows as an empty router.
        bool silentRouterWithChildren = false;
        for (int i : everSilent)
            silentRouterWithChildren |= nodes[i].routerChildren + nodes[i].endDeviceChildren > 0;
        QVERIFY(silentRouterWithChildren);
    }

    // Readings drift a little per report and stay in a plausible range.
    void readingsDriftPlausibly()
    {
        NetworkOptions options;
        options.nodes = 30;
        SimulatedNetwork network(options);
        QHash<int, SimReport> last;
        QSet<int> changedTemperature;
        for (const SimReport& r : network.advanceTo(60 * 60 * 1000)) {
            // In tenths of a volt, so 2.0 to 3.7 V.
            QVERIFY(r.voltageTenths >= 20 && r.voltageTenths <= 37);
            QVERIFY(r.temperature >= -40 && r.temperature <= 85);
            if (last.contains(r.address)) {
                // The limit is per report, not per time, so it also holds between the reports on
                // either side of a silence.
                QVERIFY(qAbs(r.temperature - last[r.address].temperature) <= 2);
                if (r.temperature != last[r.address].temperature)
                    changedTemperature.insert(r.address);
            }
            last[r.address] = r;
        }
        // Each node's temperature must have changed at least once in the hour. A frozen reading
        // would pass the range and step checks.
        QCOMPARE(changedTemperature.size(), network.nodes().size());
    }

    // A drained battery reads 3.0 V in the first minute and 0.1 V less each
    // minute after, down to nothing; the other nodes keep their own voltage.
    void drainedNodesRunDown()
    {
        NetworkOptions options = steadyNetwork();
        // Built only to look up addresses. The network under test uses the same options plus the
        // drained list.
        SimulatedNetwork probe(options);
        const quint16 drained = probe.nodes()[4].address;
        const quint16 router = probe.nodes()[0].address;
        options.drained = {drained, router};
        SimulatedNetwork network(options);
        QVERIFY(network.unknownAddresses().isEmpty());

        QHash<int, int> lowest;
        int drainedReports = 0;
        for (const SimReport& r : network.advanceTo(40 * 60 * 1000)) {
            const int minute = int(r.timeMs / 60000);
            // 100 lies above the voltages reported here, so a node's first report always replaces
            // it.
            lowest[r.address] = std::min(lowest.value(r.address, 100), int(r.voltageTenths));
            if (r.address == drained || r.address == router) {
                ++drainedReports;
                // Minute 0 gives 30, minute 12 gives 18, and from minute 30 on the result is held
                // at 0 instead of going negative.
                QCOMPARE(int(r.voltageTenths), std::max(0, 30 - minute));
            }
        }
        // Two nodes over 40 minutes at more than ten reports a minute each, on average.
        QVERIFY(drainedReports > 2 * 40 * 10);
        QCOMPARE(lowest.value(drained), 0);
        // An undrained node never reads empty.
        QVERIFY(lowest.value(probe.nodes()[5].address) >= 21);
    }

    void silencedNodeStopsForGood_data()
    {
        QTest::addColumn<qint64>("fromMs");
        QTest::newRow("from the start") << qint64(0);
        QTest::newRow("after 90 s") << qint64(90000);
    }
    void silencedNodeStopsForGood()
    {
        QFETCH(qint64, fromMs);
        NetworkOptions options = steadyNetwork();
        const quint16 silent = SimulatedNetwork(options).nodes()[7].address;
        options.silencedFromMs.insert(silent, fromMs);
        SimulatedNetwork network(options);

        qint64 lastSilentMs = -1;
        qint64 lastOtherMs = -1;
        // The conditional chooses which variable to assign. Reports come in time order, so each
        // ends up with the latest time.
        for (const SimReport& r : network.advanceTo(10 * 60 * 1000))
            (r.address == silent ? lastSilentMs : lastOtherMs) = r.timeMs;
        // For a start at 0 this holds only while lastSilentMs is still -1, so a single report from
        // the node fails the test.
        QVERIFY(lastSilentMs < fromMs);
        // The node must have been talking until shortly before it was silenced, or a node that
        // never spoke would pass.
        if (fromMs > 0)
            QVERIFY(lastSilentMs > fromMs - 2 * options.reportIntervalMs);
        // The rest of the network must still report at the end of the ten minutes.
        QVERIFY(lastOtherMs > 10 * 60 * 1000 - 2 * options.reportIntervalMs);
    }

    void addressesNotInTheNetworkNamed()
    {
        NetworkOptions options;
        options.nodes = 5;
        options.seed = 4;
        const quint16 present = SimulatedNetwork(options).nodes()[2].address;
        // 0x7970 is 31088, a valid place in the tree but not one of these five nodes.
        options.drained = {present, 0x7970};
        options.silencedFromMs.insert(0x5A5A, 10000);
        options.silencedFromMs.insert(present, 10000);
        // Names from both options come back in one ascending list, and the address that exists is
        // left out.
        QCOMPARE(SimulatedNetwork(options).unknownAddresses(), (QList<quint16>{0x5A5A, 0x7970}));
    }

    void timeDoesNotGoBack()
    {
        SimulatedNetwork network(NetworkOptions{});
        QVERIFY(!network.advanceTo(60000).isEmpty());
        // An earlier time yields no reports and leaves now() at 60000.
        QVERIFY(network.advanceTo(1000).isEmpty());
        QCOMPARE(network.now(), 60000);
    }
};

QTEST_GUILESS_MAIN(TestSimNetwork)
#include "tst_simnetwork.moc"
