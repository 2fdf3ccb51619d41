#pragma once

#include "app/CaptureController.h"
#include "app/share/PublisherSlot.h"

#include <QObject>
#include <QString>

class AlertRules;
class DongleLink;
class EventFeed;
class EventLog;
class NodeList;
class QSocketNotifier;
class QTimer;
class SessionRecorder;
struct CommandLine;

// A capture with no window, for a board far from the desk: it finds the
// dongle, opens and pings it, follows plug and unplug and lets silent nodes
// go, as the window does, and tells what happens on standard error: its own
// lines and those of the event log, alerts included. It records sessions and
// publishes over MQTT as the window does, from the stored settings.
class HeadlessCapture : public QObject, private CaptureHost
{
    Q_OBJECT

public:
    explicit HeadlessCapture(QObject* parent = nullptr);
    ~HeadlessCapture() override;

    // Looks for the dongle and starts capturing when it is there.
    void begin();
    // Sessions go to `folder` (empty: the per-user sessions folder) while
    // "Record captures" is on. Call before begin(), so the first capture counts.
    void recordSessions(const QString& folder = QString());
    // Publishes to this broker instead of the stored one, under `topicRoot`
    // when it is not empty; both checked by the caller.
    void publishTo(const QString& brokerUrl, const QString& topicRoot);
    // Whether publishing as set can go ahead; false with the reason when a
    // broker is set but something set cannot be used.
    bool checkPublishing(QString& reason) const;
    // SIGTERM and SIGINT end the capture cleanly, then finished() follows.
    void endOnTerminationSignals();
    // Ends a running capture (the port is closed, the session written out,
    // offline published) and emits finished().
    void end();

    NodeList& nodes() { return *nodeList; }
    DongleLink& link() { return *dongle; }
    CaptureController& capture() { return *controller; }
    EventLog& events() { return *eventLog; }
    MqttPublisher* publisher() const { return publishing->publisher(); }
    SessionRecorder* recorder() const { return sessions; }
    // The port of the capture, or of the last one.
    QString portName() const { return chosenPort; }

signals:
    void finished();
    // One line of what happens, as written to standard error.
    void told(const QString& line);

private:
    void tell(const QString& text);
    void tellAt(qint64 timeMs, const QString& text);
    void startPublishing(const QString& portName);
    void readTerminationSignal();

    // CaptureHost
    PortScan scanPorts() override;
    bool openPort() override;
    void showOpenFailed(StartCause cause) override;
    bool closePort() override;
    void clearNodes() override;
    void setNodeTimerRunning(bool running) override;
    void showScanFailed() override;
    void showStatus(Status status) override;

    NodeList* nodeList = nullptr;
    DongleLink* dongle = nullptr;
    CaptureController* controller = nullptr;
    QTimer* nodeTimer = nullptr;
    EventLog* eventLog = nullptr;
    EventFeed* feed = nullptr;
    SessionRecorder* sessions = nullptr;
    AlertRules* alertRules = nullptr;
    PublisherSlot* publishing = nullptr;
    bool rootGiven = false; // a topic root of its own, from the command line
    QSocketNotifier* signalNotifier = nullptr;
    QString chosenPort;
    bool ended = false;
};

// Runs `lumenwick-sensor-monitor --headless` under the application object
// already made, until SIGTERM or SIGINT; returns the exit status.
int runHeadless(const CommandLine& command);
