#pragma once

#include "CaptureController.h"

#include <QObject>
#include <QString>

class DongleLink;
class NodeList;
class QSocketNotifier;
class QTimer;

// A capture with no window, for a board far from the desk: it finds the
// dongle, opens and pings it, follows plug and unplug and lets silent nodes
// go, as the window does, and tells what happens on standard error.
class HeadlessCapture : public QObject, private CaptureHost
{
    Q_OBJECT

public:
    explicit HeadlessCapture(QObject* parent = nullptr);
    ~HeadlessCapture() override;

    // Looks for the dongle and starts capturing when it is there.
    void begin();
    // SIGTERM and SIGINT end the capture cleanly, then finished() follows.
    void endOnTerminationSignals();
    // Ends a running capture (the port is closed) and emits finished().
    void end();

    NodeList& nodes() { return *nodeList; }
    DongleLink& link() { return *dongle; }
    CaptureController& capture() { return *controller; }
    // The port of the capture, or of the last one.
    QString portName() const { return chosenPort; }

signals:
    void finished();
    // One line of what happens, as written to standard error.
    void told(const QString& line);

private:
    void tell(const QString& text);
    void readTerminationSignal();

    // CaptureHost
    PortScan scanPorts() override;
    bool openPort() override;
    bool closePort() override;
    void clearNodes() override;
    void setNodeTimerRunning(bool running) override;
    void showScanFailed() override;
    void showStatus(Status status) override;

    NodeList* nodeList = nullptr;
    DongleLink* dongle = nullptr;
    CaptureController* controller = nullptr;
    QTimer* nodeTimer = nullptr;
    QSocketNotifier* signalNotifier = nullptr;
    QString chosenPort;
    bool ended = false;
};
