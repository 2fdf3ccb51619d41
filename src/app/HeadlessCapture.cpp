/*
 * Runs a capture from the event loop without any window, acting as the host that the capture
 * controller calls back. begin() scans for the dongle and hands the result to the controller,
 * which then uses the private overrides to open and close the port, run the node timer and show
 * its status. Reports go from the dongle link into the node list, and ping verdicts and device
 * changes go to the controller. A termination signal travels through a socket pair into the event
 * loop and ends in end(), which shuts the controller down before finished() is emitted.
 */
#include "HeadlessCapture.h"

#include "AppLog.h"
#include "DeviceMonitor.h"
#include "DongleLink.h"
#include "NodeList.h"
#include "PortEntry.h"
#include "Settings.h"

#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The handler may only write to a descriptor; the event loop reads the other end.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where write() is allowed but most Qt and library calls are not. The
// signal number fits in the one byte sent (SIGINT is 2, SIGTERM 15) and tells the reader which
// signal came.
void onTerminationSignal(int signalNumber)
{
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// The name the port chooser would preselect.
const char dongleDescription[] = "Quillon Application UART";

// Same cadence as the window's node timer.
constexpr int nodeTickMs = 1000;
} // namespace

HeadlessCapture::HeadlessCapture(QObject* parent) : QObject(parent)
{
    Settings::setIdentity();
    nodeList = new NodeList(this);
    nodeList->insertOrUpdate(new NodeRecord, false);
    dongle = new DongleLink(this);
    controller = new CaptureController(*this, this);
    nodeTimer = new QTimer(this);
    nodeTimer->setInterval(nodeTickMs);
    // The timeout setting is in seconds and ageNodes() is given milliseconds: 30 becomes 30000. It
    // is read at each tick, so a changed setting counts from the next one.
    connect(nodeTimer, &QTimer::timeout, this,
            [this] { nodeList->ageNodes(int(Settings::nodeTimeout()) * 1000); });

    connect(dongle, &DongleLink::reportReceived, this, [this](const SensorReport& report) {
        nodeList->applyReport(quint16(report.address), report.temperature, report.voltageTenths);
    });
    connect(dongle, &DongleLink::pingReceived, controller, &CaptureController::pingAnswered);
    connect(dongle, &DongleLink::noPingResponse, controller, &CaptureController::pingUnanswered);
    connect(dongle, &DongleLink::openFailed, this,
            [this](const QString& port, int, const QString& reason) {
                tell(tr("Not able to open %1: %2").arg(port, reason));
            });
    connect(dongle, &DongleLink::closeFailed, this, [this](const QString& reason) {
        tell(tr("Not able to close the port: %1").arg(reason));
    });
    connect(dongle, &DongleLink::pingNotSent, this, [this](const QString& reason) {
        tell(tr("Not able to send the ping: %1").arg(reason));
    });
    auto* deviceMonitor = new DeviceMonitor(this);
    connect(deviceMonitor, &DeviceMonitor::devicesChanged, controller,
            &CaptureController::devicesChanged);
}

HeadlessCapture::~HeadlessCapture()
{
    // The default handlers are restored before the descriptors are closed, so that a late signal
    // cannot make the handler write to a closed one.
    if (signalNotifier) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
    // The reader goes before the list it fills.
    delete dongle;
}

void HeadlessCapture::begin()
{
    const PortScan scan = scanPorts();
    if (scan == PortScan::Failed)
        showScanFailed();
    // A failed scan gets this line as well, after its own message, and the controller is told that
    // no dongle is listed.
    if (scan != PortScan::DongleListed)
        tell(tr("Waiting for the dongle to be plugged in."));
    controller->initialProbe(scan == PortScan::DongleListed);
}

void HeadlessCapture::endOnTerminationSignals()
{
    if (signalNotifier)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        tell(tr("Not able to watch for SIGTERM: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    // The pair and its notifier exist before the handlers are installed, so the first signal
    // already has a descriptor to write to and a reader.
    signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier, &QSocketNotifier::activated, this,
            &HeadlessCapture::readTerminationSignal);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are restarted where the system allows it, instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void HeadlessCapture::readTerminationSignal()
{
    char byte = 0;
    if (::read(signalPipe[0], &byte, 1) != 1)
        return;
    tell(tr("Ending on %1.").arg(QLatin1String(byte == SIGINT ? "SIGINT" : "SIGTERM")));
    end();
}

void HeadlessCapture::end()
{
    if (ended)
        return;
    // Set before the shutdown, so a second signal or a call made during the shutdown returns at
    // once and finished() is emitted only once.
    ended = true;
    controller->shutdown();
    emit finished();
}

void HeadlessCapture::tell(const QString& text)
{
    const QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + text;
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
    emit told(line);
}

// Takes the first entry that contains the description. When the listing fails or no entry matches,
// chosenPort keeps its earlier value, which is how portName() can still name the last port.
CaptureHost::PortScan HeadlessCapture::scanPorts()
{
    if (!dongle->refreshPortList())
        return PortScan::Failed;
    for (const QString& entry : dongle->portList()) {
        if (entry.contains(QLatin1String(dongleDescription))) {
            chosenPort = portNameFromEntry(entry);
            return PortScan::DongleListed;
        }
    }
    return PortScan::DongleMissing;
}

bool HeadlessCapture::openPort()
{
    return dongle->openPort(chosenPort);
}

bool HeadlessCapture::closePort()
{
    return dongle->closePort();
}

void HeadlessCapture::clearNodes()
{
    nodeList->clearNodes();
}

void HeadlessCapture::setNodeTimerRunning(bool running)
{
    if (running)
        nodeTimer->start();
    else
        nodeTimer->stop();
}

void HeadlessCapture::showScanFailed()
{
    tell(tr("Not able to list the serial ports."));
}

// The status value is the index into the texts, so their order has to follow the enum and a new
// status needs its text at the same position. With port ttyUSB0 chosen, the idle status reads
// "Connected and idle. (ttyUSB0)".
void HeadlessCapture::showStatus(Status status)
{
    // The window's status texts, without the blanks that keep its label steady.
    const char* const texts[] = {
        "Disconnected.",
        "Connected and idle.",
        "Connected but no response.",
        "Wait for ping response...",
        "Connected and reading.",
    };
    QString text = QLatin1String(texts[int(status)]);
    if (status != Status::Disconnected && !chosenPort.isEmpty())
        text += QStringLiteral(" (%1)").arg(chosenPort);
    tell(text);
}
