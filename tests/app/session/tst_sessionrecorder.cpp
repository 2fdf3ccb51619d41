/*
 * Checks how SessionRecorder turns the course of a capture into session files, and how the
 * settings page and the clean-up treat the related settings. A real CaptureController runs on a
 * Host whose port opens without a device; the recorder follows the controller, and the tests steer
 * it with initialProbe(), start(), pause() and stop(). Reports are handed to the recorder
 * directly. Sessions are ended before being read back through SessionFile from a temporary folder
 * that is new for each test.
 */
#include "app/CaptureController.h"
#include "app/Version.h"
#include "app/session/SessionRecorder.h"
#include "app/settings/SessionSettingsPage.h"
#include "model/Site.h"
#include "protocol/SensorReport.h"
#include "store/SessionFile.h"
#include "support/TestSettings.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// A port that always opens.
class Host : public CaptureHost
{
public:
    // Listing a dongle and opening the port without fail let the controller begin a capture with
    // no device present.
    PortScan scanPorts() override { return PortScan::DongleListed; }
    bool openPort() override { return true; }
    void showOpenFailed(StartCause) override {}
    bool closePort() override { return true; }
    void clearNodes() override {}
    void setNodeTimerRunning(bool) override {}
    void showScanFailed() override {}
    void showStatus(Status) override {}
};

// Temperature and voltage are fixed at 22 and 31 tenths, which the stored report must show as 22
// and 3.1; the time is the moment of the call.
SensorReport report(int address)
{
    SensorReport r;
    r.address = address;
    r.temperature = 22;
    r.voltageTenths = 31;
    r.timeMs = QDateTime::currentMSecsSinceEpoch();
    return r;
}
} // namespace

class TestSessionRecorder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sessionsFollowTheCapture_data();
    void sessionsFollowTheCapture();
    void metaNamesVersionPortStartAndOptions();
    void reportsCarryTheirPlaceInTheTree_data();
    void reportsCarryTheirPlaceInTheTree();
    void startUpDeletesOldSessions();
    void settingsPageLoadsAndSaves();

private:
    // Sorted by name, as entryList() does by default; files with another suffix beside a session
    // are left out.
    QStringList sessionFiles() const
    {
        return QDir(folder->path()).entryList({QStringLiteral("*.lsmsession")}, QDir::Files);
    }
    QList<SessionReport> reportsIn(const QString& file);

    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<QTemporaryDir> folder;
    // Declared ahead of the controller built on it, and so destroyed after it.
    Host host;
    std::unique_ptr<CaptureController> controller;
    std::unique_ptr<SessionRecorder> recorder;
};

void TestSessionRecorder::init()
{
    settings = std::make_unique<TestSettings>();
    folder = std::make_unique<QTemporaryDir>();
    controller = std::make_unique<CaptureController>(host);
    recorder = std::make_unique<SessionRecorder>(folder->path());
    // The recorder gets the port name from this function, and it ends up in the session's meta
    // data.
    recorder->follow(*controller, [] { return QStringLiteral("ttyACM0"); });
}

void TestSessionRecorder::cleanup()
{
    // Released in the reverse of the order in init(): the recorder goes before the controller it
    // follows, and the folder after both.
    recorder.reset();
    controller.reset();
    folder.reset();
    settings.reset();
}

// Takes a bare name or a full path, since filePath() returns an absolute path unchanged. At most
// 1000 reports are read, far more than a test here writes.
QList<SessionReport> TestSessionRecorder::reportsIn(const QString& file)
{
    SessionFile session;
    if (!session.open(QDir(folder->path()).filePath(file)))
        qWarning() << session.errorString();
    QList<SessionReport> reports;
    qint64 after = 0;
    session.readReports(after, 1000, reports);
    return reports;
}

void TestSessionRecorder::sessionsFollowTheCapture_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("record");
    // One number for each expected session, in order of starting; an empty list means that no file
    // may appear.
    QTest::addColumn<QList<int>>("reportsPerSession");

    // Steps: p first capture, s Start, a Pause, o Stop, r one report.
    QTest::newRow("the first capture") << "pr" << true << QList<int>{1};
    // The report handed over during the pause counts too: one before it, one in it and one after
    // Start make three in one session.
    QTest::newRow("Pause and Start go on") << "prarsr" << true << QList<int>{3};
    QTest::newRow("Stop and Start begin anew") << "prrosr" << true << QList<int>{2, 1};
    // The r before o is kept, the two after it are dropped.
    QTest::newRow("nothing after Stop") << "prorr" << true << QList<int>{1};
    QTest::newRow("not recording") << "prosr" << false << QList<int>{};
}

void TestSessionRecorder::sessionsFollowTheCapture()
{
    QFETCH(QString, steps);
    QFETCH(bool, record);
    QFETCH(QList<int>, reportsPerSession);

    Settings::setValue(Settings::Key::RecordCaptures, record);
    QSignalSpy started(recorder.get(), &SessionRecorder::sessionStarted);
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'p':
            controller->initialProbe(true);
            break;
        case 's':
            controller->start();
            break;
        case 'a':
            controller->pause();
            break;
        case 'o':
            controller->stop();
            break;
        case 'r':
            recorder->recordReport(report(1));
            break;
        }
    }
    // Closes a session still open at the end of the steps, so that its file can be read; after a
    // Stop there may be none.
    recorder->endSession();

    // Two sessions started within a second still get names of their own.
    QCOMPARE(sessionFiles().size(), reportsPerSession.size());
    QCOMPARE(started.size(), reportsPerSession.size());
    // The paths come from the signal, which keeps the order of starting whatever the names sort
    // like.
    for (int i = 0; i < started.size(); ++i)
        QCOMPARE(reportsIn(started.at(i).at(0).toString()).size(), reportsPerSession[i]);
}

void TestSessionRecorder::metaNamesVersionPortStartAndOptions()
{
    Settings::setValue(Settings::Key::KeepSessionsDays, 12);
    Site site;
    site.replace(QStringLiteral("Plant"), {});
    recorder->setSite(&site);
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    controller->initialProbe(true);
    const QString path = recorder->sessionPath();
    recorder->endSession();

    SessionFile session;
    QVERIFY2(session.open(path), qPrintable(session.errorString()));
    const QHash<QString, QString> meta = session.meta();
    QCOMPARE(meta.value(QStringLiteral("program_version")), QLatin1String(lsmVersion));
    QCOMPARE(meta.value(QStringLiteral("port")), QStringLiteral("ttyACM0"));
    QCOMPARE(meta.value(QStringLiteral("site")), QStringLiteral("Plant"));
    QCOMPARE(meta.value(QStringLiteral("setting.KeepSessionsDays")), QStringLiteral("12"));
    // Not set in this test, yet the session records the value in force.
    QCOMPARE(meta.value(QStringLiteral("setting.RecordCaptures")), QStringLiteral("true"));
    const QString start = meta.value(QStringLiteral("start_time"));
    // With its offset, so that it names one moment wherever it is read.
    QVERIFY2(QRegularExpression(QStringLiteral("T[0-9:.]+([+-][0-9]{2}:[0-9]{2}|Z)$"))
                 .match(start)
                 .hasMatch(),
             qPrintable(start));
    const QDateTime started = QDateTime::fromString(start, Qt::ISODateWithMs);
    QVERIFY2(started >= before && started <= QDateTime::currentDateTime(), qPrintable(start));
    // The file name uses local time to the second; a start at 14:03:07 on 16 December 2026 gives
    // 2026-12-16_14-03-07.lsmsession.
    QCOMPARE(QFileInfo(path).fileName(),
             started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
                 QStringLiteral(".lsmsession"));
}

void TestSessionRecorder::reportsCarryTheirPlaceInTheTree_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("parent");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("role");

    QTest::newRow("sink") << 0 << 0 << 0 << "sink";
    QTest::newRow("first router") << 1 << 0 << 1 << "router";
    QTest::newRow("router under router") << 2 << 1 << 2 << "router";
    QTest::newRow("sink's end device") << 31087 << 0 << 1 << "end-device";
    // This is 5182 + 5166 + 1 = 10349. report() sets no parent, depth or role, so the recorder has
    // to derive them from the address.
    QTest::newRow("second router's end device") << 5182 + 6 * 861 + 1 << 5182 << 2 << "end-device";
}

void TestSessionRecorder::reportsCarryTheirPlaceInTheTree()
{
    QFETCH(int, address);
    QFETCH(int, parent);
    QFETCH(int, depth);
    QFETCH(QString, role);

    controller->initialProbe(true);
    SensorReport sent = report(address);
    recorder->recordReport(sent);
    recorder->endSession();
    const QList<SessionReport> reports = reportsIn(sessionFiles().value(0));
    QCOMPARE(reports.size(), 1);
    const SessionReport& got = reports.at(0);
    QCOMPARE(got.tMs, sent.timeMs);
    QCOMPARE(got.address, address);
    QCOMPARE(got.parent, parent);
    QCOMPARE(got.depth, depth);
    QCOMPARE(got.role, role);
    QCOMPARE(got.temperatureC, 22);
    QCOMPARE(got.voltageV, 3.1);
}

void TestSessionRecorder::startUpDeletesOldSessions()
{
    Settings::setValue(Settings::Key::KeepSessionsDays, 5);
    const auto make = [this](const QString& name, int daysOld) {
        QFile file(QDir(folder->path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Age goes by the modification time: with a limit of 5 days the file of 6 days goes and
        // that of 4 stays, whatever the dates in their names.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-daysOld),
                                 QFileDevice::FileModificationTime));
    };
    make(QStringLiteral("2026-01-01_00-00-00.lsmsession"), 6);
    make(QStringLiteral("2026-01-02_00-00-00.lsmsession"), 4);
    QCOMPARE(recorder->removeOldSessions(), 1);
    QCOMPARE(sessionFiles(), QStringList{QStringLiteral("2026-01-02_00-00-00.lsmsession")});
}

void TestSessionRecorder::settingsPageLoadsAndSaves()
{
    Settings::setValue(Settings::Key::RecordCaptures, false);
    Settings::setValue(Settings::Key::KeepSessionsDays, 9);
    SessionSettingsPage page;
    QCOMPARE(page.recordBox()->isChecked(), false);
    QCOMPARE(page.keepDaysBox()->value(), 9);
    QCOMPARE(page.recordBox()->text(), QStringLiteral("Record captures"));

    page.recordBox()->setChecked(true);
    page.keepDaysBox()->setValue(45);
    // Editing the box changes nothing stored until save().
    QCOMPARE(Settings::keepSessionsDays(), 9);
    page.save();
    QCOMPARE(Settings::recordCaptures(), true);
    QCOMPARE(Settings::keepSessionsDays(), 45);
    // Values outside the stored range cannot be entered.
    page.keepDaysBox()->setValue(0);
    // The spin box holds 0 to its own limits, and the value it ends up with must lie in the stored
    // range.
    QVERIFY(Settings::inRange(Settings::Key::KeepSessionsDays, page.keepDaysBox()->value()));
}

QTEST_MAIN(TestSessionRecorder)
#include "tst_sessionrecorder.moc"
