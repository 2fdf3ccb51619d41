/*
 * Feeds unusual session files to SessionFile, the CSV export and SessionReplay. A data row names a
 * session or an SQL script in the test data, which is copied or run to make a file in a temporary
 * folder. openExportAndReplay() then takes that file through the three steps and returns the first
 * message, or an empty string when the replay reached its end. The tests compare that text
 * exactly, and the data-driven one also limits the time spent and the seconds ticked.
 */
#include "app/session/SessionReplay.h"
#include "model/ReportClock.h"
#include "protocol/DongleLink.h"
#include "store/SessionCsv.h"
#include "store/SessionFile.h"
#include "support/TestSettings.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

// Session files as someone careless or hostile hands them over: each is
// opened, exported and replayed, and each ends soon, with a message or with
// the replay at its end.
class TestHostileSessions : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(dir.isValid()); }

    void endsWithAMessageOrAFinishedReplay_data();
    void endsWithAMessageOrAFinishedReplay();
    void copiedWithoutItsLog();

private:
    // Open, export and replay in turn; the first message, or none.
    QString openExportAndReplay(const QString& file, int& ticks);

    QTemporaryDir dir;
    TestSettings settings;
};

namespace {
// Builds the session by running the schema and then the script in one sqlite3_exec call, so the
// script can replace or fill tables that already exist. SQLite's message goes to the test log when
// a statement fails.
bool runScript(const QString& script, const QString& file)
{
    QFile source(script);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // On a session as the program makes it.
    const QByteArray statements = SessionSchema::createStatements() + source.readAll();
    sqlite3* db = nullptr;
    const bool made =
        sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK &&
        sqlite3_exec(db, statements.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!made)
        qWarning("%s: %s", qPrintable(script), sqlite3_errmsg(db));
    // sqlite3_open usually hands out a handle even when it fails, and that has to be closed as
    // well.
    sqlite3_close(db);
    return made;
}
} // namespace

QString TestHostileSessions::openExportAndReplay(const QString& file, int& ticks)
{
    SessionFile session;
    if (!session.open(file))
        return session.errorString();
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    QString error;
    if (!SessionCsv::write(session, csv, error))
        return error;
    // The replay opens the file for itself, so the first reader lets go of it beforehand.
    session.close();

    DongleLink link;
    SessionReplay replay(link);
    if (!replay.open(file))
        return replay.errorString();
    // Both spies are in place before play(), so that no tick and no early end is missed.
    QSignalSpy finished(&replay, &SessionReplay::finished);
    QSignalSpy seconds(&replay, &SessionReplay::secondPassed);
    replay.setSpeed(SessionReplay::maxSpeed);
    replay.play();
    if (!finished.wait(1000))
        return QStringLiteral("the replay is still playing at %1 of %2 ms")
            .arg(replay.elapsedMs())
            .arg(replay.totalMs());
    // Set once the replay has finished; on the returns above, the caller's count stays at 0.
    ticks = int(seconds.size());
    // finished alone does not mean success: the replay may have ended on an error or short of the
    // end.
    if (!replay.errorString().isEmpty())
        return replay.errorString();
    if (!replay.atEnd())
        return QStringLiteral("the replay stopped at %1 of %2 ms")
            .arg(replay.elapsedMs())
            .arg(replay.totalMs());
    return {};
}

void TestHostileSessions::endsWithAMessageOrAFinishedReplay_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("message");
    // The most seconds a replay may tick through; each long gap costs two
    // removal intervals at most.
    QTest::addColumn<int>("maxTicks");

    // arg() fills in the table name here, while @ waits for the path, which is put in by the test
    // itself.
    const QString notStored = QStringLiteral("Cannot open @: its \"%1\" is not a stored table.");
    QTest::newRow("reports, an endless view") << "view-reports" << notStored.arg("reports") << 0;
    QTest::newRow("frames, a view of huge values") << "view-frames" << notStored.arg("frames") << 0;
    QTest::newRow("frames, a virtual table") << "virtual-table" << notStored.arg("frames") << 0;
    const QString tooBig =
        QStringLiteral("Cannot open @: it holds a value larger than 16384 bytes.");
    QTest::newRow("a role of 1 MB") << "oversized-role" << tooBig << 0;
    QTest::newRow("a frame of 1 MB") << "oversized-frame" << tooBig << 0;
    QTest::newRow("another format")
        << "wrong-version"
        << "Cannot open @: it is a session of format 2; this program reads format 1." << 0;
    // Found by fuzzing: a damaged tree that hands row 0 back for ever.
    QTest::newRow("rows out of order")
        << "rowid-out-of-order" << QStringLiteral("Cannot open @: it is damaged.") << 0;
    QTest::newRow("a gap of 54 years") << "times-jump" << QString() << 41;
    QTest::newRow("times at the extremes") << "times-extremes" << QString() << 83;
    QTest::newRow("times at the top") << "times-at-the-top" << QString() << 2;
    QTest::newRow("times going backwards") << "times-backwards" << QString() << 101;
}

void TestHostileSessions::endsWithAMessageOrAFinishedReplay()
{
    QFETCH(QString, script);
    QFETCH(QString, message);
    QFETCH(int, maxTicks);

    // A script makes the file, or the file is kept as it is.
    const QString source = QStringLiteral(LSM_TEST_DATA "/sessions/") + script;
    const QString file = dir.filePath(script + QStringLiteral(".lsmsession"));
    // A ready-made .lsmsession takes precedence; otherwise the .sql of the same name is run.
    if (QFile::exists(source + QStringLiteral(".lsmsession")))
        QVERIFY(QFile::copy(source + QStringLiteral(".lsmsession"), file));
    else
        QVERIFY(runScript(source + QStringLiteral(".sql"), file));
    QElapsedTimer spent;
    spent.start();
    int ticks = 0;
    // replace() works on a copy of the message and puts the path of the file where @ stands. An
    // empty message stays empty and stands for a replay that reached its end.
    QCOMPARE(openExportAndReplay(file, ticks), QString(message).replace(u'@', file));
    QVERIFY2(spent.elapsed() < 1000, qPrintable(QString::number(spent.elapsed())));
    QVERIFY2(ticks <= maxTicks, qPrintable(QString::number(ticks)));
}

void TestHostileSessions::copiedWithoutItsLog()
{
    // A capture still running: its tables are in the log, not yet in the file.
    const QString live = dir.filePath(QStringLiteral("live.lsmsession"));
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(live).constData(), &db), SQLITE_OK);
    const QByteArray statements = QByteArray("PRAGMA journal_mode = WAL;"
                                             "PRAGMA wal_autocheckpoint = 0;") +
                                  SessionSchema::createStatements();
    QCOMPARE(sqlite3_exec(db, statements.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    const QString copy = dir.filePath(QStringLiteral("copy.lsmsession"));
    // Copied while the connection is open: closing the last one would move the log into the file
    // and delete the log. With automatic checkpoints off the tables stay in the -wal file, which
    // is left behind here.
    QVERIFY(QFile::copy(live, copy));
    sqlite3_close(db);

    int ticks = 0;
    QCOMPARE(openExportAndReplay(copy, ticks),
             QStringLiteral("Cannot open %1: the session was not closed and its -wal file is "
                            "missing.")
                 .arg(copy));
}

QTEST_MAIN(TestHostileSessions)
#include "tst_hostilesessions.moc"
