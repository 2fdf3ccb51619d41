/*
 * Runs the capture as a small state machine over a host that does the actual work. User actions,
 * ping verdicts and device changes all end in startCapture or stopCapture, which drive the host
 * first, then change the state and signal last. Whether the dongle is listed is remembered from
 * the latest scan and decides which idle state a stopped capture falls back to. initialProbe has
 * to come first, since it supplies that knowledge without a scan.
 */
#include "app/CaptureController.h"

#include "app/AppLog.h"

#include <QTimer>

CaptureController::CaptureController(CaptureHost& host, QObject* parent)
    : QObject(parent), host(host)
{
}

bool CaptureController::isCapturing() const
{
    return current == State::WaitingForPing || current == State::Reading;
}

void CaptureController::initialProbe(bool dongleFound)
{
    listed = dongleFound;
    if (listed) {
        setState(State::Idle);
        startCapture(CaptureHost::StartCause::Launch);
    }
}

void CaptureController::start()
{
    if (!isCapturing())
        startCapture(CaptureHost::StartCause::User);
}

void CaptureController::pause()
{
    if (!isCapturing())
        return;
    // Set first, so that whoever hears of the new state reads the right answer.
    clearOnStart = false;
    stopCapture(false, true);
}

void CaptureController::stop()
{
    if (!isCapturing())
        return;
    // Only Stop and Pause change this flag, so after an unplug or an unanswered ping the next
    // start follows whichever of the two came last.
    clearOnStart = true;
    stopCapture(false);
}

void CaptureController::refresh()
{
    // A failed scan counts as not listed, just like a missing dongle.
    const CaptureHost::PortScan scan = host.scanPorts();
    listed = scan == CaptureHost::PortScan::DongleListed;
    if (!listed)
        show(CaptureHost::Status::Disconnected);
    if (scan == CaptureHost::PortScan::Failed)
        host.showScanFailed();
    // A running capture goes on; only the unplug rule of devicesChanged ends it.
    if (!isCapturing())
        setState(listed ? State::Idle : State::NoDongle);
}

void CaptureController::pingAnswered()
{
    // A late answer, after Pause, Stop or the no-answer verdict closed the
    // port while the reader was still stopping, must not show a live link.
    if (!isCapturing())
        return;
    show(CaptureHost::Status::Reading);
    if (current == State::WaitingForPing)
        setState(State::Reading);
}

void CaptureController::pingUnanswered()
{
    stopCapture(false);
    // Comes after stopCapture, which has just shown the plain idle status; the other way round the
    // verdict would be overwritten.
    show(listed ? CaptureHost::Status::NoResponse : CaptureHost::Status::Disconnected);
}

bool CaptureController::devicesChanged()
{
    if (holdingOff) {
        qCDebug(lsmApp) << "device change dropped during the hold-off";
        return false;
    }
    QTimer::singleShot(holdOffMs, Qt::PreciseTimer, this, &CaptureController::endHoldOff);
    // refresh overwrites the value, so the old one is kept to tell a real plug or unplug from
    // other device changes.
    const bool listedBefore = listed;
    refresh();
    if (listed != listedBefore)
        emit dongleListingChanged(listed);
    if (listed && !isCapturing())
        startCapture(CaptureHost::StartCause::DeviceChange, true);
    else if (!listed && isCapturing())
        stopCapture(true);
    return true;
}

void CaptureController::shutdown()
{
    if (isCapturing())
        stopCapture(false);
}

void CaptureController::startCapture(CaptureHost::StartCause cause, bool byDeviceChange)
{
    if (clearOnStart)
        host.clearNodes();
    // On failure the state has not moved yet, and refresh scans again to settle it, as the dongle
    // may have gone meanwhile.
    if (!host.openPort()) {
        host.showOpenFailed(cause);
        refresh();
        return;
    }
    setState(State::WaitingForPing);
    show(CaptureHost::Status::WaitingForPing);
    host.setNodeTimerRunning(true);
    if (byDeviceChange)
        holdingOff = true;
    emit captureStarted();
}

void CaptureController::stopCapture(bool byDeviceChange, bool pausing)
{
    host.setNodeTimerRunning(false);
    // The close failure is shown by the host; the capture counts as ended all the same.
    const bool wasCapturing = isCapturing();
    if (wasCapturing)
        host.closePort();
    // Before the signals, so that a slot reading state() finds the capture ended.
    setIdle();
    if (byDeviceChange)
        holdingOff = true;
    if (!wasCapturing)
        return;
    if (pausing)
        emit capturePaused();
    else
        emit captureStopped();
}

void CaptureController::setIdle()
{
    setState(listed ? State::Idle : State::NoDongle);
    show(listed ? CaptureHost::Status::Idle : CaptureHost::Status::Disconnected);
}

void CaptureController::setState(State state)
{
    // Setting the same state again emits nothing.
    if (state == current)
        return;
    qCDebug(lsmApp) << "capture" << current << "->" << state;
    current = state;
    emit stateChanged(state);
}

void CaptureController::show(CaptureHost::Status status)
{
    host.showStatus(status);
}

void CaptureController::endHoldOff()
{
    holdingOff = false;
}
