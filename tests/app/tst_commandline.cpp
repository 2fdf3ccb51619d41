/*
 * Starts the built monitor as a child process and checks its exit code, its two output streams and
 * the files it leaves behind. A session, a site and a plain text file are made once in a temporary
 * directory, and the test rows name them by placeholders that are swapped for real paths just
 * before use. Commands that end by themselves go through one helper that waits for the exit.
 * Headless ones go through another that waits for a line on standard error, after which the test
 * ends them with a signal. Only the replay test stays in this process and calls the parser
 * directly.
 */
#include "app/CommandLine.h"
#include "app/Version.h"
#include "model/Site.h"
#include "store/SessionWriter.h"
#include "store/SiteFile.h"
#include "support/MosquittoBroker.h"
#include "support/TestSettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// What the one report recorded in initTestCase must export to. The last field is empty because no
// site gives node 1 a name. A change to that report, or to the time zone set for the child, has to
// be matched here.
const QByteArray csv = "time,address,parent,depth,role,temperature_c,voltage_v,name\n"
                       "2026-01-15T10:00:00.000+01:00,0x0001,0x0000,1,router,20,3.3,\n";
} // namespace

// The program as a user starts it from a shell, without a display.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exitCodesAndOutputs_data();
    void exitCodesAndOutputs();
    void exportWritesTheNamedFile();
    void failedExportLeavesEveryFileAsItWas_data();
    void failedExportLeavesEveryFileAsItWas();
    void headlessNeedsNoDisplay();
    void headlessSaysOfflineWhenTerminated();
    void replayGoesToTheWindow_data();
    void replayGoesToTheWindow();

private:
    QProcessEnvironment withoutDisplay() const;
    // Returns the exit code, or -1 when the program did not start, crashed or was still running
    // after 20 seconds. `out` and `err` are filled only if it ended in time.
    int run(const QStringList& arguments, QByteArray& out, QByteArray& err);
    // Starts the program headless and waits until it tells `line`.
    bool startHeadless(QProcess& program, const QStringList& arguments, const QByteArray& line,
                       const QProcessEnvironment& environment);

    QTemporaryDir dir;
    TestSettings store;
    // Paths of the shared files, set by initTestCase. The tests only read these files, or check
    // that a refused export left them alone, so a test that changed one would disturb those after
    // it.
    QString session;
    QString notASession;
    QString site;
};

// Qt Test calls this once before the first test. If a check fails here, the tests are not run, so
// they can count on the paths being set.
void TestCommandLine::initTestCase()
{
    session = dir.filePath(QStringLiteral("one.lsmsession"));
    SessionWriter writer;
    writer.start(session, {});
    // Traced into `csv`: 1768467600000 ms is 09:00 UTC on 15 January 2026, hence 10:00 at +01:00.
    // Address 1 and parent 0 become 0x0001 and 0x0000, and 33 tenths of a volt become 3.3.
    writer.recordReport(1768467600000, 1, 0, 1, "router", 20, 33);
    writer.finish();
    site = dir.filePath(QStringLiteral("Plant.lsmsite"));
    SiteFile siteFile;
    QVERIFY(siteFile.create(site));
    Site names;
    // The same address as in the session's report, so that an export with this site fills the name
    // field with "Gate".
    names.setName(1, QStringLiteral("Gate"));
    QVERIFY(siteFile.write(names, {1}));
    notASession = dir.filePath(QStringLiteral("notes.txt"));
    QFile text(notASession);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a session\n");
}

QProcessEnvironment TestCommandLine::withoutDisplay() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: set to a platform such as "offscreen", it would let a program that
    // does need a display pass.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    // The expected CSV prints local time with its offset. A fixed zone keeps it at +01:00 in
    // January, whatever machine the test runs on.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    // The user's own settings stay out of it; a test may store some here.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), store.path());
    return environment;
}

// The caller must first make standard error the program's read channel, because waitForReadyRead
// watches only the current channel. What is read here is used up: a later readAllStandardError
// gives only what came after it.
bool TestCommandLine::startHeadless(QProcess& program, const QStringList& arguments,
                                    const QByteArray& line, const QProcessEnvironment& environment)
{
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LSM_MONITOR), QStringList{"--headless"} + arguments);
    if (!program.waitForStarted())
        return false;
    QByteArray told;
    while (!told.contains(line)) {
        // The 20 seconds count anew for each piece of output, not for the whole wait. An early
        // exit of the program ends the wait as well.
        if (!program.waitForReadyRead(20000)) {
            qWarning("Told so far:\n%s", told.constData());
            return false;
        }
        // Gathered rather than checked piece by piece, since a line may arrive split over two
        // reads.
        told += program.readAllStandardError();
    }
    return true;
}

int TestCommandLine::run(const QStringList& arguments, QByteArray& out, QByteArray& err)
{
    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(QStringLiteral(LSM_MONITOR), arguments);
    // Also false when the program could not be started. On a timeout the QProcess destructor kills
    // the child.
    if (!program.waitForFinished(20000))
        return -1;
    out = program.readAllStandardOutput();
    err = program.readAllStandardError();
    // After a crash exitCode means nothing, so -1 stands in, which no row expects.
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

// The rows share a pattern: arguments that are refused give status 2 and a message followed by the
// usage, while a file that exists but is of the wrong kind gives status 1 and the message alone.
// Errors go to standard error, and standard output then stays empty.
void TestCommandLine::exitCodesAndOutputs_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    // Without a line end, as it is matched as the beginning of a longer text.
    const QByteArray usage = "Usage: lumenwick-sensor-monitor [options] [FILE [OUT]]";
    // "@session" and "@text" stand for a session and a plain text file.
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QByteArray();
    QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QByteArray();
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QByteArray("lumenwick-sensor-monitor ") + lsmVersion + '\n'
                               << QByteArray();
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << QByteArray()
                                    << QByteArray("Unknown option 'frobnicate'.\n" + usage);
    QTest::newRow("export without a file") << QStringList{"--export-csv"} << 2 << QByteArray()
                                           << QByteArray("No session FILE given.\n" + usage);
    // A path that does not exist counts as a wrong argument, status 2 with usage, unlike the text
    // file in the next row, which is found but cannot be read as a session.
    QTest::newRow("export of a missing file")
        << QStringList{"--export-csv", "/nonexistent/a.lsmsession"} << 2 << QByteArray()
        << QByteArray("There is no file /nonexistent/a.lsmsession.\n" + usage);
    QTest::newRow("export of a text file")
        << QStringList{"--export-csv", "@text"} << 1 << QByteArray()
        << QByteArray("Cannot open @text: it is not a session file.\n");
    QTest::newRow("export to standard output")
        << QStringList{"--export-csv", "@session"} << 0 << csv << QByteArray();
    // Only the data row ends in ",3.3,\n", so the replacement leaves the header alone and puts the
    // name in the last field.
    QTest::newRow("export with a site's names")
        << QStringList{"--export-csv", "@session", "--site", "@site"} << 0
        << QByteArray(csv).replace(",3.3,\n", ",3.3,Gate\n") << QByteArray();
    QTest::newRow("export with a text file for a site")
        << QStringList{"--export-csv", "@session", "--site", "@text"} << 1 << QByteArray()
        << QByteArray("Cannot open @text: it is not a site file.\n");
    QTest::newRow("names with export")
        << QStringList{"--export-csv", "@session", "--names", "@text"} << 2 << QByteArray()
        << QByteArray("--names goes with the window.\n" + usage);
    QTest::newRow("names with headless")
        << QStringList{"--headless", "--names", "@text"} << 2 << QByteArray()
        << QByteArray("--site and --names go with the window.\n" + usage);
    QTest::newRow("names of a missing file")
        << QStringList{"--names", "/nonexistent/names.csv"} << 2 << QByteArray()
        << QByteArray("There is no file /nonexistent/names.csv.\n" + usage);
    QTest::newRow("bad speed") << QStringList{"--replay", "@session", "--speed", "3"} << 2
                               << QByteArray()
                               << QByteArray("Unknown speed 3: give 1, 10, 100 or max.\n" + usage);
    QTest::newRow("speed without replay") << QStringList{"--speed", "10"} << 2 << QByteArray()
                                          << QByteArray("--speed goes with --replay.\n" + usage);
    // The speed is a good one here, so the missing file is the only thing left to refuse.
    QTest::newRow("replay of a missing file")
        << QStringList{"--replay", "/nonexistent/a.lsmsession", "--speed", "max"} << 2
        << QByteArray() << QByteArray("There is no file /nonexistent/a.lsmsession.\n" + usage);
    QTest::newRow("mqtt without headless")
        << QStringList{"--mqtt", "mqtt://127.0.0.1"} << 2 << QByteArray()
        << QByteArray("--mqtt goes with --headless.\n" + usage);
    // The message is one sentence; the literal is merely split over two source lines.
    QTest::newRow("headless with a file")
        << QStringList{"--headless", "@session"} << 2 << QByteArray()
        << QByteArray("A FILE goes with --export-csv or "
                      "--replay.\n" +
                      usage);
    QTest::newRow("headless and source")
        << QStringList{"--headless", "--source", "mqtt://127.0.0.1/lab"} << 2 << QByteArray()
        << QByteArray("Give one of --export-csv, --replay, --headless and --source.\n" + usage);
    QTest::newRow("headless, bad broker")
        << QStringList{"--headless", "--mqtt", "http://127.0.0.1"} << 2 << QByteArray()
        << QByteArray("The broker address must start with mqtt:// or mqtts://.\n" + usage);
    // In MQTT + and # are wildcards for subscribing and not allowed in a topic that is published
    // to, so such a root is refused before any connection.
    QTest::newRow("headless, wildcard in the root")
        << QStringList{"--headless", "--mqtt", "mqtt://127.0.0.1/lab/#"} << 2 << QByteArray()
        << QByteArray("The topic root must not contain the wildcards + or #.\n" + usage);
    QTest::newRow("source without a root")
        << QStringList{"--source", "mqtt://127.0.0.1:1883"} << 2 << QByteArray()
        << QByteArray("The source needs a topic root: mqtt://host[:port]/root.\n" + usage);
    QTest::newRow("source, empty level")
        << QStringList{"--source", "mqtt://127.0.0.1/lab//rig"} << 2 << QByteArray()
        << QByteArray("The topic root has an empty level (two slashes in a row).\n" + usage);
    QTest::newRow("a file alone") << QStringList{"@session"} << 2 << QByteArray()
                                  << QByteArray("A FILE goes with --export-csv or --replay.\n" +
                                                usage);
}

void TestCommandLine::exitCodesAndOutputs()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    // Takes its text by value because replace changes it in place. No placeholder is the beginning
    // of another, so the order of the replacements does not matter.
    const auto place = [this](QByteArray text) {
        return text.replace("@session", session.toLocal8Bit())
            .replace("@text", notASession.toLocal8Bit())
            .replace("@site", site.toLocal8Bit());
    };
    // Arguments and expected messages get the same paths, so a message that quotes a path must
    // quote it as it was given.
    for (QString& argument : arguments)
        argument = QString::fromLocal8Bit(place(argument.toLocal8Bit()));
    QByteArray gotOut, gotErr;
    QCOMPARE(run(arguments, gotOut, gotErr), status);
    // Usage is compared by its first line: the rest is the parser's layout.
    QVERIFY2(out.isEmpty() ? gotOut.isEmpty() : gotOut.startsWith(place(out)), gotOut.constData());
    // Empty needs a case of its own: every text starts with the empty one, so startsWith alone
    // would let unexpected output through.
    QVERIFY2(err.isEmpty() ? gotErr.isEmpty() : gotErr.startsWith(place(err)), gotErr.constData());
}

// With an output file named, both streams must stay silent. The file is compared whole, not by its
// beginning as the streams are in exitCodesAndOutputs.
void TestCommandLine::exportWritesTheNamedFile()
{
    const QString target = dir.filePath(QStringLiteral("out.csv"));
    QByteArray out, err;
    QCOMPARE(run({QStringLiteral("--export-csv"), session, target}, out, err), 0);
    QCOMPARE(out, QByteArray());
    QCOMPARE(err, QByteArray());
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), csv);
}

void TestCommandLine::failedExportLeavesEveryFileAsItWas_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QByteArray>("err");

    // "@session" and "@text" as above; "@link" is a link to the session, "@old" an earlier CSV.
    QTest::newRow("onto the session")
        << "@session"
        << "@session" << QByteArray("Cannot write @session: it is the session itself.\n");
    // Comparing the two path names would not catch this one: they differ, yet lead to the same
    // file.
    QTest::newRow("onto a link to the session")
        << "@session"
        << "@link" << QByteArray("Cannot write @link: it is the session itself.\n");
    // The input fails here, not the output: the earlier CSV must not be emptied before the session
    // has proved readable.
    QTest::newRow("no session, an earlier CSV")
        << "@text"
        << "@old" << QByteArray("Cannot open @text: it is not a session file.\n");
}

// Runs once per row and sets up the link and the earlier CSV afresh each time. Both files are
// checked in every row, whichever of them it aims at. The last check's pattern asks for at least
// one character after "old.csv", so the CSV itself does not match but a temporary file named after
// it does.
void TestCommandLine::failedExportLeavesEveryFileAsItWas()
{
    QFETCH(QString, file);
    QFETCH(QString, out);
    QFETCH(QByteArray, err);

    const QString link = dir.filePath(QStringLiteral("link.lsmsession"));
    // The link of the row before is still there, and QFile::link does not replace an existing
    // file.
    QFile::remove(link);
    QVERIFY(QFile::link(session, link));
    const QString old = dir.filePath(QStringLiteral("old.csv"));
    QFile earlier(old);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write(csv);
    // Closing flushes the text to disk, where the child process and contents() look for it.
    earlier.close();
    const auto place = [&](QString text) {
        return text.replace(QLatin1String("@session"), session)
            .replace(QLatin1String("@text"), notASession)
            .replace(QLatin1String("@link"), link)
            .replace(QLatin1String("@old"), old);
    };
    // A file that cannot be opened reads as empty, so an earlier CSV that was deleted fails the
    // comparison with `csv`.
    const auto contents = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray sessionBefore = contents(session);

    QByteArray gotOut, gotErr;
    QCOMPARE(run({QStringLiteral("--export-csv"), place(file), place(out)}, gotOut, gotErr), 1);
    QCOMPARE(QString::fromLocal8Bit(gotErr), place(QString::fromLocal8Bit(err)));
    QCOMPARE(contents(session), sessionBefore);
    QCOMPARE(contents(old), csv);
    // Nor a half-written copy beside it.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("old.csv?*")}, QDir::Files), QStringList());
}

void TestCommandLine::headlessNeedsNoDisplay()
{
    QProcess program;
    // Needed by startHeadless, which waits on the current read channel; by default that is
    // standard output.
    program.setReadChannel(QProcess::StandardError);
    QVERIFY(
        startHeadless(program, {}, "Waiting for the dongle to be plugged in.", withoutDisplay()));
    // Sends SIGTERM on Unix. A program that did not handle it would be reported as CrashExit, so
    // the checks below show that it ended in an orderly way.
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardError().contains("Ending on SIGTERM."));
}

void TestCommandLine::headlessSaysOfflineWhenTerminated()
{
    MosquittoBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttInbox inbox;
    // Listening begins before the program starts, so that neither its "online" nor its "offline"
    // is missed.
    QVERIFY(inbox.listen(broker, "rig/#"));
    // The user from the settings, the password from the environment.
    Settings::setValue(Settings::Key::MqttUser, QString::fromLatin1(MosquittoBroker::user));
    // The program is another process and reads the settings from disk, so they must be written out
    // before it starts.
    QSettings().sync();
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(QLatin1String(mqttPasswordVariable),
                       QString::fromLatin1(MosquittoBroker::password));

    QProcess program;
    program.setReadChannel(QProcess::StandardError);
    // The broker's port is known only at run time. The path of the address, rig/one, becomes the
    // topic root, under which the status topic lies.
    const QString url = QStringLiteral("mqtt://127.0.0.1:%1/rig/one").arg(broker.port());
    QVERIFY(startHeadless(program, {"--mqtt", url}, "Publishing to 127.0.0.1 under rig/one.",
                          environment));
    // Tried repeatedly, as the message comes by way of the broker at a time of its own. Ending the
    // program before "online" was seen would leave the change to "offline" unproved.
    QTRY_COMPARE(inbox.last("rig/one/status"), QByteArray("online"));
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
    QTRY_COMPARE(inbox.last("rig/one/status"), QByteArray("offline"));
    // What a client arriving later is told.
    MqttInbox later;
    // The program has ended by now and publishes nothing more, so this client can learn the status
    // only from the message the broker retained.
    QVERIFY(later.listen(broker, "rig/one/status"));
    QTRY_COMPARE(later.last("rig/one/status"), QByteArray("offline"));
    QVERIFY(later.retained("rig/one/status"));
}

// Without --speed the speed is "1", and the two options may come in either order.
void TestCommandLine::replayGoesToTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("speed");

    QTest::newRow("default speed") << QStringList{"--replay", "@session"} << QStringLiteral("1");
    QTest::newRow("max") << QStringList{"--replay", "@session", "--speed", "max"}
                         << QStringLiteral("max");
    QTest::newRow("speed first") << QStringList{"--speed", "10", "--replay", "@session"}
                                 << QStringLiteral("10");
}

// Only parsed, not run, since a replay opens the window and this test has no display.
void TestCommandLine::replayGoesToTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, speed);

    for (QString& argument : arguments)
        argument.replace(QLatin1String("@session"), session);
    // The list starts with the program's name, as argv does, ahead of the real arguments.
    const CommandLine command =
        parseCommandLine(QStringList{QStringLiteral("lumenwick-sensor-monitor")} + arguments);
    QCOMPARE(command.action, CommandLine::Action::Replay);
    QCOMPARE(command.file, session);
    // The speed is compared as text, which lets "max" stand beside the numbers.
    QCOMPARE(command.speed, speed);
}

// Makes a QCoreApplication instead of a GUI one: the test itself then runs without a display, yet
// has the event loop that the QTRY checks depend on.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
