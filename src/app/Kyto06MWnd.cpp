/*
 * Builds the main window and steers the capture from the user's actions, the device monitor and
 * the link's verdicts. startCapture() and stopCapture() are where captures begin and end: the
 * toolbar slots, the device-change path, the failed ping and the closing window lead to them.
 * refreshComPort() keeps portAvailable in step with the port list, and the other methods read that
 * flag to choose between an idle and a disconnected display. Device changes are posted as events
 * to the window, which filters its own events and ignores them while devChangeBusy is set. The
 * ping and data slots only update the label, the sink and the map, except that a missing answer
 * also ends the capture.
 */
#include "Kyto06MWnd.h"

#include "DeviceChangeEvent.h"
#include "DeviceMonitor.h"
#include "IoHandler.h"
#include "MessageBox.h"
#include "NetworkView.h"
#include "Node.h"
#include "NodeList.h"
#include "PortEntry.h"
#include "SettingsWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

Kyto06MWnd* theMainWindow = nullptr;

namespace {
// Shown in the window title. The text in showAbout() spells the number out itself, so a new
// version has to be entered in both places.
const char version[] = "1.1.4";
const char userGuideName[] = "Lumenwick Sensor Monitor User's Guide.pdf";
// Device-change events are dropped for this long after one started or stopped a capture,
// since one plug or unplug brings a burst of notifications. A coarse timer could end it early.
const int devChangeHoldOffMs = 2000;
} // namespace

Kyto06MWnd::Kyto06MWnd()
{
    // The stored options live under this identity, so it comes before anything reads one.
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("vantrel.example"));
    // QSettings objects made without arguments, as in showSettings(), find their store by the
    // organization and application names. Changing either string leaves the options stored so far
    // unread.
    QCoreApplication::setApplicationName(QStringLiteral("Lumenwik Sensor Monitor"));

    setMinimumSize(800, 600);
    setFont(QFont(QStringLiteral("Arial"), 10, QFont::Normal, false));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // Created first because the network view takes the list by reference and the handler is given
    // it further down.
    nodeList = new NodeList(this);
    networkView = new NetworkView(*nodeList, this);
    setCentralWidget(networkView);

    helpShortcut = new QShortcut(QKeySequence(tr("F1")), this);
    connect(helpShortcut, &QShortcut::activated, this, &Kyto06MWnd::showHelp);
    escShortcut = new QShortcut(QKeySequence(tr("ESC")), this);
    connect(escShortcut, &QShortcut::activated, this, &Kyto06MWnd::escapeToggle);
    fullscreenShortcut = new QShortcut(QKeySequence(tr("ALT+RETURN")), this);
    connect(fullscreenShortcut, &QShortcut::activated, this, &Kyto06MWnd::toggleFullscreen);

    setWindowIcon(QIcon(QStringLiteral(":/images/vantrel.ico")));
    setWindowTitle(tr("Lumenwick Sensor Monitor (") + QLatin1String(version) + QLatin1String(")"));

    ioHandler = new IoHandler(this);
    ioHandler->setNodeList(nodeList);

    // The order matters: the toolbars add the actions made here, and a capture started at the end
    // of this constructor needs the actions and the status label.
    createActions();
    createToolBars();
    createStatusBar();

    // Device-change events are posted to this window; the filter on itself takes them.
    theMainWindow = this;
    installEventFilter(this);
    // Without udev the dongle is simply not followed when plugged or unplugged.
    auto* deviceMonitor = new DeviceMonitor(this);
    if (deviceMonitor->isActive()) {
        // Posting instead of calling lets the change be handled later from the event loop, where
        // eventFilter() decides whether it counts. Qt owns the event once it is posted.
        connect(deviceMonitor, &DeviceMonitor::devicesChanged, this, [] {
            if (theMainWindow)
                QCoreApplication::postEvent(theMainWindow, new DeviceChangeEvent);
        });
    } else {
        delete deviceMonitor;
    }

    // A capture starts by itself when a port is found at startup. It comes this late because
    // startCapture() uses the handler, the view, the label and the actions, and it passes false
    // because no hold-off is wanted.
    if (comPortCombo.showPorts(ioHandler->portList())) {
        portAvailable = true;
        startCapture(false);
    }

    comPortCombo.setToolTip(tr("Select applicable COM port."));
}

Kyto06MWnd::~Kyto06MWnd()
{
    // From here on the monitor's lambda finds a null pointer and posts nothing more.
    if (theMainWindow == this)
        theMainWindow = nullptr;
    // The handler keeps a pointer to this window (parent of its message boxes), so it must
    // not outlive it.
    delete ioHandler;
}

void Kyto06MWnd::setAppDir(const QString& dir)
{
    appDir = dir;
}

// Relies on setAppDir() having been called: while appDir is empty, the result is just the
// separator followed by the file name.
QString Kyto06MWnd::userGuidePath() const
{
    return appDir + QDir::separator() + QLatin1String(userGuideName);
}

void Kyto06MWnd::createActions()
{
    struct ActionDef
    {
        // The address of the member pointer, so that the loop below can store each new action in
        // the right member.
        QAction** member;
        const char* objectName;
        QString text;
        // The bare picture name: "ButtonPause" becomes ":/images/ButtonPause.png".
        const char* picture;
        // An empty key gives an empty key sequence, and so an action without a shortcut.
        QString key;
        QString toolTip;
        // Only slots without parameters fit here. That keeps the checked flag of triggered() from
        // arriving as the devChangeEvent argument of startCapture() or stopCapture(), which is why
        // thin slots such as onStartCapture() stand in between.
        void (Kyto06MWnd::*slot)();
    };
    const ActionDef defs[] = {
        {&startAct, "startAct", tr("&Capture"), "ButtonPlayGreen", tr("F5"),
         tr("Start capturing data from COM port. (F5)"), &Kyto06MWnd::onStartCapture},
        {&pauseAct, "pauseAct", tr("&Pause"), "ButtonPause", tr("F6"),
         tr("Pause capturing data from the COM port. (F6)"), &Kyto06MWnd::onPauseCapture},
        {&stopAct, "stopAct", tr("&Stop"), "ButtonStop", tr("F4"),
         tr("Stop capturing data from COM port. (F4)"), &Kyto06MWnd::onStopCapture},
        {&refreshAct, "refreshAct", tr("&Refresh"), "ButtonRefresh", tr("F7"),
         tr("Refresh list of serial ports. (F7)"), &Kyto06MWnd::refreshComPort},
        {&settingsAct, "settingsAct", tr("&Settings"), "ButtonSettingsBlue", tr("F8"),
         tr("Configuration (F8)"), &Kyto06MWnd::showSettings},
        // F1 already opens the guide through helpShortcut; a second owner of F1 would make
        // the key ambiguous and dead.
        {&helpAct, "helpAct", tr("&Help"), "ButtonHelp", QString(), tr("Help information (F1)"),
         &Kyto06MWnd::showHelpInfo},
        {&aboutAct, "aboutAct", tr("&About"), "ButtonAbout", tr("F9"), tr("About information (F9)"),
         &Kyto06MWnd::showAbout},
    };
    for (const ActionDef& def : defs) {
        QAction* action = new QAction(def.text, this);
        action->setObjectName(QLatin1String(def.objectName));
        action->setIcon(QIcon(QLatin1String(":/images/%1.png").arg(QLatin1String(def.picture))));
        action->setShortcut(QKeySequence(def.key));
        action->setToolTip(def.toolTip);
        connect(action, &QAction::triggered, this, def.slot);
        *def.member = action;
    }
    // The same state that setCaptureActions(false) gives: no capture runs yet.
    startAct->setEnabled(true);
    pauseAct->setEnabled(false);
    stopAct->setEnabled(false);
}

void Kyto06MWnd::createToolBars()
{
    captureToolBar = addToolBar(tr("&Capture"));
    captureToolBar->setObjectName(QStringLiteral("captureToolBar"));
    captureToolBar->addAction(startAct);
    captureToolBar->addAction(pauseAct);
    captureToolBar->addAction(stopAct);

    comPortToolBar = addToolBar(tr("&ComPort"));
    comPortToolBar->setObjectName(QStringLiteral("comPortToolBar"));
    comPortCombo.setObjectName(QStringLiteral("comPortCombo"));
    // The combo box is a member by value although the toolbar becomes its parent. Members are
    // destroyed before the base class deletes its children, so the box has left the toolbar by
    // then and is not deleted twice.
    comPortToolBar->addWidget(&comPortCombo);
    comPortToolBar->addAction(refreshAct);

    helpToolBar = addToolBar(tr("&Help"));
    helpToolBar->setObjectName(QStringLiteral("helpToolBar"));
    helpToolBar->addAction(settingsAct);
    helpToolBar->addAction(helpAct);
    helpToolBar->addAction(aboutAct);
}

void Kyto06MWnd::createStatusBar()
{
    statusLabel = new QLabel(tr("Disconnected          "));
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setAlignment(Qt::AlignCenter);
    // The blanks at the end of the status texts bring them to a similar length. With the size of
    // this first one as the minimum, the label hardly changes its width when the status does.
    statusLabel->setMinimumSize(statusLabel->sizeHint());
    statusBar()->addWidget(statusLabel, 0);
}

void Kyto06MWnd::showHelp()
{
    showHelpInfo();
}

void Kyto06MWnd::toggleFullscreen()
{
    // The whole state is replaced: leaving full screen always comes back to the normal size.
    setWindowState(isFullScreen() ? Qt::WindowNoState : Qt::WindowFullScreen);
}

// Escape only leaves full screen and does nothing in a normal window; entering it is left to
// toggleFullscreen().
void Kyto06MWnd::escapeToggle()
{
    if (isFullScreen())
        toggleFullscreen();
}

void Kyto06MWnd::showAbout()
{
    QMessageBox box;
    const QPixmap logo =
        QPixmap::fromImage(QImage(QStringLiteral(":/images/vantrel_logo_red.png")));
    // A picture that cannot be loaded gives a null pixmap, and the box is then shown without a
    // logo.
    if (!logo.isNull())
        box.setIconPixmap(logo);
    box.setWindowTitle(tr("About Lumenwick Sensor Monitor"));
    box.setTextFormat(Qt::RichText);
    box.setText(
        tr("<font size=\"10\">Vantrel</font><br><br>"
           "<h3>Lumenwick Sensor Monitor Ver. 1.1.4</h3>"
           "<p>Vantrel developed this software for its customers. Vantrel supplies integrated "
           "radio transceiver chips for low-power wireless sensor networks. Please contact "
           "Vantrel or visit our web site for more information: "
           "<a href=\"https://www.vantrel.example/\">www.vantrel.example</a></p>"
           "<h3>Distribution and disclaimer.</h3>"
           "<p>This program is distributed as freeware (and giftware). It is provided \"as is\", "
           "without warranty of any kind. The author takes no responsibility or liability for "
           "any damage or loss of data caused by the use of this program.</p>"
           "<p>Vantrel and the Vantrel logo are trademarks of Vantrel. "
           "Copyright &copy; Vantrel. All rights reserved.</p>"));
    box.setStandardButtons(QMessageBox::Ok);
    MessageBox::exec(box);
}

void Kyto06MWnd::showSettings()
{
    SettingsWindow dialog(nullptr);
    QSettings settings;
    // Read before the dialog runs, to be compared with the value afterwards, so the temperatures
    // are refreshed only when the unit changed. Both reads must use the same default; otherwise a
    // key that was never stored would look like a change.
    const bool celsiusBefore = settings.value(QStringLiteral("TempInCelsius"), true).toBool();
    // The dialog ends with 0 however it is closed, so this follows every use of it.
    if (dialog.exec() != 0)
        return;
    networkView->startNodeTimer();
    if (settings.value(QStringLiteral("TempInCelsius"), true).toBool() != celsiusBefore)
        networkView->refreshTemperatureUnit();
}

void Kyto06MWnd::showHelpInfo()
{
    // A missing guide or viewer is not reported.
    QDesktopServices::openUrl(QUrl::fromLocalFile(userGuidePath()));
}

void Kyto06MWnd::closeEvent(QCloseEvent* event)
{
    // Ended like any other capture: closing only the port would leave the window
    // counting it as running, and a ping check or device change still due would
    // then report the port as not closable.
    if (event->type() == QEvent::Close && capturing)
        stopCapture(false);
    event->accept();
}

// Takes a device change only outside the hold-off. During it the event goes on to the base class
// and starts nothing here. The flag is not set here but by startCapture() or stopCapture() when
// they are called with true, so a change that neither starts nor stops a capture sets no hold-off.
bool Kyto06MWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && !devChangeBusy && event->type() == DeviceChangeEvent::EventType) {
        QTimer::singleShot(devChangeHoldOffMs, Qt::PreciseTimer, this,
                           &Kyto06MWnd::timeOutDevChange);
        handleDeviceChange();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Kyto06MWnd::timeOutDevChange()
{
    devChangeBusy = false;
}

void Kyto06MWnd::handleDeviceChange()
{
    // startAct enabled means that no capture runs.
    refreshComPort();
    // The freshly read port list decides. A dongle that appears while idle starts a capture, and
    // one that vanishes during a capture stops it. If the dongle is still there during a capture,
    // or still missing while idle, nothing happens. A listing that fails counts as a missing
    // dongle and therefore also ends a running capture.
    if (portAvailable) {
        if (startAct->isEnabled())
            startCapture(true);
    } else if (!startAct->isEnabled()) {
        stopCapture(true);
    }
}

void Kyto06MWnd::removeAllNodes()
{
    nodeList->clearNodes();
}

void Kyto06MWnd::onStartCapture()
{
    startCapture(false);
}

// Clears the nodes if the last capture was stopped rather than paused, then opens the port chosen
// in the combo box. The clearing comes before the attempt, so the nodes are gone even when the
// port does not open. Success arms the ping wait in the label, the buttons and the node timer;
// failure warns and reads the port list again.
void Kyto06MWnd::startCapture(bool devChangeEvent)
{
    const QString entry = comPortCombo.currentText();
    if (clearOnStart)
        removeAllNodes();

    const QString portName = portNameFromEntry(entry);
    if (ioHandler->openPort(portName)) {
        capturing = true;
        statusLabel->setText(tr("Wait for ping response... "));
        setCaptureActions(true);
        networkView->startNodeTimer();
        // Set only after a successful opening, so that after a failed one the next notification of
        // the same plug can try again.
        if (devChangeEvent)
            devChangeBusy = true;
    } else {
        capturing = false;
        MessageBox::warning(this, tr("Open COM Port"), tr("Not able to open ") + portName);
        refreshComPort();
    }
}

void Kyto06MWnd::onPauseCapture()
{
    stopCapture(false);
    // Tells the next start to keep the nodes, so a paused capture continues with the map it had.
    clearOnStart = false;
}

void Kyto06MWnd::onStopCapture()
{
    stopCapture(false);
    // Tells the next start to begin with a cleared list.
    clearOnStart = true;
}

void Kyto06MWnd::stopCapture(bool devChangeEvent)
{
    networkView->stopNodeTimer();
    // The port is closed only if a capture runs, so a call while idle gives no warning. A port
    // that fails to close is reported, but the capture still counts as ended.
    if (capturing && !ioHandler->closePort())
        MessageBox::warning(this, tr("Close COM Port"), tr("Not able to close COM port"));
    capturing = false;
    // After an unplug refreshComPort() has already cleared portAvailable, so the window shows
    // disconnected instead of idle.
    if (portAvailable) {
        statusLabel->setText(tr("Connected and idle.       "));
        networkView->setNodeState(SinkIdle, 0);
    } else {
        showDisconnected();
    }
    if (devChangeEvent)
        devChangeBusy = true;
    setCaptureActions(false);
}

// Has three outcomes: a port is listed, none is listed, or the listing itself fails. The last two
// both clear portAvailable and show the window as disconnected, but only a failed listing warns,
// and it leaves the old entries in the combo box.
void Kyto06MWnd::refreshComPort()
{
    if (ioHandler->refreshPortList()) {
        comPortCombo.clear();
        if (comPortCombo.showPorts(ioHandler->portList())) {
            portAvailable = true;
        } else {
            portAvailable = false;
            showDisconnected();
        }
    } else {
        portAvailable = false;
        showDisconnected();
        MessageBox::warning(this, tr("Refresh COM port"), tr("Not able to refresh COM Port"));
    }
}

void Kyto06MWnd::pingReceived()
{
    statusLabel->setText(tr("Connected and reading.    "));
    // The 0 is the address of the sink, the node that stands for the dongle's own state.
    networkView->setNodeState(SinkReading, 0);
}

void Kyto06MWnd::noPingResponse()
{
    // Stopping comes first because stopCapture() writes the idle status, which the lines below
    // replace with the missing answer.
    stopCapture(false);
    if (portAvailable) {
        statusLabel->setText(tr("Connected but no response."));
        networkView->setNodeState(SinkNoResponse, 0);
    } else {
        showDisconnected();
    }
}

void Kyto06MWnd::dataReceived()
{
    networkView->applyPendingChanges();
}

// Changes only what is shown; portAvailable and capturing are left to the callers.
void Kyto06MWnd::showDisconnected()
{
    networkView->setNodeState(SinkDisconnected, 0);
    statusLabel->setText(tr("Disconnected.             "));
}

// Start is enabled exactly when the other two are not. handleDeviceChange() reads the start action
// as the sign that no capture runs, so it must not be disabled for another reason.
void Kyto06MWnd::setCaptureActions(bool running)
{
    startAct->setEnabled(!running);
    pauseAct->setEnabled(running);
    stopAct->setEnabled(running);
}
