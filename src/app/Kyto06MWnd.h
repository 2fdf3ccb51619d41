/*
 * Declares the window that ties the port list, the capture and the node map together. The public
 * part is small: the guide's directory, the help slot and the event filter through which device
 * changes arrive. The rest runs through private slots that share four flags about the port and the
 * capture.
 */
#pragma once

#include "ComPortCombo.h"

#include <QMainWindow>
#include <QString>

class IoHandler;
class NetworkView;
class NodeList;
class QAction;
class QLabel;
class QShortcut;
class QToolBar;

// The main window: network view, capture toolbar, port chooser and status.
class Kyto06MWnd : public QMainWindow
{
    Q_OBJECT

public:
    Kyto06MWnd();
    ~Kyto06MWnd() override;

    // The directory in which the user's guide is looked for.
    void setAppDir(const QString& dir);
    QString userGuidePath() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void showHelp();

private slots:
    void toggleFullscreen();
    void escapeToggle();
    void showAbout();
    void showSettings();
    void removeAllNodes();
    void onStartCapture();
    // True marks a call caused by a device change and starts the hold-off against further ones.
    void startCapture(bool devChangeEvent = false);
    void onPauseCapture();
    void onStopCapture();
    void stopCapture(bool devChangeEvent = false);
    void refreshComPort();
    void pingReceived();
    void noPingResponse();
    void dataReceived();
    void timeOutDevChange();
    void showHelpInfo();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createToolBars();
    void createStatusBar();
    void handleDeviceChange();
    void showDisconnected();
    void setCaptureActions(bool running);

    NetworkView* networkView = nullptr;
    NodeList* nodeList = nullptr;
    QString appDir;
    QToolBar* captureToolBar = nullptr;
    QToolBar* comPortToolBar = nullptr;
    QToolBar* helpToolBar = nullptr;
    ComPortCombo comPortCombo;
    // Whether the last listing showed a port, not whether one is open.
    bool portAvailable = false;
    // While true, device-change events are ignored; timeOutDevChange() clears it.
    bool devChangeBusy = false;
    // True from a successful opening until stopCapture().
    bool capturing = false;
    // Set by stop and cleared by pause; read at the next start.
    bool clearOnStart = false;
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
    QLabel* statusLabel = nullptr;
    // Deleted by the destructor itself, ahead of the other children.
    IoHandler* ioHandler = nullptr;
};

// The one main window; device-change notifications are posted to it.
// Null while no window exists.
extern Kyto06MWnd* theMainWindow;
