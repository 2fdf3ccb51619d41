/*
 * Runs a capture without a window by acting as the CaptureHost its controller calls back: the
 * controller decides when to scan, open and close the port, and the overrides here carry that out
 * on the dongle link. Reports from the link update the node list, and the alerts and events that
 * follow are printed, recorded and published through signal connections. A termination signal
 * travels as one byte through a socket pair into the event loop, which then calls end().
 * publishTo(), recordSessions() and endOnTerminationSignals() are meant to run before begin(), as
 * runHeadless() does.
 */
#include "app/headless/HeadlessCapture.h"

#include "app/AppLog.h"
#include "app/CommandLine.h"
#include "app/EventFeed.h"
#include "app/session/SessionRecorder.h"
#include "link/DeviceMonitor.h"
#include "link/PortEntry.h"
#include "model/AlertRules.h"
#include "model/EventLog.h"
#include "model/NodeList.h"
#include "model/Settings.h"
#include "protocol/DongleLink.h"

#include <QCoreApplication>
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

// Runs in signal context, where allocating, locking or calling Qt could deadlock; write() is among
// the few calls allowed there.
void onTerminationSignal(int signalNumber)
{
    // The number fits in one byte: SIGINT is 2 and SIGTERM is 15.
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// The name the port chooser would preselect.
const char dongleDescription[] = "Quillon Application UART";

// Same cadence as the window's node timer.
constexpr int nodeTickMs = 1000;
} // namespace

// The order of creation matters: the controller gets this object as its host, and the host's
// methods use the list and the link made before it.
HeadlessCapture::HeadlessCapture(QObject* parent) : QObject(parent)
{
    // Comes first, so that the settings read later are looked up under the right identity.
    Settings::setIdentity();
    nodeList = new NodeList(this);
    nodeList->insertOrUpdate(new NodeRecord, false);
    dongle = new DongleLink(this);
    controller = new CaptureController(*this, this);
    alertRules = new AlertRules(this);
    nodeTimer = new QTimer(this);
    nodeTimer->setInterval(nodeTickMs);
    connect(nodeTimer, &QTimer::timeout, this, [this] {
        // The setting is in seconds and the list ages in milliseconds: 30 becomes 30000.
        const int timeoutMs = int(Settings::nodeTimeout()) * 1000;
        const int lost = nodeList->ageNodes(timeoutMs);
        // A negative result raises no alert.
        if (lost >= 0)
            alertRules->nodeTimedOut(lost, timeoutMs);
    });

    // Before the capture's own connections, so a ping's verdict is told
    // before what it leads to.
    eventLog = new EventLog(this);
    feed = new EventFeed(*eventLog, this);
    feed->follow(*controller, *dongle, *nodeList);
    // An entry that is added and later updated gives two lines, since a line already written
    // cannot be changed.
    connect(eventLog, &EventLog::eventAdded, this,
            [this](const EventEntry& entry) { tellAt(entry.timeMs, entry.text); });
    connect(eventLog, &EventLog::eventUpdated, this,
            [this](const EventEntry& entry) { tellAt(entry.timeMs, entry.text); });

    // Slots run in the order they were connected, so a slot that followAlerts() adds to this
    // signal finds the list already updated.
    connect(dongle, &DongleLink::reportReceived, this, [this](const SensorReport& report) {
        nodeList->applyReport(quint16(report.address), report.temperature, report.voltageTenths);
    });
    feed->followAlerts(*alertRules, *dongle, *nodeList);

    publishing = new PublisherSlot(*nodeList, *dongle, this);
    connect(publishing, &PublisherSlot::problem, this, &HeadlessCapture::tell);
    connect(publishing, &PublisherSlot::connected, this, [this] {
        // Looked up when the signal comes, because publishing starts later, in begin() or
        // openPort().
        MqttPublisher* publisher = publishing->publisher();
        tell(tr("Publishing to %1 under %2.")
                 .arg(publisher->client().options().broker.host,
                      QString::fromUtf8(publisher->topicRoot())));
    });
    connect(alertRules, &AlertRules::alertRaised, publishing, &PublisherSlot::publishAlert);
    connect(dongle, &DongleLink::pingReceived, controller, &CaptureController::pingAnswered);
    connect(dongle, &DongleLink::noPingResponse, controller, &CaptureController::pingUnanswered);
    connect(dongle, &DongleLink::pingNotSent, this, [this](const QString& reason) {
        tell(tr("Not able to send the ping: %1").arg(reason));
    });
    auto* deviceMonitor = new DeviceMonitor(this);
    connect(deviceMonitor, &DeviceMonitor::devicesChanged, controller,
            &CaptureController::devicesChanged);
}

// QObject deletes children in the order they were made, which would take the node list first;
// hence the two deletions by hand.
HeadlessCapture::~HeadlessCapture()
{
    if (signalNotifier) {
        // The default handlers come back before the descriptors close, or a late signal would
        // write to a closed or reused descriptor.
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
    // The publisher says offline while what it tells of is still here; the
    // reader goes before the list it fills.
    delete publishing;
    delete dongle;
}

// With no topic root given or stored, publishing waits for openPort(), when the port's name is
// known.
void HeadlessCapture::begin()
{
    // A root of its own needs no port: say online now, and offline on the way out.
    if (rootGiven || !Settings::mqttTopicRoot().isEmpty())
        startPublishing(chosenPort);
    const PortScan scan = scanPorts();
    if (scan == PortScan::Failed)
        showScanFailed();
    // A failed scan also gets this line, after its own message, since a later device change can
    // still bring the dongle.
    if (scan != PortScan::DongleListed)
        tell(tr("Waiting for the dongle to be plugged in."));
    controller->initialProbe(scan == PortScan::DongleListed);
}

void HeadlessCapture::recordSessions(const QString& folder)
{
    // A second call changes nothing; connecting twice would record each report twice.
    if (sessions)
        return;
    sessions = new SessionRecorder(folder, this);
    sessions->removeOldSessions();
    connect(dongle, &DongleLink::reportReceived, sessions, &SessionRecorder::recordReport);
    connect(dongle, &DongleLink::frameCut, sessions, [this](const LineCut& cut) {
        sessions->recordFrame(cut.timeMs, cut.bytes,
                              QLatin1String(LineCut::statusName(cut.status)));
    });
    // The session keeps the time the event happened, while the printed line carries the entry's
    // timeMs.
    connect(eventLog, &EventLog::eventAdded, sessions, [this](const EventEntry& entry) {
        sessions->recordEvent(entry.happenedMs, EventLog::kindName(entry.kind), entry.detail);
    });
    // The port is passed as a function because chosenPort is still empty when this runs before the
    // first scan.
    sessions->follow(*controller, [this] { return chosenPort; });
    connect(sessions, &SessionRecorder::failed, this, &HeadlessCapture::tell);
    connect(sessions, &SessionRecorder::sessionStarted, this,
            [this](const QString& path) { tell(tr("Recording to %1").arg(path)); });
}

void HeadlessCapture::publishTo(const QString& brokerUrl, const QString& topicRoot)
{
    publishing->setOverrides(brokerUrl, topicRoot);
    // Remembered for begin(), which may then publish before a port is found.
    rootGiven = !topicRoot.isEmpty();
}

bool HeadlessCapture::checkPublishing(QString& reason) const
{
    return publishing->check(reason);
}

void HeadlessCapture::startPublishing(const QString& portName)
{
    // An empty text means there is nothing to tell.
    const QString problem = publishing->startFor(portName);
    if (!problem.isEmpty())
        tell(problem);
}

void HeadlessCapture::endOnTerminationSignals()
{
    if (signalNotifier)
        return;
    // On failure the handlers are not installed, so both signals keep their default effect and end
    // the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        tell(tr("Not able to watch for SIGTERM: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    // The pair and its reader exist before the handlers do, so the first signal already has
    // somewhere to go.
    signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier, &QSocketNotifier::activated, this,
            &HeadlessCapture::readTerminationSignal);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal resume where they can, instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void HeadlessCapture::readTerminationSignal()
{
    char byte = 0;
    if (::read(signalPipe[0], &byte, 1) != 1)
        return;
    // Only these two signals are installed, so a byte that is not SIGINT stands for SIGTERM.
    tell(tr("Ending on %1.").arg(QLatin1String(byte == SIGINT ? "SIGINT" : "SIGTERM")));
    end();
}

void HeadlessCapture::end()
{
    if (ended)
        return;
    // Set before the shutdown, so that a second signal or a nested call returns above and
    // finished() is emitted once.
    ended = true;
    // The capture stops first, while the recorder and the publisher can still take what its ending
    // brings.
    controller->shutdown();
    if (sessions)
        sessions->endSession();
    // Says offline and disconnects cleanly.
    publishing->stop();
    emit finished();
}

void HeadlessCapture::tell(const QString& text)
{
    tellAt(QDateTime::currentMSecsSinceEpoch(), text);
}

void HeadlessCapture::tellAt(qint64 timeMs, const QString& text)
{
    const QString line =
        QDateTime::fromMSecsSinceEpoch(timeMs).toString(Qt::ISODateWithMs) + u' ' + text;
    std::fprintf(stderr, "%s\n", qPrintable(line));
    // Flushed per line, so that a log reading the stream sees each event as it happens.
    std::fflush(stderr);
    emit told(line);
}

CaptureHost::PortScan HeadlessCapture::scanPorts()
{
    if (!dongle->refreshPortList())
        return PortScan::Failed;
    // The first matching entry wins. Without a match chosenPort keeps its old value, which
    // portName() reports as the last capture's port.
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
    // Started before the port opens, so that publishing is set up when the first report arrives.
    startPublishing(chosenPort);
    if (!dongle->openPort(chosenPort))
        return false;
    feed->portOpened(chosenPort);
    return true;
}

void HeadlessCapture::showOpenFailed(StartCause)
{
    // The event log's line has told why; with nobody to answer a box, the
    // next device change tries again.
}

bool HeadlessCapture::closePort()
{
    if (!dongle->closePort())
        return false;
    // Told only once the port has really closed; on failure the caller gets false and the feed
    // hears nothing.
    feed->portClosed();
    return true;
}

void HeadlessCapture::clearNodes()
{
    nodeList->clearNodes();
    // Reset together with the list, so that alert state does not outlive the nodes it was about.
    alertRules->reset();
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
    // Indexed by the enumerator's value, so the texts must stay in the order of Status and cover
    // each of its values.
    QString text = QLatin1String(texts[int(status)]);
    // chosenPort outlives the connection, so it is left out when disconnected; otherwise the line
    // reads like "Connected and idle. (ttyUSB0)".
    if (status != Status::Disconnected && !chosenPort.isEmpty())
        text += QStringLiteral(" (%1)").arg(chosenPort);
    tell(text);
}

int runHeadless(const CommandLine& command)
{
    HeadlessCapture capture;
    capture.publishTo(command.brokerUrl, command.topicRoot);
    QString reason;
    // Checked after the overrides are set, since they are part of what is judged, and before
    // anything is recorded or opened.
    if (!capture.checkPublishing(reason)) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return CommandLine::misuse;
    }
    capture.recordSessions();
    capture.endOnTerminationSignals();
    // Queued, because quit() has no effect before exec() runs; if begin() already led to
    // finished(), the quit waits for the loop.
    QObject::connect(&capture, &HeadlessCapture::finished, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    capture.begin();
    return QCoreApplication::exec();
}
