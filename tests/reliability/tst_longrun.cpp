// A short long run: the simulated network's reports in accelerated time
// through the scanner, the message layer, the update pass and the node
// timer, with the list, the view and the values shown checked every second;
// then silence, after which the node timer must take every node away.

#include "LongRun.h"
#include "model/NodeList.h"
#include "support/TestSettings.h"

#include <QTest>

class TestLongRun : public QObject
{
    Q_OBJECT

private slots:
    void reportsJoinsAndSilences_data();
    void reportsJoinsAndSilences();
};

void TestLongRun::reportsJoinsAndSilences_data()
{
    QTest::addColumn<int>("nodes");
    QTest::addColumn<double>("corruptRate");
    QTest::newRow("60 nodes, a few bad frames") << 60 << 0.02;
    QTest::newRow("200 nodes, deep tree") << 200 << 0.0;
}

void TestLongRun::reportsJoinsAndSilences()
{
    QFETCH(int, nodes);
    QFETCH(double, corruptRate);
    TestSettings settings;
    LongRunOptions options;
    options.reports = 20000;
    options.network.nodes = nodes;
    options.network.corruptRate = corruptRate;
    options.network.seed = 5;
    LongRun run(options);

    int mostListed = 0;
    while (!run.done()) {
        run.step();
        const QString fault = run.fault();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        mostListed = std::max(mostListed, run.nodeList().count());
    }
    QVERIFY(mostListed <= int(run.network().nodes().size()) + 1);
    // Every node joined at some point.
    QCOMPARE(mostListed, int(run.network().nodes().size()) + 1);

    // One node goes per tick at most; give them all a tick after the interval.
    for (int tick = 0; tick < 20 + 2 * nodes && run.nodeList().count() > 1; ++tick) {
        run.step(true);
        const QString fault = run.fault();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    QCOMPARE(run.nodeList().count(), 1);
}

QTEST_MAIN(TestLongRun)
#include "tst_longrun.moc"
