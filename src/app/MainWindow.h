#pragma once

#include "CaptureController.h"
#include "PortChooser.h"

#include <QMainWindow>
#include <QString>

class DongleLink;
class FindNodeField;
class NetworkView;
class NodeHistory;
class NodeList;
class NodeTableModel;
class NodesPanel;
class QDockWidget;
class QAction;
class QLabel;
class QShortcut;
class QToolBar;

// The main window: network view, capture toolbar, port chooser and status.
// The capture's states live in its CaptureController; the window carries out
// what the controller asks and renders its state.
class MainWindow : public QMainWindow, private CaptureHost
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // The directory in which the user's guide is looked for.
    void setAppDir(const QString& dir);
    QString userGuidePath() const;

    CaptureController& capture() { return *controller; }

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
    void createActions();
    void createToolBars();
    void createStatusBar();
    // The table of nodes with the selected one's details, docked on the right.
    void createNodesPanel();
    void renderState();
    // The stored choice between the tidy tree and the older placement.
    void applyArrangement();
    void showOpenFailed(const QString& portName, int errorCode, const QString& reason);

    // CaptureHost
    PortScan scanPorts() override;
    bool openPort() override;
    bool closePort() override;
    void clearNodes() override;
    void setNodeTimerRunning(bool running) override;
    void showScanFailed() override;
    void showStatus(Status status) override;

    NetworkView* networkView = nullptr;
    NodeList* nodeList = nullptr;
    NodeHistory* nodeHistory = nullptr;
    NodeTableModel* nodeTable = nullptr;
    NodesPanel* nodesPanel = nullptr;
    QDockWidget* nodesDock = nullptr;
    QString appDir;
    QToolBar* captureToolBar = nullptr;
    QToolBar* comPortToolBar = nullptr;
    QToolBar* helpToolBar = nullptr;
    PortChooser portChooser;
    QShortcut* helpShortcut = nullptr;
    QShortcut* escShortcut = nullptr;
    QShortcut* fullscreenShortcut = nullptr;
    QAction* stopAct = nullptr;
    QAction* startAct = nullptr;
    QAction* pauseAct = nullptr;
    QAction* refreshAct = nullptr;
    QAction* settingsAct = nullptr;
    QAction* helpAct = nullptr;
    QAction* aboutAct = nullptr;
    QAction* fitAct = nullptr;
    QAction* arrangeAct = nullptr;
    QToolBar* mapToolBar = nullptr;
    FindNodeField* findField = nullptr;
    QShortcut* findShortcut = nullptr;
    QLabel* statusLabel = nullptr;
    // The right side: what the next Start will do with the nodes shown.
    QLabel* captureNote = nullptr;
    DongleLink* dongle = nullptr;
    CaptureController* controller = nullptr;
};
