#include "app/MainWindow.h"

#include "app/AboutBox.h"
#include "app/AppLog.h"
#include "app/CaptureStatusLabel.h"
#include "app/EventFeed.h"
#include "app/FramePacer.h"
#include "app/LinkHealthLabel.h"
#include "app/MessageBox.h"
#include "app/OpenFailureNotice.h"
#include "app/PanelDocks.h"
#include "app/ReportStore.h"
#include "app/Version.h"
#include "app/WindowActions.h"
#include "app/WindowMemory.h"
#include "app/WindowMenus.h"
#include "app/alerts/AlertCountLabel.h"
#include "app/alerts/DesktopNotifier.h"
#include "app/session/Export.h"
#include "app/session/ReplayMode.h"
#include "app/session/SessionActions.h"
#include "app/session/SessionRecorder.h"
#include "app/session/SessionReplay.h"
#include "app/settings/SettingsWindow.h"
#include "app/share/PublisherSlot.h"
#include "app/share/RemoteView.h"
#include "app/site/SiteActions.h"
#include "link/DeviceMonitor.h"
#include "link/LineCut.h"
#include "link/PortEntry.h"
#include "model/AlertRules.h"
#include "model/NodeHistory.h"
#include "model/NodeList.h"
#include "model/NodeTableModel.h"
#include "model/ReportClock.h"
#include "model/Settings.h"
#include "protocol/DongleLink.h"
#include "view/MapOverview.h"
#include "view/NetworkView.h"
#include "view/NodesPanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QShortcut>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>

namespace {
const char userGuideName[] = "Lumenwick Sensor Monitor User's Guide.pdf";
} // namespace

MainWindow::MainWindow(const RemoteSource::Target* remote)
{
    // The stored options live under this identity, so it comes before anything reads one.
    Settings::setIdentity();

    new FramePacer(*this);
    setMinimumSize(800, 600);
    setFont(QFont(QStringLiteral("Arial"), 10, QFont::Normal, false));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    nodeList = new NodeList(this);
    networkView = new NetworkView(*nodeList, this);
    applyArrangement();
    setCentralWidget(networkView);

    connect(new QShortcut(QKeySequence(tr("ESC")), this), &QShortcut::activated, this,
            &MainWindow::escapeToggle);
    connect(new QShortcut(QKeySequence(tr("ALT+RETURN")), this), &QShortcut::activated, this,
            &MainWindow::toggleFullscreen);

    setWindowIcon(QIcon(QStringLiteral(":/images/vantrel.ico")));
    setWindowTitle(tr("Lumenwick Sensor Monitor (") + QLatin1String(lsmVersion) +
                   QLatin1String(")"));

    openFailure = std::make_unique<OpenFailureNotice>(*this);
    dongle = new DongleLink(this);
    controller = new CaptureController(*this, this);
    publishing = new PublisherSlot(*nodeList, *dongle, this);
    // A while in the status bar, then the capture's state shows again.
    connect(publishing, &PublisherSlot::problem, this, [this](const QString& message) {
        tellProblem(EventKind::BrokerProblem, message, brokerProblemMs);
    });

    actions = std::make_unique<WindowActions>(*this, *controller, *networkView, portChooser,
                                              WindowActions::Callbacks{[this] { showSettings(); },
                                                                       [this] { showHelpInfo(); },
                                                                       [this] { showAbout(); }});
    createStatusBar();
    // Before the capture's own connections to the dongle: a ping verdict is
    // logged ahead of the stop it leads to.
    eventLog = new EventLog(this);
    events = new EventFeed(*eventLog, this);
    events->follow(*controller, *dongle, *nodeList);
    panels = std::make_unique<PanelDocks>(*this);
    panels->addEvents(*eventLog);
    // After the event log, so that a stop's lines go into the session it ends.
    recordSessions();
    nodeHistory = new NodeHistory(*nodeList, this);
    nodeTable = new NodeTableModel(*nodeList, *nodeHistory, this);
    panels->addNodes(*nodeTable, *nodeHistory, *networkView);
    createReplay();
    menus = new WindowMenus(
        *this, {sessionActions->openAction(), sessionActions->exportAction(), actions->about},
        {[this](const QString& path) { startReplay(path, replayMode->speed()); },
         [this] { return userGuidePath(); },
         [this](bool on) { networkView->overview()->setWanted(on); }});
    siteActions = new SiteActions(*this, {networkView, nodeTable, publishing, sessions});

    connect(controller, &CaptureController::stateChanged, this, &MainWindow::renderState);
    connectReports(*dongle, *nodeList, nodeHistory);
    // After the list has the report: the rules ask whether it is a placeholder.
    createAlerts();
    connectLineCuts();
    // After the list has taken the report in: a burst costs one pass of the view.
    connect(dongle, &DongleLink::reportReceived, this, &MainWindow::showReports);
    connect(dongle, &DongleLink::pingReceived, controller, &CaptureController::pingAnswered);
    connect(dongle, &DongleLink::noPingResponse, controller, &CaptureController::pingUnanswered);
    connect(dongle, &DongleLink::openFailed, this,
            [this](const QString& port, int errorCode, const QString& reason) {
                qCDebug(lsmApp) << "cannot open" << port << "-" << reason;
                openFailure->noteFailed(port, errorCode, reason);
            });
    connect(dongle, &DongleLink::closeFailed, this, [this](const QString& reason) {
        qCDebug(lsmApp) << "close failed:" << reason;
        MessageBox::warning(this, tr("Close COM Port"), tr("Not able to close COM port"));
    });
    connect(dongle, &DongleLink::pingNotSent, this, [this](const QString& reason) {
        qCDebug(lsmApp) << "ping not sent:" << reason;
        MessageBox::warning(this, tr("Ping"),
                            tr("Not able to send Ping\nCheck that dongle is connected."));
    });

    if (remote) {
        createRemoteView(*remote);
    } else {
        // Without udev the monitor stays silent and the dongle is not followed
        // when plugged or unplugged.
        auto* deviceMonitor = new DeviceMonitor(this);
        // A replay opens no port: the devices are looked at again on leaving it.
        connect(deviceMonitor, &DeviceMonitor::devicesChanged, this, [this] {
            if (!isReplaying())
                controller->devicesChanged();
        });
        controller->initialProbe(portChooser.showPorts(dongle->portList()));
    }
    renderState();

    portChooser.setToolTip(tr("Select applicable COM port."));
    WindowMemory::restore(*this);
    // Left showing by a run that ended in a replay; none plays yet.
    replayMode->hideBar();
}

MainWindow::~MainWindow()
{
    // The port and its reader go before the view that shows what they report,
    // and the view before the list it shows. The publisher says offline first;
    // a replay lets go of the report clock before the dongle it feeds goes.
    delete replayMode;
    delete publishing;
    delete dongle;
    delete networkView;
}

void MainWindow::setAppDir(const QString& dir)
{
    appDir = dir;
}

QString MainWindow::userGuidePath() const
{
    return appDir + QDir::separator() + QLatin1String(userGuideName);
}

void MainWindow::createStatusBar()
{
    statusLabel = new CaptureStatusLabel;
    statusBar()->addWidget(statusLabel, 0);

    captureNote = new QLabel;
    captureNote->setObjectName(QStringLiteral("captureNote"));
    statusBar()->addPermanentWidget(captureNote);
    auto* health = new LinkHealthLabel(dongle->health(), statusBar());
    health->setObjectName(QStringLiteral("linkHealth"));
    statusBar()->addPermanentWidget(health);
}

void MainWindow::showHelp()
{
    showHelpInfo();
}

void MainWindow::toggleFullscreen()
{
    // The whole state is replaced: leaving full screen always comes back to the normal size.
    setWindowState(isFullScreen() ? Qt::WindowNoState : Qt::WindowFullScreen);
}

void MainWindow::escapeToggle()
{
    if (isFullScreen())
        toggleFullscreen();
}

void MainWindow::showAbout()
{
    showAboutBox();
}

void MainWindow::showSettings()
{
    SettingsWindow dialog(nullptr);
    const bool celsiusBefore = Settings::tempInCelsius();
    // The dialog ends with 0 however it is closed, so this follows every use of it.
    if (dialog.exec() != 0)
        return;
    networkView->startNodeTimer();
    applyArrangement();
    if (Settings::tempInCelsius() != celsiusBefore) {
        networkView->refreshTemperatureUnit();
        panels->nodesPanel()->setTemperatureInCelsius(Settings::tempInCelsius());
    }
    alertRules->reloadSettings();
    // A changed broker takes over at once; the same one stays connected.
    if (controller->isCapturing())
        publishTo(portNameFromEntry(portChooser.currentText()));
}

void MainWindow::applyArrangement()
{
    nodeList->setArranged(Settings::arrangeTree());
    networkView->applyPendingChanges();
}

void MainWindow::showHelpInfo()
{
    menus->showGuide();
}

void MainWindow::recordSessions()
{
    // Before the first capture starts, so that it is recorded too.
    sessions = new SessionRecorder(QString(), this);
    // Once the event loop runs, so that a session replayed from the command
    // line is open by then and kept.
    QTimer::singleShot(0, sessions, [this] {
        sessions->removeOldSessions(isReplaying() ? replay().path() : QString());
    });
    connect(dongle, &DongleLink::reportReceived, sessions, &SessionRecorder::recordReport);
    sessions->follow(*controller, [this] { return portNameFromEntry(portChooser.currentText()); });
    connect(sessions, &SessionRecorder::failed, this, [this](const QString& message) {
        tellProblem(EventKind::RecordingFailed, message, 0);
    });
}

void MainWindow::tellProblem(EventKind kind, const QString& message, int shownMs)
{
    // Told once by the sender; kept in the event log, shown a while or until
    // replaced in the status bar.
    eventLog->add(ReportClock::wallMs(), kind, QString(), message);
    statusBar()->showMessage(message, shownMs);
}

void MainWindow::createAlerts()
{
    alertRules = new AlertRules(this);
    alertRules->reloadSettings();
    networkView->setAlertRules(alertRules);
    nodeTable->setAlertRules(alertRules);
    panels->offerNodeMenus(*networkView);
    notifier = new DesktopNotifier(this);
    events->followAlerts(*alertRules, *dongle, *nodeList);
    connect(alertRules, &AlertRules::alertRaised, notifier, &DesktopNotifier::notify);
    connect(alertRules, &AlertRules::alertRaised, publishing, &PublisherSlot::publishAlert);

    statusBar()->addPermanentWidget(new AlertCountLabel(*alertRules, statusBar()));
}

void MainWindow::connectLineCuts()
{
    // Every cut goes into the session; damaged frames are summed up in the
    // event log, a line each second. The publisher takes the good ones itself.
    connect(dongle, &DongleLink::frameCut, this, [this](const LineCut& cut) {
        sessions->recordFrame(cut.timeMs, cut.bytes,
                              QLatin1String(LineCut::statusName(cut.status)));
        if (cut.status == LineCut::BadFcs)
            eventLog->noteDamagedFrames(1, cut.timeMs);
    });
    connect(eventLog, &EventLog::eventAdded, sessions, [this](const EventEntry& entry) {
        sessions->recordEvent(entry.happenedMs, EventLog::kindName(entry.kind), entry.detail);
    });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Ended like any other capture: closing only the port would leave the
    // capture counted as running, and a ping check still due would then report
    // the port as not closable.
    if (event->type() == QEvent::Close) {
        WindowMemory::save(*this);
        controller->shutdown();
    }
    event->accept();
}

void MainWindow::removeAllNodes()
{
    // The view hears of it and takes its items away.
    nodeList->clearNodes();
}

void MainWindow::showReports()
{
    if (isReplaying())
        return;
    networkView->applyPendingChanges();
}

void MainWindow::renderState()
{
    if (remoteView) {
        // The capture is the remote monitor's; here there is nothing to start.
        for (QAction* act : {actions->start, actions->pause, actions->stop, actions->refresh})
            act->setEnabled(false);
        networkView->setLive(remoteView->isOnline());
        return;
    }
    const bool running = controller->isCapturing();
    const bool replaying = isReplaying();
    actions->start->setEnabled(!running && !replaying);
    actions->pause->setEnabled(running);
    actions->stop->setEnabled(running);
    actions->refresh->setEnabled(!replaying);
    if (replaying)
        return;
    // An old picture must not pass for a live one.
    networkView->setLive(running);
    captureNote->setText(!running && controller->clearsOnStart()
                             ? tr("Stopped: the next Start clears the nodes.")
                             : QString());
}

void MainWindow::showOpenFailed(StartCause cause)
{
    openFailure->show(cause);
}

CaptureHost::PortScan MainWindow::scanPorts()
{
    if (!dongle->refreshPortList())
        return PortScan::Failed;
    portChooser.clear();
    return portChooser.showPorts(dongle->portList()) ? PortScan::DongleListed
                                                     : PortScan::DongleMissing;
}

bool MainWindow::openPort()
{
    const QString port = portNameFromEntry(portChooser.currentText());
    publishTo(port);
    openFailure->begin(port);
    if (!dongle->openPort(port))
        return false;
    openFailure->withdraw();
    // The session begins with the port, so that its first line is in it.
    sessions->followCapture(true, false, port);
    events->portOpened(port);
    return true;
}

void MainWindow::publishTo(const QString& portName)
{
    const QString problem = publishing->startFor(portName);
    if (problem.isEmpty())
        return;
    qCWarning(lsmApp).noquote() << problem;
    statusBar()->showMessage(problem, 10000);
}

void MainWindow::createRemoteView(const RemoteSource::Target& target)
{
    remoteView = new RemoteView(*dongle, target, *networkView, *statusLabel, this);
    portChooser.setEnabled(false);
    connect(remoteView, &RemoteView::stateShown, this, &MainWindow::renderState);
    connect(remoteView, &RemoteView::problem, this, [this](const QString& message) {
        tellProblem(EventKind::BrokerProblem, message, brokerProblemMs);
    });
    // Nodes the remote stops hearing go as they would here.
    setNodeTimerRunning(true);
    remoteView->start();
}

bool MainWindow::closePort()
{
    if (!dongle->closePort())
        return false;
    events->portClosed();
    return true;
}

void MainWindow::clearNodes()
{
    removeAllNodes();
    dongle->health().reset();
    alertRules->reset();
    notifier->reset();
}

void MainWindow::setNodeTimerRunning(bool running)
{
    if (running)
        networkView->startNodeTimer();
    else
        networkView->stopNodeTimer();
}

void MainWindow::showScanFailed()
{
    MessageBox::warning(this, tr("Refresh COM port"), tr("Not able to refresh COM Port"));
}

void MainWindow::showStatus(Status status)
{
    // While waiting the sink keeps what it showed.
    const int sinkState = statusLabel->showState(status);
    if (sinkState >= 0)
        networkView->setNodeState(sinkState, 0);
}

void MainWindow::createReplay()
{
    sessionActions = new SessionActions(this);
    connect(sessionActions, &SessionActions::openRequested, this,
            [this](const QString& path) { startReplay(path, replayMode->speed()); });
    connect(sessionActions, &SessionActions::exportRequested, this, &MainWindow::exportTo);
    QToolBar* sessionBar = addToolBar(tr("&Session"));
    sessionBar->setObjectName(QStringLiteral("sessionToolBar"));
    sessionBar->addActions({sessionActions->openAction(), sessionActions->exportAction()});

    // Its bar goes under the map, after the toolbars above it.
    replayMode = new ReplayMode(*this, *dongle, *networkView);
    connect(replayMode, &ReplayMode::restarted, this, &MainWindow::clearNodes);
    connect(replayMode, &ReplayMode::leaveRequested, this, &MainWindow::leaveReplay);
}

bool MainWindow::isReplaying() const
{
    return replayMode && replayMode->isOn();
}

SessionReplay& MainWindow::replay()
{
    return replayMode->replay();
}

bool MainWindow::startReplay(const QString& path, const QString& speed)
{
    if (!replayMode->open(path))
        return false;
    WindowMemory::noteSession(path);
    // The capture ends as at Stop; nothing replayed is recorded or published.
    controller->stop();
    // A paused capture's session ends too, or the replay would go into it.
    sessions->endSession();
    publishing->stop();
    clearNodes();
    statusLabel->setText(tr("Replaying %1.").arg(QFileInfo(path).completeBaseName()));
    captureNote->clear();
    renderState();
    replayMode->play(speed);
    return true;
}

void MainWindow::leaveReplay()
{
    if (!isReplaying())
        return;
    replayMode->leave();
    clearNodes();
    networkView->applyPendingChanges();
    // Back as after a Stop, with the devices looked at afresh.
    controller->refresh();
    showStatus(controller->dongleListed() ? Status::Idle : Status::Disconnected);
    renderState();
}

bool MainWindow::exportTo(const QString& path)
{
    networkView->applyPendingChanges();
    const QString sessionPath = isReplaying() ? replay().path() : sessions->sessionPath();
    const QString problem = Export::write(path, sessionPath, *networkView, windowTitle());
    if (problem.isEmpty()) {
        const QString written = QFileInfo(path).suffix().toLower() == QLatin1String("csv")
                                    ? tr("Wrote the session's reports to %1")
                                    : tr("Wrote the map to %1");
        statusBar()->showMessage(
            written.arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())),
            WindowMenus::whereShownMs);
        return true;
    }
    MessageBox::warning(this, tr("Export"), problem);
    return false;
}
