// Every cut of the line as the message layer passes it on, with its status,
// raw bytes and time, and the link's health counters, for bytes that come
// through the port's reader and for bytes fed from elsewhere.

#include "DongleWire.h"
#include "link/Frame.h"
#include "protocol/DongleLink.h"
#include "support/PtyPair.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

namespace {
QString shown(LineCut::Status status, const QByteArray& raw)
{
    return QLatin1String(LineCut::statusName(status)) + u' ' + QLatin1String(raw.toHex(' '));
}

// The cuts as "status bytes", a run of dropped bytes read in two pieces
// joined, as a line read in other pieces would have given it whole.
QStringList shown(const QList<LineCut>& cuts)
{
    QList<LineCut> joined;
    for (const LineCut& cut : cuts) {
        if (!joined.isEmpty() && cut.status == LineCut::Dropped &&
            joined.last().status == LineCut::Dropped)
            joined.last().bytes += cut.bytes;
        else
            joined.append(cut);
    }
    QStringList lines;
    for (const LineCut& cut : joined)
        lines << shown(cut.status, cut.bytes);
    return lines;
}

QList<qint64> listed(const LinkHealth::Counts& c)
{
    return {c.reports, c.goodFrames, c.damagedFrames, c.unknownCommands, c.bytesDropped};
}

// Collects the cuts and reports of a link, each report with the time of the
// cut it came in.
struct Watch
{
    QList<LineCut> cuts;
    QList<qint64> reportTimes;
    QList<qint64> reportCutTimes;

    explicit Watch(DongleLink& link)
    {
        QObject::connect(&link, &DongleLink::reportReceived, &link,
                         [this](const SensorReport& r) { reportTimes << r.timeMs; });
        QObject::connect(&link, &DongleLink::frameCut, &link, [this](const LineCut& cut) {
            cuts << cut;
            // The cut follows the dispatch of its frame.
            if (reportTimes.size() > reportCutTimes.size())
                reportCutTimes << cut.timeMs;
        });
    }
};
} // namespace

class TestLineCuts : public QObject
{
    Q_OBJECT

private slots:
    void throughReader_data();
    void throughReader();
    void fed_data() { throughReader_data(); }
    void fed();
    void fedFalseStartGivenUpOnlyAfterTheBound();
    void countersRestart();
};

void TestLineCuts::throughReader_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("cuts");
    // reports, good frames, damaged frames, unknown commands, bytes dropped
    QTest::addColumn<QList<qint64>>("counts");

    const QByteArray good = DongleWire::dataIndication(0x0102, 21, 33);
    QByteArray damaged = good;
    damaged[damaged.size() - 1] = char(damaged.back() ^ 0x01);
    const QByteArray unknown = Frame::encode(0x61, 0x02);
    const QByteArray shortReport = Frame::encode(0x46, 0x87, QByteArray::fromHex("34120000000014"));
    const QByteArray ping = DongleWire::pingResponse();
    const QByteArray garbage = QByteArray::fromHex("123456");
    const QByteArray falseStart = QByteArray::fromHex("fe40");

    QTest::newRow("good report") << good << QStringList{shown(LineCut::Ok, good)}
                                 << QList<qint64>{1, 1, 0, 0, 0};
    QTest::newRow("ping response")
        << ping << QStringList{shown(LineCut::Ok, ping)} << QList<qint64>{0, 1, 0, 0, 0};
    // The scan goes on after the start byte: the rest of the frame is dropped.
    QTest::newRow("bad fcs") << damaged
                             << QStringList{shown(LineCut::BadFcs, damaged),
                                            shown(LineCut::Dropped, damaged.mid(1))}
                             << QList<qint64>{0, 0, 1, 0, qint64(damaged.size() - 1)};
    QTest::newRow("unknown command")
        << unknown << QStringList{shown(LineCut::Unknown, unknown)} << QList<qint64>{0, 1, 0, 1, 0};
    QTest::newRow("report too short to read")
        << shortReport << QStringList{shown(LineCut::Unknown, shortReport)}
        << QList<qint64>{0, 1, 0, 1, 0};
    QTest::newRow("garbage bytes")
        << garbage << QStringList{shown(LineCut::Dropped, garbage)} << QList<qint64>{0, 0, 0, 0, 3};
    QTest::newRow("garbage before a report")
        << garbage + good << QStringList{shown(LineCut::Dropped, garbage), shown(LineCut::Ok, good)}
        << QList<qint64>{1, 1, 0, 0, 3};
    // A start byte whose frame never ends holds the report back until the
    // line has been quiet too long.
    QTest::newRow("false start before a report")
        << falseStart + good
        << QStringList{shown(LineCut::Dropped, falseStart), shown(LineCut::Ok, good)}
        << QList<qint64>{1, 1, 0, 0, 2};
    QTest::newRow("all in a row") << damaged + unknown + garbage + good
                                  << QStringList{shown(LineCut::BadFcs, damaged),
                                                 shown(LineCut::Dropped, damaged.mid(1)),
                                                 shown(LineCut::Unknown, unknown),
                                                 shown(LineCut::Dropped, garbage),
                                                 shown(LineCut::Ok, good)}
                                  << QList<qint64>{1, 2, 1, 1,
                                                   qint64(damaged.size() - 1 + garbage.size())};
}

void TestLineCuts::throughReader()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, cuts);
    QFETCH(QList<qint64>, counts);

    PtyPair pty;
    QVERIFY(pty.isValid());
    DongleLink link;
    Watch watch(link);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(link.openPort(PtyPair::portName()));
    QVERIFY(pty.write(line));

    QTRY_COMPARE(shown(watch.cuts), cuts);
    QCOMPARE(listed(link.health().counts()), counts);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    for (const LineCut& cut : std::as_const(watch.cuts)) {
        QVERIFY(cut.timeMs >= before);
        QVERIFY(cut.timeMs <= after);
    }
    QCOMPARE(watch.reportTimes, watch.reportCutTimes);
    QVERIFY(link.closePort());
}

void TestLineCuts::fed()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, cuts);
    QFETCH(QList<qint64>, counts);

    DongleLink link;
    Watch watch(link);
    link.feedBytes(line, 5000);
    // Long after: a started frame still waiting is given up.
    link.feedBytes({}, 9000);

    QCOMPARE(shown(watch.cuts), cuts);
    QCOMPARE(listed(link.health().counts()), counts);
    QCOMPARE(watch.reportTimes, watch.reportCutTimes);
    for (const LineCut& cut : std::as_const(watch.cuts))
        QVERIFY(cut.timeMs == 5000 || cut.timeMs == 9000);
}

void TestLineCuts::fedFalseStartGivenUpOnlyAfterTheBound()
{
    const QByteArray good = DongleWire::dataIndication(0x0102, 21, 33);
    DongleLink link;
    Watch watch(link);
    // LEN 0x40 asks for 69 bytes, which the line carries in 72 ms.
    const qint64 boundMs = Frame::lineMs(0x40 + Frame::overhead) + FrameScanner::waitMarginMs;
    link.feedBytes(QByteArray::fromHex("fe40") + good, 1000);
    link.feedBytes({}, 1000 + boundMs);
    QVERIFY(watch.cuts.isEmpty());
    link.feedBytes({}, 1000 + boundMs + 1);
    QCOMPARE(shown(watch.cuts), (QStringList{shown(LineCut::Dropped, QByteArray::fromHex("fe40")),
                                             shown(LineCut::Ok, good)}));
    QCOMPARE(watch.reportTimes, (QList<qint64>{1000 + boundMs + 1}));
}

void TestLineCuts::countersRestart()
{
    DongleLink link;
    link.feedBytes(DongleWire::dataIndication(1, 20, 30) + QByteArray::fromHex("12"), 1000);
    QCOMPARE(listed(link.health().counts()), (QList<qint64>{1, 1, 0, 0, 1}));
    link.health().reset();
    QCOMPARE(listed(link.health().counts()), (QList<qint64>{0, 0, 0, 0, 0}));
    link.feedBytes(Frame::encode(0x61, 0x02), 2000);
    QCOMPARE(listed(link.health().counts()), (QList<qint64>{0, 1, 0, 1, 0}));
}

QTEST_MAIN(TestLineCuts)
#include "tst_linecuts.moc"
