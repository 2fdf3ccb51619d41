/*
 * Checks that a recorded session plays back as the capture ran, in the node list, the link
 * counters and the times shown, and that the window opens, leaves and exports a replay.
 * writeSession() makes a ten-second session from which many of the expected numbers are derived.
 * Some tests play into Played, a small chain in which the SessionReplay feeds a DongleLink and the
 * link's reports fill a NodeList; others go through the whole MainWindow. While a replay is open
 * the shared ReportClock follows the recorded time, so cleanup() closes the window and releases
 * the clock before the next test.
 */
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/ReportStore.h"
#include "app/WindowMemory.h"
#include "app/session/SessionRecorder.h"
#include "app/session/SessionReplay.h"
#include "link/Frame.h"
#include "link/LinkHealth.h"
#include "model/EventLog.h"
#include "model/NodeList.h"
#include "model/NodeTableModel.h"
#include "model/ReportClock.h"
#include "model/Settings.h"
#include "protocol/DongleLink.h"
#include "store/SessionFolder.h"
#include "store/SessionWriter.h"
#include "support/MainWindowProbe.h"
#include "support/MockDongle.h"
#include "support/TestSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <memory>

using namespace WindowText;

namespace {
// 2026-12-16 14:03:07 UTC.
constexpr qint64 startMs = 1797429787000;

// Puts a report together by hand: the address in bytes 0 and 1, low byte first, the temperature in
// byte 6 and the voltage in tenths in byte 7, the rest zero. Address 0x143E becomes 0x3E, 0x14.
// Frame::encode() adds what surrounds the data.
QByteArray reportFrame(int address, int temperature, int voltageTenths)
{
    QByteArray data(8, '\0');
    data[0] = char(address & 0xFF);
    data[1] = char(address >> 8);
    data[6] = char(temperature);
    data[7] = char(voltageTenths);
    return Frame::encode(0x46, 0x87, data);
}

// Address, role, parent and values of every node, in address order.
QStringList nodesOf(const NodeList& list)
{
    QStringList nodes;
    for (int i = 0; i < list.count(); ++i) {
        NodeRecord* record = nullptr;
        if (list.nodeAt(i, record))
            nodes.append(QStringLiteral("%1 role %2 parent %3 %4 C %5 dV")
                             .arg(record->address, 4, 16, QLatin1Char('0'))
                             .arg(int(record->role))
                             .arg(record->parentAddress, 4, 16, QLatin1Char('0'))
                             .arg(record->temperature)
                             .arg(record->voltageTenths));
    }
    // The address leads each string as four hex digits with leading zeros, so sorting the text
    // sorts by address, and two lists compare equal whatever order their nodes came in.
    nodes.sort();
    return nodes;
}

// A session played into a node list of its own, as the window's is: the sink
// comes first.
struct Played
{
    Played()
    {
        auto* sink = new NodeRecord;
        sink->role = NodeRole::Sink;
        list.insertOrUpdate(sink, false);
        connectReports(link, list);
    }
    NodeList list;
    DongleLink link;
    // Built on link and therefore declared after it; on destruction the replay goes first.
    SessionReplay replay{link};
};

// Fixes the order that the tests index by: position 2 is damaged frames, position 4 dropped bytes.
QList<qint64> countsOf(const LinkHealth& health)
{
    const LinkHealth::Counts c = health.counts();
    return {c.reports, c.goodFrames, c.damagedFrames, c.unknownCommands, c.bytesDropped};
}
} // namespace

class TestSessionReplay : public QObject, private MainWindowProbe
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void replayShowsWhatTheCaptureShowed();
    void seekingPlaysToThePositionAndBackStartsOver();
    void nodesAgeOnTheRecordedTime();
    void aYearOfSilenceAgesNodesOutInAFewTicks();
    void pausedReplayStaysPut();
    void speedsFromText_data();
    void speedsFromText();
    void badFileRefusedAndNothingChanged();
    void oldSessionReplayedIsNotDeleted();
    void labelsShowTheRecordedTime();
    void timesShownAreRecorded_data();
    void timesShownAreRecorded();
    void exportWritesFilesThatParse_data();
    void exportWritesFilesThatParse();
    void exportFailureNamesTheFile();
    void openedSessionsOfferedAgain();

private:
    // A session of reports from 0x0001 every second for ten seconds, and one
    // from 0x143E at its start only.
    QString writeSession();
    NodeList* nodes() const { return window->findChild<NodeList*>(); }

    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<MockDongle> dongle;
    QTemporaryDir dir;
};

void TestSessionReplay::init()
{
    settings = std::make_unique<TestSettings>();
    dongle = std::make_unique<MockDongle>();
    // Message boxes are answered without a user, and the history starts empty, because tests count
    // its entries.
    MessageBox::setAnswer(QMessageBox::Ok);
    MessageBox::clearHistory();
}

void TestSessionReplay::cleanup()
{
    window.reset();
    dongle.reset();
    settings.reset();
    // The clock is shared by the whole process; left following a replay, it would give the next
    // test recorded time.
    ReportClock::release();
}

QString TestSessionReplay::writeSession()
{
    const QString file = dir.filePath(QStringLiteral("2026-12-16_14-03-07.lsmsession"));
    // The folder lasts for the whole run, so the file of an earlier test may still be there.
    QFile::remove(file);
    SessionWriter writer;
    writer.start(file, {{QStringLiteral("port"), QStringLiteral("ttyACM0")}});
    writer.recordFrame(startMs, reportFrame(0x143E, 19, 30), QStringLiteral("ok"));
    // Eleven reports, at 0 to 10 s, with temperatures 20 to 30, so the temperature tells which
    // second was played last. With the one from 0x143E that makes twelve frames.
    for (int i = 0; i <= 10; ++i)
        writer.recordFrame(startMs + i * 1000, reportFrame(0x0001, 20 + i, 33),
                           QStringLiteral("ok"));
    writer.finish();
    return file;
}

// Captures a mixed stream live, stops, and keeps the nodes and counters as the measure; then the
// session just recorded is replayed in the same window and must reproduce both.
void TestSessionReplay::replayShowsWhatTheCaptureShowed()
{
    dongle->plug();
    makeWindow();
    QVERIFY(dongle->answerPing());
    QTRY_COMPARE(statusLabel()->text(), reading);

    QByteArray damaged = reportFrame(0x796F, 25, 30);
    // XOR with a value other than zero always changes the byte, so this frame arrives damaged.
    damaged[damaged.size() - 1] = char(damaged.back() ^ 0x5A);
    const QList<QByteArray> script = {
        reportFrame(0x0001, 21, 33),   reportFrame(0x143E, 22, 31),
        QByteArray("\x12\x34\x56", 3), damaged,
        Frame::encode(0x55, 0x55),     reportFrame(0x796F, 23, 29),
        reportFrame(0x0001, 24, 32),   reportFrame(0x143F, 18, 28),
    };
    for (const QByteArray& bytes : script)
        QVERIFY(dongle->send(bytes));
    DongleLink* link = messages();
    // The script holds five intact reports and ends with one, so at the fifth the stray bytes, the
    // damaged frame and the unknown command before it have been read as well.
    QTRY_COMPARE(link->health().counts().reports, 5);
    action("stopAct")->trigger();
    QVERIFY(!isCapturing());
    const QString session = window->findChild<SessionRecorder*>()->sessionPath();
    QVERIFY(!session.isEmpty());
    const QStringList captured = nodesOf(*nodes());
    const QList<qint64> counted = countsOf(link->health());
    QCOMPARE(counted.at(2), 1);
    // At least the three stray bytes; the damaged frame may add to them.
    QVERIFY(counted.at(4) >= 3);

    QVERIFY(window->startReplay(session, QStringLiteral("max")));
    // Attached after startReplay(), which is early enough: the frames are played from the event
    // loop, as the sink standing alone below confirms.
    QSignalSpy finished(&window->replay(), &SessionReplay::finished);
    // The live nodes went; the replay brings them back.
    QCOMPARE(nodesOf(*nodes()).size(), 1);
    QVERIFY(finished.wait(10000));
    QCOMPARE(nodesOf(*nodes()), captured);
    // Equal counters mean that the session holds the damaged and stray bytes too, and not just the
    // good reports.
    QCOMPARE(countsOf(link->health()), counted);

    QVERIFY(window->isReplaying());
    QVERIFY(statusLabel()->text().startsWith(QLatin1String("Replaying ")));
    QCOMPARE(sink()->sinkText(), QStringLiteral("SINK\nREPLAY"));
    QVERIFY(!action("startAct")->isEnabled());
    QVERIFY(!action("refreshAct")->isEnabled());
    QVERIFY(window->findChild<QToolBar*>(QStringLiteral("replayBar"))->isVisibleTo(window.get()));
    // Nothing replayed goes to a new session.
    QCOMPARE(window->findChild<SessionRecorder*>()->isRecording(), false);

    action("leaveReplayAct")->trigger();
    QVERIFY(!window->isReplaying());
    QCOMPARE(nodesOf(*nodes()).size(), 1); // the sink alone
    QCOMPARE(countsOf(link->health()), QList<qint64>(5, 0));
    QCOMPARE(statusLabel()->text(), idle);
    QVERIFY(isIdle());
    QVERIFY(!window->findChild<QToolBar*>(QStringLiteral("replayBar"))->isVisibleTo(window.get()));
}

void TestSessionReplay::seekingPlaysToThePositionAndBackStartsOver()
{
    Played played;
    NodeList& list = played.list;
    DongleLink& link = played.link;
    SessionReplay& replay = played.replay;
    QSignalSpy restarted(&replay, &SessionReplay::restarted);
    // There is no window here to empty the list when the replay starts over, so the test does it.
    connect(&replay, &SessionReplay::restarted, &list, &NodeList::clearNodes);
    QVERIFY(replay.open(writeSession()));
    QCOMPARE(replay.totalMs(), 10000);

    // Plays what was recorded up to 4.5 s: 0x0001 at 0, 1, 2, 3 and 4 s, the last with 20 + 4 = 24
    // degrees, and 0x143E once, which makes six reports.
    replay.seek(4500);
    QCOMPARE(replay.elapsedMs(), 4500);
    QCOMPARE(list.recordOf(0x0001)->temperature, 24);
    QCOMPARE(link.health().counts().reports, 6);
    QCOMPARE(ReportClock::nowMs(), startMs + 4500);

    const int restartsBefore = int(restarted.count());
    // Going back means starting over and playing up to 2 s: three reports from 0x0001, the last
    // with 22 degrees, and one from 0x143E, four more on a counter that is not cleared here.
    replay.seek(2000);
    QCOMPARE(restarted.count(), restartsBefore + 1);
    QCOMPARE(list.recordOf(0x0001)->temperature, 22);
    QCOMPARE(link.health().counts().reports, 4 + 6); // counters are the window's to clear

    replay.close();
    QVERIFY(!ReportClock::isFollowing());
}

void TestSessionReplay::nodesAgeOnTheRecordedTime()
{
    Played played;
    NodeList& list = played.list;
    SessionReplay& replay = played.replay;
    QSignalSpy seconds(&replay, &SessionReplay::secondPassed);
    // 0x143E reported once, at the start: silent for longer than 5 s, it goes.
    connect(&replay, &SessionReplay::secondPassed, &list, [&list] { list.ageNodes(5000); });
    QVERIFY(replay.open(writeSession()));

    // At 4 s node 0x143E has been silent for 4 s, less than the limit of 5. At 7 s it is past the
    // limit, while 0x0001 has just reported.
    replay.seek(4000);
    QCOMPARE(seconds.count(), 4);
    QVERIFY(list.recordOf(0x143E));
    // Going forward plays on from 4 s, so three ticks are added to the four.
    replay.seek(7000);
    QCOMPARE(seconds.count(), 7);
    QVERIFY(!list.recordOf(0x143E));
    QVERIFY(list.recordOf(0x0001));
}

void TestSessionReplay::aYearOfSilenceAgesNodesOutInAFewTicks()
{
    const QString file = dir.filePath(QStringLiteral("silence.lsmsession"));
    SessionWriter writer;
    writer.start(file, {});
    writer.recordFrame(startMs, reportFrame(0x0001, 20, 33), QStringLiteral("ok"));
    writer.recordFrame(startMs, reportFrame(0x0002, 20, 33), QStringLiteral("ok"));
    writer.recordFrame(startMs, reportFrame(0x143E, 20, 33), QStringLiteral("ok"));
    // The LL keeps the product out of int, which 31536000000 would overflow.
    constexpr qint64 yearMs = 365LL * 24 * 3600 * 1000;
    writer.recordFrame(startMs + yearMs, reportFrame(0x0001, 21, 33), QStringLiteral("ok"));
    writer.finish();

    Played played;
    NodeList& list = played.list;
    SessionReplay& replay = played.replay;
    QSignalSpy seconds(&replay, &SessionReplay::secondPassed);
    // The setting is in seconds, ageNodes() takes milliseconds.
    const int timeoutMs = Settings::nodeTimeout() * 1000;
    connect(&replay, &SessionReplay::secondPassed, &list,
            [&list, timeoutMs] { list.ageNodes(timeoutMs); });
    QVERIFY(replay.open(file));
    replay.seek(replay.totalMs());

    QVERIFY(replay.atEnd());
    // The silent ones went, one a tick, before the last report came.
    QVERIFY(!list.recordOf(0x0002));
    QVERIFY(!list.recordOf(0x143E));
    QVERIFY(list.recordOf(0x0001));
    // Twice the removal interval, not a year of seconds.
    QVERIFY2(seconds.count() <= 2 * timeoutMs / 1000 + 1,
             qPrintable(QString::number(seconds.count())));
    // Too few ticks would be wrong as well: a node must have been silent for the whole interval
    // before it goes. With an interval of 20 s, for example, the two checks allow 20 to 41 ticks.
    QVERIFY(seconds.count() >= timeoutMs / 1000);
}

void TestSessionReplay::pausedReplayStaysPut()
{
    Played played;
    NodeList& list = played.list;
    SessionReplay& replay = played.replay;
    QVERIFY(replay.open(writeSession()));
    replay.setSpeed(1);
    QSignalSpy moved(&replay, &SessionReplay::positionChanged);
    replay.play();
    QVERIFY(replay.isPlaying());
    // Pausing before the first move would prove nothing about stopping in mid-play.
    QVERIFY(moved.wait());
    replay.pause();
    const qint64 at = replay.elapsedMs();
    // At real time the last report is ten seconds away.
    QVERIFY(at < 10000);
    // wait() returning false is the success here: 200 ms go by without a move.
    QVERIFY(!moved.wait(200));
    QCOMPARE(replay.elapsedMs(), at);

    // Played on at max it runs to the end and stops there.
    QSignalSpy finished(&replay, &SessionReplay::finished);
    replay.setSpeed(SessionReplay::maxSpeed);
    replay.play();
    QVERIFY(finished.wait());
    QVERIFY(!replay.isPlaying());
    QCOMPARE(replay.elapsedMs(), 10000);
    QCOMPARE(list.recordOf(0x0001)->temperature, 30);
}

void TestSessionReplay::speedsFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("valid");

    QTest::newRow("1") << QStringLiteral("1") << 1.0 << true;
    QTest::newRow("100") << QStringLiteral("100") << 100.0 << true;
    QTest::newRow("max") << QStringLiteral("max") << SessionReplay::maxSpeed << true;
    // Being a number is not enough; 3 is not among the accepted speeds.
    QTest::newRow("3") << QStringLiteral("3") << 0.0 << false;
    QTest::newRow("empty") << QString() << 0.0 << false;
}

void TestSessionReplay::speedsFromText()
{
    QFETCH(QString, text);
    QFETCH(double, speed);
    QFETCH(bool, valid);

    const std::optional<double> got = SessionReplay::speedFromText(text);
    QCOMPARE(got.has_value(), valid);
    // Without a value there is nothing to dereference; the 0.0 in the invalid rows is a filler
    // that is not compared.
    if (valid)
        QCOMPARE(*got, speed);
}

// A refused file must leave the window as it was, so startReplay() has to find out that the file
// is unusable before it clears nodes or counters or takes over the clock.
void TestSessionReplay::badFileRefusedAndNothingChanged()
{
    makeWindow();
    // Fed straight into the link, so no dongle is needed; with the sink that makes two nodes.
    messages()->feedBytes(reportFrame(0x0001, 21, 33), 1000);
    const QStringList before = nodesOf(*nodes());
    QCOMPARE(before.size(), 2);

    const QString bad = dir.filePath(QStringLiteral("notes.lsmsession"));
    QFile text(bad);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();

    QVERIFY(!window->startReplay(bad, QStringLiteral("max")));
    QCOMPARE(MessageBox::history().size(), 1);
    QVERIFY(MessageBox::history().last().text.contains(bad));
    QVERIFY(MessageBox::history().last().text.contains(QLatin1String("not a session file")));
    QVERIFY(!window->isReplaying());
    QCOMPARE(nodesOf(*nodes()), before);
    QCOMPARE(messages()->health().counts().reports, 1);
    QVERIFY(!ReportClock::isFollowing());
}

void TestSessionReplay::oldSessionReplayedIsNotDeleted()
{
    makeWindow();
    const QString folder = SessionFolder::defaultPath();
    QVERIFY(QDir().mkpath(folder));
    const QDateTime twoMonthsAgo = QDateTime::currentDateTime().addDays(-60);
    const QString replayed = folder + QStringLiteral("2020-01-01_08-00-00.lsmsession");
    QVERIFY(QFile::copy(writeSession(), replayed));
    const QString other = folder + QStringLiteral("2020-01-02_08-00-00.lsmsession");
    // A second copy of the same session, made equally old below: what sets the two apart is that
    // the first is being replayed.
    QVERIFY(QFile::copy(replayed, other));
    for (const QString& path : {replayed, other}) {
        QFile file(path);
        // setFileTime() needs an open file. Both files were written just now, so their
        // modification time has to be set back for them to count as old.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(twoMonthsAgo, QFileDevice::FileModificationTime));
    }

    // As from the command line: opened before the event loop first turns.
    QVERIFY(window->startReplay(replayed, QStringLiteral("max")));
    // Waiting for the other file to go shows that the clean-up is at work; the replayed one must
    // survive it.
    QTRY_VERIFY(!QFile::exists(other));
    QVERIFY(QFile::exists(replayed));
    // The window goes before the file it replays is removed. This folder is not the test's own
    // dir, so the copy is deleted by hand.
    window.reset();
    QFile::remove(replayed);
}

void TestSessionReplay::labelsShowTheRecordedTime()
{
    makeWindow();
    QSignalSpy finished(&window->replay(), &SessionReplay::finished);
    QVERIFY(window->startReplay(writeSession(), QStringLiteral("max")));
    QVERIFY(finished.wait());
    const auto shown = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).time().toString(QStringLiteral("hh:mm:ss"));
    };
    QVERIFY(itemOf(0x0001));
    QCOMPARE(itemOf(0x0001)->timeText(), shown(startMs + 10000));
    // At max a label is set when the map takes the change, within the
    // recorded second.
    const QStringList early = {shown(startMs), shown(startMs + 1000)};
    QVERIFY2(early.contains(itemOf(0x143E)->timeText()), qPrintable(itemOf(0x143E)->timeText()));
}

void TestSessionReplay::timesShownAreRecorded_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("lastReport");

    const auto at = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("hh:mm:ss"));
    };
    // The age is counted from the recorded end at 10 s: 10 - 10 = 0 for this node, 10 - 0 = 10 for
    // 0x143E.
    QTest::newRow("reported to the end")
        << 0x0001 << at(startMs + 10000) + QStringLiteral(", 0 s ago");
    QTest::newRow("reported at the start only")
        << 0x143E << at(startMs) + QStringLiteral(", 10 s ago");
}

// A replay shows the recorded time everywhere: in the Events panel, in the
// table's last report and in the details, never the wall clock.
void TestSessionReplay::timesShownAreRecorded()
{
    QFETCH(int, address);
    QFETCH(QString, lastReport);

    makeWindow();
    QSignalSpy finished(&window->replay(), &SessionReplay::finished);
    QVERIFY(window->startReplay(writeSession(), QStringLiteral("max")));
    QVERIFY(finished.wait());

    const auto* table = window->findChild<NodeTableModel*>();
    QVERIFY(table);
    // The table takes changes in twice a second.
    QTRY_VERIFY(table->rowOf(address) >= 0);
    const int row = table->rowOf(address);
    QCOMPARE(table->index(row, NodeTableModel::LastReportColumn).data().toString(), lastReport);

    const auto* log = window->findChild<EventLog*>();
    const QString joined = QStringLiteral("Node %1 joined.").arg(EventLog::addressDetail(address));
    bool seen = false;
    for (int i = 0; i < log->rowCount(); ++i) {
        const EventEntry& line = log->entry(i);
        seen = seen || line.text == joined;
        // Each log line must fall within the ten recorded seconds, so one stamped with the wall
        // clock would stand out.
        QVERIFY2(line.timeMs >= startMs && line.timeMs <= startMs + 10000,
                 qPrintable(line.text + QStringLiteral(" at ") +
                            QDateTime::fromMSecsSinceEpoch(line.timeMs).toString(Qt::ISODate)));
    }
    QVERIFY(seen);
}

void TestSessionReplay::exportWritesFilesThatParse_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("told");
    // The suffix of the name decides what is exported: the reports as CSV, the map as PNG or SVG.
    QTest::newRow("csv") << QStringLiteral("reports.csv")
                         << QStringLiteral("Wrote the session's reports to %1");
    QTest::newRow("png") << QStringLiteral("map.png") << QStringLiteral("Wrote the map to %1");
    QTest::newRow("svg") << QStringLiteral("map.svg") << QStringLiteral("Wrote the map to %1");
}

void TestSessionReplay::exportWritesFilesThatParse()
{
    QFETCH(QString, name);
    QFETCH(QString, told);

    makeWindow();
    QSignalSpy finished(&window->replay(), &SessionReplay::finished);
    QVERIFY(window->startReplay(writeSession(), QStringLiteral("max")));
    QVERIFY(finished.wait());

    const QString out = dir.filePath(name);
    QVERIFY(window->exportTo(out));
    QVERIFY(MessageBox::history().isEmpty());
    // What was written, and where, on the status bar.
    QCOMPARE(window->statusBar()->currentMessage(),
             told.arg(QDir::toNativeSeparators(QFileInfo(out).absoluteFilePath())));
    if (name.endsWith(QLatin1String(".png"))) {
        const QImage image(out);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() > 100);
    } else if (name.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer svg(out);
        QVERIFY(svg.isValid());
    } else {
        QFile csv(out);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readLine().trimmed(),
                 QByteArray("time,address,parent,depth,role,temperature_c,voltage_v,name"));
    }
}

void TestSessionReplay::exportFailureNamesTheFile()
{
    makeWindow();
    // The folder named missing is not created, so the file cannot be opened for writing.
    const QString out = dir.filePath(QStringLiteral("missing/map.png"));
    QVERIFY(!window->exportTo(out));
    QCOMPARE(MessageBox::history().size(), 1);
    QVERIFY(MessageBox::history().last().text.contains(out));
}

void TestSessionReplay::openedSessionsOfferedAgain()
{
    makeWindow();
    const QString refused = dir.filePath(QStringLiteral("notes.lsmsession"));
    QFile text(refused);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("no session in here");
    text.close();
    QVERIFY(!window->startReplay(refused, QStringLiteral("max")));
    QCOMPARE(WindowMemory::recentSessions(), QStringList());

    const QString session = writeSession();
    QVERIFY(window->startReplay(session, QStringLiteral("max")));
    // Kept as an absolute path, so that the entry holds whatever the current directory is.
    QCOMPARE(WindowMemory::recentSessions(), QStringList{QFileInfo(session).absoluteFilePath()});
}

QTEST_MAIN(TestSessionReplay)
#include "tst_sessionreplay.moc"
