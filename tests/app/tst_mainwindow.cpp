/*
 * Drives the whole main window against a mock dongle and temporary settings, and reads the outcome
 * from its widgets, event log, message box history and stored files. Input enters at several
 * levels: keys and actions, signals emitted on the message layer, raw frames, and bytes sent by
 * the dongle. A test stores settings and plugs the dongle before makeWindow() when the window is
 * to find them at its start. Message boxes are answered by a preset button and recorded, so no
 * test waits on one. cleanup() takes the window down before the dongle and the settings.
 */
#include "app/LinkHealthLabel.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/WindowMemory.h"
#include "app/session/SessionRecorder.h"
#include "app/settings/SettingsWindow.h"
#include "app/site/SiteStore.h"
#include "link/DeviceMonitor.h"
#include "link/Frame.h"
#include "link/SerialLine.h"
#include "model/EventLog.h"
#include "model/NodeList.h"
#include "model/NodeTableModel.h"
#include "protocol/DongleLink.h"
#include "store/SessionFile.h"
#include "store/SiteFile.h"
#include "support/MainWindowProbe.h"
#include "support/MockDongle.h"
#include "support/TestSettings.h"
#include "view/FindNodeField.h"
#include "view/FocusField.h"
#include "view/MapOverview.h"
#include "view/NetworkView.h"
#include "view/Node.h"
#include "view/NodesPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineF>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using namespace WindowText;

namespace {

// Tests create an empty file of this name in a temporary folder and point the window there with
// setAppDir().
const QString guideName = QStringLiteral("Lumenwick Sensor Monitor User's Guide.pdf");

// Another program holds the dongle's port the way SerialLine takes it, so
// that an open is refused with EBUSY until release().
class PortHolder
{
public:
    // Opens the device and then locks it. If another descriptor already has the lock, the
    // constructor gives the file up again, so holds() is true just when both steps worked. Tests
    // check holds() first, since without the lock an open would not be refused.
    PortHolder()
    {
        const QByteArray path =
            QFile::encodeName(SerialLine::deviceDirectory() + QLatin1String("/") +
                              QLatin1String(MockDongle::portName));
        // O_NOCTTY keeps the port from becoming the controlling terminal, and O_CLOEXEC keeps
        // child processes from inheriting the descriptor, which would hold the lock past
        // release(). The flock() belongs to this open file, so it also blocks a second open within
        // the same process.
        fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            release();
    }
    ~PortHolder() { release(); }
    // A copy would close the same descriptor a second time, so copying is ruled out.
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool holds() const { return fd >= 0; }
    // May be called again, as the destructor does after a test has released the port itself: with
    // fd at -1 nothing is closed.
    void release()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    int fd = -1;
};

// A menu's entries as a user reads them: text and key, "-" for a separator.
QStringList entriesOf(const QMenu* menu)
{
    // The quit entry, for one, reads "&Quit", a tab, then "Ctrl+Q". A submenu gives just its
    // title; its own entries need a second call with that submenu.
    QStringList entries;
    for (const QAction* entry : menu->actions()) {
        if (entry->isSeparator())
            entries << QStringLiteral("-");
        else if (entry->shortcut().isEmpty())
            entries << entry->text();
        else
            entries << entry->text() + u'\t' + entry->shortcut().toString();
    }
    return entries;
}
} // namespace

// Stands in for the desktop's document viewer.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // One recorder serves all tests, so init() empties this list before each.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this slot by its name, "open", so a rename must be carried into the
    // setUrlHandler() calls, where no compiler would notice a mismatch.
    void open(const QUrl& url) { opened.append(url); }
};

// The probe base is inherited privately and supplies what the tests use without declaring it here,
// such as the window, makeWindow() and action(). QObject has to stay the first base, as moc
// requires.
class TestMainWindow : public QObject, MainWindowProbe
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shell();
    void actions_data();
    void actions();
    void fullScreen_data();
    void fullScreen();
    void helpOpensUserGuide_data();
    void helpOpensUserGuide();
    void f8OpensSettingsOnly();
    void aboutBox();
    void settingsAppliedAfterDialog_data();
    void settingsAppliedAfterDialog();
    void settingsDialogRestartsNodeTimer();

    void failedStartShowsBoxAndRefreshes_data();
    void failedStartShowsBoxAndRefreshes();
    void messageLayerFailureBoxes_data();
    void messageLayerFailureBoxes();
    void startsAtOnceWhenDongleListed();
    void noPingResponse_data();
    void noPingResponse();
    void latePingAnswerChangesNothing();
    void linkHealthOnStatusBar();
    void pauseKeepsNodesStopClearsThem_data();
    void pauseKeepsNodesStopClearsThem();
    void refreshWhileCapturingKeepsCapture();
    void deviceChangeWithoutDongleOnlyRefreshes();
    void deviceChangeStopAndStartWithHoldOff();
    void closingWindowClosesPort();
    void arrangementFollowsStoredSetting_data();
    void arrangementFollowsStoredSetting();
    void arrangeAsksWhetherPlacedNodesStay_data();
    void arrangeAsksWhetherPlacedNodesStay();
    void ctrlFGoesToFindField();
    void nodesDockOnTheRight();
    void tableAndMapSelectInStep();
    void nameAndNoteFromTheMap_data();
    void nameAndNoteFromTheMap();
    void fileAndHelpMenus();
    void recentSessionsOpenAgain();
    void guideSaysWhereItIs_data();
    void guideSaysWhereItIs();
    void windowComesBackAsLeft_data();
    void windowComesBackAsLeft();
    void firstWindowShowsLeadingColumns_data();
    void firstWindowShowsLeadingColumns();

    void eventsDockToggles();
    void captureEventsLogged();
    void alertsShownEverywhere();
    void lineAndEventsRecorded();
    void recordingFailureTold();
    void pingVerdictLoggedBeforeTheStop();
    void portFailuresLogged_data();
    void portFailuresLogged();
    void refusedPortToldByWhoStarted_data();
    void refusedPortToldByWhoStarted();
    void dongleUnplugAndPlugLogged();
    void silentNodesLogged();
    void eventLinesInWrittenOrder_data();
    void eventLinesInWrittenOrder();

    void screenshot_data();
    void screenshot();

private:
    QString sinkText() const;
    // A time of 0 stands for the present moment; the default of 30 tenths is 3.0 V, above the 2.4
    // V under which the low voltage alert is raised.
    void addSensorNode(int address, int temperature, qint64 timeMs = 0, int voltageTenths = 30);
    void runSettingsDialog(const std::function<void(SettingsWindow&)>& fill, bool ok);
    bool deliverDeviceChange();
    // What the event log holds, oldest first.
    QStringList eventTexts() const;
    // Walks the same rows as eventTexts(), so an index found in one list fits the other and
    // EventLog::entry().
    QStringList eventKinds() const;

    std::unique_ptr<TestSettings> store;
    std::unique_ptr<MockDongle> dongle;
    UrlRecorder viewer;
};

void TestMainWindow::initTestCase()
{
    // Registers the pictures by hand, which is needed when they are linked from a static library;
    // without them the ":/images/" paths used by the icon checks would not load.
    Q_INIT_RESOURCE(images);
    // With an answer set, a box is noted in MessageBox::history() instead of being shown. A test
    // that changes the answer has to put Ok back, because the setting is shared by all tests.
    MessageBox::setAnswer(QMessageBox::Ok);
    QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("umockdev")),
             "run this test under umockdev-wrapper");
}

void TestMainWindow::init()
{
    // The dongle starts out unplugged, so a window made without plug() finds no dongle listed and
    // starts no capture.
    store = std::make_unique<TestSettings>();
    dongle = std::make_unique<MockDongle>();
    MessageBox::clearHistory();
    viewer.opened.clear();
}

void TestMainWindow::cleanup()
{
    // The window goes while the port and the settings it may still use exist. Left to the
    // destructors the order would be the reverse, since the window belongs to a base class and
    // members of this class are destroyed before it.
    window.reset();
    dongle.reset();
    store.reset();
    // The handler points at this object's recorder and is global, so it is taken back even for
    // tests that set none.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

QString TestMainWindow::sinkText() const
{
    return sink()->sinkText();
}

// A report as the message layer hands it on: the window merges it into the
// node list and takes it into the view.
void TestMainWindow::addSensorNode(int address, int temperature, qint64 timeMs, int voltageTenths)
{
    QVERIFY(messages());
    // Skips the port and the frame decoder, so no byte or frame counter of the link moves; tests
    // of those counters use feedBytes() instead.
    emit messages()->reportReceived(
        SensorReport{address, temperature, voltageTenths,
                     timeMs ? timeMs : QDateTime::currentMSecsSinceEpoch()});
}

// Opens the settings dialog from its action and fills and closes it from
// inside its modal loop.
void TestMainWindow::runSettingsDialog(const std::function<void(SettingsWindow&)>& fill, bool ok)
{
    // trigger() does not return until the dialog is closed, so the work is done by a timer that
    // keeps firing inside the dialog's own event loop. If no dialog appears, seen stays false and
    // the last check fails.
    bool seen = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<SettingsWindow*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before fill() runs, so that an event loop entered from there cannot bring the
        // timer back in here.
        poll.stop();
        seen = true;
        fill(*dialog);
        auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    poll.start(10);
    action("settingsAct")->trigger();
    QVERIFY(seen);
}

// The device monitor announces a change; true when the window took it.
bool TestMainWindow::deliverDeviceChange()
{
    // The marker is an entry that no real port provides, so any rebuild of the list from the
    // machine's ports loses it. Finding it still there after the signal means that the window
    // ignored the change, as it does during a hold-off.
    const QString marker = QStringLiteral("Marker (ttyLSMmarker)");
    chooser()->addItem(marker);
    auto* monitor = window->findChild<DeviceMonitor*>();
    if (!monitor)
        return false;
    emit monitor->devicesChanged();
    // A handled event refreshes the chooser, which drops the marker.
    const bool handled = chooser()->findText(marker) < 0;
    // Clears the marker after an ignored change. After a handled one findText() gives -1, and
    // removeItem() does nothing for an index out of range.
    chooser()->removeItem(chooser()->findText(marker));
    return handled;
}

void TestMainWindow::shell()
{
    // No dongle is plugged, so what follows is the window's resting state: no capture, the sink
    // shown as not connected, and no replay bar.
    makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(window->findChild<DeviceMonitor*>());
    QCOMPARE(window->windowTitle(), QStringLiteral("Lumenwick Sensor Monitor (1.1.4)"));
    QCOMPARE(window->minimumSize(), QSize(800, 600));
    QCOMPARE(window->font().family(), QStringLiteral("Arial"));
    QCOMPARE(window->font().pointSize(), 10);
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Vantrel"));
    QCOMPARE(QCoreApplication::organizationDomain(), QStringLiteral("vantrel.example"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Lumenwik Sensor Monitor"));

    // Both sizes have to be in the icon itself, so that neither is scaled from the other.
    const QList<QSize> iconSizes = window->windowIcon().availableSizes();
    QVERIFY(iconSizes.contains(QSize(32, 32)));
    QVERIFY(iconSizes.contains(QSize(16, 16)));

    QVERIFY(view());
    QCOMPARE(window->menuWidget(), window->menuBar());

    // findChildren() lists the bars in the order they became children of the window, which puts
    // the replay bar last. A bar added after it would break takeLast(), and the name check below
    // would show that.
    QList<QToolBar*> bars = window->findChildren<QToolBar*>();
    QCOMPARE(bars.size(), 7);
    // The replay bar, under the map, shows only while a session plays.
    QToolBar* replayBar = bars.takeLast();
    QCOMPARE(replayBar->objectName(), QStringLiteral("replayBar"));
    QCOMPARE(window->toolBarArea(replayBar), Qt::BottomToolBarArea);
    QVERIFY(!replayBar->isVisibleTo(window.get()));
    // The order is also the one on screen from left to right, since the loop below checks that
    // each bar starts further right than the one before.
    const QStringList titles = {"&Capture", "&ComPort", "&Help", "&Map", "&Panels", "&Session"};
    const QList<QList<QAction*>> contents = {
        {action("startAct"), action("pauseAct"), action("stopAct")},
        {nullptr, action("refreshAct")},
        {action("settingsAct"), action("helpAct"), action("aboutAct")},
        {action("fitAct"), action("arrangeAct"), action("planAct"), nullptr, nullptr},
        {action("nodesAct"), action("eventsAct")},
        {action("openSessionAct"), action("exportAct")}};
    // The widgets in the bars, in their order, where the actions above are nullptr.
    const QList<QList<QWidget*>> barWidgets = {
        {}, {chooser()},
        {}, {window->findChild<FindNodeField*>(), window->findChild<FocusField*>()},
        {}, {}};
    // Starts below zero, so that a first bar at x = 0 passes the check.
    int previousX = -1;
    for (int i = 0; i < bars.size(); ++i) {
        QCOMPARE(bars[i]->windowTitle(), titles[i]);
        QCOMPARE(window->toolBarArea(bars[i]), Qt::TopToolBarArea);
        QVERIFY(bars[i]->isMovable());
        QVERIFY(bars[i]->x() > previousX);
        previousX = bars[i]->x();
        const QList<QAction*> actions = bars[i]->actions();
        QCOMPARE(actions.size(), contents[i].size());
        // Counts the nullptr places alone, not the actions. In the "&Map" bar, places 3 and 4 are
        // nullptr and take barWidgets entries 0 and 1, the find field and then the focus field.
        int widget = 0;
        for (int j = 0; j < actions.size(); ++j) {
            if (contents[i][j])
                QCOMPARE(actions[j], contents[i][j]);
            else
                QCOMPARE(bars[i]->widgetForAction(actions[j]), barWidgets[i].at(widget++));
        }
    }
    QCOMPARE(chooser()->toolTip(), QStringLiteral("Select applicable COM port."));

    // The event log under the map, shown from the start.
    auto* events = window->findChild<QDockWidget*>(QStringLiteral("eventsDock"));
    QVERIFY(events);
    QCOMPARE(events->windowTitle(), QStringLiteral("Events"));
    QCOMPARE(window->dockWidgetArea(events), Qt::BottomDockWidgetArea);
    QVERIFY(events->isVisible());

    QLabel* label = statusLabel();
    // The wording at the start has a constant of its own, apart from the one expected after a
    // failed start or an unplug.
    QCOMPARE(label->text(), disconnectedInitially);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QCOMPARE(label->parentWidget(), window->statusBar());
    QCOMPARE(sinkText(), sinkNotConnected);
}

void TestMainWindow::actions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("start") << "startAct"
                           << "&Capture"
                           << "ButtonPlayGreen"
                           << "F5"
                           << "Start capturing data from COM port. (F5)" << true;
    // Pause and Stop start disabled because the window is made without a dongle, so there is no
    // capture to end.
    QTest::newRow("pause") << "pauseAct"
                           << "&Pause"
                           << "ButtonPause"
                           << "F6"
                           << "Pause capturing data from the COM port. (F6)" << false;
    QTest::newRow("stop") << "stopAct"
                          << "&Stop"
                          << "ButtonStop"
                          << "F4"
                          << "Stop capturing data from COM port. (F4)" << false;
    QTest::newRow("refresh") << "refreshAct"
                             << "&Refresh"
                             << "ButtonRefresh"
                             << "F7"
                             << "Refresh list of serial ports. (F7)" << true;
    QTest::newRow("settings") << "settingsAct"
                              << "&Settings"
                              << "ButtonSettingsBlue"
                              << "F8"
                              << "Configuration (F8)" << true;
    // The key column is empty although the tip names F1: the shortcut sits on the menu's guide
    // entry, as fileAndHelpMenus() shows, and not on this action.
    QTest::newRow("help") << "helpAct"
                          << "&Help"
                          << "ButtonHelp"
                          << ""
                          << "Help information (F1)" << true;
    QTest::newRow("about") << "aboutAct"
                           << "&About"
                           << "ButtonAbout"
                           << "F9"
                           << "About information (F9)" << true;
    QTest::newRow("fit") << "fitAct"
                         << "&Fit"
                         << "ButtonFit"
                         << "F2"
                         << "Show the whole network. (F2)" << true;
    QTest::newRow("arrange") << "arrangeAct"
                             << "&Arrange"
                             << "ButtonArrange"
                             << "F3"
                             << "Arrange the tree afresh; asks whether moved nodes stay. (F3)"
                             << true;
    QTest::newRow("open session") << "openSessionAct"
                                  << "&Open session…"
                                  << "ButtonOpen"
                                  << "Ctrl+O"
                                  << "Replay a recorded session. (Ctrl+O)" << true;
    QTest::newRow("export") << "exportAct"
                            << "&Export…"
                            << "ButtonExport"
                            << ""
                            << "Export the session's reports as CSV, or the map as a picture."
                            << true;
}

void TestMainWindow::actions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, picture);
    QFETCH(QString, key);
    QFETCH(QString, toolTip);
    QFETCH(bool, enabled);

    makeWindow();
    QAction* act = action(name.toLatin1().constData());
    QVERIFY(act);
    // Owned by the window, the action goes when the window does.
    QCOMPARE(act->parent(), window.get());
    QCOMPARE(act->text(), text);
    QCOMPARE(act->shortcut().toString(), key);
    QCOMPARE(act->toolTip(), toolTip);
    QCOMPARE(act->isEnabled(), enabled);

    // Both pictures are brought to one format, because QImage counts images of different formats
    // as unequal even when they look the same.
    const QImage expected = QImage(QStringLiteral(":/images/%1.png").arg(picture))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!expected.isNull());
    // pixmap() returns the normal picture unless told otherwise, so the disabled actions compare
    // equal too. It gives no more than the size asked for, so a source picture larger than 128 by
    // 128 would not match.
    QCOMPARE(
        act->icon().pixmap(128, 128).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
        expected);
}

void TestMainWindow::fullScreen_data()
{
    QTest::addColumn<Qt::WindowState>("startState");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<Qt::WindowStates>("expected");

    QTest::newRow("Esc in normal state does nothing")
        << Qt::WindowNoState << QStringList{"Esc"} << Qt::WindowStates(Qt::WindowNoState);
    QTest::newRow("Alt+Return enters full screen")
        << Qt::WindowNoState << QStringList{"Alt+Return"} << Qt::WindowStates(Qt::WindowFullScreen);
    QTest::newRow("Alt+Return twice comes back")
        << Qt::WindowNoState << QStringList{"Alt+Return", "Alt+Return"}
        << Qt::WindowStates(Qt::WindowNoState);
    QTest::newRow("Esc leaves full screen") << Qt::WindowNoState << QStringList{"Alt+Return", "Esc"}
                                            << Qt::WindowStates(Qt::WindowNoState);
    // Leaving full screen drops the maximised state as well: the state before is not brought back.
    QTest::newRow("maximised comes back in normal size")
        << Qt::WindowMaximized << QStringList{"Alt+Return", "Esc"}
        << Qt::WindowStates(Qt::WindowNoState);
}

void TestMainWindow::fullScreen()
{
    QFETCH(Qt::WindowState, startState);
    QFETCH(QStringList, keys);
    QFETCH(Qt::WindowStates, expected);

    makeWindow();
    // Set before the window is shown, so that the keys meet a window already in the row's state.
    window->setWindowState(startState);
    QVERIFY(activate());
    for (const QString& key : keys)
        QTest::keySequence(window.get(), QKeySequence(key));
    // Compares the full set of flags, so a maximised flag left beside another state would fail
    // too.
    QCOMPARE(window->windowState(), expected);
}

void TestMainWindow::helpOpensUserGuide_data()
{
    QTest::addColumn<bool>("byKey");

    QTest::newRow("F1") << true;
    QTest::newRow("Help action") << false;
}

void TestMainWindow::helpOpensUserGuide()
{
    QFETCH(bool, byKey);

    // Registered before the guide is asked for; otherwise the request would go to the desktop
    // itself.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
    QTemporaryDir appDir;
    QFile guide(appDir.filePath(guideName));
    QVERIFY(guide.open(QIODevice::WriteOnly));
    // An empty file is enough, because the handler receives the address and does not read the
    // content.
    guide.close();
    makeWindow();
    window->setAppDir(appDir.path());
    QVERIFY(activate());
    if (byKey)
        QTest::keyClick(window.get(), Qt::Key_F1);
    else
        action("helpAct")->trigger();

    // The whole list is compared, so opening the guide twice for one key press would fail as well.
    QCOMPARE(viewer.opened, QList<QUrl>{QUrl::fromLocalFile(appDir.filePath(guideName))});
    // Success is silent: a box or a status bar message belongs to the failures that
    // guideSaysWhereItIs() covers.
    QVERIFY(MessageBox::history().isEmpty());
    QCOMPARE(window->statusBar()->currentMessage(), QString());
}

void TestMainWindow::f8OpensSettingsOnly()
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
    makeWindow();
    QVERIFY(activate());

    bool dialogSeen = false;
    // The key press below blocks in the dialog's event loop. A zero timer set beforehand fires
    // inside that loop, finds the dialog and rejects it, which lets keyClick() return.
    QTimer::singleShot(0, this, [&] {
        if (auto* dialog = qobject_cast<SettingsWindow*>(QApplication::activeModalWidget())) {
            dialogSeen = true;
            dialog->reject();
        }
    });
    QTest::keyClick(window.get(), Qt::Key_F8);
    // Without this check the test would also pass if F8 opened nothing at all.
    QVERIFY(dialogSeen);
    QVERIFY(viewer.opened.isEmpty());
}

void TestMainWindow::aboutBox()
{
    makeWindow();
    QVERIFY(activate());
    QTest::keyClick(window.get(), Qt::Key_F9);

    QCOMPARE(MessageBox::history().size(), 1);
    const MessageBox::Shown& box = MessageBox::history().first();
    QCOMPARE(box.title, QStringLiteral("About Lumenwick Sensor Monitor"));
    // The about box has no parent, unlike the failure boxes, whose parent is the window.
    QCOMPARE(box.parent, nullptr);
    // Single passages are checked rather than the whole text, so other wording in the box may
    // change freely.
    QVERIFY(box.text.contains(QStringLiteral("<h3>Lumenwick Sensor Monitor Ver. 1.1.4</h3>")));
    QVERIFY(box.text.contains(QStringLiteral("<h3>Distribution and disclaimer.</h3>")));
    QVERIFY(box.text.contains(QStringLiteral("vantrel.example")));
    QVERIFY(box.text.contains(QStringLiteral("freeware")));
}

void TestMainWindow::settingsAppliedAfterDialog_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("storedCelsius");
    QTest::addColumn<QString>("shownTemperature");

    // 25 degrees Celsius are 25 * 9 / 5 + 32 = 77 degrees Fahrenheit. In the cancelled row the
    // same button is chosen, yet neither the store nor the map may change.
    QTest::newRow("OK with Fahrenheit") << true << false << QStringLiteral("77\u00B0F");
    QTest::newRow("Cancel with Fahrenheit") << false << true << QStringLiteral("25\u00B0C");
}

void TestMainWindow::settingsAppliedAfterDialog()
{
    QFETCH(bool, ok);
    QFETCH(bool, storedCelsius);
    QFETCH(QString, shownTemperature);

    makeWindow();
    addSensorNode(0x0001, 25);
    // The sink counts as an item too, so one sensor node makes two.
    QCOMPARE(view()->items().count(), 2);
    Node* node = itemOf(0x0001);
    QCOMPARE(node->temperatureText(), QStringLiteral("25\u00B0C"));

    runSettingsDialog(
        [](SettingsWindow& dialog) {
            // Choosing the button by itself stores nothing; the row's OK or Cancel decides whether
            // the choice takes effect.
            dialog.findChild<QRadioButton*>(QStringLiteral("radioFahrenheit"))->setChecked(true);
        },
        ok);

    // The fallback is true, so after Cancel a key that was never written reads as Celsius, just
    // like one stored as true.
    QCOMPARE(QSettings().value(QStringLiteral("TempInCelsius"), true).toBool(), storedCelsius);
    QCOMPARE(node->temperatureText(), shownTemperature);
    QCOMPARE(sinkText(), sinkNotConnected);
}

void TestMainWindow::settingsDialogRestartsNodeTimer()
{
    // Stored before the window is made, so the value is in place whenever the window reads it.
    QSettings().setValue(QStringLiteral("NodeTimeout"), 1);
    makeWindow();
    addSensorNode(0x0001, 25);
    QCOMPARE(view()->items().count(), 2);

    // No capture runs, and the dialog is cancelled: the timer starts all the same
    // and ages the silent node out after the stored second.
    runSettingsDialog([](SettingsWindow&) {}, false);
    // Node 0x0001 has no children to keep a place for, so it is removed outright and the sink
    // alone remains, in the view and in the node list.
    QTRY_COMPARE(view()->items().count(), 1);
    QCOMPARE(view()->nodeList().count(), 1);
}

void TestMainWindow::failedStartShowsBoxAndRefreshes_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("message");

    // With no entry there is no port name either, so the message ends right after "open " with its
    // blank.
    QTest::newRow("empty chooser") << QString() << QStringLiteral("Not able to open ");
    QTest::newRow("port that does not exist") << QStringLiteral("Nothing here (ttyLSMnone)")
                                              << QStringLiteral("Not able to open ttyLSMnone");
}

void TestMainWindow::failedStartShowsBoxAndRefreshes()
{
    QFETCH(QString, entry);
    QFETCH(QString, message);

    makeWindow();
    // Removes whatever ports the machine listed, so that the start is tried with the row's entry
    // or with none.
    chooser()->clear();
    if (!entry.isEmpty())
        chooser()->addItem(entry);
    QVERIFY(activate());
    // The port name is the part of the entry in brackets: "Nothing here (ttyLSMnone)" is tried,
    // and reported, as ttyLSMnone.
    QTest::keyClick(window.get(), Qt::Key_F5);

    QCOMPARE(MessageBox::history().size(), 1);
    const MessageBox::Shown& box = MessageBox::history().first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QStringLiteral("Open COM Port"));
    QCOMPARE(box.text, message);
    QCOMPARE(box.parent, window.get());

    // The refresh after the failure rebuilt the chooser from the machine's ports.
    if (!entry.isEmpty())
        QCOMPARE(chooser()->findText(entry), -1);
    // A failed start leaves the window ready for the next: Start can be pressed, while Pause and
    // Stop stay off.
    QCOMPARE(statusLabel()->text(), disconnected);
    QVERIFY(action("startAct")->isEnabled());
    QVERIFY(!action("pauseAct")->isEnabled());
    QVERIFY(!action("stopAct")->isEnabled());
}

void TestMainWindow::startsAtOnceWhenDongleListed()
{
    // Plugged before the window exists, so the dongle is in the first port list and the capture
    // starts without a key press.
    dongle->plug();
    makeWindow();

    QCOMPARE(chooser()->currentText(), QLatin1String(MockDongle::entry));
    QVERIFY(isCapturing());
    // The capture already runs at this point, but the status does not say reading until the ping
    // is answered.
    QCOMPARE(statusLabel()->text(), waitingForPing);
    QVERIFY(MessageBox::history().isEmpty());

    QVERIFY(dongle->answerPing());
    QTRY_COMPARE(statusLabel()->text(), reading);
    QCOMPARE(sinkText(), sinkReading);
    QVERIFY(isCapturing());
}

void TestMainWindow::messageLayerFailureBoxes_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // The enum is local to this function, so the rows carry plain numbers and the test compares
    // with them: 0 is a failed open, 1 a failed close, and any other value takes the ping branch.
    // Reordering the names would send rows down the wrong branch.
    enum { OpenFailed, CloseFailed, PingNotSent };
    const QString notOpened = QStringLiteral("Not able to open ttyACM0");
    QTest::newRow("port missing") << int(OpenFailed) << ENOENT << "Open COM Port" << notOpened;
    QTest::newRow("port busy") << int(OpenFailed) << EBUSY << "Open COM Port" << notOpened;
    // The permission row is the one open failure here whose box adds advice; the others name the
    // port and nothing more.
    QTest::newRow("permission denied: what the user can do")
        << int(OpenFailed) << EACCES << "Open COM Port"
        << notOpened + "\nPermission denied: add your user to the dialout group and log in again.";
    QTest::newRow("close") << int(CloseFailed) << 0 << "Close COM Port"
                           << "Not able to close COM port";
    QTest::newRow("ping") << int(PingNotSent) << 0 << "Ping"
                          << "Not able to send Ping\nCheck that dongle is connected.";
}

void TestMainWindow::messageLayerFailureBoxes()
{
    QFETCH(int, failure);
    QFETCH(int, errorCode);
    QFETCH(QString, title);
    QFETCH(QString, text);

    makeWindow();
    // For the close and ping rows the code is 0. Their boxes have fixed texts, so the reason does
    // not show in them.
    const QString reason = qt_error_string(errorCode);
    if (failure == 0) {
        // An open fails on a Start the user pressed; the port refuses it with
        // the row's error rather than the one of the held port.
        PortHolder other;
        QVERIFY(other.holds());
        chooser()->clear();
        // Entered by hand because the dongle is not plugged in here, and so is not in the list the
        // window built.
        chooser()->addItem(QLatin1String(MockDongle::entry));
        bool told = false;
        // The held port fails with EBUSY, and this handler passes the failure on again with the
        // row's code. That second signal calls the handler once more, where told and the equal
        // code stop it from repeating. In the row for a busy port the code matches at once and
        // nothing is emitted again.
        connect(messages(), &DongleLink::openFailed, window.get(),
                [&](const QString& port, int code) {
                    if (!told && code != errorCode) {
                        told = true;
                        emit messages()->openFailed(port, errorCode, reason);
                    }
                });
        QVERIFY(activate());
        QTest::keyClick(window.get(), Qt::Key_F5);
    } else if (failure == 1)
        emit messages()->closeFailed(reason);
    else
        emit messages()->pingNotSent(reason);

    // One box, even in the rows where openFailed came twice for a single press of Start.
    QCOMPARE(MessageBox::history().size(), 1);
    const MessageBox::Shown& box = MessageBox::history().first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(box.parent, window.get());
}

void TestMainWindow::noPingResponse_data()
{
    QTest::addColumn<bool>("plugged");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("sink");

    // In the first row a real capture runs into the missing answer. In the second no capture runs
    // and the signal is emitted by hand, so the window falls back to its disconnected texts
    // instead of blaming the dongle.
    QTest::newRow("dongle listed") << true << noResponse << sinkNoResponse;
    QTest::newRow("dongle not listed") << false << disconnected << sinkNotConnected;
}

void TestMainWindow::noPingResponse()
{
    QFETCH(bool, plugged);
    QFETCH(QString, status);
    QFETCH(QString, sink);

    if (plugged)
        dongle->plug();
    makeWindow();
    // Confirms the row's starting point: the window started a capture by itself just when the
    // dongle was plugged in.
    QCOMPARE(isCapturing(), plugged);
    if (!plugged)
        emit messages()->noPingResponse();

    // With the dongle the verdict comes from the handler's ping check.
    QTRY_COMPARE(statusLabel()->text(), status);
    QCOMPARE(sinkText(), sink);
    // The missing answer also ends the capture, so the buttons are back in their resting state.
    QVERIFY(action("startAct")->isEnabled());
    QVERIFY(!action("pauseAct")->isEnabled());
    QVERIFY(!action("stopAct")->isEnabled());
}

void TestMainWindow::latePingAnswerChangesNothing()
{
    makeWindow();
    const QString status = statusLabel()->text();
    const QString sinkShows = sinkText();
    // No capture runs here, so the answer belongs to nothing and must not turn the window to
    // reading.
    emit messages()->pingReceived();
    QCOMPARE(statusLabel()->text(), status);
    QCOMPARE(sinkText(), sinkShows);
    // Comparing with the earlier texts would prove nothing if those had already said reading;
    // these two lines rule that out.
    QVERIFY(status != reading);
    QVERIFY(sinkShows != sinkReading);
    QVERIFY(action("startAct")->isEnabled());
    QVERIFY(!action("pauseAct")->isEnabled());
}

void TestMainWindow::linkHealthOnStatusBar()
{
    makeWindow();
    auto* health = window->statusBar()->findChild<LinkHealthLabel*>(QStringLiteral("linkHealth"));
    QVERIFY(health);
    QVERIFY(!health->toolTip().isEmpty());
    // The capture note keeps its place beside it.
    QVERIFY(window->statusBar()->findChild<QLabel*>(QStringLiteral("captureNote")));

    // The length of 8 is given because the data holds zero bytes, at which a plain literal would
    // be cut. The address comes first, low byte before high (01 00 is 0x0001), and the last byte
    // is the voltage in tenths (0x1E is 30, so 3.0 V).
    const QByteArray report = Frame::encode(0x46, 0x87, QByteArray("\x01\x00\0\0\0\0\x14\x1E", 8));
    // Three whole frames arrive in one piece, followed by two bytes that belong to no frame and
    // are counted as dropped.
    messages()->feedBytes(report + report + report + QByteArray("\x12\x34", 2), 1000);
    // The argument is the time span in milliseconds that the rate is taken over: 3 reports in 1500
    // ms make the 2.0 reports/s below.
    health->refresh(1500);
    QCOMPARE(health->text(),
             QStringLiteral("2.0 reports/s · 3 good · 0 damaged · 0 unknown · 2 bytes dropped"));
    // The next second counts only what came in it.
    messages()->feedBytes(Frame::encode(0x61, 0x02), 2000);
    // The frame just fed is whole but of an unknown kind. It raises good from 3 to 4 and unknown
    // from 0 to 1, yet it is no report, so the rate for this second is 0.0. The totals carry on
    // from before.
    health->refresh(1000);
    QCOMPARE(health->text(),
             QStringLiteral("0.0 reports/s · 4 good · 0 damaged · 1 unknown · 2 bytes dropped"));
}

void TestMainWindow::pauseKeepsNodesStopClearsThem_data()
{
    QTest::addColumn<int>("key");
    // Includes the sink: after Pause the sink and node 0x0001 are left, which makes 2; after Stop
    // just the sink.
    QTest::addColumn<int>("nodesAfterRestart");
    QTest::addColumn<QString>("note");
    // Read straight from the table by QTEST in the test, so there is no QFETCH for it.
    QTest::addColumn<qint64>("goodFramesAfterRestart");

    QTest::newRow("Pause (F6)") << int(Qt::Key_F6) << 2 << QString() << qint64(1);
    QTest::newRow("Stop (F4)") << int(Qt::Key_F4) << 1
                               << QStringLiteral("Stopped: the next Start clears the nodes.")
                               << qint64(0);
}

void TestMainWindow::pauseKeepsNodesStopClearsThem()
{
    QFETCH(int, key);
    QFETCH(int, nodesAfterRestart);
    QFETCH(QString, note);

    dongle->plug();
    makeWindow();
    QVERIFY(isCapturing());
    QVERIFY(view()->isLive());
    // This report goes around the frame counter, so the single frame fed on the next line makes
    // the count exactly 1.
    addSensorNode(0x0001, 21);
    messages()->feedBytes(Frame::encode(0x61, 0x02), 1000);
    QCOMPARE(messages()->health().counts().goodFrames, qint64(1));
    QVERIFY(activate());

    QTest::keyClick(window.get(), Qt::Key(key));
    QVERIFY(!isCapturing());
    QCOMPARE(statusLabel()->text(), idle);
    QCOMPARE(sinkText(), sinkIdle);
    // Both keys leave the picture in place. Stop puts the clearing off until the next Start, which
    // is what its note tells the user.
    QCOMPARE(view()->items().count(), 2);
    // An old picture is drawn faded, and the right side says what Start will do.
    QVERIFY(!view()->isLive());
    auto* captureNote = window->findChild<QLabel*>(QStringLiteral("captureNote"));
    QVERIFY(captureNote);
    QCOMPARE(captureNote->text(), note);

    // Start is the step where the two rows part: it continues with the old nodes after Pause and
    // begins with the sink alone after Stop.
    QTest::keyClick(window.get(), Qt::Key_F5);
    QVERIFY(isCapturing());
    QVERIFY(view()->isLive());
    QCOMPARE(captureNote->text(), QString());
    QCOMPARE(statusLabel()->text(), waitingForPing);
    QCOMPARE(view()->items().count(), nodesAfterRestart);
    QCOMPARE(view()->nodeList().count(), nodesAfterRestart);
    // The link's counters restart with the nodes.
    QTEST(messages()->health().counts().goodFrames, "goodFramesAfterRestart");
    QVERIFY(MessageBox::history().isEmpty());
}

void TestMainWindow::arrangementFollowsStoredSetting_data()
{
    // An invalid QVariant means that the key is not written at all, so the first row checks the
    // default.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("arranged");

    QTest::newRow("nothing stored") << QVariant() << true;
    QTest::newRow("on") << QVariant(true) << true;
    QTest::newRow("off") << QVariant(false) << false;
}

void TestMainWindow::arrangementFollowsStoredSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, arranged);

    // Written before the window is made, since the first check looks at the arrangement the window
    // starts with.
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("ArrangeTree"), stored);
    makeWindow();
    QCOMPARE(view()->nodeList().isArranged(), arranged);

    // The dialog's choice takes effect when it closes.
    runSettingsDialog(
        [](SettingsWindow& dialog) {
            // click() flips the box from whatever the setting gave it, so every row ends in the
            // opposite of its start.
            dialog.findChild<QCheckBox*>(QStringLiteral("arrangeTree"))->click();
        },
        true);
    QCOMPARE(view()->nodeList().isArranged(), !arranged);
}

void TestMainWindow::arrangeAsksWhetherPlacedNodesStay_data()
{
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("kept");
    // The answer is set in this row too, but with no node placed by hand it is not asked for: the
    // history stays empty.
    QTest::newRow("nothing placed: no question") << false << QMessageBox::Yes << false;
    QTest::newRow("placed, kept") << true << QMessageBox::Yes << true;
    QTest::newRow("placed, arranged too") << true << QMessageBox::No << false;
}

void TestMainWindow::arrangeAsksWhetherPlacedNodesStay()
{
    QFETCH(bool, placed);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, kept);
    makeWindow();
    addSensorNode(1, 20);
    addSensorNode(2, 21);
    NodeList& nodes = view()->nodeList();
    // Pinning marks node 1 as placed by the user, as if it had been moved; node 2 stays free.
    if (placed)
        nodes.pin(1);
    MessageBox::setAnswer(answer);
    // Runs on every way out of the test, also when a check fails and returns early, so later tests
    // find the usual answer again.
    const auto restore = qScopeGuard([] { MessageBox::setAnswer(QMessageBox::Ok); });
    action("arrangeAct")->trigger();
    QCOMPARE(MessageBox::history().size(), placed ? 1 : 0);
    if (placed) {
        QCOMPARE(MessageBox::history().first().icon, QMessageBox::Question);
        QCOMPARE(MessageBox::history().first().title, QStringLiteral("Arrange"));
    }
    // Yes keeps the pin and No gives it up along with the old place, so a later arrangement moves
    // the node like any other.
    QCOMPARE(nodes.isPinned(1), kept);
}

void TestMainWindow::ctrlFGoesToFindField()
{
    makeWindow();
    window->show();
    // Keyboard focus needs an active window, not just a visible one, so the test waits for that
    // first.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto* field = window->findChild<FindNodeField*>();
    QVERIFY(field);
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(field->lineEdit()->hasFocus());
}

void TestMainWindow::nodesDockOnTheRight()
{
    makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("nodesDock"));
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), QStringLiteral("Nodes"));
    QCOMPARE(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    QVERIFY(dock->isVisible());
    QVERIFY(qobject_cast<NodesPanel*>(dock->widget()));

    // The toolbar action is the dock's own toggle, so its checked state also follows when the
    // panel is closed by its title bar.
    QAction* toggle = action("nodesAct");
    QCOMPARE(toggle, dock->toggleViewAction());
    QCOMPARE(toggle->shortcut().toString(), QStringLiteral("Ctrl+1"));
    const QImage expected = QImage(QStringLiteral(":/images/ButtonNodes.png"))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!expected.isNull());
    QCOMPARE(toggle->icon().pixmap(128, 128).toImage().convertToFormat(
                 QImage::Format_ARGB32_Premultiplied),
             expected);

    // Pressed twice, the key hides the panel and brings it back. The waits are there because the
    // change may need a turn of the event loop.
    QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
    QTRY_VERIFY(!dock->isVisible());
    QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
    QTRY_VERIFY(dock->isVisible());

    // In the smallest window both panels fit, side by side, each within its dock.
    auto* events = window->findChild<QDockWidget*>(QStringLiteral("eventsDock"));
    // The smallest size is where the panels would get in each other's way first. The test waits
    // for the new size and for the layout to settle before it measures.
    window->resize(window->minimumSize());
    QTRY_COMPARE(window->size(), QSize(800, 600));
    QTRY_VERIFY(!dock->geometry().intersects(events->geometry()));
    // A panel lower than its own smallest height would have its contents cut, so each one is
    // compared with what it asks for.
    for (const QDockWidget* panel : {dock, events})
        QVERIFY2(panel->widget()->minimumSizeHint().height() <= panel->widget()->height(),
                 qPrintable(panel->objectName()));
}

void TestMainWindow::tableAndMapSelectInStep()
{
    makeWindow();
    window->resize(1200, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Several nodes are needed, so that picking one can be told from picking a neighbour and
    // sorting has rows to move.
    for (int address : {0x0001, 0x0002, 0x143E, 0x796F})
        addSensorNode(address, 20);
    auto* panel = window->findChild<NodesPanel*>();
    QVERIFY(panel);
    QTableView* table = panel->tableView();
    // Looks a row up by its address, because row numbers change with sorting and with new reports.
    // An invalid index means that the node is not in the table yet.
    const auto rowOf = [table](int address) {
        const QModelIndexList found = table->model()->match(
            table->model()->index(0, 0), NodeTableModel::AddressRole, address, 1, Qt::MatchExactly);
        return found.isEmpty() ? QModelIndex() : found.constFirst();
    };
    // Gives -1 when no row or more than one is selected, so a second row left selected fails the
    // comparison too.
    const auto selectedAddress = [table] {
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.constFirst().data(NodeTableModel::AddressRole).toInt() : -1;
    };

    // Found on the map: its row is picked.
    QVERIFY(view()->findNode(0x143E));
    // Checked without waiting: the selection reaches the table within the call that finds the
    // node.
    QCOMPARE(selectedAddress(), 0x143E);
    QCOMPARE(panel->detail(QStringLiteral("address")), QStringLiteral("0x143E"));

    // Picked in the table: selected and centred on the map.
    QTRY_VERIFY(rowOf(0x796F).isValid());
    const QModelIndex row = rowOf(0x796F);
    // A row scrolled out of sight has its rectangle outside the viewport, and a click there would
    // miss it.
    table->scrollTo(row);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(row).center());
    QCOMPARE(view()->selectedNode(), 0x796F);
    QCOMPARE(selectedAddress(), 0x796F);
    // The middle of the visible map, in scene coordinates. The node's position has to lie within 5
    // units of it, which leaves room for the rounding to whole pixels.
    const QPointF centre = view()->mapToScene(view()->viewport()->rect().center());
    const Node* node = nullptr;
    // The view's items are searched for the address, because the position to measure belongs to
    // the drawn node and not to its table row.
    for (const NodeItemEntry& entry : view()->items())
        if (entry.node->address() == 0x796F)
            node = entry.node;
    QVERIFY(node);
    QVERIFY(QLineF(centre, node->pos()).length() < 5);

    // Reports that move rows keep the pick and the order the user chose.
    table->sortByColumn(NodeTableModel::LastReportColumn, Qt::DescendingOrder);
    // A second ahead of now, so these times are newer than the first reports of all four nodes
    // whatever the clock's resolution.
    const qint64 later = QDateTime::currentMSecsSinceEpoch() + 1000;
    for (int i : {0, 1, 2})
        addSensorNode(QList<int>{0x0001, 0x0002, 0x143E}[i], 21, later + i);
    // 0x143E got the newest time, later + 2, and so leads the descending order. 0x796F did not
    // report again and moves to the end, yet it stays the selected one in table and map.
    QTRY_COMPARE(rowOf(0x143E).row(), 0);
    QCOMPARE(selectedAddress(), 0x796F);
    QCOMPARE(view()->selectedNode(), 0x796F);
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(),
             int(NodeTableModel::LastReportColumn));
}

void TestMainWindow::nameAndNoteFromTheMap_data()
{
    // The object name of the menu entry, which the test looks for within the node's menu.
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("typed");
    // What the details and the site keep: cut to the longest a text may be.
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("detail");

    QTest::newRow("name") << QByteArray("nameNodeAct") << "Boiler room"
                          << "Boiler room"
                          << "name";
    QTest::newRow("note") << QByteArray("noteNodeAct") << "Behind the left door"
                          << "Behind the left door"
                          << "note";
    QTest::newRow("too long a note")
        << QByteArray("noteNodeAct") << QString(Site::maxNoteLength + 10, u'n')
        << QString(Site::maxNoteLength, u'n') << "note";
}

void TestMainWindow::nameAndNoteFromTheMap()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, detail);
    // The site is written below XDG_DATA_HOME, so a temporary folder there keeps the test away
    // from the user's own files and gives it an empty start. The variable has to be set before the
    // window is made.
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // Puts the variable back on every way out, including a check that fails halfway.
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });
    makeWindow();
    window->resize(1200, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    addSensorNode(0x0001, 20);
    QTRY_VERIFY(view()->findNode(0x0001));

    // The menu also has the window as its parent. Deleting it here first is fine with Qt, which
    // then takes it off the parent's list of children.
    std::unique_ptr<QMenu> menu(view()->nodeMenu(0x0001, window.get()));
    QVERIFY(menu);
    auto* act = menu->findChild<QAction*>(QString::fromLatin1(entry));
    QVERIFY(act);
    // The user types into the box the entry opens, as far as it lets them.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        QLineEdit* field = dialog->findChild<QLineEdit*>();
        // Any text already in the field is selected, so that the first key replaces it.
        field->selectAll();
        QTest::keyClicks(field, typed);
        dialog->accept();
    });
    act->trigger();

    auto* panel = window->findChild<NodesPanel*>();
    // The text goes round from the box through the node list to the panel, so what is compared is
    // the stored form: a note typed 10 characters too long comes back at exactly maxNoteLength.
    QTRY_COMPARE(panel->detail(detail), kept);
    const Node* node = nullptr;
    for (const NodeItemEntry& item : view()->items())
        if (item.node->address() == 0x0001)
            node = item.node;
    QVERIFY(node);
    QVERIFY(node->toolTipText().contains(kept));
    // Written into the site at once, not at the window's close.
    SiteFile file;
    // The file is read through a second handle while the window is still open, so nothing that is
    // written on closing can make this pass.
    QVERIFY2(file.open(SiteStore::defaultPath()), qPrintable(file.errorString()));
    QHash<int, SiteEntry> entries;
    QVERIFY(file.read(entries));
    const SiteEntry stored = entries.value(0x0001);
    // The detail column also tells which of the two stored fields the row is about.
    QCOMPARE(detail == QLatin1String("name") ? stored.name : stored.note, kept);
}

void TestMainWindow::refreshWhileCapturingKeepsCapture()
{
    dongle->plug();
    makeWindow();
    // Stands for a port that has gone since the last refresh; that it disappears shows that F7
    // rebuilt the list.
    chooser()->addItem(QStringLiteral("Stale entry (ttyLSMstale)"));
    QVERIFY(activate());

    QTest::keyClick(window.get(), Qt::Key_F7);
    QCOMPARE(chooser()->findText(QStringLiteral("Stale entry (ttyLSMstale)")), -1);
    // The rebuilt list has to have the captured port selected again, and the capture must neither
    // stop nor start anew.
    QCOMPARE(chooser()->currentText(), QLatin1String(MockDongle::entry));
    QVERIFY(isCapturing());
    QCOMPARE(statusLabel()->text(), waitingForPing);
}

void TestMainWindow::deviceChangeWithoutDongleOnlyRefreshes()
{
    makeWindow();
    // True means that the window took the change. The status goes to disconnected, as there is no
    // dongle to start with.
    QVERIFY(deliverDeviceChange());
    QCOMPARE(statusLabel()->text(), disconnected);
    QVERIFY(!isCapturing());
    // Nothing was started or stopped, so there is no hold-off.
    QVERIFY(deliverDeviceChange());
    QVERIFY(MessageBox::history().isEmpty());
}

void TestMainWindow::deviceChangeStopAndStartWithHoldOff()
{
    dongle->plug();
    makeWindow();
    QVERIFY(isCapturing());

    // Unplugging stops the capture and starts the hold-off.
    dongle->unplug();
    // Started before the change is delivered, so the time measured covers at least the whole
    // hold-off.
    QElapsedTimer sinceStop;
    sinceStop.start();
    QVERIFY(deliverDeviceChange());
    QVERIFY(!isCapturing());
    QCOMPARE(statusLabel()->text(), disconnected);
    QCOMPARE(sinkText(), sinkNotConnected);

    // Plugged in again at once: dropped while the hold-off runs.
    dongle->plug();
    // False is what is wanted here: the change is ignored, so the capture does not start although
    // the dongle is back.
    QVERIFY(!deliverDeviceChange());
    QVERIFY(!isCapturing());

    // Once it has run out, the next notification starts the capture again.
    // QTRY evaluates its condition once more after success, so the first taken
    // notification is latched.
    bool taken = false;
    // Tries again until the window takes a change, within 5 seconds. Each try has an effect: once
    // one is taken the capture runs and a new hold-off begins, so a further call would be ignored
    // and give false.
    QTRY_VERIFY_WITH_TIMEOUT(taken || (taken = deliverDeviceChange()), 5000);
    // Shows that the change was not taken early: at least 1990 ms lie between the clock's start,
    // just before the stop, and the first change taken.
    QVERIFY(sinceStop.elapsed() >= 1990);
    QVERIFY(isCapturing());
    QCOMPARE(statusLabel()->text(), waitingForPing);

    // A start by a device change holds off too.
    dongle->unplug();
    // The unplug falls into the hold-off of the start just made and is ignored, so the window
    // still counts as capturing though the dongle is gone.
    QVERIFY(!deliverDeviceChange());
    QVERIFY(isCapturing());
    QVERIFY(MessageBox::history().isEmpty());
}

void TestMainWindow::closingWindowClosesPort()
{
    dongle->plug();
    makeWindow();
    QVERIFY(isCapturing());
    // A second line onto the same port is the probe: it is refused as long as the window holds the
    // port and must succeed as soon as the window is closed.
    SerialLine other;
    QVERIFY(!other.open(QLatin1String(MockDongle::portName), 9600));

    window->show();
    // The window object still exists after close(), so it is the closing that frees the port and
    // not the destructor.
    QVERIFY(window->close());
    QVERIFY(other.open(QLatin1String(MockDongle::portName), 9600));
    QVERIFY(MessageBox::history().isEmpty());
}

QStringList TestMainWindow::eventTexts() const
{
    QStringList texts;
    // Without a log the loop does not run and the list is empty, so a comparison fails plainly
    // instead of reading through a null pointer.
    const auto* log = window->findChild<EventLog*>();
    for (int row = 0; log && row < log->rowCount(); ++row)
        texts << log->entry(row).text;
    return texts;
}

QStringList TestMainWindow::eventKinds() const
{
    QStringList kinds;
    const auto* log = window->findChild<EventLog*>();
    for (int row = 0; log && row < log->rowCount(); ++row)
        kinds << EventLog::kindName(log->entry(row).kind);
    return kinds;
}

void TestMainWindow::eventsDockToggles()
{
    makeWindow();
    QVERIFY(activate());
    auto* events = window->findChild<QDockWidget*>(QStringLiteral("eventsDock"));
    QAction* toggle = action("eventsAct");
    QVERIFY(events && toggle);
    // One action serves the dock, the toolbar and the key, so the three cannot disagree about what
    // is shown.
    QCOMPARE(toggle, events->toggleViewAction());
    QCOMPARE(toggle->shortcut().toString(), QStringLiteral("Ctrl+2"));
    QCOMPARE(toggle->toolTip(), QStringLiteral("Show or hide the event log. (Ctrl+2)"));
    const QImage expected = QImage(QStringLiteral(":/images/ButtonEvents.png"))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!expected.isNull());
    QCOMPARE(toggle->icon().pixmap(128, 128).toImage().convertToFormat(
                 QImage::Format_ARGB32_Premultiplied),
             expected);

    QVERIFY(events->isVisible());
    // No waiting here: the dock is shown or hidden by the time keyClick() returns.
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    QVERIFY(!events->isVisible());
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    QVERIFY(events->isVisible());
    // The toolbar button is the same action.
    auto* bar = window->findChild<QToolBar*>(QStringLiteral("panelsToolBar"));
    QVERIFY(bar);
    bar->widgetForAction(toggle)->setFocus();
    QTest::mouseClick(bar->widgetForAction(toggle), Qt::LeftButton);
    QVERIFY(!events->isVisible());
}

void TestMainWindow::captureEventsLogged()
{
    dongle->plug();
    makeWindow();
    // The list grows with the test and is compared whole at each step, so a line too many, a
    // missing one or a swapped pair would all fail.
    QStringList expected{"Port ttyACM0 opened.", "Capture started."};
    QCOMPARE(eventTexts(), expected);

    QVERIFY(dongle->answerPing());
    expected << "The dongle answered the ping.";
    QTRY_COMPARE(eventTexts(), expected);

    // 0x143F's parent 0x143E has not reported: it stands in as a placeholder.
    addSensorNode(0x0001, 21);
    addSensorNode(0x143F, 22);
    // Two reports give three lines, and the placeholder for the parent comes before the child that
    // needed it.
    expected << "Node 0x0001 joined."
             << "Node 0x143E added as a placeholder for its children."
             << "Node 0x143F joined.";
    QCOMPARE(eventTexts(), expected);

    QVERIFY(activate());
    QTest::keyClick(window.get(), Qt::Key_F6);
    // An answer after the capture ended tells nothing.
    emit messages()->pingReceived();
    // Start after Pause, then Stop: the same port is opened and closed a second time, which gives
    // four more lines.
    QTest::keyClick(window.get(), Qt::Key_F5);
    QTest::keyClick(window.get(), Qt::Key_F4);
    // The port's line comes first in each pair: opened before started, and closed before paused or
    // stopped.
    expected << "Port ttyACM0 closed."
             << "Capture paused."
             << "Port ttyACM0 opened."
             << "Capture started."
             << "Port ttyACM0 closed."
             << "Capture stopped.";
    QCOMPARE(eventTexts(), expected);
    // A placeholder is logged with the kind of a joined node, so there are three of those for two
    // reports.
    QCOMPARE(eventKinds(),
             (QStringList{"port-opened", "capture-started", "ping-answered", "node-joined",
                          "node-joined", "node-joined", "port-closed", "capture-paused",
                          "port-opened", "capture-started", "port-closed", "capture-stopped"}));
    const auto* log = window->findChild<EventLog*>();
    QCOMPARE(log->entry(0).detail, QStringLiteral("ttyACM0"));
    // Rows count from 0: the port, the start, the ping and node 0x0001 take rows 0 to 3, which
    // leaves row 4 for the placeholder.
    QCOMPARE(log->entry(4).detail, QStringLiteral("0x143E"));
    QVERIFY(MessageBox::history().isEmpty());
}

// A low supply shows as an alert line, in the table's Alert column and in the
// status bar's count; the node's next good report ends the episode.
void TestMainWindow::alertsShownEverywhere()
{
    makeWindow();
    auto* table = window->findChild<NodeTableModel*>();
    auto* count = window->findChild<QLabel*>(QStringLiteral("alertCount"));
    QVERIFY(table && count);
    QVERIFY(!count->isVisible());
    // The table gathers changes before it shows them, so flush() brings it up to date first. An
    // unknown address gives "no row", which cannot be mistaken for the empty text of a node
    // without an alert.
    const auto alertOf = [table](int address) {
        table->flush();
        for (int row = 0; row < table->rowCount(); ++row) {
            const QModelIndex index = table->index(row, NodeTableModel::AlertColumn);
            if (index.data(NodeTableModel::AddressRole).toInt() == address)
                return index.data().toString();
        }
        return QStringLiteral("no row");
    };

    // 23 tenths are 2.3 V, just under the limit of 2.4 V, so a single report is enough for the
    // alert.
    addSensorNode(0x0002, 21, 0, 23);
    QVERIFY(eventKinds().contains(QStringLiteral("low-voltage")));
    const auto* log = window->findChild<EventLog*>();
    // The row is found by its kind, since the line that told of the node joining stands in the log
    // as well.
    const EventEntry& alert = log->entry(int(eventKinds().indexOf(QStringLiteral("low-voltage"))));
    QVERIFY(alert.alert);
    QCOMPARE(alert.detail, QStringLiteral("0x0002"));
    QCOMPARE(alert.text, QStringLiteral("Node 0x0002: supply voltage 2.3 V, below 2.4 V"));
    QVERIFY(alertOf(0x0002).contains(QStringLiteral("Low voltage")));
    // isHidden() asks whether the label itself is hidden. The window has not been shown in this
    // test, so isVisible() would be false either way.
    QVERIFY(!count->isHidden());
    QCOMPARE(count->text(), QStringLiteral("1 alert"));

    // Still below: no second alert. Back above the threshold by 0.1 V: over.
    addSensorNode(0x0002, 21, 0, 22);
    QCOMPARE(eventKinds().count(QStringLiteral("low-voltage")), 1);
    // 25 tenths are 2.5 V, the limit of 2.4 V plus the margin of 0.1 V, so the episode ends.
    addSensorNode(0x0002, 21, 0, 25);
    QVERIFY(eventKinds().contains(QStringLiteral("low-voltage-cleared")));
    QCOMPARE(alertOf(0x0002), QString());
    // The episode's end is told, but it is not one more alert; a new episode is.
    QCOMPARE(count->text(), QStringLiteral("1 alert"));
    // At 2.0 V a new episode begins, and the count goes from 1 to 2. The report of 2.2 V within
    // the first episode did not raise it.
    addSensorNode(0x0002, 21, 0, 20);
    QCOMPARE(count->text(), QStringLiteral("2 alerts"));
}

// What came off the line is kept in the session: every cut with its verdict
// and the event lines with their kinds, alerts included.
void TestMainWindow::lineAndEventsRecorded()
{
    dongle->plug();
    makeWindow();
    auto* recorder = window->findChild<SessionRecorder*>();
    QVERIFY(recorder && recorder->isRecording());
    // Noted while the recording runs, because the file is opened by this path after the capture
    // has ended.
    const QString path = recorder->sessionPath();
    QVERIFY(dongle->answerPing());
    QTRY_COMPARE(statusLabel()->text(), reading);

    // Node 0x0002 at 2.3 V, then the same frame with its check byte broken.
    const QByteArray report = Frame::encode(0x46, 0x87, QByteArray("\x02\x00\0\0\0\0\x14\x17", 8));
    QByteArray damaged = report;
    // XOR with a value other than zero is sure to change the byte. Only the last byte differs, so
    // the frame keeps its length and fails on its check byte alone.
    damaged[damaged.size() - 1] = char(damaged.back() ^ 0x5A);
    QVERIFY(dongle->send(report));
    QTRY_VERIFY(eventKinds().contains(QStringLiteral("low-voltage")));
    QVERIFY(dongle->send(damaged));
    // Waits until the decoder has judged the broken frame; a Stop before that could end the
    // session without it.
    QTRY_VERIFY(eventTexts().contains(QStringLiteral("1 damaged frame")));
    QVERIFY(activate());
    QTest::keyClick(window.get(), Qt::Key_F4);
    // The session has to be complete before it is opened and read below.
    QVERIFY(!recorder->isRecording());

    SessionFile session;
    QVERIFY2(session.open(path), qPrintable(session.errorString()));
    QList<SessionFrame> frames;
    // Each reading begins at position 0, the start of the session, which is why the variable is
    // set back before the events are read.
    qint64 after = 0;
    QVERIFY(session.readFrames(after, 1000, frames));
    QStringList statuses;
    for (const SessionFrame& frame : std::as_const(frames))
        statuses << frame.status;
    QVERIFY2(statuses.contains(QStringLiteral("ok")), qPrintable(statuses.join(u' ')));
    QVERIFY2(statuses.contains(QStringLiteral("bad-fcs")), qPrintable(statuses.join(u' ')));
    // The broken frame is kept byte for byte as it came, wrong check byte included, so the damage
    // can be looked at later.
    QCOMPARE(frames.at(int(statuses.indexOf(QStringLiteral("bad-fcs")))).bytes, damaged);

    QList<SessionEvent> events;
    after = 0;
    QVERIFY(session.readEvents(after, 1000, events));
    QStringList kinds;
    QString alertDetail;
    for (const SessionEvent& event : std::as_const(events)) {
        kinds << event.kind;
        // The detail has to come through the file as well, since it names the node that the alert
        // is about.
        if (event.kind == QLatin1String("low-voltage"))
            alertDetail = event.detail;
    }
    // Presence is checked here, not order or number. On a failure the message names the kind that
    // is missing.
    for (const char* kind : {"port-opened", "capture-started", "ping-answered", "node-joined",
                             "low-voltage", "damaged-frames", "capture-stopped"})
        QVERIFY2(kinds.contains(QLatin1String(kind)), kind);
    QCOMPARE(alertDetail, QStringLiteral("0x0002"));
}

// A sessions folder that cannot be made is told once, in the event log and the
// status bar, and the capture goes on.
void TestMainWindow::recordingFailureTold()
{
    // No folder can be made below an ordinary file, whatever the user's rights, so the recording
    // is sure to fail.
    QTemporaryFile notAFolder;
    QVERIFY(notAFolder.open());
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", notAFolder.fileName().toLocal8Bit());
    dongle->plug();
    makeWindow();
    // Put back as soon as the window is made: with the dongle plugged in, the capture and its
    // recording begin during makeWindow().
    qputenv("XDG_DATA_HOME", dataHome);

    QTRY_VERIFY(eventKinds().contains(QStringLiteral("recording-failed")));
    // One line per failure, so a recording that cannot be made does not fill the log.
    QCOMPARE(eventKinds().count(QStringLiteral("recording-failed")), 1);
    const auto* log = window->findChild<EventLog*>();
    const QString told =
        log->entry(int(eventKinds().indexOf(QStringLiteral("recording-failed")))).text;
    // Names the place that could not be used, so that the user can find the cause.
    QVERIFY(told.contains(notAFolder.fileName()));
    QCOMPARE(window->statusBar()->currentMessage(), told);
    // The capture itself has to be unharmed: it still takes the answer to the ping and goes on to
    // reading.
    QVERIFY(dongle->answerPing());
    QTRY_COMPARE(statusLabel()->text(), reading);
}

void TestMainWindow::pingVerdictLoggedBeforeTheStop()
{
    // The dongle is plugged in but does not answer, which leads to the verdict.
    dongle->plug();
    makeWindow();
    // The handler's ping check gives the verdict.
    QTRY_VERIFY(eventTexts().size() >= 5);
    // The verdict stands before the closing of the port and the stop, so the log reads as cause
    // and then effect.
    QCOMPARE(eventTexts(),
             (QStringList{"Port ttyACM0 opened.", "Capture started.", "No answer to the ping.",
                          "Port ttyACM0 closed.", "Capture stopped."}));
    QCOMPARE(eventKinds().at(2), QStringLiteral("ping-unanswered"));
}

void TestMainWindow::portFailuresLogged_data()
{
    QTest::addColumn<bool>("opening");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("text");

    // Built with the same Qt function as the reason that is emitted, so the rows do not depend on
    // the system's language.
    const QString missing = qt_error_string(ENOENT);
    const QString denied = qt_error_string(EACCES);
    QTest::newRow("open: port missing")
        << true << ENOENT << QStringLiteral("Port ttyACM0 could not be opened: ") + missing;
    QTest::newRow("open: permission denied")
        << true << EACCES << QStringLiteral("Port ttyACM0 could not be opened: ") + denied;
    QTest::newRow("close") << false << EBADF
                           << QStringLiteral("Port ttyACM0 could not be closed: ") +
                                  qt_error_string(EBADF);
}

void TestMainWindow::portFailuresLogged()
{
    QFETCH(bool, opening);
    QFETCH(int, errorCode);
    QFETCH(QString, text);

    dongle->plug();
    makeWindow();
    // Serves as the count to compare with and, since rows start at 0, as the number of the row
    // that the failure will add.
    const int before = eventTexts().size();
    const QString reason = qt_error_string(errorCode);
    // The failures are raised by hand on a running capture. The port named in the line for a
    // failed close is the one the window has open, as that signal carries no name.
    if (opening)
        emit messages()->openFailed(QStringLiteral("ttyACM0"), errorCode, reason);
    else
        emit messages()->closeFailed(reason);

    // Exactly one line more: the failure alone is logged, without a stop or a second line about
    // the port.
    QCOMPARE(eventTexts().size(), before + 1);
    QCOMPARE(eventTexts().last(), text);
    QCOMPARE(eventKinds().last(), QStringLiteral("port-failed"));
    const auto* log = window->findChild<EventLog*>();
    QCOMPARE(log->entry(before).detail, QStringLiteral("ttyACM0: ") + reason);
}

void TestMainWindow::refusedPortToldByWhoStarted_data()
{
    QTest::addColumn<bool>("byUser");
    QTest::newRow("start after a plug-in") << false;
    QTest::newRow("Start pressed") << true;
}

// A start the program made itself after a plug-in is told in the event log
// and on the status bar and tried again at the next device change; a Start
// the user pressed gets the box. Either word goes once a port opens.
void TestMainWindow::refusedPortToldByWhoStarted()
{
    QFETCH(bool, byUser);

    makeWindow();
    // The window is made before the dongle is plugged in, so its own start opens nothing and the
    // first attempt is the one after the device change.
    QVERIFY(activate());
    dongle->plug();
    PortHolder other;
    // The lock has to be in place before the change is delivered, or the open would succeed.
    QVERIFY(other.holds());
    // The plug-in's start is refused: no box, whatever answer is set.
    QVERIFY(deliverDeviceChange());
    QVERIFY2(MessageBox::history().isEmpty(), qPrintable(MessageBox::history().value(0).text));
    // The history holds boxes that were answered at once; this looks for one that is really on the
    // screen.
    QVERIFY(!window->findChild<QMessageBox*>());
    const QString note = window->statusBar()->currentMessage();
    QVERIFY2(note.startsWith(QStringLiteral("Not able to open ttyACM0: ")), qPrintable(note));
    if (byUser) {
        // A real box this time, so that it can be seen to go.
        MessageBox::setAnswer(std::nullopt);
        QTest::keyClick(window.get(), Qt::Key_F5);
        MessageBox::setAnswer(QMessageBox::Ok);
    }

    const QString refused =
        QStringLiteral("Port ttyACM0 could not be opened: ") + qt_error_string(EBUSY);
    // Each attempt leaves its own line: the one after the plug-in and, in the second row, the one
    // for F5.
    QCOMPARE(eventTexts().filter(refused).size(), byUser ? 2 : 1);
    QVERIFY(!action("pauseAct")->isEnabled());
    // The guarded pointer turns null when the box is deleted, which the wait near the end relies
    // on. In the first row there is no box and it is null from the beginning.
    QPointer<QMessageBox> box = window->findChild<QMessageBox*>();
    if (byUser) {
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("Open COM Port"));
        QCOMPARE(box->text(), QStringLiteral("Not able to open ttyACM0"));
        // The box took the note's place.
        QCOMPARE(window->statusBar()->currentMessage(), QString());
    }

    // A failed start sets no hold-off: the next device change opens at once,
    // and neither the box nor the note outlives it.
    other.release();
    QVERIFY(deliverDeviceChange());
    // Pause can be pressed while a capture runs, so this shows that the attempt worked.
    QVERIFY(action("pauseAct")->isEnabled());
    QCOMPARE(eventTexts().filter(QStringLiteral("Port ttyACM0 opened.")).size(), 1);
    // The box may be deleted by a later turn of the event loop, so its end is waited for.
    QTRY_VERIFY(!box);
    QCOMPARE(window->statusBar()->currentMessage(), QString());
    // The box that was shown for real leaves no trace in the history, so it is empty in both rows.
    QVERIFY(MessageBox::history().isEmpty());
}

void TestMainWindow::dongleUnplugAndPlugLogged()
{
    dongle->plug();
    makeWindow();
    QStringList expected{"Port ttyACM0 opened.", "Capture started."};
    // Another device came or went: the dongle did not.
    QVERIFY(deliverDeviceChange());
    // The change was taken, since the window refreshed its list, but with the dongle still there
    // it adds no line and sets no hold-off: the unplug below is taken at once.
    QCOMPARE(eventTexts(), expected);

    dongle->unplug();
    QVERIFY(deliverDeviceChange());
    // What happened to the device comes first, then what the window did about it.
    expected << "Dongle unplugged."
             << "Port ttyACM0 closed."
             << "Capture stopped.";
    QCOMPARE(eventTexts(), expected);

    // Back once the hold-off has run out.
    dongle->plug();
    bool taken = false;
    // Latched as in deviceChangeStopAndStartWithHoldOff(), because a second delivery after the one
    // that was taken would fall into the new hold-off.
    QTRY_VERIFY_WITH_TIMEOUT(taken || (taken = deliverDeviceChange()), 5000);
    // The ping check armed on opening ran out after the stop: not a verdict on any capture.
    expected << "Dongle plugged in."
             << "Port ttyACM0 opened."
             << "Capture started.";
    // The list is compared whole, so a line about the first capture's unanswered ping would fail
    // here.
    QCOMPARE(eventTexts(), expected);
    // Rows 0 and 1 are the first start and rows 2 to 4 the unplug with its two effects, which puts
    // the plug-in at row 5.
    QCOMPARE(eventKinds().at(2), QStringLiteral("dongle-unplugged"));
    QCOMPARE(eventKinds().at(5), QStringLiteral("dongle-plugged"));
}

void TestMainWindow::silentNodesLogged()
{
    // The shortest silence there is, so that the node timer acts within a few ticks.
    QSettings().setValue(QStringLiteral("NodeTimeout"), 1);
    makeWindow();
    // The child reports first, which brings in 0x143E as a placeholder; its own report after that
    // makes it a node with a silence of its own to run out.
    addSensorNode(0x143F, 22);
    addSensorNode(0x143E, 21);
    // Started by hand, since no capture runs here that would let nodes age.
    view()->startNodeTimer();

    // The router keeps its place for the node under it; that one goes.
    const QString silenced =
        QStringLiteral("Node 0x143E fell silent and is kept as a placeholder for its children.");
    const QString removed = QStringLiteral("Node 0x143F removed after 1 s of silence.");
    QTRY_VERIFY_WITH_TIMEOUT(eventTexts().contains(removed), 5000);
    QVERIFY(eventTexts().contains(silenced));
    // The timer goes on ticking, but a router already kept as a placeholder is not reported again.
    QCOMPARE(eventTexts().count(silenced), 1);
    const auto* log = window->findChild<EventLog*>();
    const int row = int(eventTexts().indexOf(removed));
    QCOMPARE(EventLog::kindName(log->entry(row).kind), QStringLiteral("node-removed"));
    QCOMPARE(log->entry(row).detail, QStringLiteral("0x143F"));
    QCOMPARE(EventLog::kindName(log->entry(int(eventTexts().indexOf(silenced))).kind),
             QStringLiteral("node-placeholder"));
}

void TestMainWindow::eventLinesInWrittenOrder_data()
{
    QTest::addColumn<int>("voltageTenths");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QString>("raisedBy");
    // Added to the time of the report, this gives the moment that the alert's own entry has to
    // carry.
    QTest::addColumn<qint64>("momentAfterReportMs");

    // At 3.0 V no voltage alert gets in the way, and the node counts as lost at its last report
    // plus the timeout of 1 s, which is the 1000.
    QTest::newRow("node lost, a timeout after its last report")
        << 30 << QStringLiteral("Node 0x143F lost")
        << QStringLiteral("Node 0x143F removed after 1 s of silence.") << qint64(1000);
    // At 2.0 V the report itself raises the alert, so the moment is that of the report and nothing
    // is added.
    QTest::newRow("low voltage of a report that took its time")
        << 20 << QStringLiteral("Node 0x143F: supply voltage 2.0 V, below 2.4 V")
        << QStringLiteral("Node 0x143F joined.") << qint64(0);
}

// An alert's line comes where it was raised, after the line of what raised it
// and with a time no earlier; its own moment is kept with it.
void TestMainWindow::eventLinesInWrittenOrder()
{
    QFETCH(int, voltageTenths);
    QFETCH(QString, alert);
    QFETCH(QString, raisedBy);
    QFETCH(qint64, momentAfterReportMs);

    QSettings().setValue(QStringLiteral("NodeTimeout"), 1);
    makeWindow();
    // The reports are dated 30 seconds back, before the window was made. A log sorted by when
    // things happened would therefore put the alert above its cause, which the checks below rule
    // out.
    const qint64 reportMs = QDateTime::currentMSecsSinceEpoch() - 30000;
    addSensorNode(0x143E, 21, reportMs);
    addSensorNode(0x143F, 22, reportMs, voltageTenths);
    view()->startNodeTimer();
    QTRY_VERIFY_WITH_TIMEOUT(eventTexts().contains(alert), 5000);

    const auto* log = window->findChild<EventLog*>();
    const int alertRow = int(eventTexts().indexOf(alert));
    // A cause that is not in the log gives -1, which the check below refuses before the rows are
    // compared.
    const int causeRow = int(eventTexts().indexOf(raisedBy));
    QVERIFY2(causeRow >= 0 && causeRow < alertRow, qPrintable(eventTexts().join(u'\n')));
    // Runs over every neighbouring pair, so the written times of the whole log may stay equal or
    // rise but not fall.
    for (int row = 1; row < log->rowCount(); ++row)
        QVERIFY2(log->entry(row).timeMs >= log->entry(row - 1).timeMs,
                 qPrintable(eventTexts().at(row)));
    QVERIFY(log->entry(alertRow).alert);
    // In the first row this is reportMs + 1000, about 29 seconds before the line was written; the
    // entry keeps both times.
    QCOMPARE(log->entry(alertRow).happenedMs, reportMs + momentAfterReportMs);
    // The line of the cause has no earlier moment of its own, although the report behind it is 30
    // seconds old.
    QCOMPARE(log->entry(causeRow).happenedMs, log->entry(causeRow).timeMs);
}

// Writes a picture of the window used in the documentation when its variable
// names a file; skipped in normal runs.
void TestMainWindow::screenshot_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("replug");

    QTest::newRow("window") << "LSM_SCREENSHOT" << false;
    QTest::newRow("events after an unplug and replug") << "LSM_EVENTS_SCREENSHOT" << true;
}

void TestMainWindow::screenshot()
{
    QFETCH(QString, variable);
    QFETCH(bool, replug);
    // Each row has its own variable, so either picture can be written without the other.
    const QString path = qEnvironmentVariable(variable.toLatin1().constData());
    if (path.isEmpty())
        QSKIP("set the variable to a file name to write the screenshot");

    dongle->plug();
    makeWindow();
    window->resize(1400, 1000);
    QVERIFY(activate());
    QVERIFY(dongle->answerPing());
    QTRY_COMPARE(statusLabel()->text(), reading);
    // Two routers under the sink, each with children, and end devices at both levels,
    // each with an hour of reports behind it, one a minute.
    const int nodes[][2] = {{0x0001, 23}, {0x143E, 19}, {0x796F, 27}, {0x0002, 21},
                            {0x143F, 22}, {0x286D, 25}, {0x0003, 20}};
    // Taken once, so that all the times below are counted from the same moment.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // From 60 down to 0 makes 61 rounds, oldest first, so the reports of a node arrive in the
    // order of their times.
    for (int minute = 60; minute >= 0; --minute) {
        for (const auto& node : nodes) {
            // The address shifts each node's curve. For 0x0001 at minute 60 the phase is (60 + 1)
            // / 9 = 6.78, which gives 23 + 1 = 24 degrees and 33 - 3 + 1 = 31 tenths. The voltage
            // cannot fall under 33 - 3 - 1 = 29 tenths, so no low voltage alert gets into the
            // picture. The remainder by 50 sets the reports of one minute a few milliseconds
            // apart.
            const double phase = (minute + node[0] % 17) / 9.0;
            addSensorNode(node[0], node[1] + int(std::lround(3 * std::sin(phase))),
                          now - minute * 60'000 - node[0] % 50,
                          33 - minute / 20 + int(std::lround(std::cos(phase))));
        }
    }
    // The same steps as in dongleUnplugAndPlugLogged(), so that the Events panel shows an unplug
    // and the new start after the hold-off.
    if (replug) {
        dongle->unplug();
        QVERIFY(deliverDeviceChange());
        dongle->plug();
        bool taken = false;
        QTRY_VERIFY_WITH_TIMEOUT(taken || (taken = deliverDeviceChange()), 5000);
        // The new capture sends a ping of its own, which has to be answered for the window to show
        // reading again.
        QVERIFY(dongle->answerPing());
        QTRY_COMPARE(statusLabel()->text(), reading);
    }
    view()->scaleView(0.5);
    view()->centerOn(0, 150);
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("nodesDock"));
    window->resizeDocks({dock}, {560}, Qt::Horizontal);
    // The map may still be moving towards the last position; fitting waits for that, so the two do
    // not overlap.
    QTRY_VERIFY(!view()->isGliding());
    view()->fitNetwork();
    // A node picked on the map shows its details and trend in the Nodes panel.
    view()->selectNode(0x143E);
    // Freshly reported nodes flash for a while, and the picture is to show them in their resting
    // colours.
    for (const NodeItemEntry& entry : view()->items())
        QTRY_VERIFY(!entry.node->isFlashing());
    QVERIFY(window->grab().save(path));
}

void TestMainWindow::fileAndHelpMenus()
{
    makeWindow();
    QVERIFY(activate());
    const QList<QAction*> menus = window->menuBar()->actions();
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
    QCOMPARE(menus[1]->text(), QStringLiteral("&View"));
    QCOMPARE(menus[2]->text(), QStringLiteral("&Help"));
    const QMenu* file = menus[0]->menu();
    // Hides the probe's view() for the rest of this function; the overview is therefore looked up
    // through the window.
    const QMenu* view = menus[1]->menu();
    const QMenu* help = menus[2]->menu();
    // A submenu appears here as its title alone; the entries of "S&ite" are compared in the next
    // step.
    QCOMPARE(entriesOf(file),
             (QStringList{"&Open session…\tCtrl+O", "&Recent sessions", "Open sessions &folder",
                          "-", "S&ite", "-", "&Export…", "-", "&Quit\tCtrl+Q"}));
    // Separators count as actions, which makes "S&ite" number 4 and "&Export…" number 6 in the
    // File menu.
    QCOMPARE(entriesOf(file->actions()[4]->menu()),
             (QStringList{"&New…", "&Open…", "&Save as…", "-", "&Import names…", "-",
                          "Floor &plan…", "Fit plan to the view", "Plan larger", "Plan smaller",
                          "Dim plan", "Remove floor plan"}));
    QCOMPARE(entriesOf(view), (QStringList{"&Overview of the network"}));
    QCOMPARE(entriesOf(help), (QStringList{"User's &guide\tF1", "&About\tF9"}));
    // The overview, shown at first, is hidden from the map and from the next start.
    QVERIFY(action("overviewAct")->isChecked());
    // Unchecks the entry. Both the widget's wish to be shown and the stored setting have to
    // follow, the latter for the next start.
    action("overviewAct")->trigger();
    QVERIFY(!window->findChild<MapOverview*>()->isWanted());
    QVERIFY(!Settings::showOverview());
    // The toolbar's buttons and the menus' entries are the same actions.
    QCOMPARE(file->actions()[0], action("openSessionAct"));
    QCOMPARE(file->actions()[6], action("exportAct"));
    QCOMPARE(help->actions()[1], action("aboutAct"));

    // The sessions folder is made if need be and handed to the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
    action("sessionsFolderAct")->trigger();
    QCOMPARE(viewer.opened.size(), 1);
    // The folder has to exist by the time its address is handed over, even if no session was ever
    // recorded.
    QVERIFY(QFileInfo(viewer.opened.constFirst().toLocalFile()).isDir());

    // Ctrl+Q closes the window as its title bar would: the capture ends.
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(!isCapturing());
}

void TestMainWindow::recentSessionsOpenAgain()
{
    QTemporaryDir dir;
    // Noted in this order, so the last name is the most recent one and comes first in the menu.
    const QStringList names = {"older.lsm", "gone.lsm", "newer.lsm"};
    for (const QString& name : names) {
        QFile session(dir.filePath(name));
        QVERIFY(session.open(QIODevice::WriteOnly));
        // The menu lists a file without looking into it, so the content does not matter until the
        // entry is picked.
        session.write("no session in here");
        session.close();
        WindowMemory::noteSession(session.fileName());
    }
    // Removed after it was noted, so the stored list still names it and the menu has to leave it
    // out.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("gone.lsm"))));
    // Noted again, a session moves up instead of showing twice.
    WindowMemory::noteSession(dir.filePath(QStringLiteral("newer.lsm")));

    makeWindow();
    auto* recent = window->findChild<QMenu*>(QStringLiteral("recentMenu"));
    QVERIFY(recent);
    // The entries are made when the menu is about to open; emitting the signal fills it without
    // showing it.
    emit recent->aboutToShow();
    // Each entry has its number as the access key and the file name without its ending; the full
    // path is in the tool tip.
    QCOMPARE(entriesOf(recent), (QStringList{"&1 newer", "&2 older"}));
    QCOMPARE(recent->actions()[1]->toolTip(),
             QDir::toNativeSeparators(dir.filePath(QStringLiteral("older.lsm"))));

    // Picked, the file goes to the replay, which here finds no session in it.
    recent->actions()[1]->trigger();
    // A file that holds no session ends in a box, and the window stays out of replay.
    QCOMPARE(MessageBox::history().size(), 1);
    QCOMPARE(MessageBox::history().constFirst().title, QStringLiteral("Open session"));
    QVERIFY(!window->isReplaying());
}

void TestMainWindow::guideSaysWhereItIs_data()
{
    QTest::addColumn<bool>("guideThere");
    QTest::addColumn<bool>("viewerThere");
    // The %1 is filled with the guide's full path in the form the system shows, so the user can
    // find the place.
    QTest::addColumn<QString>("told");

    QTest::newRow("no guide") << false << true << "The user's guide is not at %1";
    // The offscreen platform has no viewer of its own.
    QTest::newRow("no viewer") << true << false << "No viewer opened the user's guide; it is %1";
}

void TestMainWindow::guideSaysWhereItIs()
{
    QFETCH(bool, guideThere);
    QFETCH(bool, viewerThere);
    QFETCH(QString, told);

    // Without a handler of its own the row falls back on the platform's way of opening files,
    // which fails here.
    if (viewerThere)
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
    QTemporaryDir appDir;
    if (guideThere) {
        // The file is closed, still empty, when the block ends, before the window looks for it.
        QFile guide(appDir.filePath(guideName));
        QVERIFY(guide.open(QIODevice::WriteOnly));
    }
    makeWindow();
    window->setAppDir(appDir.path());
    QVERIFY(activate());
    QTest::keyClick(window.get(), Qt::Key_F1);
    // Without a guide the viewer must not be asked at all; in the other row no recorder is
    // registered.
    QVERIFY(viewer.opened.isEmpty());
    QCOMPARE(window->statusBar()->currentMessage(),
             told.arg(QDir::toNativeSeparators(appDir.filePath(guideName))));
    // Either failure is told on the status bar, so the user has no box to close.
    QVERIFY(MessageBox::history().isEmpty());
}

void TestMainWindow::windowComesBackAsLeft_data()
{
    // Empty means that the stored geometry is left as the first window wrote it; otherwise these
    // bytes replace it.
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("as the last window left it") << QByteArray();
    QTest::newRow("damaged: the first window instead") << QByteArray("\x01\xd9\xd0\xcb junk");
    // The length alone has to be enough for the stored value to be turned down.
    QTest::newRow("far too large: the first window instead") << QByteArray(100'000, '\x01');
}

void TestMainWindow::windowComesBackAsLeft()
{
    QFETCH(QByteArray, stored);

    // The offscreen screen is as small as the window may be: the panels show
    // what comes back.
    makeWindow();
    QVERIFY(activate());
    // The first window is sized from the free area of the screen and the window's smallest size,
    // the same rule that firstWindowShowsLeadingColumns() checks with numbers.
    const QRect first = WindowMemory::firstGeometry(
        QGuiApplication::primaryScreen()->availableGeometry(), window->minimumSize());
    QCOMPARE(window->size(), first.size());
    const QRect shown = window->geometry();

    auto* nodes = window->findChild<QDockWidget*>(QStringLiteral("nodesDock"));
    auto* events = window->findChild<QDockWidget*>(QStringLiteral("eventsDock"));
    // Three things are changed from the first layout: a wider Nodes panel, a hidden event log and
    // a visible replay bar. The first two have to come back, the third must not.
    window->resizeDocks({nodes}, {600}, Qt::Horizontal);
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    QTRY_VERIFY(!events->isVisible());
    QTRY_COMPARE(nodes->width(), 600);
    window->findChild<QToolBar*>(QStringLiteral("replayBar"))->show();
    QVERIFY(window->close());
    // The first window is gone before the row's bytes are stored, so it cannot write over them.
    window.reset();
    if (!stored.isEmpty())
        QSettings().setValue(QLatin1String(WindowMemory::geometryKey), stored);

    makeWindow();
    QVERIFY(activate());
    // The old docks were destroyed with their window, so both pointers have to be looked up again.
    nodes = window->findChild<QDockWidget*>(QStringLiteral("nodesDock"));
    events = window->findChild<QDockWidget*>(QStringLiteral("eventsDock"));
    // No replay plays at a start, whatever the last run ended in.
    QVERIFY(!window->findChild<QToolBar*>(QStringLiteral("replayBar"))->isVisible());
    if (!stored.isEmpty()) {
        // The size is the same in all rows on this screen, so the event log tells them apart:
        // visible again means that the panels' layout was dropped together with the bad geometry.
        QCOMPARE(window->geometry(), shown);
        QVERIFY(events->isVisible());
        return;
    }
    QCOMPARE(window->geometry(), shown);
    QVERIFY(!events->isVisible());
    QTRY_COMPARE(nodes->width(), 600);
}

void TestMainWindow::firstWindowShowsLeadingColumns_data()
{
    QTest::addColumn<QRect>("screen");
    // Nine tenths of the free area, centred in it. A height of 772 gives 694.8, rounded to 695;
    // the 77 left over put the top at 28 + 38 = 66. The width of 1280 gives 1152 with 64 on either
    // side.
    QTest::addColumn<QRect>("first");

    // The free area under a top panel.
    QTest::newRow("1280x800") << QRect(0, 28, 1280, 772) << QRect(64, 66, 1152, 695);
    QTest::newRow("1920x1200") << QRect(0, 0, 1920, 1200) << QRect(96, 60, 1728, 1080);
}

// At the first start: address, temperature, voltage, last report and state
// in sight beside the map, none of them cut, with no sideways scrolling.
void TestMainWindow::firstWindowShowsLeadingColumns()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, first);

    makeWindow();
    QCOMPARE(WindowMemory::firstGeometry(screen, window->minimumSize()), first);
    window->setGeometry(first);
    QVERIFY(activate());
    // A temperature below zero with two digits and a report 59 minutes old make for long texts, so
    // that columns too narrow for them show up.
    addSensorNode(0x796F, -40, QDateTime::currentMSecsSinceEpoch() - 59 * 60'000, 33);
    auto* panel = window->findChild<NodesPanel*>();
    QTableView* table = panel->tableView();
    panel->selectNode(0x796F);
    // The row comes into the table with a delay, and the cells cannot be measured before it is
    // there.
    QTRY_COMPARE(table->model()->rowCount(), 1);
    // The map keeps the larger share.
    QVERIFY2(view()->width() > table->width(), qPrintable(QString::number(view()->width())));
    const QHeaderView* header = table->horizontalHeader();
    QCOMPARE(table->horizontalScrollBar()->value(), 0);
    // Goes by the place on screen and asks the header for the column shown there, since columns
    // can stand in another order than in the model.
    for (int place = 0; place < NodesPanel::leadingColumns; ++place) {
        const int column = header->logicalIndex(place);
        const QModelIndex cell = table->model()->index(0, column);
        const QString name = table->model()->headerData(column, Qt::Horizontal).toString();
        // With the scroll bar at 0, a cell whose right edge lies within the viewport is in sight
        // without scrolling.
        QVERIFY2(table->visualRect(cell).right() < table->viewport()->width(),
                 qPrintable(name + " off to the right"));
        // The 6 pixels are room for the cell's margins around the text; a cell narrower than text
        // and margins would show it cut.
        QVERIFY2(table->fontMetrics().horizontalAdvance(cell.data().toString()) + 6 <=
                     table->visualRect(cell).width(),
                 qPrintable(name + " cut"));
    }
}

// Makes a full QApplication, which the widgets here need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
