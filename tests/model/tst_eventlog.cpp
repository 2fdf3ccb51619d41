/*
 * Checks the event log, a list model that holds lines of text with a time, a kind and a detail.
 * Lines are appended, and when the log is full the oldest go in one chunk. Damaged frames are
 * special: bursts within one clock second add to one line, which changes in place. The log
 * remembers which line that is, and the later tests make sure it forgets once the line is dropped
 * or the log cleared. Views follow through the model signals, other listeners through eventAdded
 * and eventUpdated.
 */
#include "model/AlertRules.h"
#include "model/EventLog.h"

#include <QSignalSpy>
#include <QTest>
#include <limits>

namespace {
// 2026-12-16 14:03:07.250 UTC, inside its second by a quarter.
constexpr qint64 t0 = 1797429787250;

QStringList textsOf(const EventLog& log)
{
    QStringList texts;
    for (int row = 0; row < log.rowCount(); ++row)
        texts.append(log.index(row).data().toString());
    return texts;
}

// The number goes into the text, so the first and last rows tell a test which lines were dropped.
// Lines are 1 ms apart.
void addLines(EventLog& log, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        log.add(t0 + i, EventKind::NodeJoined, EventLog::addressDetail(i),
                QStringLiteral("line %1").arg(i));
}
} // namespace

// A burst of damaged frames, or a line of another kind when count is otherLine.
constexpr int otherLine = std::numeric_limits<int>::min();
// A count may be zero or negative, as one row has it, so the mark for another kind of line is the
// lowest int and not simply -1.
struct Damage
{
    int count;
    qint64 timeMs;
};
// Needed for a QList<Damage> to travel through the test table as a QVariant.
Q_DECLARE_METATYPE(QList<Damage>)

class TestEventLog : public QObject
{
    Q_OBJECT

private slots:
    void lineCarriesItsFields();
    void kindNames_data();
    void kindNames();
    void alertKindsKeepTheirNames();
    void oldestGoInOneChunkWhenFull();
    void damagedFramesSummedPerSecond_data();
    void damagedFramesSummedPerSecond();
    void damagedLineDroppedStartsAnew();
    void clearEmptiesAndStartsAnew();
};

void TestEventLog::lineCarriesItsFields()
{
    EventLog log;
    QSignalSpy added(&log, &EventLog::eventAdded);
    // The first time is that of the writing, the second that of the event. TimeRole gives the
    // first, and the entry keeps both.
    log.addAlert(t0, t0 - 5000, EventKind::PortFailed, QStringLiteral("ttyACM0: Permission denied"),
                 QStringLiteral("Port ttyACM0 could not be opened: Permission denied"));

    QCOMPARE(log.rowCount(), 1);
    const QModelIndex line = log.index(0);
    QCOMPARE(line.data().toString(),
             QStringLiteral("Port ttyACM0 could not be opened: Permission denied"));
    QCOMPARE(line.data(EventLog::TimeRole).toLongLong(), t0);
    QCOMPARE(line.data(EventLog::KindRole).toString(), QStringLiteral("port-failed"));
    QCOMPARE(line.data(EventLog::DetailRole).toString(),
             QStringLiteral("ttyACM0: Permission denied"));
    QCOMPARE(line.data(EventLog::AlertRole).toBool(), true);

    QCOMPARE(added.size(), 1);
    const auto entry = added.first().first().value<EventEntry>();
    QCOMPARE(entry.timeMs, t0);
    QCOMPARE(entry.kind, EventKind::PortFailed);
    QCOMPARE(entry.detail, QStringLiteral("ttyACM0: Permission denied"));
    QVERIFY(entry.alert);
    // Written at t0 about what happened before.
    QCOMPARE(entry.happenedMs, t0 - 5000);
}

// Sessions store these names: they must not drift.
void TestEventLog::kindNames_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");

    // A kind added to the enum needs a row here to have its name checked.
    const std::pair<EventKind, const char*> names[] = {
        {EventKind::CaptureStarted, "capture-started"},
        {EventKind::CapturePaused, "capture-paused"},
        {EventKind::CaptureStopped, "capture-stopped"},
        {EventKind::PortOpened, "port-opened"},
        {EventKind::PortClosed, "port-closed"},
        {EventKind::PortFailed, "port-failed"},
        {EventKind::PingAnswered, "ping-answered"},
        {EventKind::PingUnanswered, "ping-unanswered"},
        {EventKind::DonglePlugged, "dongle-plugged"},
        {EventKind::DongleUnplugged, "dongle-unplugged"},
        {EventKind::NodeJoined, "node-joined"},
        {EventKind::NodePlaceholder, "node-placeholder"},
        {EventKind::NodeRemoved, "node-removed"},
        {EventKind::DamagedFrames, "damaged-frames"},
        {EventKind::RecordingFailed, "recording-failed"},
        {EventKind::BrokerProblem, "broker-problem"},
        {EventKind::LowVoltage, "low-voltage"},
        {EventKind::LowVoltageCleared, "low-voltage-cleared"},
        {EventKind::NodeLost, "node-lost"},
        {EventKind::NodeBack, "node-back"},
    };
    for (const auto& [kind, name] : names)
        QTest::newRow(name) << int(kind) << QString::fromLatin1(name);
}

// An alert goes into the log, and so into the session, under its own name.
void TestEventLog::alertKindsKeepTheirNames()
{
    // AlertKind and EventKind are separate enums with names of their own, so the mapping between
    // them is checked by comparing the names from both sides.
    for (AlertKind kind : {AlertKind::LowVoltage, AlertKind::LowVoltageCleared, AlertKind::NodeLost,
                           AlertKind::NodeBack})
        QCOMPARE(EventLog::kindName(EventLog::kindOf(kind)), Alert::kindName(kind));
}

void TestEventLog::kindNames()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QCOMPARE(EventLog::kindName(EventKind(kind)), name);
}

void TestEventLog::oldestGoInOneChunkWhenFull()
{
    EventLog log;
    // Filling the log to the brim drops nothing yet. It is the next line that needs room.
    addLines(log, 0, EventLog::capacity);
    QCOMPARE(log.rowCount(), EventLog::capacity);

    QSignalSpy removed(&log, &QAbstractItemModel::rowsRemoved);
    QSignalSpy added(&log, &EventLog::eventAdded);
    addLines(log, EventLog::capacity, 1);
    QCOMPARE(removed.size(), 1);
    // Arguments 1 and 2 are the first and last row removed, both included, so a chunk from row 0
    // ends at dropChunk - 1.
    QCOMPARE(removed.first().at(1).toInt(), 0);
    QCOMPARE(removed.first().at(2).toInt(), EventLog::dropChunk - 1);
    QCOMPARE(log.rowCount(), EventLog::capacity - EventLog::dropChunk + 1);
    QCOMPARE(log.index(0).data().toString(), QStringLiteral("line %1").arg(EventLog::dropChunk));
    QCOMPARE(log.index(log.rowCount() - 1).data().toString(),
             QStringLiteral("line %1").arg(EventLog::capacity));
    QCOMPARE(added.size(), 1);

    // Room was made for a chunk: the next ones go in without dropping any.
    addLines(log, EventLog::capacity + 1, EventLog::dropChunk - 1);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(log.rowCount(), EventLog::capacity);
    addLines(log, EventLog::capacity + EventLog::dropChunk, 1);
    QCOMPARE(removed.size(), 2);
    QCOMPARE(log.index(0).data().toString(),
             QStringLiteral("line %1").arg(2 * EventLog::dropChunk));
}

void TestEventLog::damagedFramesSummedPerSecond_data()
{
    QTest::addColumn<QList<Damage>>("steps");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("updates");

    // Rounds down to the start of the second: t0 ends in 250, so 250 ms are taken off. The offsets
    // below then hit the edges of a second exactly.
    const qint64 second = t0 - t0 % 1000;
    const QString other = QStringLiteral("other");
    QTest::newRow("one frame") << QList<Damage>{{1, t0}} << QStringList{"1 damaged frame"} << 0;
    // 1 + 2 + 4 = 7. The first burst makes the line, and the other two update it.
    QTest::newRow("bursts within a second add up")
        << QList<Damage>{{1, second}, {2, second + 500}, {4, second + 999}}
        << QStringList{"7 damaged frames"} << 2;
    // The bursts are 1 ms apart but on either side of a full second. The clock second decides, not
    // the gap between them.
    QTest::newRow("the next second has its own line")
        << QList<Damage>{{2, second + 999}, {3, second + 1000}}
        << QStringList{"2 damaged frames", "3 damaged frames"} << 0;
    QTest::newRow("another line between: the second's line still counts")
        << QList<Damage>{{2, second + 10}, {otherLine, second + 20}, {1, second + 30}}
        << QStringList{"3 damaged frames", other} << 1;
    // Only the latest second's line is kept in mind. The first line is not looked up again, though
    // its second matches.
    QTest::newRow("back to an earlier second after another: a new line")
        << QList<Damage>{{1, second}, {1, second + 1000}, {1, second + 10}}
        << QStringList{"1 damaged frame", "1 damaged frame", "1 damaged frame"} << 0;
    QTest::newRow("nothing damaged, no line")
        << QList<Damage>{{0, t0}, {otherLine, t0}, {-3, t0}} << QStringList{other} << 0;
}

void TestEventLog::damagedFramesSummedPerSecond()
{
    QFETCH(QList<Damage>, steps);
    QFETCH(QStringList, lines);
    QFETCH(int, updates);

    EventLog log;
    QSignalSpy updated(&log, &EventLog::eventUpdated);
    QSignalSpy changed(&log, &QAbstractItemModel::dataChanged);
    for (const Damage& step : steps) {
        if (step.count == otherLine)
            log.add(step.timeMs, EventKind::PortClosed, QString(), QStringLiteral("other"));
        else
            log.noteDamagedFrames(step.count, step.timeMs);
    }
    QCOMPARE(textsOf(log), lines);
    // The log's own signal and the model's must both fire once for each burst that is added to an
    // existing line.
    QCOMPARE(updated.size(), updates);
    QCOMPARE(changed.size(), updates);
    // The first word of the text is the number: "7 damaged frames" has "7" as its detail.
    for (int row = 0; row < log.rowCount(); ++row) {
        // The count is the detail.
        if (log.entry(row).kind == EventKind::DamagedFrames)
            QCOMPARE(log.entry(row).detail, log.entry(row).text.section(u' ', 0, 0));
    }
    // A line keeps the time of its second's first frame.
    if (log.entry(0).kind == EventKind::DamagedFrames)
        QCOMPARE(log.entry(0).timeMs, steps.first().timeMs);
    // In the rows with updates it is the first line that grows, so the last update must carry its
    // final text.
    if (updates > 0)
        QCOMPARE(updated.last().first().value<EventEntry>().text, lines.first());
}

void TestEventLog::damagedLineDroppedStartsAnew()
{
    EventLog log;
    log.noteDamagedFrames(1, t0);
    addLines(log, 0, EventLog::capacity);
    QCOMPARE(log.entry(0).text, QStringLiteral("line %1").arg(EventLog::dropChunk - 1));

    // Its line has gone with the oldest: it cannot be counted on.
    log.noteDamagedFrames(2, t0);
    // The burst is in the same second as the dropped one. A sum carried over would read 3, and a
    // row number carried over would change some other line.
    QCOMPARE(log.entry(log.rowCount() - 1).text, QStringLiteral("2 damaged frames"));
    QCOMPARE(log.entry(log.rowCount() - 2).text,
             QStringLiteral("line %1").arg(EventLog::capacity - 1));
}

void TestEventLog::clearEmptiesAndStartsAnew()
{
    EventLog log;
    log.noteDamagedFrames(2, t0);
    addLines(log, 0, 3);
    QSignalSpy reset(&log, &QAbstractItemModel::modelReset);
    log.clear();
    // Views are told by a model reset, not by removed rows.
    QCOMPARE(reset.size(), 1);
    QCOMPARE(log.rowCount(), 0);

    log.noteDamagedFrames(1, t0);
    // A log that still remembered the cleared line would add up 2 + 1 or reach for a row that is
    // gone.
    QCOMPARE(textsOf(log), QStringList{QStringLiteral("1 damaged frame")});
}

QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
