#include "SessionCsv.h"
#include "SessionFile.h"
#include "SessionFolder.h"
#include "SessionWriter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <sqlite3.h>

namespace {
// Runs statements on a file with SQLite itself, bypassing the program's code.
class RawFile
{
public:
    explicit RawFile(const QString& path, int flags = SQLITE_OPEN_READWRITE)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    }
    ~RawFile() { sqlite3_close(db); }
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == 0; }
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

class TestSessionFile : public QObject
{
    Q_OBJECT

private slots:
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
    void csvTimes_data();
    void csvTimes();
    void csvColumnsAndFormats();

private:
    QString path(const QString& name) const { return dir.filePath(name); }
    // A finished session with `count` reports and as many frames.
    QString writeSession(const QString& name, int count);

    QTemporaryDir dir;
};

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
    QCOMPARE(raw.column("PRAGMA journal_mode"), QStringList{QStringLiteral("wal")});
    const QStringList expected = {
        QStringLiteral("events: t_ms INTEGER, kind TEXT, detail TEXT"),
        QStringLiteral("frames: t_ms INTEGER, bytes BLOB, status TEXT"),
        QStringLiteral("meta: key TEXT, value TEXT"),
        QStringLiteral("reports: t_ms INTEGER, address INTEGER, parent INTEGER, depth INTEGER, "
                       "role TEXT, temperature_c INTEGER, voltage_v REAL"),
    };
    QCOMPARE(raw.column("SELECT m.name || ': ' || group_concat(c.name || ' ' || c.type, ', ')"
                        " FROM sqlite_master m, pragma_table_info(m.name) c"
                        " WHERE m.type = 'table' GROUP BY m.name ORDER BY m.name"),
             expected);
    QCOMPARE(raw.column("SELECT count(*) FROM reports"), QStringList{QStringLiteral("3")});
    QCOMPARE(raw.column("SELECT count(*) FROM frames"), QStringList{QStringLiteral("3")});
    QCOMPARE(raw.column("SELECT kind || '/' || detail FROM events"),
             QStringList{QStringLiteral("capture/started")});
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
    QSignalSpy committed(&writer, &SessionWriter::committed);
    writer.start(file, {});
    for (int i = 0; i < 500; ++i)
        writer.recordReport(winterMs + i, 1, 0, 1, "router", 20, 33);
    const auto rowsCommitted = [&committed] {
        int rows = 0;
        for (const QList<QVariant>& batch : committed)
            rows += batch.at(0).toInt();
        return rows;
    };
    QTRY_COMPARE_WITH_TIMEOUT(rowsCommitted(), 500, 3000);
    // One transaction per interval, not one per row.
    QVERIFY2(committed.count() <= 2, qPrintable(QString::number(committed.count())));

    // The capture is still being written: readable all the same, unchanged by reading.
    SessionFile session;
    QVERIFY2(session.open(file), qPrintable(session.errorString()));
    QList<SessionReport> reports;
    qint64 after = 0;
    QVERIFY(session.readReports(after, 1000, reports));
    QCOMPARE(reports.size(), 500);
    writer.recordReport(winterMs + 600, 2, 0, 1, "router", 20, 33);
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
    writer.start(QStringLiteral(LSM_WRITER_PROBE), {file});
    QVERIFY(writer.waitForStarted());
    QVERIFY2(writer.waitForReadyRead(5000), writer.readAllStandardError().constData());
    QCOMPARE(writer.readAllStandardOutput(), QByteArray("committed\n"));
    QTest::qWait(1200);
    const qint64 killedAt = QDateTime::currentMSecsSinceEpoch();
    writer.kill();
    QVERIFY(writer.waitForFinished());
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

    {
        RawFile raw(file);
        QCOMPARE(raw.column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        const qint64 last = raw.column("SELECT max(t_ms) FROM reports").value(0).toLongLong();
        QVERIFY2(killedAt - last <= 1000, qPrintable(QString::number(killedAt - last)));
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
    for (int i = 0; i < 100; ++i)
        writer.recordReport(winterMs + i, 1, 0, 1, "router", 20, 33);
    QTest::qWait(2 * SessionWriter::commitIntervalMs);
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.at(0).at(0).toString().contains(file));
    QVERIFY(!writer.isRecording());
    writer.finish();
}

void TestSessionFile::fullDiskIsReportedOnceAndRecordingStops()
{
    const QString file = path(QStringLiteral("full.lsmsession"));
    SessionWriter writer;
    writer.setPageLimit(12);
    QSignalSpy failed(&writer, &SessionWriter::failed);
    QSignalSpy committed(&writer, &SessionWriter::committed);
    writer.start(file, {});
    QVERIFY(committed.isValid());
    for (int round = 0; round < 20 && failed.isEmpty(); ++round) {
        for (int i = 0; i < 50; ++i)
            writer.recordFrame(winterMs + i, QByteArray(200, 'x'), QStringLiteral("ok"));
        failed.wait(SessionWriter::commitIntervalMs * 2);
    }
    QCOMPARE(failed.count(), 1);
    const QString message = failed.at(0).at(0).toString();
    QVERIFY2(message.contains(file) && message.contains(QLatin1String("full")),
             qPrintable(message));
    QVERIFY(!writer.isRecording());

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
Q_DECLARE_METATYPE(Damage)

void TestSessionFile::badFilesAreRefused_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("reason");

    const auto writeText = [](const QByteArray& text) {
        return [text](const QString& file) {
            QFile::remove(file);
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(text);
        };
    };
    const auto run = [](const char* sql) {
        return [sql](const QString& file) { QVERIFY(RawFile(file).exec(sql)); };
    };
    QTest::newRow("not SQLite") << Damage(writeText("time,address\n1,0x0001\n"))
                                << "it is not an SQLite database";
    QTest::newRow("empty") << Damage(writeText({})) << "it is truncated";
    QTest::newRow("cut in the header")
        << Damage(writeText(QByteArray("SQLite format 3\0", 16) + QByteArray(20, '\0')))
        << "it is truncated";
    QTest::newRow("cut in half") << Damage([](const QString& file) {
        QFile f(file);
        QVERIFY(f.resize(f.size() / 2));
    }) << "it is truncated";
    QTest::newRow("other version") << Damage(run("PRAGMA user_version = 7"))
                                   << "it is a session of format 7; this program reads format 1";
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

    const QString file = writeSession(
        QString::fromLatin1(QTest::currentDataTag()) + QLatin1String(".lsmsession"), 400);
    // A finished session has no log beside it; the damage goes to the file itself.
    QVERIFY(RawFile(file).exec("PRAGMA journal_mode = DELETE"));
    damage(file);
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
    const QString second = SessionFolder::newSessionPath(dir.path(), start);
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("2026-12-16_14-03-07-2.lsmsession"));

    // Even a name taken between choosing and writing is not written over.
    SessionWriter writer;
    QSignalSpy failed(&writer, &SessionWriter::failed);
    writer.start(first, {});
    QVERIFY(failed.wait(2000));
    QCOMPARE(QFileInfo(first).size(), 0);
}

void TestSessionFile::retentionDeletesOnlyOldSessions()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = path(QStringLiteral("retention"));
    QVERIFY(QDir().mkpath(folder));
    const auto make = [&folder](const QString& name, const QDateTime& modified) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    const QDateTime old = now.addDays(-31);
    make(QStringLiteral("2026-10-01_08-00-00.lsmsession"), old);
    make(QStringLiteral("2026-10-01_08-00-00.lsmsession-wal"), old);
    make(QStringLiteral("2026-10-02_08-00-00-2.lsmsession"), old);
    make(QStringLiteral("2026-12-01_08-00-00.lsmsession"), now.addDays(-29));
    make(QStringLiteral("notes.lsmsession"), old);
    make(QStringLiteral("2026-10-01_08-00-00.csv"), old);

    QCOMPARE(SessionFolder::removeOlderThan(folder, 30, now), 2);
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("2026-10-01_08-00-00.csv"),
                          QStringLiteral("2026-12-01_08-00-00.lsmsession"),
                          QStringLiteral("notes.lsmsession")}));
}

void TestSessionFile::csvTimes_data()
{
    QTest::addColumn<qint64>("tMs");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("winter") << winterMs << QByteArray("2026-01-15T10:00:00.000+01:00");
    QTest::newRow("summer, milliseconds")
        << qint64(1784106245007) << QByteArray("2026-07-15T11:04:05.007+02:00");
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
    writer.recordReport(winterMs, 0x1B, 0x01, 2, "end-device", -5, 30);
    writer.recordReport(winterMs + 1, 0x143E, 0, 1, "router", 21, 0);
    writer.finish();

    SessionFile session;
    QVERIFY(session.open(file));
    QBuffer out;
    QVERIFY(out.open(QIODevice::WriteOnly));
    QString error;
    QVERIFY(SessionCsv::write(session, out, error));
    QCOMPARE(out.data(),
             QByteArray("time,address,parent,depth,role,temperature_c,voltage_v\n"
                        "2026-01-15T10:00:00.000+01:00,0x001B,0x0001,2,end-device,-5,3.0\n"
                        "2026-01-15T10:00:00.001+01:00,0x143E,0x0000,1,router,21,0.0\n"));
}

QTEST_GUILESS_MAIN(TestSessionFile)
#include "tst_sessionfile.moc"
