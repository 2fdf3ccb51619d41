/*
 * Checks that a site file keeps what a Site holds, and that bad files, plan rows and name lists
 * are refused with the expected reason. In the edit tests the Site's signals drive the writing: a
 * handler passes the changed addresses or the plan to a SiteFile. The outcome is then read through
 * a second SiteFile, or through plain SQLite calls that go around the class. Refusals are driven
 * by data rows that pair an input with its message. The tests share one temporary directory that
 * is not emptied between them, so a test uses a file name of its own or removes the old file
 * first.
 */
#include "model/Site.h"
#include "store/NameCsv.h"
#include "store/SessionFile.h"
#include "store/SiteFile.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

// The site file: made, written an edit at a time, read back within bounds,
// and refused with a reason when it is not a site; and names imported from CSV.
class TestSiteFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. A failure here skips that
    // test, so none runs without a directory to write in.
    void init() { QVERIFY(dir.isValid()); }

    void madeWithItsSchema();
    void editsAreInTheFileAtOnce();
    void killedWhileWritingLosesNothingWritten();
    void neverMadeOverAnotherFile();
    void savedAsACopy();
    void readWithinBounds();
    void keepsFoldsAndFocus();
    void refusesWhatIsNoSite_data();
    void refusesWhatIsNoSite();
    void keepsThePlanAndPlanPlaces();
    void refusesABadPlanRow_data();
    void refusesABadPlanRow();

    void importsNames();
    void refusesABadNameRow_data();
    void refusesABadNameRow();
    void refusesAHugeNameFile();

private:
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Runs SQL on a file as any other tool would.
    static bool run(const QString& file, const QByteArray& sql);
    static QVariant one(const QString& file, const char* sql);

    // Deleted with the files in it when the test object goes.
    QTemporaryDir dir;
};

// Opens the file read-write and creates it when it is missing, which the tests that build a file
// from bare SQL depend on. Several statements may be given in one string; the first that fails
// ends the run.
bool TestSiteFile::run(const QString& file, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        qWarning("%s", sqlite3_errmsg(db));
    // SQLite may hand out a connection even when the open fails, so it is closed on both paths,
    // and only after the error text has been read from it.
    sqlite3_close(db);
    return ok;
}

// Gives the first column of the first row as text, which is why counts are compared after toInt().
// The result is an invalid QVariant when the open, the statement or the step fails, or when there
// is no row.
QVariant TestSiteFile::one(const QString& file, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    QVariant value;
    // Opened read-only, so a missing file is a failure and is not created by the check itself. The
    // text is copied into the QString here because SQLite's pointer ends with the statement.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    // The statement has to go before its connection, as sqlite3_close() refuses to close one that
    // still has statements. Both calls accept the null pointers left by an earlier failure.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

void TestSiteFile::madeWithItsSchema()
{
    const QString file = path("Default.lsmsite");
    SiteFile site;
    QVERIFY2(site.create(file), qPrintable(site.errorString()));
    // The title is the file's name without its directory and suffix.
    QCOMPARE(site.title(), QStringLiteral("Default"));
    QCOMPARE(one(file, "PRAGMA user_version").toInt(), SiteSchema::version);
    // The inner query sorts the names so that they can be compared as one string; a table too many
    // fails the test just as a missing one does.
    QCOMPARE(one(file, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_schema"
                       " WHERE type = 'table' ORDER BY name)")
                 .toString(),
             QStringLiteral("focus folds meta nodes plan"));
    QHash<int, SiteEntry> entries;
    QVERIFY(site.read(entries));
    QVERIFY(entries.isEmpty());
}

void TestSiteFile::editsAreInTheFileAtOnce()
{
    const QString file = path("Plant.lsmsite");
    SiteFile writer;
    QVERIFY(writer.create(file));
    Site site;
    // The handler runs inside the setter that raised the signal, so the rows are written by the
    // time the setter returns. It must be connected before the first edit. A QVERIFY that fails in
    // it leaves only the lambda, yet the test is still marked as failed.
    connect(&site, &Site::edited, &site,
            [&](const QList<int>& addresses) { QVERIFY(writer.write(site, addresses)); });
    // The odd blanks are meant: the outer ones are dropped and the tab becomes a single space, as
    // does the line break in the note below.
    site.setName(0x1B, QStringLiteral("  Boiler\troom  "));
    site.setNote(0x1B, QStringLiteral("Behind the\nsecond door"));
    site.setName(0x287C, QStringLiteral("Roof"));
    // One call edits two nodes: 0x2 is new and gets a name and a note, while 0x287C replaces the
    // name it was given above and brings no note.
    site.setNames({{0x2, QStringLiteral("Gate"), QStringLiteral("east")},
                   {0x287C, QStringLiteral("Roof north"), std::nullopt}});
    site.setName(0x2, QString());

    // Another reader, the writer still open: nothing waits for a close.
    SiteFile reader;
    QVERIFY2(reader.open(file), qPrintable(reader.errorString()));
    QHash<int, SiteEntry> entries;
    QVERIFY(reader.read(entries));
    // Nodes 0x1B, 0x287C and 0x2; the last still counts because its note is left.
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0x1B].name, QStringLiteral("Boiler room"));
    QCOMPARE(entries[0x1B].note, QStringLiteral("Behind the second door"));
    QCOMPARE(entries[0x287C].name, QStringLiteral("Roof north"));
    // The name went, the note stays.
    QCOMPARE(entries[0x2].name, QString());
    QCOMPARE(entries[0x2].note, QStringLiteral("east"));

    // An entry with nothing left is no row at all.
    site.setNote(0x2, QString());
    // Counted in the table itself, since read() could also leave an empty row out. Nodes 0x1B and
    // 0x287C remain.
    QCOMPARE(one(file, "SELECT count(*) FROM nodes").toInt(), 2);
}

void TestSiteFile::killedWhileWritingLosesNothingWritten()
{
    const QString file = path("Killed.lsmsite");
    {
        // The scope closes this SiteFile before the other process opens the same file.
        SiteFile made;
        QVERIFY(made.create(file));
    }
    QProcess writer;
    // The probe is a separate program because a kill must end the writer without running any of
    // its cleanup. It is expected to print a node address on a line of its own once that name is
    // written.
    writer.start(QStringLiteral(LSM_SITE_PROBE), {file});
    QVERIFY(writer.waitForStarted());
    // Killed at a moment it chooses, well into its writes.
    QByteArray told;
    // Waits for 300 reported writes, with at most 10 seconds for each new piece of output. If the
    // probe ends early or stalls, its error output becomes the failure message.
    while (told.count('\n') < 300) {
        QVERIFY2(writer.waitForReadyRead(10000), writer.readAllStandardError().constData());
        told += writer.readAllStandardOutput();
    }
    writer.kill();
    QVERIFY(writer.waitForFinished());
    // A normal exit would mean that the probe had finished before the kill, and the test would
    // prove nothing.
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    // Lines still in the pipe at the kill count too. Without them the last address would be too
    // low and the upper bound on the entries could fail.
    told += writer.readAllStandardOutput();
    const QList<QByteArray> lines = told.trimmed().split('\n');
    // Trimming removed the final line break, which would otherwise leave an empty last line that
    // reads as 0. If the last line is 312, nodes 1 to 312 must be in the file and it may hold 313
    // entries at most.
    const int lastWritten = lines.last().toInt();

    QCOMPARE(one(file, "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    SiteFile site;
    QVERIFY2(site.open(file), qPrintable(site.errorString()));
    QHash<int, SiteEntry> entries;
    QVERIFY(site.read(entries));
    // Every name it said was written is there; at most the one it was
    // writing when killed is more.
    for (int address = 1; address <= lastWritten; ++address)
        QVERIFY2(entries.contains(address), qPrintable(QString::number(address)));
    QVERIFY(entries.size() <= lastWritten + 1);
}

void TestSiteFile::neverMadeOverAnotherFile()
{
    const QString file = path("Taken.lsmsite");
    QFile other(file);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("someone's notes");
    other.close();
    SiteFile site;
    // create() has to refuse a path that is taken even when the file there is no site, and must
    // leave its bytes alone.
    QVERIFY(!site.create(file));
    // Only the start of the message is fixed; the reason after the colon is left open.
    QVERIFY(site.errorString().startsWith(QStringLiteral("Cannot make %1: ").arg(file)));
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("someone's notes"));
}

void TestSiteFile::savedAsACopy()
{
    SiteFile site;
    QVERIFY(site.create(path("First.lsmsite")));
    Site names;
    names.setName(7, QStringLiteral("Kitchen"));
    // This Site has no handler connected, so the address to write is passed by hand.
    QVERIFY(site.write(names, {7}));
    // Nothing has made the directory "more", so saveCopy() has to make it.
    const QString copy = path("more/Second.lsmsite");
    QVERIFY2(site.saveCopy(copy), qPrintable(site.errorString()));
    // The same path again: the copy just made is now a file in the way, and it must not be
    // replaced.
    QVERIFY(!site.saveCopy(copy));
    QCOMPARE(site.errorString(), QStringLiteral("Cannot write %1: it exists already.").arg(copy));

    SiteFile second;
    QVERIFY2(second.open(copy), qPrintable(second.errorString()));
    // The title follows the copy's own file name, not the site it was copied from.
    QCOMPARE(second.title(), QStringLiteral("Second"));
    QHash<int, SiteEntry> entries;
    QVERIFY(second.read(entries));
    QCOMPARE(entries.value(7).name, QStringLiteral("Kitchen"));
}

void TestSiteFile::readWithinBounds()
{
    const QString file = path("Wide.lsmsite");
    // Raw SQL puts in values that Site would not give. Nodes 70000 and -1 are outside the address
    // range. Node 5 has a name of 200000 characters, a note of 5000, a tree x of 1e300 and no plan
    // y. Node 6 is good apart from a NULL note, which must not cost it its row.
    QVERIFY(run(file, QByteArray(SiteSchema::createStatements()) +
                          "INSERT INTO nodes VALUES (70000, 'Out of range', '', 0, 0, 0, 0);"
                          "INSERT INTO nodes VALUES (-1, 'Below', '', NULL, NULL, NULL, NULL);"
                          "INSERT INTO nodes VALUES (5, printf('%.200000c', 'n'),"
                          " printf('%.5000c', 'x'), 1e300, 2, 10.5, NULL);"
                          "INSERT INTO nodes VALUES (6, 'Pinned', NULL, -40.5, 80, 1, 2);"));
    SiteFile site;
    QVERIFY2(site.open(file), qPrintable(site.errorString()));
    QHash<int, SiteEntry> entries;
    QVERIFY(site.read(entries));
    // Nodes 5 and 6: a bad address drops the row, whereas an overlong text is only cut to its
    // limit.
    QCOMPARE(entries.keys().size(), 2);
    QCOMPARE(entries[5].name.size(), Site::maxNameLength);
    QCOMPARE(entries[5].note.size(), Site::maxNoteLength);
    // A place with a coordinate out of reach or missing is no place.
    QVERIFY(!entries[5].treePlace);
    // The x of 10.5 is fine, but plan_y is NULL, and half a place is not kept.
    QVERIFY(!entries[5].planPlace);
    QCOMPARE(entries[6].treePlace, std::optional<QPointF>(QPointF(-40.5, 80)));
    QCOMPARE(entries[6].planPlace, std::optional<QPointF>(QPointF(1, 2)));
}

// Written in place of what was there, read back within bounds.
void TestSiteFile::keepsFoldsAndFocus()
{
    const QString file = path("Folded.lsmsite");
    {
        SiteFile site;
        QVERIFY2(site.create(file), qPrintable(site.errorString()));
        QVERIFY(site.writeMap({1, 0x143E}, {{"text", "Roof"}}));
        // The second call replaces the first whole. Node 1 and the "text" key must be gone, while
        // 0x143E stays because it is in both sets.
        QVERIFY(site.writeMap({0x143E, 0x0002}, {{"subtree", "0x0002"}}));
    }
    // Neither 70000 nor 0 may come back as a folded node.
    QVERIFY(run(file, "INSERT INTO folds VALUES (70000); INSERT INTO folds VALUES (0);"));
    SiteFile site;
    QVERIFY2(site.open(file), qPrintable(site.errorString()));
    QSet<int> folded;
    QHash<QString, QString> focus;
    QVERIFY(site.readMap(folded, focus));
    QCOMPARE(folded, (QSet<int>{0x143E, 0x0002}));
    QCOMPARE(focus, (QHash<QString, QString>{{"subtree", "0x0002"}}));
}

// A row fills either bytes, written as the file's raw content, or sql, run to build a database.
// The @ in the message stands for the file's path, which is known only when the test runs.
void TestSiteFile::refusesWhatIsNoSite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("message");
    const QByteArray site = SiteSchema::createStatements();

    QTest::newRow("text") << QByteArray("address,name\n1,Gate\n") << QByteArray()
                          << "Cannot open @: it is not a site file.";
    QTest::newRow("empty") << QByteArray("") << QByteArray() << "Cannot open @: it is truncated.";
    // The length is given because the bytes contain NULs, at which the constructor would otherwise
    // stop. It covers the 16 bytes of SQLite's signature and 3 more, far short of the 100-byte
    // header.
    QTest::newRow("cut in its header") << QByteArray("SQLite format 3\0\x10\0", 19) << QByteArray()
                                       << "Cannot open @: it is truncated.";
    QTest::newRow("another format") << QByteArray() << site + "PRAGMA user_version = 2;"
                                    << "Cannot open @: it is a site of format 2; this program "
                                       "reads format 1.";
    QTest::newRow("a session") << QByteArray() << QByteArray(SessionSchema::createStatements())
                               << "Cannot open @: it has no table \"nodes\".";
    // The table is rebuilt with the other columns in place, so that only the missing one can be
    // reported.
    QTest::newRow("no note column")
        << QByteArray()
        << site + "DROP TABLE nodes; CREATE TABLE nodes(address INTEGER, name TEXT, tree_x REAL,"
                  " tree_y REAL, plan_x REAL, plan_y REAL);"
        << "Cannot open @: its table \"nodes\" has no column \"note\".";
    // The view offers every expected column, so a check of the names alone would accept it.
    // Reading it would never end, and the refusal has to come before any row is fetched.
    QTest::newRow("nodes, an endless view")
        << QByteArray()
        << site + "DROP TABLE nodes; CREATE VIEW nodes AS WITH RECURSIVE n(address) AS"
                  " (SELECT 0 UNION ALL SELECT address + 1 FROM n) SELECT address, '' AS name,"
                  " '' AS note, 0 AS tree_x, 0 AS tree_y, 0 AS plan_x, 0 AS plan_y FROM n;"
        << "Cannot open @: its \"nodes\" is not a stored table.";
}

void TestSiteFile::refusesWhatIsNoSite()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, sql);
    QFETCH(QString, message);
    const QString file = path("Bad.lsmsite");
    // The data rows share one file name, and SQL run on a file left by the row before would add to
    // it.
    QFile::remove(file);
    if (sql.isEmpty()) {
        // The QFile ends with this block, which flushes the bytes before the site is opened.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    } else {
        QVERIFY(run(file, sql));
    }
    SiteFile site;
    QVERIFY(!site.open(file));
    // A refused file must not leave the object half open.
    QVERIFY(!site.isOpen());
    QCOMPARE(site.errorString(), QString(message).replace(u'@', file));
}

void TestSiteFile::keepsThePlanAndPlanPlaces()
{
    const QString file = path("Hall.lsmsite");
    SiteFile writer;
    QVERIFY(writer.create(file));
    Site site;
    connect(&site, &Site::edited, &site,
            [&](const QList<int>& addresses) { QVERIFY(writer.write(site, addresses)); });
    // Plan edits have a signal of their own, so the plan is written apart from the nodes.
    connect(&site, &Site::planEdited, &site, [&] { QVERIFY(writer.writePlan(site.plan())); });
    FloorPlan plan;
    plan.format = QStringLiteral("svg");
    // The literal keeps its full length past the NUL, so the comparison below fails if the image
    // is stored or read as a C string.
    plan.image = QByteArrayLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='40' "
                                   "height='30'/>\0with a NUL");
    plan.origin = QPointF(-250.5, 120);
    plan.scale = 0.75;
    plan.dim = 0.5;
    site.setPlan(plan);
    site.setTreePlace(0x1B, QPointF(10, 20));
    site.setPlanPlace(0x1B, QPointF(31.5, 7.25));
    // The point (0, 0) is a real place and must not be taken for none; the node has no tree place,
    // which has to stay unset.
    site.setPlanPlace(0x2, QPointF(0, 0));

    SiteFile reader;
    QVERIFY2(reader.open(file), qPrintable(reader.errorString()));
    FloorPlan back;
    QVERIFY2(reader.readPlan(back), qPrintable(reader.errorString()));
    QCOMPARE(back, plan);
    QHash<int, SiteEntry> entries;
    QVERIFY(reader.read(entries));
    QCOMPARE(entries[0x1B].planPlace, std::optional<QPointF>(QPointF(31.5, 7.25)));
    QCOMPARE(entries[0x1B].treePlace, std::optional<QPointF>(QPointF(10, 20)));
    QCOMPARE(entries[0x2].planPlace, std::optional<QPointF>(QPointF(0, 0)));
    QVERIFY(!entries[0x2].treePlace);

    // Faded and moved: the picture stays as it was written.
    plan.dim = 0.75;
    plan.origin = QPointF(10, -20);
    // Called directly, not through the Site, whose own plan keeps the old values. The reader
    // opened earlier must see the change and still find the same image.
    QVERIFY(writer.writePlanFrame(plan));
    QVERIFY(reader.readPlan(back));
    QCOMPARE(back, plan);

    // Off the plan, and the plan taken away: nothing of either is left.
    site.setPlanPlace(0x2, std::nullopt);
    site.setPlan(FloorPlan());
    QCOMPARE(one(file, "SELECT count(*) FROM plan").toInt(), 0);
    // Node 0x2 had only its plan place, so its row goes with it; 0x1B keeps both of its places.
    QCOMPARE(one(file, "SELECT count(*) FROM nodes").toInt(), 1);
    // Having no plan is not an error: the call succeeds and must clear the plan that back still
    // holds from the last read.
    QVERIFY(reader.readPlan(back));
    QVERIFY(back.isEmpty());

    // A plan out of bounds is never written.
    plan.scale = 0;
    // A scale of 0 is refused before anything reaches the table, which is still empty afterwards.
    QVERIFY(!writer.writePlan(plan));
    QVERIFY2(writer.errorString().contains(QLatin1String("scale")),
             qPrintable(writer.errorString()));
    QCOMPARE(one(file, "SELECT count(*) FROM plan").toInt(), 0);
}

// Each row lists the values for format, image, x, y, scale and dim, in that order; the id is put
// in front by the test. The reason is only a part of the message to look for.
void TestSiteFile::refusesABadPlanRow_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("reason");
    QTest::newRow("gif") << QByteArray("'gif', x'47', 0, 0, 1, 0") << QStringLiteral("format");
    QTest::newRow("no format") << QByteArray("NULL, x'47', 0, 0, 1, 0") << QStringLiteral("format");
    QTest::newRow("no picture") << QByteArray("'png', NULL, 0, 0, 1, 0")
                                << QStringLiteral("no picture");
    // A text value is not a blob, so it counts as no picture although it has bytes.
    QTest::newRow("text for picture")
        << QByteArray("'png', 'abc', 0, 0, 1, 0") << QStringLiteral("no picture");
    QTest::newRow("empty picture")
        << QByteArray("'png', x'', 0, 0, 1, 0") << QStringLiteral("no picture");
    QTest::newRow("far away") << QByteArray("'png', x'47', 2e7, 0, 1, 0")
                              << QStringLiteral("too far");
    QTest::newRow("no place") << QByteArray("'png', x'47', NULL, 0, 1, 0")
                              << QStringLiteral("missing");
    QTest::newRow("zero scale") << QByteArray("'png', x'47', 0, 0, 0, 0")
                                << QStringLiteral("scale");
    QTest::newRow("negative scale")
        << QByteArray("'png', x'47', 0, 0, -2, 0") << QStringLiteral("scale");
    QTest::newRow("huge scale") << QByteArray("'png', x'47', 0, 0, 1e9, 0")
                                << QStringLiteral("scale");
    // SQLite reads 9e999 as infinity, since it is beyond the range of a double.
    QTest::newRow("infinite scale")
        << QByteArray("'png', x'47', 0, 0, 9e999, 0") << QStringLiteral("scale");
    QTest::newRow("dim above 1") << QByteArray("'png', x'47', 0, 0, 1, 1.5")
                                 << QStringLiteral("dim");
    QTest::newRow("dim below 0") << QByteArray("'png', x'47', 0, 0, 1, -0.1")
                                 << QStringLiteral("dim");
    // 64 MiB is 67108864 bytes, so this is one byte over; zeroblob() makes it without a literal of
    // that size.
    QTest::newRow("over 64 MiB") << QByteArray("'png', zeroblob(67108865), 0, 0, 1, 0")
                                 << QStringLiteral("larger than");
}

void TestSiteFile::refusesABadPlanRow()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, reason);
    const QString file = path("Bad.lsmsite");
    QFile::remove(file);
    {
        SiteFile made;
        QVERIFY(made.create(file));
    }
    QVERIFY(
        run(file, "INSERT INTO plan(id, format, image, x, y, scale, dim) VALUES (1, " + row + ")"));
    SiteFile site;
    // The file opens in spite of the bad row, because the plan is judged only when it is read.
    QVERIFY(site.open(file));
    FloorPlan plan;
    QVERIFY(!site.readPlan(plan));
    QVERIFY(plan.isEmpty());
    QVERIFY2(site.errorString().contains(file) && site.errorString().contains(reason),
             qPrintable(site.errorString()));
}

void TestSiteFile::importsNames()
{
    // One text with many allowed forms: a byte order mark, a header in capitals, CRLF line ends,
    // an empty line, quoted fields and doubled quotes. The mark is a literal of its own because
    // its last escape would otherwise swallow the letters "Add" as hex digits.
    const QByteArray text = "\xEF\xBB\xBF"
                            "Address,Name,Note\r\n"
                            "0x001B,Boiler room,\"Behind the door, left\"\r\n"
                            "\r\n"
                            "27a,\"The \"\"old\"\" gate\"\r\n"
                            "10364,Roof\r\n";
    QList<SiteNaming> rows;
    QString error;
    QVERIFY2(NameCsv::parse(text, QStringLiteral("names.csv"), rows, error), qPrintable(error));
    // The header and the empty line give no rows.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].address, 0x1B);
    QCOMPARE(rows[0].name, QStringLiteral("Boiler room"));
    QCOMPARE(rows[0].note, std::optional<QString>(QStringLiteral("Behind the door, left")));
    // The letter makes "27a" hexadecimal without a 0x prefix, while the plain digits of "10364"
    // below are read as decimal.
    QCOMPARE(rows[1].address, 0x27A);
    QCOMPARE(rows[1].name, QStringLiteral("The \"old\" gate"));
    // A row of two fields leaves the note unset, which is not the same as an empty note.
    QVERIFY(!rows[1].note);
    QCOMPARE(rows[2].address, 10364);
}

void TestSiteFile::refusesABadNameRow_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");
    const QByteArray good = "address,name\n0x1,Gate\n";
    QTest::newRow("no name") << good + "0x2\n"
                             << "line 3: it has no name; write address,name[,note]";
    QTest::newRow("four fields") << good + "2,a,b,c\n"
                                 << "line 3: it has 4 fields; write address,name[,note]";
    QTest::newRow("not an address")
        << good + "kitchen,Kitchen\n"
        << "line 3: \"kitchen\" is not a node address (0x0000 to 0xFFFF, or 0 to 65535)";
    QTest::newRow("address too large")
        << good + "0x10000,Far\n"
        << "line 3: \"0x10000\" is not a node address (0x0000 to 0xFFFF, or 0 to 65535)";
    QTest::newRow("negative address")
        << good + "-1,Below\n"
        << "line 3: \"-1\" is not a node address (0x0000 to 0xFFFF, or 0 to 65535)";
    // Decimal 1 and the 0x1 above are the same node, so the comparison is by number and not by
    // spelling.
    QTest::newRow("named twice") << good + "1,Again\n"
                                 << "line 3: node 0x0001 is named on an earlier line";
    QTest::newRow("empty name") << good + "0x2, \n"
                                << "line 3: the name is empty";
    QTest::newRow("name too long") << good + "0x2," + QByteArray(65, 'n') + '\n'
                                   << "line 3: the name is longer than 64 characters";
    QTest::newRow("note too long") << good + "0x2,Gate," + QByteArray(1001, 'n') + '\n'
                                   << "line 3: the note is longer than 1000 characters";
    // The open quote runs on over the next line to the end of the text, yet the message names the
    // line where it began.
    QTest::newRow("quote left open") << good + "0x2,\"Gate\n0x3,Hall\n"
                                     << "line 3: a quote is not closed";
    QTest::newRow("header after a row") << good + "address,name\n"
                                        << "line 3: \"address\" is not a node address (0x0000 "
                                           "to 0xFFFF, or 0 to 65535)";
    // This reason and the next concern the text as a whole, so they carry no line number.
    QTest::newRow("header alone") << QByteArray("address,name\n") << "it names no node";
    // A lone E9 byte followed by a line break is not a valid UTF-8 sequence.
    QTest::newRow("not UTF-8") << QByteArray("1,Caf\xE9\n") << "it is not UTF-8 text";
}

void TestSiteFile::refusesABadNameRow()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    QList<SiteNaming> rows;
    QString error;
    QVERIFY(!NameCsv::parse(text, QStringLiteral("names.csv"), rows, error));
    QCOMPARE(error, QStringLiteral("Cannot import names from names.csv: %1.").arg(reason));
    // Nothing of a refused file is taken.
    QVERIFY(rows.isEmpty());
}

void TestSiteFile::refusesAHugeNameFile()
{
    const QString file = path("huge.csv");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Growing the file to one byte over the limit spares the test from writing 4 MiB of content.
    QVERIFY(out.resize(NameCsv::maxFileBytes + 1));
    out.close();
    QList<SiteNaming> rows;
    QString error;
    QVERIFY(!NameCsv::read(file, rows, error));
    QCOMPARE(error,
             QStringLiteral("Cannot import names from %1: it is larger than 4 MiB.").arg(file));

    // More rows than there are addresses.
    QByteArray many;
    // The loop includes maxRows, which makes 65537 rows. The mask turns the last address, 65536,
    // into 0, so that row is a valid address named twice, and the row limit must be what gets
    // reported.
    for (int address = 0; address <= NameCsv::maxRows; ++address)
        many += QByteArray::number(address & 0xFFFF) + ",n\n";
    QVERIFY(!NameCsv::parse(many, QStringLiteral("many.csv"), rows, error));
    QCOMPARE(error, QStringLiteral("Cannot import names from many.csv: line 65537: there are "
                                   "more than 65536 rows."));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSiteFile)
#include "tst_sitefile.moc"
