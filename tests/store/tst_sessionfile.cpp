/*
 * Checks recorded sessions from writing through reading back, deletion by age and export to CSV.
 * SessionWriter collects rows and signals each committed batch or a failure, so the tests wait on
 * those signals, or call finish(), before they look at the file. What is on disk is then judged
 * twice: by SessionFile, which the program reads with, and by plain SQLite, which owes nothing to
 * the program's own reading code. Files live in one temporary folder shared by the whole run, so
 * each test must use names of its own.
 */
#include "model/Site.h"
#include "store/SessionCsv.h"
#include "store/SessionFile.h"
#include "store/SessionFolder.h"
#include "store/SessionWriter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <limits>
#include <sqlite3.h>

namespace {
// Runs statements on a file with SQLite itself, bypassing the program's code.
class RawFile
{
public:
    // The default flags leave out SQLITE_OPEN_CREATE, so a wrong path does not quietly become a
    // new empty database. The result of opening is not checked here; a failure shows later as a
    // false exec() or an "error: " entry from column().
    explicit RawFile(const QString& path, int flags = SQLITE_OPEN_READWRITE)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    }
    // Closing matters to the callers: when the last connection to a file in WAL mode closes,
    // SQLite copies the log into the file and removes it.
    ~RawFile() { sqlite3_close(db); }
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == 0; }
    // Returns the first column of each row as text. An SQL error comes back as a single "error:
    // ..." entry, so a QCOMPARE against the expected rows fails and prints SQLite's own message.
    QStringList column(const char* sql)
    {
        QStringList values;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db))};
        while (sqlite3_step(statement) == SQLITE_ROW)
            values.append(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        sqlite3_finalize(statement);
        return values;
    }

private:
    sqlite3* db = nullptr;
};

// Fingerprint used to show that a refused file was left alone. It is empty when the path cannot be
// opened, as for a missing file or a folder; an existing empty file still has a 32-byte hash, so a
// file created by mistake would be noticed.
QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// 2026-01-15T10:00:00.000+01:00
constexpr qint64 winterMs = 1768467600000;
} // namespace

// Each slot ending in _data fills the table of rows for the slot of the same name, which then runs
// once per row.
class TestSessionFile : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row; if the temporary folder could not be made, the test
    // body is skipped and reported as failed.
    void init() { QVERIFY(dir.isValid()); }

    void schemaAndVersion();
    void rowsGoInBatchesAndAreReadWhileWriting();
    void killedWriterLosesAtMostASecond();
    void unwritableFolderIsReportedOnce();
    void fullDiskIsReportedOnceAndRecordingStops();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void readsInChunksInRecordedOrder();
    void newNameNeverClobbers();
    void retentionDeletesOnlyOldSessions();
    void retentionKeepsTheLastDayAndTheOpenSession_data();
    void retentionKeepsTheLastDayAndTheOpenSession();
    void csvTimes_data();
    void csvTimes();
    void csvColumnsAndFormats();
    void csvFields_data();
    void csvFields();
    void csvReadsBackAsWritten();

private:
    QString path(const QString& name) const { return dir.filePath(name); }
    // A finished session with `count` reports and as many frames.
    QString writeSession(const QString& name, int count);

    // Lives as long as the test object, so files of earlier tests are still there when later ones
    // run. A reused name would meet an existing file, which SessionWriter refuses to write over.
    QTemporaryDir dir;
};

// Row i carries values computed from i, so readers can check order and content: i = 3 gives a
// report and a frame at winterMs + 300, address 4 and frame bytes "3". finish() comes before the
// path is returned, because callers open the file at once and expect all rows in it.
QString TestSessionFile::writeSession(const QString& name, int count)
{
    const QString file = path(name);
    SessionWriter writer;
    writer.start(file, {{QStringLiteral("port"), QStringLiteral("ttyACM0")}});
    for (int i = 0; i < count; ++i) {
        writer.recordReport(winterMs + i * 100, i + 1, 0, 1, "router", 20, 33);
        writer.recordFrame(winterMs + i * 100, QByteArray::number(i), QStringLiteral("ok"));
    }
    writer.recordEvent(winterMs, QStringLiteral("capture"), QStringLiteral("started"));
    writer.finish();
    return file;
}

void TestSessionFile::schemaAndVersion()
{
    const QString file = writeSession(QStringLiteral("schema.lsmsession"), 3);
    RawFile raw(file, SQLITE_OPEN_READONLY);
    QCOMPARE(raw.column("PRAGMA user_version"),
             QStringList{QString::number(SessionSchema::version)});
    // WAL mode is stored in the file itself, so this separate connection sees what the writer
    // chose. It is what lets a reader work while a capture is being written.
    QCOMPARE(raw.column("PRAGMA journal_mode"), QStringList{QStringLiteral("wal")});
    // Sorted by table name to match the ORDER BY of the query below; the columns stand in the
    // order the table declares them. A change to the schema has to be made here too.
    const QStringList expected = {
        QStringLiteral("events: t_ms INTEGER, kind TEXT, detail TEXT"),
        QStringLiteral("frames: t_ms INTEGER, bytes BLOB, status TEXT"),
        QStringLiteral("meta: key TEXT, value TEXT"),
        QStringLiteral("reports: t_ms INTEGER, address INTEGER, parent INTEGER, depth INTEGER, "
                       "role TEXT, temperature_c INTEGER, voltage_v REAL"),
    };
    // Joins each table with its own column list and folds the columns into one line per table, so
    // the whole schema is compared in one go.
    QCOMPARE(raw.column("SELECT m.name || ': ' || group_concat(c.name || ' ' || c.type, ', ')"
                        " FROM sqlite_master m, pragma_table_info(m.name) c"
                        " WHERE m.type = 'table' GROUP BY m.name ORDER BY m.name"),
             expected);
    QCOMPARE(raw.column("SELECT count(*) FROM reports"), QStringList{QStringLiteral("3")});
    QCOMPARE(raw.column("SELECT count(*) FROM frames"), QStringList{QStringLiteral("3")});
    QCOMPARE(raw.column("SELECT kind || '/' || detail FROM events"),
             QStringList{QStringLiteral("capture/started")});
    // The writer is given tenths of a volt and stores volts: 33 becomes 3.3.
    QCOMPARE(raw.column("SELECT voltage_v FROM reports LIMIT 1"),
             QStringList{QStringLiteral("3.3")});

    SessionFile session;
    QVERIFY2(session.open(file), qPrintable(session.errorString()));
    QCOMPARE(session.meta().value(QStringLiteral("port")), QStringLiteral("ttyACM0"));
}

void TestSessionFile::rowsGoInBatchesAndAreReadWhileWriting()
{
    const QString file = path(QStringLiteral("batches.lsmsession"));
    SessionWriter writer;
    // The spy is set up before start() so that no early batch is missed.
    QSignalSpy committed(&writer, &SessionWriter::committed);
    writer.start(file, {});
    for (int i = 0; i < 500; ++i)
        writer.recordReport(winterMs + i, 1, 0, 1, "router", 20, 33);
    // The first argument of committed is the number of rows in that batch; the sum tells when all
    // 500 have arrived, however they were split.
    const auto rowsCommitted = [&committed] {
        int rows = 0;
        for (const QList<QVariant>& batch : committed)
            rows += batch.at(0).toInt();
        return rows;
    };
    // Two batches are allowed below because the 500 calls may straddle the end of an interval, for
    // example 300 rows in one and 200 in the next.
    QTRY_COMPARE_WITH_TIMEOUT(rowsCommitted(), 500, 3000);
    // One transaction per interval, not one per row.
    QVERIFY2(committed.count() <= 2, qPrintable(QString::number(committed.count())));

    // The capture is still being written: readable all the same, unchanged by reading.
    SessionFile session;
    QVERIFY2(session.open(file), qPrintable(session.errorString()));
    QList<SessionReport> reports;
    // Reading position, passed by reference and moved past the rows already read. It must be
    // carried from one call to the next; starting again from 0 reads from the beginning.
    qint64 after = 0;
    QVERIFY(session.readReports(after, 1000, reports));
    QCOMPARE(reports.size(), 500);
    // Recorded while the session is open for reading. The second read, from the same position,
    // must return this row alone: 1, not 501.
    writer.recordReport(winterMs + 600, 2, 0, 1, "router", 20, 33);
    // A row is visible to another connection only once its transaction is committed, so the read
    // has to wait for the signal.
    QVERIFY(committed.wait(2000));
    reports.clear();
    QVERIFY(session.readReports(after, 1000, reports));
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).address, 2);
}

void TestSessionFile::killedWriterLosesAtMostASecond()
{
    const QString file = path(QStringLiteral("killed.lsmsession"));
    QProcess writer;
    // LSM_WRITER_PROBE must be defined by the build as a string literal holding the path of the
    // probe program, which records a report and a frame every millisecond.
    writer.start(QStringLiteral(LSM_WRITER_PROBE), {file});
    QVERIFY(writer.waitForStarted());
    // The probe prints only after its first commit, so from here on the file exists and holds
    // rows.
    QVERIFY2(writer.waitForReadyRead(5000), writer.readAllStandardError().constData());
    QCOMPARE(writer.readAllStandardOutput(), QByteArray("committed\n"));
    // Lets the probe run on past its first batch, so the kill lands in the middle of steady
    // recording.
    QTest::qWait(1200);
    // Taken before the kill, so the time spent ending the process is not counted as lost data.
    const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
    writer.kill();
    QVERIFY(writer.waitForFinished());
    // Tells a kill from a probe that ended by itself: after a failed write it would leave with
    // exit code 1, which is a NormalExit.
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

    {
        // Opened for writing so that SQLite can recover the log the killed process left behind.
        // The block closes this connection before SessionFile opens the same file.
        RawFile raw(file);
        QCOMPARE(raw.column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        const qint64 last = raw.column("SELECT max(t_ms) FROM reports").value(0).toLongLong();
        QVERIFY2(killedAt - last <= 1000, qPrintable(QString::number(killedAt - last)));
        // The probe records one frame with each report, so unequal counts would mean a batch was
        // only partly kept.
        QCOMPARE(raw.column("SELECT count(*) FROM reports"),
                 raw.column("SELECT count(*) FROM frames"));
    }
    SessionFile session;
    QVERIFY2(session.open(file), qPrintable(session.errorString()));
}

void TestSessionFile::unwritableFolderIsReportedOnce()
{
    // A folder below a plain file can never be made, whoever runs the test.
    QFile blocker(path(QStringLiteral("plain")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = path(QStringLiteral("plain/sessions/a.lsmsession"));

    SessionWriter writer;
    QSignalSpy failed(&writer, &SessionWriter::failed);
    writer.start(file, {});
    QVERIFY(failed.wait(2000));
    // Rows recorded after the failure must be dropped without a second signal; a running capture
    // would otherwise raise the same message over and over.
    for (int i = 0; i < 100; ++i)
        writer.recordReport(winterMs + i, 1, 0, 1, "router", 20, 33);
    // Two intervals give a writer that was still committing time to fail again and be caught by
    // the count below.
    QTest::qWait(2 * SessionWriter::commitIntervalMs);
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(file));
    QVERIFY(!writer.isRecording());
    // Finishing a writer that has already given up must also return normally.
    writer.finish();
}

void TestSessionFile::fullDiskIsReportedOnceAndRecordingStops()
{
    const QString file = path(QStringLiteral("full.lsmsession"));
    SessionWriter writer;
    // Stands in for a full disk: the database may not grow past this limit. Set before start() so
    // that it holds from the first page.
    writer.setPageLimit(12);
    QSignalSpy failed(&writer, &SessionWriter::failed);
    QSignalSpy committed(&writer, &SessionWriter::committed);
    writer.start(file, {});
    QVERIFY(committed.isValid());
    // Each round offers 50 frames of 200 bytes, 10,000 bytes in all, until the limit is met. The
    // cap of 20 rounds, 200,000 bytes, keeps the test from running forever if no failure is ever
    // reported.
    for (int round = 0; round < 20 && failed.isEmpty(); ++round) {
        for (int i = 0; i < 50; ++i)
            writer.recordFrame(winterMs + i, QByteArray(200, 'x'), QStringLiteral("ok"));
        // Returns as soon as the failure arrives, and otherwise gives the writer time to commit
        // this round before the next is added.
        failed.wait(SessionWriter::commitIntervalMs * 2);
    }
    QCOMPARE(failed.count(), 1);
    const QString message = failed.at(0).at(0).toString();
    QVERIFY2(message.contains(file) && message.contains(QLatin1String("full")),
             qPrintable(message));
    QVERIFY(!writer.isRecording());

    // Remembered so that the rows recorded next can be shown to cause neither another commit nor
    // another failure.
    const int batches = committed.count();
    for (int i = 0; i < 50; ++i)
        writer.recordFrame(winterMs + i, QByteArray(200, 'x'), QStringLiteral("ok"));
    QTest::qWait(2 * SessionWriter::commitIntervalMs);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(committed.count(), batches);
    writer.finish();

    // What was committed before the disk filled stays readable.
    SessionFile session;
    QVERIFY2(session.open(file), qPrintable(session.errorString()));
}

using Damage = std::function<void(const QString&)>;
// Lets the function travel through QVariant, which QTest uses to store table columns and QFETCH to
// read them back.
Q_DECLARE_METATYPE(Damage)

void TestSessionFile::badFilesAreRefused_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("reason");

    // The returned function keeps its own copy of the text, because it is called only when the row
    // runs, long after the argument is gone.
    const auto writeText = [](const QByteArray& text) {
        return [text](const QString& file) {
            QFile::remove(file);
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(text);
        };
    };
    // Only the pointer is kept, which is enough for string literals. The temporary RawFile closes
    // at the end of the statement, so the change is on disk before the session is opened.
    const auto run = [](const char* sql) {
        return [sql](const QString& file) { QVERIFY(RawFile(file).exec(sql)); };
    };
    QTest::newRow("not SQLite") << Damage(writeText("time,address\n1,0x0001\n"))
                                << "it is not a session file";
    // An empty file counts as truncated, whereas the text above, which has content but no SQLite
    // signature, is not a session at all.
    QTest::newRow("empty") << Damage(writeText({})) << "it is truncated";
    // The explicit length of 16 keeps the closing zero byte of the SQLite signature. With 20 more
    // bytes the file is 36 long, short of SQLite's 100-byte header.
    QTest::newRow("cut in the header")
        << Damage(writeText(QByteArray("SQLite format 3\0", 16) + QByteArray(20, '\0')))
        << "it is truncated";
    // The header survives here, so the cut can be noticed only by comparing the file's length with
    // what it should hold.
    QTest::newRow("cut in half") << Damage([](const QString& file) {
        QFile f(file);
        QVERIFY(f.resize(f.size() / 2));
    }) << "it is truncated";
    // Tables and columns are left intact, so the version number alone must cause the refusal.
    QTest::newRow("other version") << Damage(run("PRAGMA user_version = 7"))
                                   << "it is a session of format 7; this program reads format 1";
    // 0 is the user_version SQLite gives a database whose creator never set one.
    QTest::newRow("plain SQLite") << Damage(run("PRAGMA user_version = 0"))
                                  << "it is a session of format 0; this program reads format 1";
    QTest::newRow("no reports table")
        << Damage(run("DROP TABLE reports")) << "it has no table \"reports\"";
    QTest::newRow("no status column") << Damage(run("ALTER TABLE frames DROP COLUMN status"))
                                      << "its table \"frames\" has no column \"status\"";
    QTest::newRow("missing") << Damage([](const QString& file) { QFile::remove(file); })
                             << "there is no such file";
    QTest::newRow("a folder") << Damage([](const QString& file) {
        QFile::remove(file);
        QDir().mkpath(file);
    }) << "it is a folder";
}

void TestSessionFile::badFilesAreRefused()
{
    QFETCH(Damage, damage);
    QFETCH(QString, reason);

    // The row's tag names the file, so rows do not meet each other's damaged files. With 400
    // reports and frames the file is long enough for half of it to be a real loss.
    const QString file = writeSession(
        QString::fromLatin1(QTest::currentDataTag()) + QLatin1String(".lsmsession"), 400);
    // A finished session has no log beside it; the damage goes to the file itself.
    QVERIFY(RawFile(file).exec("PRAGMA journal_mode = DELETE"));
    damage(file);
    // Taken after the damage, since it is opening the file that must change nothing. For the
    // missing file and the folder both digests are empty.
    const QByteArray before = digest(file);

    SessionFile session;
    QVERIFY(!session.open(file));
    QCOMPARE(session.errorString(), QStringLiteral("Cannot open %1: %2.").arg(file, reason));
    QVERIFY(!session.isOpen());
    QCOMPARE(digest(file), before);
}

void TestSessionFile::readsInChunksInRecordedOrder()
{
    SessionFile session;
    QVERIFY(session.open(writeSession(QStringLiteral("chunks.lsmsession"), 25)));
    QList<SessionFrame> frames;
    qint64 after = 0;
    int reads = 0;
    // Starting from -1 forces the first pass, and the loop ends when a read adds nothing. With 25
    // frames in chunks of 10 the list grows to 10, 20, 25 and stays at 25, which makes 4 reads.
    for (int size = -1; size != frames.size(); ++reads) {
        size = int(frames.size());
        QVERIFY(session.readFrames(after, 10, frames));
    }
    QCOMPARE(reads, 4);
    QCOMPARE(frames.size(), 25);
    for (int i = 0; i < frames.size(); ++i) {
        QCOMPARE(frames[i].tMs, winterMs + i * 100);
        QCOMPARE(frames[i].bytes, QByteArray::number(i));
        QCOMPARE(frames[i].status, QStringLiteral("ok"));
    }
}

void TestSessionFile::newNameNeverClobbers()
{
    const QDateTime start(QDate(2026, 12, 16), QTime(14, 3, 7));
    const QString first = SessionFolder::newSessionPath(dir.path(), start);
    QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("2026-12-16_14-03-07.lsmsession"));
    QFile taken(first);
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
    // The first name is now taken, so the same start time must give a numbered one, beginning at
    // -2.
    const QString second = SessionFolder::newSessionPath(dir.path(), start);
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("2026-12-16_14-03-07-2.lsmsession"));

    // Even a name taken between choosing and writing is not written over.
    SessionWriter writer;
    QSignalSpy failed(&writer, &SessionWriter::failed);
    writer.start(first, {});
    QVERIFY(failed.wait(2000));
    // The file was left empty above, so any size but 0 would mean the writer had put its own data
    // into it.
    QCOMPARE(QFileInfo(first).size(), 0);
}

void TestSessionFile::retentionDeletesOnlyOldSessions()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = path(QStringLiteral("retention"));
    QVERIFY(QDir().mkpath(folder));
    // Setting the time needs an open file, and the file closes when the function returns.
    const auto make = [&folder](const QString& name, const QDateTime& modified) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    // One day past the limit of 30, while the session kept below is one day short of it. Names are
    // fixed and times relative to today, so age has to come from the modification time.
    const QDateTime old = now.addDays(-31);
    make(QStringLiteral("2026-10-01_08-00-00.lsmsession"), old);
    make(QStringLiteral("2026-10-01_08-00-00.lsmsession-wal"), old);
    make(QStringLiteral("2026-10-02_08-00-00-2.lsmsession"), old);
    make(QStringLiteral("2026-12-01_08-00-00.lsmsession"), now.addDays(-29));
    make(QStringLiteral("notes.lsmsession"), old);
    make(QStringLiteral("2026-10-01_08-00-00.csv"), old);

    // Two sessions are counted although three files go: the -wal file is removed along with its
    // session but not counted. The other old files stay, one for not being named after a date and
    // time, one for not being a session.
    QCOMPARE(SessionFolder::removeOlderThan(folder, 30, now), 2);
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("2026-10-01_08-00-00.csv"),
                          QStringLiteral("2026-12-01_08-00-00.lsmsession"),
                          QStringLiteral("notes.lsmsession")}));
}

void TestSessionFile::retentionKeepsTheLastDayAndTheOpenSession_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("left");

    const QStringList young = {QStringLiteral("2026-12-16_08-00-00.lsmsession"),
                               QStringLiteral("2026-12-16_09-00-00.lsmsession")};
    // Zero and negative limits must act like one day, so that no setting can delete a session
    // recorded today.
    QTest::newRow("0 days") << 0 << young;
    QTest::newRow("-1 days") << -1 << young;
    // The most negative int has no positive counterpart, so code that simply negates the number of
    // days would overflow.
    QTest::newRow("most negative") << std::numeric_limits<int>::min() << young;
    QTest::newRow("1 day") << 1 << young;
}

void TestSessionFile::retentionKeepsTheLastDayAndTheOpenSession()
{
    QFETCH(int, days);
    QFETCH(QStringList, left);

    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = path(QStringLiteral("retention-") + QString::number(days));
    QVERIFY(QDir().mkpath(folder));
    const auto make = [&folder](const QString& name, const QDateTime& modified) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    make(QStringLiteral("2026-12-16_08-00-00.lsmsession"), now.addSecs(-60));
    // 23 hours, just inside the day that is always kept.
    make(QStringLiteral("2026-12-16_09-00-00.lsmsession"), now.addSecs(-23 * 3600));
    make(QStringLiteral("2026-12-10_08-00-00.lsmsession"), now.addDays(-6));
    make(QStringLiteral("2026-10-10_08-00-00.lsmsession"), now.addDays(-60));
    // Open in a replay, by another spelling of its path.
    const QString open = folder + QStringLiteral("/./2026-10-10_08-00-00.lsmsession");

    // Only the six-day-old session goes. The 60-day-old one is spared because it is open, which
    // requires comparing the files the paths lead to and not their spelling.
    QCOMPARE(SessionFolder::removeOlderThan(folder, days, now, open), 1);
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             QStringList{QStringLiteral("2026-10-10_08-00-00.lsmsession")} + left);
}

// The texts assume a time zone at +01:00 in winter and +02:00 in summer. formatTime() is given
// only the moment, so the zone must already be in force when the tests run.
void TestSessionFile::csvTimes_data()
{
    QTest::addColumn<qint64>("tMs");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("winter") << winterMs << QByteArray("2026-01-15T10:00:00.000+01:00");
    QTest::newRow("summer, milliseconds")
        << qint64(1784106245007) << QByteArray("2026-07-15T11:04:05.007+02:00");
    // This row and the next are one millisecond apart, yet the clock jumps from 01:59:59.999 to
    // 03:00:00.000 and the offset changes with it.
    QTest::newRow("last moment of winter time")
        << qint64(1774745999999) << QByteArray("2026-03-29T01:59:59.999+01:00");
    QTest::newRow("first moment of summer time")
        << qint64(1774746000000) << QByteArray("2026-03-29T03:00:00.000+02:00");
    QTest::newRow("leap day") << qint64(1709208000000)
                              << QByteArray("2024-02-29T13:00:00.000+01:00");
}

void TestSessionFile::csvTimes()
{
    QFETCH(qint64, tMs);
    QFETCH(QByteArray, text);
    QCOMPARE(SessionCsv::formatTime(tMs), text);
    // Qt's own reading of the same text gives the same moment back.
    QCOMPARE(
        QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toMSecsSinceEpoch(),
        tMs);
}

void TestSessionFile::csvColumnsAndFormats()
{
    const QString file = path(QStringLiteral("csv.lsmsession"));
    SessionWriter writer;
    writer.start(file, {});
    // Shows the number formats: 0x1B is padded to 0x001B, 30 tenths become 3.0, and -5 stays a
    // bare number without the apostrophe that text starting with a minus gets.
    writer.recordReport(winterMs, 0x1B, 0x01, 2, "end-device", -5, 30);
    writer.recordReport(winterMs + 1, 0x143E, 0, 1, "router", 21, 0);
    writer.finish();

    SessionFile session;
    QVERIFY(session.open(file));
    QBuffer out;
    QVERIFY(out.open(QIODevice::WriteOnly));
    QString error;
    // The site's name last, quoted where it holds a comma; none for a node without.
    Site names;
    names.setName(0x1B, QStringLiteral("Boiler, north"));
    // A name alone must not add a row; the export follows the reports in the session.
    names.setName(0x2, QStringLiteral("Not in the session"));
    QVERIFY(SessionCsv::write(session, out, error, &names));
    QCOMPARE(out.data(),
             QByteArray("time,address,parent,depth,role,temperature_c,voltage_v,name\n"
                        "2026-01-15T10:00:00.000+01:00,0x001B,0x0001,2,end-device,-5,3.0,"
                        "\"Boiler, north\"\n"
                        "2026-01-15T10:00:00.001+01:00,0x143E,0x0000,1,router,21,0.0,\n"));
}

void TestSessionFile::csvFields_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("field");

    QTest::newRow("plain") << QByteArray("router") << QByteArray("router");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // A comma, quote, newline or carriage return puts the field in quotes, with quotes inside
    // doubled.
    QTest::newRow("comma") << QByteArray("a,b") << QByteArray("\"a,b\"");
    QTest::newRow("quote") << QByteArray("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("newline") << QByteArray("a\nb") << QByteArray("\"a\nb\"");
    QTest::newRow("carriage return") << QByteArray("a\rb") << QByteArray("\"a\rb\"");
    QTest::newRow("forged row") << QByteArray("x,\"\n2026,0x0001")
                                << QByteArray("\"x,\"\"\n2026,0x0001\"");
    // Spreadsheets take a cell starting with = as a formula, so an apostrophe is put first to keep
    // it text. It goes inside the quotes when the field needs them. The rows below expect the same
    // for a leading plus, minus, at sign, tab or carriage return.
    QTest::newRow("formula") << QByteArray("=HYPERLINK(\"http://x\")")
                             << QByteArray("\"'=HYPERLINK(\"\"http://x\"\")\"");
    QTest::newRow("plus") << QByteArray("+cmd") << QByteArray("'+cmd");
    QTest::newRow("minus") << QByteArray("-2+3") << QByteArray("'-2+3");
    QTest::newRow("at") << QByteArray("@SUM(A1)") << QByteArray("'@SUM(A1)");
    QTest::newRow("tab") << QByteArray("\t=1") << QByteArray("'\t=1");
    QTest::newRow("leading carriage return") << QByteArray("\r=1") << QByteArray("\"'\r=1\"");
    // A sign followed by a plain number is left as it is, otherwise temperatures below zero would
    // turn into text.
    QTest::newRow("negative number") << QByteArray("-1.5") << QByteArray("-1.5");
    QTest::newRow("signed number") << QByteArray("+7") << QByteArray("+7");
    QTest::newRow("equals inside") << QByteArray("a=b") << QByteArray("a=b");
    const QByteArray longText(300, 'x');
    QTest::newRow("300 characters") << longText << longText;
}

void TestSessionFile::csvFields()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, field);
    // Text already in the line shows that appendField() adds to it and neither replaces it nor
    // writes a separator of its own.
    QByteArray line = "before,";
    SessionCsv::appendField(line, text);
    QCOMPARE(line, "before," + field);
}

void TestSessionFile::csvReadsBackAsWritten()
{
    // Roles from a file someone else wrote: each must stay one cell.
    const QList<QByteArray> roles = {"router",
                                     "=HYPERLINK(\"http://evil\",\"x\")",
                                     "end,\"device\n2026-01-01,0x0001,0x0000,1,router,1,1.0",
                                     QByteArray(300, 'r') + "\n" + QByteArray(10, 's'),
                                     "-5",
                                     "\xc3\xa9t\xc3\xa9"};
    const QString file = path(QStringLiteral("hostile-csv.lsmsession"));
    SessionWriter writer;
    writer.start(file, {});
    for (int i = 0; i < roles.size(); ++i)
        writer.recordReport(winterMs + i, i + 1, 0, 1, roles[i].constData(), -i, 33);
    writer.finish();

    // Names as a user might type them stay one cell too.
    Site names;
    names.setName(2, QStringLiteral("=1+1"));
    names.setName(3, QStringLiteral("Hall, \"east\""));
    const QString csv = path(QStringLiteral("hostile.csv"));
    QString error;
    QVERIFY2(SessionCsv::exportTo(file, csv, error, &names), qPrintable(error));

    // Python's csv module as the standard reader; one row a line of JSON.
    QProcess reader;
    // newline='' leaves line ends to the csv module, so a newline inside a quoted cell survives.
    // json.dumps escapes newlines, so each row is exactly one line of output and can be split
    // safely below.
    reader.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    for row in csv.reader(f):\n"
                                 "        print(json.dumps(row))\n"),
                  csv});
    QVERIFY(reader.waitForFinished(20000));
    QCOMPARE(reader.exitCode(), 0);
    const QList<QByteArray> lines = reader.readAllStandardOutput().trimmed().split('\n');
    // One header and six rows. A role that broke out of its cell would show up here as an extra
    // line.
    QCOMPARE(lines.size(), roles.size() + 1);
    QCOMPARE(lines[0], QByteArray(R"(["time", "address", "parent", "depth", "role", )"
                                  R"("temperature_c", "voltage_v", "name"])"));
    for (int i = 0; i < roles.size(); ++i) {
        QJsonParseError parsed;
        const QJsonArray row = QJsonDocument::fromJson("{\"r\":" + lines[i + 1] + "}", &parsed)
                                   .object()
                                   .value(QLatin1String("r"))
                                   .toArray();
        QCOMPARE(parsed.error, QJsonParseError::NoError);
        QCOMPARE(row.size(), 8);
        QCOMPARE(row[1].toString(), QStringLiteral("0x%1").arg(i + 1, 4, 16, QLatin1Char('0')));
        const QString role = QString::fromUtf8(roles[i]);
        // Of these roles only the formula gains an apostrophe; "-5" starts with a minus but is a
        // number, so it comes back unchanged.
        QCOMPARE(row[4].toString(), role.startsWith(u'=') ? u'\'' + role : role);
        QCOMPARE(row[5].toString(), QString::number(-i));
        QCOMPARE(row[6].toString(), QStringLiteral("3.3"));
        // Only addresses 2 and 3 have names; the other rows must still have an eighth cell.
        const QString name = names.name(i + 1);
        QCOMPARE(row[7].toString(), name.startsWith(u'=') ? u'\'' + name : name);
    }
}

// Creates a QCoreApplication, which the signals, waits and child processes need, without requiring
// a display.
QTEST_GUILESS_MAIN(TestSessionFile)
#include "tst_sessionfile.moc"
