#include "MainWindow.h"

#include "AlertRules.h"
#include "AppLog.h"
#include "DesktopNotifier.h"
#include "DeviceMonitor.h"
#include "DongleLink.h"
#include "EventFeed.h"
#include "EventsPanel.h"
#include "FindNodeField.h"
#include "LineCut.h"
#include "LinkHealthLabel.h"
#include "MessageBox.h"
#include "NetworkView.h"
#include "Node.h"
#include "NodeHistory.h"
#include "NodeList.h"
#include "NodeTableModel.h"
#include "NodesPanel.h"
#include "PortEntry.h"
#include "PublisherSlot.h"
#include "ReportClock.h"
#include "ReportStore.h"
#include "SessionCsv.h"
#include "SessionFile.h"
#include "SessionFolder.h"
#include "SessionRecorder.h"
#include "SessionReplay.h"
#include "Settings.h"
#include "SettingsWindow.h"
#include "Version.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QStyleFactory>
#include <QSvgGenerator>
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

    helpShortcut = new QShortcut(QKeySequence(tr("F1")), this);
    connect(helpShortcut, &QShortcut::activated, this, &MainWindow::showHelp);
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

    connect(controller, &CaptureController::stateChanged, this, &MainWindow::renderState);
    connectReports(*dongle, *nodeList, nodeHistory);
    // After the list has the report: the rules ask whether it is a placeholder.
    createAlerts();
    connectLineCuts();
    // After the list has taken the report in: a burst costs one pass of the view.
    connect(dongle, &DongleLink::reportReceived, this, &MainWindow::showReports);
    connect(dongle, &DongleLink::pingReceived, controller, &CaptureController::pingAnswered);
    connect(dongle, &DongleLink::noPingResponse, controller, &CaptureController::pingUnanswered);
    connect(dongle, &DongleLink::openFailed, this, &MainWindow::showOpenFailed);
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
        createRemoteSource(*remote);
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
        // F1 already opens the guide through helpShortcut; a second owner of F1 would make
        // the key ambiguous and dead.
        {&helpAct, "helpAct", tr("&Help"), "ButtonHelp", QString(), tr("Help information (F1)"),
         [this] { showHelpInfo(); }},
        {&aboutAct, "aboutAct", tr("&About"), "ButtonAbout", tr("F9"), tr("About information (F9)"),
         [this] { showAbout(); }},
        {&fitAct, "fitAct", tr("&Fit"), "ButtonFit", tr("F2"), tr("Show the whole network. (F2)"),
         [this] { networkView->fitNetwork(); }},
        {&arrangeAct, "arrangeAct", tr("&Arrange"), "ButtonArrange", tr("F3"),
         tr("Arrange the tree afresh, forgetting moved nodes. (F3)"),
         [this] { networkView->arrangeNetwork(); }},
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
    // Wide enough for the first columns beside the map.
    resizeDocks({nodesDock}, {440}, Qt::Horizontal);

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
    QMessageBox box;
    const QPixmap logo =
        QPixmap::fromImage(QImage(QStringLiteral(":/images/vantrel_logo_red.png")));
    if (!logo.isNull())
        box.setIconPixmap(logo);
    box.setWindowTitle(tr("About Lumenwick Sensor Monitor"));
    box.setTextFormat(Qt::RichText);
    box.setText(
        tr("<font size=\"10\">Vantrel</font><br><br>"
           "<h3>Lumenwick Sensor Monitor Ver. %1</h3>"
           "<p>Vantrel developed this software for its customers. Vantrel supplies integrated "
           "radio transceiver chips for low-power wireless sensor networks. Please contact "
           "Vantrel or visit our web site for more information: "
           "<a href=\"https://www.vantrel.example/\">www.vantrel.example</a></p>"
           "<h3>Distribution and disclaimer.</h3>"
           "<p>This program is distributed as freeware (and giftware). It is provided \"as is\", "
           "without warranty of any kind. The author takes no responsibility or liability for "
           "any damage or loss of data caused by the use of this program.</p>"
           "<p>Vantrel and the Vantrel logo are trademarks of Vantrel. "
           "Copyright &copy; Vantrel. All rights reserved.</p>")
            .arg(QLatin1String(lsmVersion)));
    box.setStandardButtons(QMessageBox::Ok);
    MessageBox::exec(box);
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
    // A missing guide or viewer is not reported.
    QDesktopServices::openUrl(QUrl::fromLocalFile(userGuidePath()));
}

void MainWindow::recordSessions()
{
    // Before the first capture starts, so that it is recorded too.
    sessions = new SessionRecorder(QString(), this);
    sessions->removeOldSessions();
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
    eventLog->add(QDateTime::currentMSecsSinceEpoch(), kind, QString(), message);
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

    alertCount = new QLabel(statusBar());
    alertCount->setObjectName(QStringLiteral("alertCount"));
    alertCount->setToolTip(tr("Alerts raised in this capture; the Events panel lists them."));
    alertCount->hide();
    statusBar()->addPermanentWidget(alertCount);
    connect(alertRules, &AlertRules::alertCountChanged, alertCount, [this](int count) {
        alertCount->setText(count == 1 ? tr("1 alert") : tr("%1 alerts").arg(count));
        alertCount->setVisible(count > 0);
    });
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
        sessions->recordEvent(entry.timeMs, EventLog::kindName(entry.kind), entry.detail);
    });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Ended like any other capture: closing only the port would leave the
    // capture counted as running, and a ping check still due would then report
    // the port as not closable.
    if (event->type() == QEvent::Close)
        controller->shutdown();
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
    if (remoteSource) {
        // The capture is the remote monitor's; here there is nothing to start.
        for (QAction* act : {startAct, pauseAct, stopAct, refreshAct})
            act->setEnabled(false);
        networkView->setLive(remoteSource->state() == RemoteSource::State::Online);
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

void MainWindow::showOpenFailed(const QString& portName, int errorCode, const QString& reason)
{
    qCDebug(lsmApp) << "cannot open" << portName << "-" << reason;
    QString text = tr("Not able to open ") + portName;
    // The one failure the user can put right without us.
    if (errorCode == EACCES)
        text +=
            u'\n' + tr("Permission denied: add your user to the dialout group and log in again.");
    MessageBox::warning(this, tr("Open COM Port"), text);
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
    if (!dongle->openPort(port))
        return false;
    // The session begins with the port, so that its first line is in it.
    sessions->followCapture(true, false, port);
    events->portOpened(port);
    return true;
}

void MainWindow::publishTo(const QString& portName)
{
    QString reason;
    if (publishing->update(portName, reason))
        return;
    qCWarning(lsmApp).noquote() << "not publishing:" << reason;
    statusBar()->showMessage(tr("Not publishing over MQTT: %1").arg(reason), 10000);
}

void MainWindow::createRemoteSource(const RemoteSource::Target& target)
{
    remoteSource = new RemoteSource(*dongle, target.topicRoot, this);
    portChooser.setEnabled(false);
    connect(remoteSource, &RemoteSource::stateChanged, this, &MainWindow::showRemoteState);
    connect(&remoteSource->client(), &MqttClient::problem, this, [this](const QString& message) {
        tellProblem(EventKind::BrokerProblem, message, brokerProblemMs);
    });
    // Nodes the remote stops hearing go as they would here.
    setNodeTimerRunning(true);
    remoteSource->start(target.options);
    showRemoteState();
}

void MainWindow::showRemoteState()
{
    statusLabel->setText(remoteSource->stateText());
    const RemoteSource::State state = remoteSource->state();
    if (state != RemoteSource::State::Waiting)
        networkView->setNodeState(
            state == RemoteSource::State::Online ? SinkReading : SinkDisconnected, 0);
    renderState();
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

namespace {
QString clockText(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

void MainWindow::createReplay()
{
    replayer = new SessionReplay(*dongle, this);
    replayDraw = new QTimer(this);
    replayDraw->setInterval(30);
    connect(replayDraw, &QTimer::timeout, networkView, &NetworkView::applyPendingChanges);
    connect(replayer, &SessionReplay::restarted, this, &MainWindow::clearNodes);
    connect(replayer, &SessionReplay::secondPassed, networkView, &NetworkView::ageNodes);
    connect(replayer, &SessionReplay::positionChanged, this, &MainWindow::showReplayPosition);

    auto* openAct =
        new QAction(QIcon(QStringLiteral(":/images/ButtonOpen.png")), tr("&Open session…"), this);
    openAct->setObjectName(QStringLiteral("openSessionAct"));
    openAct->setShortcut(QKeySequence::Open);
    openAct->setToolTip(tr("Replay a recorded session. (Ctrl+O)"));
    connect(openAct, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, tr("Open session"), SessionFolder::defaultPath(),
            tr("Sessions (*%1)").arg(QLatin1String(SessionSchema::suffix)));
        if (!path.isEmpty())
            startReplay(path, speedChooser->currentData().toString());
    });
    auto* exportAct =
        new QAction(QIcon(QStringLiteral(":/images/ButtonExport.png")), tr("&Export…"), this);
    exportAct->setObjectName(QStringLiteral("exportAct"));
    exportAct->setToolTip(tr("Export the session's reports as CSV, or the map as a picture."));
    connect(exportAct, &QAction::triggered, this, [this] {
        QString filter;
        QString path = QFileDialog::getSaveFileName(
            this, tr("Export"), QString(),
            tr("Reports as CSV (*.csv);;Map as PNG (*.png);;Map as SVG (*.svg)"), &filter);
        if (path.isEmpty())
            return;
        const QString suffix = filter.section(QLatin1String("*"), 1).chopped(1);
        if (QFileInfo(path).suffix().isEmpty())
            path += suffix;
        exportTo(path);
    });
    QToolBar* sessionBar = addToolBar(tr("&Session"));
    sessionBar->setObjectName(QStringLiteral("sessionToolBar"));
    sessionBar->addAction(openAct);
    sessionBar->addAction(exportAct);

    replayBar = new QToolBar(tr("&Replay"), this);
    replayBar->setObjectName(QStringLiteral("replayBar"));
    replayBar->setMovable(false);
    addToolBar(Qt::BottomToolBarArea, replayBar);
    playAct = replayBar->addAction(QIcon(QStringLiteral(":/images/ButtonPause.png")), tr("Pause"));
    playAct->setObjectName(QStringLiteral("replayPlayAct"));
    connect(playAct, &QAction::triggered, this, [this] {
        if (replayer->isPlaying())
            replayer->pause();
        else
            replayer->play();
    });
    connect(replayer, &SessionReplay::playingChanged, this, [this](bool playing) {
        playAct->setText(playing ? tr("Pause") : tr("Play"));
        playAct->setIcon(QIcon(playing ? QStringLiteral(":/images/ButtonPause.png")
                                       : QStringLiteral(":/images/ButtonPlayGreen.png")));
    });
    speedChooser = new QComboBox(replayBar);
    speedChooser->setObjectName(QStringLiteral("replaySpeed"));
    for (const char* speed : {"1", "10", "100", "max"})
        speedChooser->addItem(speed[0] == 'm' ? tr("max") : QLatin1String(speed) + u'x',
                              QLatin1String(speed));
    connect(speedChooser, &QComboBox::currentIndexChanged, this, [this] {
        replayer->setSpeed(
            SessionReplay::speedFromText(speedChooser->currentData().toString()).value_or(1));
    });
    replayBar->addWidget(speedChooser);
    positionSlider = new QSlider(Qt::Horizontal, replayBar);
    positionSlider->setObjectName(QStringLiteral("replayPosition"));
    // Seconds: a long session still fits an int.
    const auto seekToSlider = [this] {
        replayer->seek(qint64(positionSlider->sliderPosition()) * 1000);
    };
    connect(positionSlider, &QSlider::sliderReleased, this, seekToSlider);
    connect(positionSlider, &QSlider::actionTriggered, this, [this, seekToSlider](int action) {
        // A drag seeks once, when let go.
        if (action != QAbstractSlider::SliderMove)
            seekToSlider();
    });
    replayBar->addWidget(positionSlider);
    replayTime = new QLabel(replayBar);
    replayTime->setObjectName(QStringLiteral("replayTime"));
    replayBar->addWidget(replayTime);
    QAction* leaveAct = replayBar->addAction(tr("Leave replay"));
    leaveAct->setObjectName(QStringLiteral("leaveReplayAct"));
    connect(leaveAct, &QAction::triggered, this, &MainWindow::leaveReplay);
    replayBar->hide();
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
    const int speedIndex = speedChooser->findData(speed);
    speedChooser->setCurrentIndex(speedIndex < 0 ? 0 : speedIndex);
    replayer->setSpeed(SessionReplay::speedFromText(speed).value_or(1));
    positionSlider->setRange(0, int(replayer->totalMs() / 1000));
    statusLabel->setText(tr("Replaying %1.").arg(QFileInfo(path).completeBaseName()));
    networkView->setNodeState(SinkReplaying, 0);
    networkView->setLive(true);
    captureNote->clear();
    renderState();
    replayBar->show();
    replayDraw->start();
    showReplayPosition(0);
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

void MainWindow::showReplayPosition(qint64 elapsedMs)
{
    if (!positionSlider->isSliderDown())
        positionSlider->setValue(int(elapsedMs / 1000));
    replayTime->setText(tr("%1 / %2").arg(clockText(elapsedMs), clockText(replayer->totalMs())));
}

bool MainWindow::exportTo(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    QString reason;
    if (suffix == QLatin1String("csv")) {
        const QString sessionPath = isReplaying() ? replayer->path() : sessions->sessionPath();
        SessionFile session;
        QSaveFile out(path);
        if (sessionPath.isEmpty())
            reason = tr("no session has been recorded yet");
        else if (!session.open(sessionPath))
            reason = session.errorString();
        else if (!out.open(QIODevice::WriteOnly))
            reason = out.errorString();
        else if (!SessionCsv::write(session, out, reason) || !out.commit())
            reason = reason.isEmpty() ? out.errorString() : reason;
    } else if (suffix == QLatin1String("png") || suffix == QLatin1String("svg")) {
        networkView->applyPendingChanges();
        const QRectF area = networkView->networkBounds().adjusted(-20, -20, 20, 20);
        if (suffix == QLatin1String("png")) {
            // Twice the screen's size, so that the labels stay sharp when printed.
            QImage image((area.size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                   QPainter::SmoothPixmapTransform);
            networkView->renderNetwork(&painter, QRectF(image.rect()), area);
            painter.end();
            if (!image.save(path, "PNG"))
                reason = tr("it cannot be written");
        } else {
            QSvgGenerator svg;
            svg.setFileName(path);
            svg.setSize(area.size().toSize());
            svg.setViewBox(QRectF(QPointF(0, 0), area.size()));
            svg.setTitle(windowTitle());
            QPainter painter;
            if (!painter.begin(&svg))
                reason = tr("it cannot be written");
            else {
                painter.setRenderHint(QPainter::Antialiasing);
                networkView->renderNetwork(&painter, QRectF(QPointF(0, 0), area.size()), area);
                painter.end();
            }
        }
    } else {
        reason = tr("only .csv, .png and .svg files are exported");
    }
    if (reason.isEmpty())
        return true;
    MessageBox::warning(this, tr("Export"), tr("Cannot export to %1: %2.").arg(path, reason));
    return false;
}
