#include "app/MainWindow.h"

#include "app/AboutBox.h"
#include "app/AppLog.h"
#include "app/EventFeed.h"
#include "app/LinkHealthLabel.h"
#include "app/MessageBox.h"
#include "app/ReportStore.h"
#include "app/Version.h"
#include "app/WindowMemory.h"
#include "app/WindowMenus.h"
#include "app/alerts/AlertCountLabel.h"
#include "app/alerts/DesktopNotifier.h"
#include "app/map/ArrangeAsking.h"
#include "app/session/Export.h"
#include "app/session/ReplayBar.h"
#include "app/session/SessionActions.h"
#include "app/session/SessionRecorder.h"
#include "app/session/SessionReplay.h"
#include "app/settings/SettingsWindow.h"
#include "app/share/PublisherSlot.h"
#include "app/share/RemoteView.h"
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
#include "store/SessionFolder.h"
#include "view/EventsPanel.h"
#include "view/FindNodeField.h"
#include "view/NetworkView.h"
#include "view/Node.h"
#include "view/NodesPanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cerrno>
#include <functional>
#include <memory>

namespace {
const char userGuideName[] = "Lumenwick Sensor Monitor User's Guide.pdf";
} // namespace

MainWindow::MainWindow(const RemoteSource::Target* remote)
{
    // The stored options live under this identity, so it comes before anything reads one.
    Settings::setIdentity();

    setMinimumSize(800, 600);
    setFont(QFont(QStringLiteral("Arial"), 10, QFont::Normal, false));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    nodeList = new NodeList(this);
    networkView = new NetworkView(*nodeList, this);
    applyArrangement();
    setCentralWidget(networkView);

    escShortcut = new QShortcut(QKeySequence(tr("ESC")), this);
    connect(escShortcut, &QShortcut::activated, this, &MainWindow::escapeToggle);
    fullscreenShortcut = new QShortcut(QKeySequence(tr("ALT+RETURN")), this);
    connect(fullscreenShortcut, &QShortcut::activated, this, &MainWindow::toggleFullscreen);

    setWindowIcon(QIcon(QStringLiteral(":/images/vantrel.ico")));
    setWindowTitle(tr("Lumenwick Sensor Monitor (") + QLatin1String(lsmVersion) +
                   QLatin1String(")"));

    dongle = new DongleLink(this);
    controller = new CaptureController(*this, this);
    publishing = new PublisherSlot(*nodeList, *dongle, this);
    // A while in the status bar, then the capture's state shows again.
    connect(publishing, &PublisherSlot::problem, this, [this](const QString& message) {
        tellProblem(EventKind::BrokerProblem, message, brokerProblemMs);
    });

    createActions();
    createToolBars();
    createStatusBar();
    createLinkHealth();
    // Before the capture's own connections to the dongle: a ping verdict is
    // logged ahead of the stop it leads to.
    createEventsPanel();
    // After the event log, so that a stop's lines go into the session it ends.
    recordSessions();
    createNodesPanel();
    createReplay();
    new WindowMenus(*this, {sessionActions->openAction(), sessionActions->exportAction(), aboutAct},
                    {[this](const QString& path) { startReplay(path, replayBar->speed()); },
                     [this] {
                         // Made now if no capture has been recorded yet, so that there is a place
                         // to show.
                         QDir().mkpath(SessionFolder::defaultPath());
                         openOrTellWhere(SessionFolder::defaultPath(),
                                         tr("Nothing opened the sessions folder; it is %1"));
                     },
                     [this] { showHelpInfo(); }});

    connect(controller, &CaptureController::stateChanged, this, &MainWindow::renderState);
    connectReports(*dongle, *nodeList, nodeHistory);
    // After the list has the report: the rules ask whether it is a placeholder.
    createAlerts();
    connectLineCuts();
    // After the list has taken the report in: a burst costs one pass of the view.
    connect(dongle, &DongleLink::reportReceived, this, &MainWindow::showReports);
    connect(dongle, &DongleLink::pingReceived, controller, &CaptureController::pingAnswered);
    connect(dongle, &DongleLink::noPingResponse, controller, &CaptureController::pingUnanswered);
    connect(dongle, &DongleLink::openFailed, this, &MainWindow::noteOpenFailed);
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
    replayBar->hide();
}

MainWindow::~MainWindow()
{
    // The port and its reader go before the view that shows what they report,
    // and the view before the list it shows. The publisher says offline first;
    // a replay lets go of the report clock before the dongle it feeds goes.
    delete replayer;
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

void MainWindow::createActions()
{
    struct ActionDef
    {
        QAction** member;
        const char* objectName;
        QString text;
        const char* picture;
        QString key;
        QString toolTip;
        std::function<void()> run;
    };
    const ActionDef defs[] = {
        {&startAct, "startAct", tr("&Capture"), "ButtonPlayGreen", tr("F5"),
         tr("Start capturing data from COM port. (F5)"), [this] { controller->start(); }},
        {&pauseAct, "pauseAct", tr("&Pause"), "ButtonPause", tr("F6"),
         tr("Pause capturing data from the COM port. (F6)"), [this] { controller->pause(); }},
        {&stopAct, "stopAct", tr("&Stop"), "ButtonStop", tr("F4"),
         tr("Stop capturing data from COM port. (F4)"), [this] { controller->stop(); }},
        {&refreshAct, "refreshAct", tr("&Refresh"), "ButtonRefresh", tr("F7"),
         tr("Refresh list of serial ports. (F7)"), [this] { controller->refresh(); }},
        {&settingsAct, "settingsAct", tr("&Settings"), "ButtonSettingsBlue", tr("F8"),
         tr("Configuration (F8)"), [this] { showSettings(); }},
        // F1 belongs to the Help menu's guide; a second owner of F1 would make the key
        // ambiguous and dead.
        {&helpAct, "helpAct", tr("&Help"), "ButtonHelp", QString(), tr("Help information (F1)"),
         [this] { showHelpInfo(); }},
        {&aboutAct, "aboutAct", tr("&About"), "ButtonAbout", tr("F9"), tr("About information (F9)"),
         [this] { showAbout(); }},
        {&fitAct, "fitAct", tr("&Fit"), "ButtonFit", tr("F2"), tr("Show the whole network. (F2)"),
         [this] { networkView->fitNetwork(); }},
        {&arrangeAct, "arrangeAct", tr("&Arrange"), "ButtonArrange", tr("F3"),
         tr("Arrange the tree afresh; asks whether moved nodes stay. (F3)"),
         [this] { arrangeAsking(this, *networkView); }},
    };
    for (const ActionDef& def : defs) {
        QAction* action = new QAction(def.text, this);
        action->setObjectName(QLatin1String(def.objectName));
        action->setIcon(QIcon(QLatin1String(":/images/%1.png").arg(QLatin1String(def.picture))));
        action->setShortcut(QKeySequence(def.key));
        action->setToolTip(def.toolTip);
        connect(action, &QAction::triggered, this, def.run);
        *def.member = action;
    }
    startAct->setEnabled(true);
    pauseAct->setEnabled(false);
    stopAct->setEnabled(false);
}

void MainWindow::createToolBars()
{
    captureToolBar = addToolBar(tr("&Capture"));
    captureToolBar->setObjectName(QStringLiteral("captureToolBar"));
    captureToolBar->addAction(startAct);
    captureToolBar->addAction(pauseAct);
    captureToolBar->addAction(stopAct);

    comPortToolBar = addToolBar(tr("&ComPort"));
    comPortToolBar->setObjectName(QStringLiteral("comPortToolBar"));
    portChooser.setObjectName(QStringLiteral("comPortCombo"));
    comPortToolBar->addWidget(&portChooser);
    comPortToolBar->addAction(refreshAct);

    helpToolBar = addToolBar(tr("&Help"));
    helpToolBar->setObjectName(QStringLiteral("helpToolBar"));
    helpToolBar->addAction(settingsAct);
    helpToolBar->addAction(helpAct);
    helpToolBar->addAction(aboutAct);

    mapToolBar = addToolBar(tr("&Map"));
    mapToolBar->setObjectName(QStringLiteral("mapToolBar"));
    mapToolBar->addAction(fitAct);
    mapToolBar->addAction(arrangeAct);
    findField = new FindNodeField(networkView, mapToolBar);
    findField->setObjectName(QStringLiteral("findField"));
    mapToolBar->addWidget(findField);
    findShortcut = new QShortcut(QKeySequence::Find, this);
    connect(findShortcut, &QShortcut::activated, findField, &FindNodeField::activate);
}

void MainWindow::createStatusBar()
{
    statusLabel = new QLabel(tr("Disconnected          "));
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setAlignment(Qt::AlignCenter);
    statusLabel->setMinimumSize(statusLabel->sizeHint());
    statusBar()->addWidget(statusLabel, 0);

    captureNote = new QLabel;
    captureNote->setObjectName(QStringLiteral("captureNote"));
    statusBar()->addPermanentWidget(captureNote);
}

void MainWindow::createLinkHealth()
{
    auto* label = new LinkHealthLabel(dongle->health(), statusBar());
    label->setObjectName(QStringLiteral("linkHealth"));
    statusBar()->addPermanentWidget(label);
}

void MainWindow::createEventsPanel()
{
    eventLog = new EventLog(this);
    events = new EventFeed(*eventLog, this);
    events->follow(*controller, *dongle, *nodeList);

    eventsDock = new QDockWidget(tr("Events"), this);
    eventsDock->setObjectName(QStringLiteral("eventsDock"));
    eventsDock->setWidget(new EventsPanel(*eventLog, eventsDock));
    // Shown from the start: an unplugged dongle or a failed port is told here
    // with its reason, and a panel nobody sees is one nobody finds.
    addDockWidget(Qt::BottomDockWidgetArea, eventsDock);
    resizeDocks({eventsDock}, {170}, Qt::Vertical);

    QAction* toggle = eventsDock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("eventsAct"));
    toggle->setIcon(QIcon(QStringLiteral(":/images/ButtonEvents.png")));
    toggle->setShortcut(QKeySequence(tr("Ctrl+2")));
    toggle->setToolTip(tr("Show or hide the event log. (Ctrl+2)"));
    panelsToolBar = addToolBar(tr("&Panels"));
    panelsToolBar->setObjectName(QStringLiteral("panelsToolBar"));
    panelsToolBar->addAction(toggle);
}

void MainWindow::createNodesPanel()
{
    nodeHistory = new NodeHistory(*nodeList, this);
    nodeTable = new NodeTableModel(*nodeList, *nodeHistory, this);
    nodesPanel = new NodesPanel(*nodeTable, *nodeHistory);
    nodesPanel->setTemperatureInCelsius(Settings::tempInCelsius());
    nodesDock = new QDockWidget(tr("Nodes"), this);
    nodesDock->setObjectName(QStringLiteral("nodesDock"));
    nodesDock->setWidget(nodesPanel);
    addDockWidget(Qt::RightDockWidgetArea, nodesDock);
    // Wide enough for the leading columns beside the map.
    resizeDocks({nodesDock}, {std::max(440, nodesPanel->leadingColumnsWidth())}, Qt::Horizontal);

    QAction* toggle = nodesDock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("nodesAct"));
    toggle->setIcon(QIcon(QStringLiteral(":/images/ButtonNodes.png")));
    toggle->setShortcut(QKeySequence(tr("Ctrl+1")));
    toggle->setToolTip(tr("Show or hide the table of nodes. (Ctrl+1)"));
    // First among the panels, as its key comes first.
    panelsToolBar->insertAction(panelsToolBar->actions().value(0), toggle);

    // A row picked in the table is found on the map as Find does; a node
    // picked on the map picks its row.
    connect(nodesPanel, &NodesPanel::nodeSelected, this, [this](int address) {
        if (address >= 0)
            networkView->findNode(address);
    });
    connect(networkView, &NetworkView::nodeSelected, nodesPanel, &NodesPanel::selectNode);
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
        nodesPanel->setTemperatureInCelsius(Settings::tempInCelsius());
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
    if (!QFileInfo::exists(userGuidePath()))
        statusBar()->showMessage(
            tr("The user's guide is not at %1").arg(QDir::toNativeSeparators(userGuidePath())),
            whereShownMs);
    else
        openOrTellWhere(userGuidePath(), tr("No viewer opened the user's guide; it is %1"));
}

void MainWindow::openOrTellWhere(const QString& path, const QString& whereText)
{
    // Whoever has no viewer for it can still find it by its path.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        statusBar()->showMessage(whereText.arg(QDir::toNativeSeparators(path)), whereShownMs);
}

void MainWindow::recordSessions()
{
    // Before the first capture starts, so that it is recorded too.
    sessions = new SessionRecorder(QString(), this);
    // Once the event loop runs, so that a session replayed from the command
    // line is open by then and kept.
    QTimer::singleShot(0, sessions, [this] {
        sessions->removeOldSessions(isReplaying() ? replayer->path() : QString());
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
    // The table's rows offer the same menu as the nodes on the map.
    QTableView* table = nodesPanel->tableView();
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, [this, table](const QPoint& at) {
        const int address = table->indexAt(at).data(NodeTableModel::AddressRole).toInt();
        std::unique_ptr<QMenu> menu(networkView->nodeMenu(address, this));
        if (menu)
            menu->exec(table->viewport()->mapToGlobal(at));
    });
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
        for (QAction* act : {startAct, pauseAct, stopAct, refreshAct})
            act->setEnabled(false);
        networkView->setLive(remoteView->isOnline());
        return;
    }
    const bool running = controller->isCapturing();
    const bool replaying = isReplaying();
    startAct->setEnabled(!running && !replaying);
    pauseAct->setEnabled(running);
    stopAct->setEnabled(running);
    refreshAct->setEnabled(!replaying);
    if (replaying)
        return;
    // An old picture must not pass for a live one.
    networkView->setLive(running);
    captureNote->setText(!running && controller->clearsOnStart()
                             ? tr("Stopped: the next Start clears the nodes.")
                             : QString());
}

void MainWindow::noteOpenFailed(const QString& portName, int errorCode, const QString& reason)
{
    qCDebug(lsmApp) << "cannot open" << portName << "-" << reason;
    lastOpenFailure = {portName, errorCode, reason};
}

void MainWindow::showOpenFailed(StartCause cause)
{
    withdrawOpenFailed();
    const OpenFailure& failure = lastOpenFailure;
    if (cause == StartCause::DeviceChange) {
        // No box for a start the user did not ask for: the next plug or unplug
        // tries again, and a box would outlive the capture that follows.
        openFailedNote = failure.reason.isEmpty()
                             ? tr("Not able to open %1. Trying again at the next device change.")
                                   .arg(failure.port)
                             : tr("Not able to open %1: %2. Trying again at the next device "
                                  "change.")
                                   .arg(failure.port, failure.reason);
        statusBar()->showMessage(openFailedNote);
        return;
    }
    QString text = tr("Not able to open ") + failure.port;
    // The one failure the user can put right without us.
    if (failure.errorCode == EACCES)
        text +=
            u'\n' + tr("Permission denied: add your user to the dialout group and log in again.");
    openFailedBox = MessageBox::open(this, tr("Open COM Port"), text);
}

void MainWindow::withdrawOpenFailed()
{
    if (openFailedBox)
        openFailedBox->close();
    if (!openFailedNote.isEmpty() && statusBar()->currentMessage() == openFailedNote)
        statusBar()->clearMessage();
    openFailedNote.clear();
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
    lastOpenFailure = {port, 0, QString()};
    if (!dongle->openPort(port))
        return false;
    withdrawOpenFailed();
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
    struct Look
    {
        QString text;
        int sinkState;
    };
    // The blanks keep the label's width steady.
    const Look looks[] = {
        {tr("Disconnected.             "), SinkDisconnected},
        {tr("Connected and idle.       "), SinkIdle},
        {tr("Connected but no response."), SinkNoResponse},
        {tr("Wait for ping response... "), -1},
        {tr("Connected and reading.    "), SinkReading},
    };
    const Look& look = looks[int(status)];
    statusLabel->setText(look.text);
    // While waiting the sink keeps what it showed.
    if (look.sinkState >= 0)
        networkView->setNodeState(look.sinkState, 0);
}

void MainWindow::createReplay()
{
    replayer = new SessionReplay(*dongle, this);
    replayDraw = new QTimer(this);
    replayDraw->setInterval(30);
    connect(replayDraw, &QTimer::timeout, networkView, &NetworkView::applyPendingChanges);
    connect(replayer, &SessionReplay::restarted, this, &MainWindow::clearNodes);
    connect(replayer, &SessionReplay::secondPassed, networkView, &NetworkView::ageNodes);

    sessionActions = new SessionActions(this);
    connect(sessionActions, &SessionActions::openRequested, this,
            [this](const QString& path) { startReplay(path, replayBar->speed()); });
    connect(sessionActions, &SessionActions::exportRequested, this, &MainWindow::exportTo);
    QToolBar* sessionBar = addToolBar(tr("&Session"));
    sessionBar->setObjectName(QStringLiteral("sessionToolBar"));
    sessionBar->addAction(sessionActions->openAction());
    sessionBar->addAction(sessionActions->exportAction());

    replayBar = new ReplayBar(*replayer, this);
    addToolBar(Qt::BottomToolBarArea, replayBar);
    connect(replayBar, &ReplayBar::leaveRequested, this, &MainWindow::leaveReplay);
}

bool MainWindow::isReplaying() const
{
    return replayer && replayer->isOpen();
}

bool MainWindow::startReplay(const QString& path, const QString& speed)
{
    if (!replayer->open(path)) {
        MessageBox::warning(this, tr("Open session"), replayer->errorString());
        return false;
    }
    WindowMemory::noteSession(path);
    // The capture ends as at Stop; nothing replayed is recorded or published.
    controller->stop();
    // A paused capture's session ends too, or the replay would go into it.
    sessions->endSession();
    publishing->stop();
    // The stored timeout is taken as at a capture's start; the ticks come
    // from the replay's recorded seconds.
    networkView->startNodeTimer();
    networkView->stopNodeTimer();
    clearNodes();
    statusLabel->setText(tr("Replaying %1.").arg(QFileInfo(path).completeBaseName()));
    networkView->setNodeState(SinkReplaying, 0);
    networkView->setLive(true);
    captureNote->clear();
    renderState();
    replayBar->begin(speed);
    replayDraw->start();
    replayer->play();
    return true;
}

void MainWindow::leaveReplay()
{
    if (!isReplaying())
        return;
    replayer->close();
    replayDraw->stop();
    replayBar->hide();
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
    const QString sessionPath = isReplaying() ? replayer->path() : sessions->sessionPath();
    const QString problem = Export::write(path, sessionPath, *networkView, windowTitle());
    if (problem.isEmpty()) {
        const QString written = QFileInfo(path).suffix().toLower() == QLatin1String("csv")
                                    ? tr("Wrote the session's reports to %1")
                                    : tr("Wrote the map to %1");
        statusBar()->showMessage(
            written.arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())),
            whereShownMs);
        return true;
    }
    MessageBox::warning(this, tr("Export"), problem);
    return false;
}
