// Which nodes a focus keeps in full: one table over one network with two low
// voltage nodes, a silent router, placeholders and a name. The sink is the
// view's, not the list's.
#include "model/NodeFilter.h"
#include "model/NodeList.h"
#include "model/ReportClock.h"

#include <QTest>

// Lets a NodeFilter travel through the test table, where addColumn() and QFETCH() carry values as
// meta types.
Q_DECLARE_METATYPE(NodeFilter)

namespace {
constexpr qint64 nowMs = 100000;

// The clock is pinned before the insert because the list takes a report's time from it. The pin
// stays in force after the call, so the caller has to release it. Ancestors are asked for, which
// is how 3 and 4 get in without a report.
void reportAt(NodeList& nodes, int address, int voltageTenths, qint64 timeMs)
{
    ReportClock::pin(timeMs);
    auto* record = new NodeRecord;
    record->address = address;
    record->temperature = 20;
    record->voltageTenths = voltageTenths;
    nodes.insertOrUpdate(record, true);
}

// A filter as a site keeps it.
using Rows = QHash<QString, QString>;

// Fields other than the kind keep their defaults, which a row then overrides as needed; the kept
// routers row relies on the default role being Router.
NodeFilter filterOf(NodeFilter::Kind kind)
{
    NodeFilter filter;
    filter.kind = kind;
    return filter;
}
} // namespace

class TestNodeFilter : public QObject
{
    Q_OBJECT

private slots:
    // First: it must be the first to read the clock.
    void heardAtTheClocksStart();
    void matches_data();
    void matches();
    void keptAsRows_data();
    void keptAsRows();
    void badRowsGiveNoFocus_data();
    void badRowsGiveNoFocus();
};

// The clock starts when it is first read: a report then was still heard.
void TestNodeFilter::heardAtTheClocksStart()
{
    NodeList nodes;
    auto* record = new NodeRecord;
    record->address = 5181;
    record->voltageTenths = 21;
    nodes.insertOrUpdate(record, true);
    const NodeFilterMatcher matcher(filterOf(NodeFilter::Kind::LowVoltage), nodes,
                                    ReportClock::nowMs(), {});
    const NodeRecord* heard = nodes.recordOf(5181);
    QVERIFY(heard);
    QVERIFY(matcher.matches(*heard));
}

void TestNodeFilter::matches_data()
{
    QTest::addColumn<NodeFilter>("filter");
    QTest::addColumn<QList<int>>("matching");

    using Kind = NodeFilter::Kind;
    // The nodes that sent a report. 22 is an end device of 4, so 3 and 4 are in the list as
    // placeholders and missing here.
    const QList<int> heard{1, 2, 22, 863, 864, 5181, 5182, 5183, 31091};
    QTest::newRow("all") << filterOf(Kind::All)
                         << QList<int>{1, 2, 3, 4, 22, 863, 864, 5181, 5182, 5183, 31091};
    QTest::newRow("low voltage, the alert's threshold")
        << filterOf(Kind::LowVoltage) << QList<int>{864, 5181};
    // One variable is changed from row to row; the table stores a copy, so earlier rows keep their
    // filter.
    NodeFilter filter = filterOf(Kind::LowVoltage);
    filter.lowVoltageTenths = 34;
    // With 34 the nodes at 33 match too, but the placeholders still do not, although their stored
    // voltage is 0.
    QTest::newRow("low voltage, every heard node below") << filter << heard;

    filter = filterOf(Kind::Silent);
    filter.silentSeconds = 60;
    // Placeholders 3 and 4 were never heard from.
    QTest::newRow("silent 60 s") << filter << QList<int>{3, 4, 863};
    // 863 reported 90000 ms before now. That is more than 60 s but not more than 90 s, so it drops
    // out here.
    filter.silentSeconds = 90;
    QTest::newRow("silent exactly as long: not more") << filter << QList<int>{3, 4};
    filter.silentSeconds = -5;
    // Reported at this very moment: not silent for more than no time.
    QTest::newRow("silent, negative seconds as none") << filter << QList<int>{3, 4, 863};

    filter = filterOf(Kind::Role);
    filter.role = NodeRole::Router;
    QTest::newRow("routers, placeholders too")
        << filter << QList<int>{1, 2, 3, 4, 863, 864, 5182, 5183};
    filter.role = NodeRole::EndDevice;
    QTest::newRow("end devices") << filter << QList<int>{22, 5181, 31091};

    filter = filterOf(Kind::Text);
    filter.text = QStringLiteral("143");
    // 5181, 5182 and 5183 are 0x143D, 0x143E and 0x143F, so the three digits match each of them.
    QTest::newRow("hex digits") << filter << QList<int>{5181, 5182, 5183};
    filter.text = QStringLiteral("  0x143e ");
    QTest::newRow("hex, any case, trimmed") << filter << QList<int>{5182};
    filter.text = QStringLiteral("864");
    QTest::newRow("decimal") << filter << QList<int>{864};
    filter.text = QStringLiteral("boiler");
    QTest::newRow("a name") << filter << QList<int>{31091};
    filter.text = QString(200, QLatin1Char('1'));
    QTest::newRow("text too long is cut, matches none") << filter << QList<int>{};
    filter.text.clear();
    QTest::newRow("no text: all") << filter
                                  << QList<int>{1, 2, 3, 4, 22, 863, 864, 5181, 5182, 5183, 31091};

    filter = filterOf(Kind::Subtree);
    filter.subtreeRoot = 1;
    // The root counts as part of its subtree, and the match goes through several levels: 22 hangs
    // below 4, 3 and 2.
    QTest::newRow("subtree of a router") << filter << QList<int>{1, 2, 3, 4, 22, 863, 864, 5181};
    filter.subtreeRoot = 863;
    QTest::newRow("subtree of a deeper router") << filter << QList<int>{863, 864};
    filter.subtreeRoot = 22;
    QTest::newRow("subtree of a leaf") << filter << QList<int>{22};
    filter.subtreeRoot = 999;
    QTest::newRow("subtree of no node") << filter << QList<int>{};
}

void TestNodeFilter::matches()
{
    QFETCH(NodeFilter, filter);
    QFETCH(QList<int>, matching);

    NodeList nodes;
    for (int address : {1, 2, 864, 5181, 5182, 5183, 31091, 22})
        reportAt(nodes, address, address == 864 ? 23 : address == 5181 ? 21 : 33, nowMs);
    // 863 is already listed, as a placeholder for 864; this older report turns it into a router
    // last heard 90 s ago.
    reportAt(nodes, 863, 33, nowMs - 90000);
    // Released before the check, so that a failing one cannot leave the clock pinned for the next
    // test. The matcher gets nowMs passed in and does not need the pin.
    ReportClock::pin(std::nullopt);

    const NodeFilterMatcher matcher(filter, nodes, nowMs, [](int address) {
        return address == 31091 ? QStringLiteral("Boiler room") : QString();
    });
    QList<int> found;
    NodeRecord* record = nullptr;
    // No sink was inserted, so index 0 is an ordinary node; nodeAt() ends the loop by returning
    // false past the end.
    for (int i = 0; nodes.nodeAt(i, record); ++i) {
        if (matcher.matches(*record))
            found.append(record->address);
    }
    // The list runs by depth and parent, the expected addresses by value.
    std::sort(found.begin(), found.end());
    QCOMPARE(found, matching);
}

// As a site keeps it, and back.
void TestNodeFilter::keptAsRows_data()
{
    using Kind = NodeFilter::Kind;
    QTest::addColumn<NodeFilter>("filter");
    QTest::addColumn<Rows>("rows");

    QTest::newRow("none") << filterOf(Kind::All) << Rows{};
    QTest::newRow("low voltage") << filterOf(Kind::LowVoltage) << Rows{{"low_voltage", "1"}};
    NodeFilter silent = filterOf(Kind::Silent);
    silent.silentSeconds = 90;
    QTest::newRow("silent") << silent << Rows{{"silent_s", "90"}};
    NodeFilter endDevices = filterOf(Kind::Role);
    endDevices.role = NodeRole::EndDevice;
    QTest::newRow("end devices") << endDevices << Rows{{"role", "end-device"}};
    QTest::newRow("routers") << filterOf(Kind::Role) << Rows{{"role", "router"}};
    NodeFilter text = filterOf(Kind::Text);
    text.text = QStringLiteral("Boiler, 'room'");
    QTest::newRow("text") << text << Rows{{"text", "Boiler, 'room'"}};
    NodeFilter subtree = filterOf(Kind::Subtree);
    subtree.subtreeRoot = 0x143e;
    QTest::newRow("subtree") << subtree << Rows{{"subtree", "0x143E"}};
}

void TestNodeFilter::keptAsRows()
{
    QFETCH(NodeFilter, filter);
    QFETCH(Rows, rows);
    QCOMPARE(filter.toRows(), rows);
    // The way back starts from the expected rows, not from the output of toRows(), so the two
    // directions are checked apart.
    QVERIFY(NodeFilter::fromRows(rows) == filter);
}

// A file may hold anything: what is out of range is no focus at all.
void TestNodeFilter::badRowsGiveNoFocus_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::newRow("silence of none") << Rows{{"silent_s", "0"}};
    QTest::newRow("silence of years") << Rows{{"silent_s", "99999999"}};
    QTest::newRow("silence in words") << Rows{{"silent_s", "long"}};
    QTest::newRow("unknown role") << Rows{{"role", "sink"}};
    // 65 characters are refused as a whole here, whereas a filter that holds a long text has it
    // cut when matching.
    QTest::newRow("text too long") << Rows{{"text", QString(65, QLatin1Char('x'))}};
    QTest::newRow("blank text") << Rows{{"text", "   "}};
    QTest::newRow("subtree past the addresses") << Rows{{"subtree", "0x10000"}};
    QTest::newRow("subtree of the sink") << Rows{{"subtree", "0x0000"}};
    QTest::newRow("unknown key") << Rows{{"colour", "red"}};
}

void TestNodeFilter::badRowsGiveNoFocus()
{
    QFETCH(Rows, rows);
    // fromRows() reports no error; a bad row shows as Kind::All.
    QCOMPARE(NodeFilter::fromRows(rows).kind, NodeFilter::Kind::All);
}

QTEST_GUILESS_MAIN(TestNodeFilter)
#include "tst_nodefilter.moc"
