#pragma once

#include <QObject>

// What the capture needs done outside itself: the port, the node list, the
// view's node timer and what the user is shown. The window carries these out;
// a test records them.
class CaptureHost
{
public:
    enum class PortScan { Failed, DongleMissing, DongleListed };
    // What the status label and the sink show.
    enum class Status { Disconnected, Idle, NoResponse, WaitingForPing, Reading };
    // What started the capture: the user's Start, the window coming up with
    // the dongle listed, or a device change.
    enum class StartCause { User, Launch, DeviceChange };

    virtual ~CaptureHost() = default;

    // Lists the ports anew and tells whether the dongle is among them.
    virtual PortScan scanPorts() = 0;
    // The chosen port; false when it could not be opened.
    virtual bool openPort() = 0;
    // Tells why the last openPort failed: a box for a Start the user pressed
    // or at launch, a quieter word after a device change, which the next
    // device change tries again.
    virtual void showOpenFailed(StartCause cause) = 0;
    // False (and shown) when no port was open.
    virtual bool closePort() = 0;
    virtual void clearNodes() = 0;
    virtual void setNodeTimerRunning(bool running) = 0;
    virtual void showScanFailed() = 0;
    virtual void showStatus(Status status) = 0;
};

// The capture's states and their transitions: start, pause, stop, the ping's
// verdict, port refreshes and devices coming and going. No widgets: the host
// does the work and the window renders state() and the status.
class CaptureController : public QObject
{
    Q_OBJECT

public:
    enum class State {
        NoDongle,       // idle, the dongle is not listed
        Idle,           // idle, the dongle is listed
        WaitingForPing, // port open, the ping not answered yet
        Reading,        // port open, the dongle answered
    };
    Q_ENUM(State)

    // One plug or unplug brings a burst of notifications; after a device change
    // that started or stopped a capture the rest are dropped for this long. A
    // start that failed sets no hold-off: the next notification tries again.
    static constexpr int holdOffMs = 2000;

    explicit CaptureController(CaptureHost& host, QObject* parent = nullptr);

    State state() const { return current; }
    bool isCapturing() const;
    bool dongleListed() const { return listed; }
    // After Stop the next start clears the nodes, after Pause it does not.
    bool clearsOnStart() const { return clearOnStart; }
    bool isHoldingOff() const { return holdingOff; }

    // The first look at the ports, as the window comes up.
    void initialProbe(bool dongleFound);
    void start();
    void pause();
    void stop();
    void refresh();
    void pingAnswered();
    void pingUnanswered();
    // Returns false when the change was dropped during the hold-off.
    bool devicesChanged();
    // The window goes away: a running capture ends like any other.
    void shutdown();

signals:
    void stateChanged(CaptureController::State state);
    // The port is open and the capture runs.
    void captureStarted();
    // Ended by Pause: the next start keeps the nodes.
    void capturePaused();
    // Ended any other way: Stop, no ping answer, the dongle unplugged, the window closed.
    void captureStopped();
    // A device change plugged the dongle in or took it away.
    void dongleListingChanged(bool listed);

private:
    void startCapture(CaptureHost::StartCause cause, bool byDeviceChange = false);
    void stopCapture(bool byDeviceChange, bool pausing = false);
    void setState(State state);
    void setIdle();
    void show(CaptureHost::Status status);
    void endHoldOff();

    CaptureHost& host;
    State current = State::NoDongle;
    bool listed = false;
    bool clearOnStart = false;
    bool holdingOff = false;
};
