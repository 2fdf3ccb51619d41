#pragma once

#include "app/CaptureController.h"
#include "app/PortChooser.h"
#include "app/share/RemoteSource.h"
#include "model/EventLog.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class AlertRules;
class CaptureStatusLabel;
class DesktopNotifier;
class DongleLink;
class EventFeed;
class PublisherSlot;
class EventLog;
class FindNodeField;
class NetworkView;
class NodeHistory;
class NodeList;
class NodeTableModel;
class NodesPanel;
class OpenFailureNotice;
class PanelDocks;
class WindowActions;
class WindowMenus;
class QAction;
class QDockWidget;
class QLabel;
class QMessageBox;
class QShortcut;
class QToolBar;
class SessionRecorder;
class SessionActions;
class SessionReplay;
class SiteActions;
class RemoteView;
class ReplayMode;
class QTimer;

// The main window: network view, capture toolbar, port chooser and status.
// The capture's states live in its CaptureController; the window carries out
// what the controller asks and renders its state.
class MainWindow : public QMainWindow, private CaptureHost
{
    Q_OBJECT

public:
    // With a remote target the window shows that network and opens no port.
    explicit MainWindow(const RemoteSource::Target* remote = nullptr);
    ~MainWindow() override;

    // The directory in which the user's guide is looked for.
    void setAppDir(const QString& dir);
    QString userGuidePath() const;

    CaptureController& capture() { return *controller; }

    // Replays a session in place of the live capture; speed is "1", "10",
    // "100" or "max". False, with a box naming the file and the reason, when
    // the file is no session.
    bool startReplay(const QString& path, const QString& speed = QStringLiteral("1"));
    void leaveReplay();
    bool isReplaying() const;
    SessionReplay& replay();
    SiteActions& sites() { return *siteActions; }
    // By the file's suffix: the session's reports as .csv, the map as .png or
    // .svg. False, with a box naming the file and the reason, on failure.
    bool exportTo(const QString& path);

public slots:
    void showHelp();

private slots:
    void toggleFullscreen();
    void escapeToggle();
    void showAbout();
    void showSettings();
    void removeAllNodes();
    void showReports();
    void showHelpInfo();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The capture's state, what the next Start does, and the link's health.
    void createStatusBar();
    void renderState();
    // The stored choice between the tidy tree and the older placement.
    void applyArrangement();
    // Every capture kept in a session file.
    void recordSessions();
    // Rules on every report, their alerts to the event log and the desktop.
    void createAlerts();
    // A problem told once: a line in the event log and the status bar for
    // shownMs (0: until replaced).
    void tellProblem(EventKind kind, const QString& message, int shownMs);
    // A broker's problem shows a while, then the capture's state again.
    static constexpr int brokerProblemMs = 10000;
    // The line's cuts to the session, the event log and a broker.
    void connectLineCuts();
    // Open session, Export and the replay bar under the map.
    void createReplay();
    // Publishes to the stored broker, if one is set, under the port's topic root.
    void publishTo(const QString& portName);
    void createRemoteView(const RemoteSource::Target& target);

    // CaptureHost
    PortScan scanPorts() override;
    bool openPort() override;
    void showOpenFailed(StartCause cause) override;
    bool closePort() override;
    void clearNodes() override;
    void setNodeTimerRunning(bool running) override;
    void showScanFailed() override;
    void showStatus(Status status) override;

    NetworkView* networkView = nullptr;
    NodeList* nodeList = nullptr;
    NodeHistory* nodeHistory = nullptr;
    NodeTableModel* nodeTable = nullptr;
    QString appDir;
    PortChooser portChooser;
    std::unique_ptr<WindowActions> actions;
    std::unique_ptr<PanelDocks> panels;
    WindowMenus* menus = nullptr;
    // A start's failure is not told the moment the port refuses: whether as a
    // box or on the status bar depends on who asked for the start.
    std::unique_ptr<OpenFailureNotice> openFailure;
    CaptureStatusLabel* statusLabel = nullptr;
    // The right side: what the next Start will do with the nodes shown.
    QLabel* captureNote = nullptr;
    DongleLink* dongle = nullptr;
    CaptureController* controller = nullptr;
    SessionRecorder* sessions = nullptr;
    AlertRules* alertRules = nullptr;
    DesktopNotifier* notifier = nullptr;
    EventLog* eventLog = nullptr;
    EventFeed* events = nullptr;
    PublisherSlot* publishing = nullptr;
    RemoteView* remoteView = nullptr;
    ReplayMode* replayMode = nullptr;
    SessionActions* sessionActions = nullptr;
    SiteActions* siteActions = nullptr;
};
