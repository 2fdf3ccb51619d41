/*
 * Turns the signals of the capture controller, the dongle link and the node list into lines of the
 * event log. The lambdas set up in follow() choose a kind, a detail and a sentence and hand them
 * to add(), directly or through addNode() or portFailed(). Alerts go another way: followAlerts()
 * passes the dongle's reports to the rules and writes what they raise to the log itself. The port
 * name is shared state: portOpened() sets it and the later ping and close lines read it, so it has
 * to be called before those can name a port.
 */
#include "app/EventFeed.h"

#include "model/AlertRules.h"

#include "app/CaptureController.h"
#include "model/NodeList.h"
#include "model/ReportClock.h"
#include "model/Settings.h"
#include "protocol/DongleLink.h"

EventFeed::EventFeed(EventLog& log, QObject* parent) : QObject(parent), log(log) {}

void EventFeed::follow(const CaptureController& capture, const DongleLink& dongle,
                       const NodeList& nodes)
{
    connect(&capture, &CaptureController::captureStarted, this,
            [this] { add(EventKind::CaptureStarted, QString(), tr("Capture started.")); });
    connect(&capture, &CaptureController::capturePaused, this,
            [this] { add(EventKind::CapturePaused, QString(), tr("Capture paused.")); });
    connect(&capture, &CaptureController::captureStopped, this,
            [this] { add(EventKind::CaptureStopped, QString(), tr("Capture stopped.")); });
    connect(&capture, &CaptureController::dongleListingChanged, this, [this](bool listed) {
        if (listed)
            add(EventKind::DonglePlugged, QString(), tr("Dongle plugged in."));
        else
            add(EventKind::DongleUnplugged, QString(), tr("Dongle unplugged."));
    });

    // A verdict that comes after the capture ended (the check armed on opening
    // runs all the same) tells nothing about it.
    connect(&dongle, &DongleLink::pingReceived, this, [this, &capture] {
        if (capture.isCapturing())
            add(EventKind::PingAnswered, port, tr("The dongle answered the ping."));
    });
    connect(&dongle, &DongleLink::noPingResponse, this, [this, &capture] {
        if (capture.isCapturing())
            add(EventKind::PingUnanswered, port, tr("No answer to the ping."));
    });
    // The name is taken from the signal because the port member changes only in portOpened() and
    // may still hold an earlier port. Filling both places with one arg() call keeps a "%1" inside
    // the reason from being replaced.
    connect(&dongle, &DongleLink::openFailed, this,
            [this](const QString& portName, int, const QString& reason) {
                portFailed(portName, reason,
                           tr("Port %1 could not be opened: %2").arg(portName, reason));
            });
    connect(&dongle, &DongleLink::closeFailed, this, [this](const QString& reason) {
        portFailed(port, reason, tr("Port %1 could not be closed: %2").arg(port, reason));
    });

    connect(&nodes, &NodeList::nodeAdded, this, [this, &nodes](int address) {
        // The sink is there from the start and never joins.
        if (address == 0)
            return;
        // A node whose record is not found is logged as an ordinary join.
        const NodeRecord* record = nodes.recordOf(address);
        if (record && record->role == NodeRole::Placeholder)
            addNode(EventKind::NodeJoined, address,
                    tr("Node %1 added as a placeholder for its children."));
        else
            addNode(EventKind::NodeJoined, address, tr("Node %1 joined."));
    });
    connect(&nodes, &NodeList::nodeSilenced, this, [this](int address) {
        addNode(EventKind::NodePlaceholder, address,
                tr("Node %1 fell silent and is kept as a placeholder for its children."));
    });
    // The timeout is read when the node goes, so the line shows the setting of that moment.
    connect(&nodes, &NodeList::nodeRemoved, this, [this](int address) {
        const QString detail = EventLog::addressDetail(address);
        add(EventKind::NodeRemoved, detail,
            tr("Node %1 removed after %2 s of silence.").arg(detail).arg(Settings::nodeTimeout()));
    });
}

void EventFeed::followAlerts(AlertRules& rules, const DongleLink& dongle, const NodeList& nodes)
{
    // The rules are the context object, so the connection ends when they are destroyed. The node
    // list is captured by reference and has to outlive the connection. A report from an address
    // without a record is passed on as not coming from a placeholder.
    connect(&dongle, &DongleLink::reportReceived, &rules,
            [&rules, &nodes](const SensorReport& report) {
                const NodeRecord* record = nodes.recordOf(report.address);
                rules.report(report.address, report.voltageTenths, report.timeMs,
                             record && record->role == NodeRole::Placeholder);
            });
    // Written when raised, among the lines that led to it: a loss is raised
    // with the removal it follows, though its moment is the last report plus
    // the timeout.
    connect(&rules, &AlertRules::alertRaised, this, [this](const Alert& alert) {
        log.addAlert(ReportClock::wallMs(), alert.timeMs, EventLog::kindOf(alert.kind),
                     Alert::addressText(alert.address), alert.text);
    });
}

void EventFeed::portOpened(const QString& portName)
{
    port = portName;
    add(EventKind::PortOpened, port, tr("Port %1 opened.").arg(port));
}

// The name is kept after the close, so a close failure that arrives later can still say which port
// it concerns.
void EventFeed::portClosed()
{
    add(EventKind::PortClosed, port, tr("Port %1 closed.").arg(port));
}

void EventFeed::add(EventKind kind, const QString& detail, const QString& text)
{
    // The recorded time during a replay, so that no line mixes in the wall clock.
    log.add(ReportClock::wallMs(), kind, detail, text);
}

void EventFeed::addNode(EventKind kind, int address, const QString& textOfAddress)
{
    const QString detail = EventLog::addressDetail(address);
    add(kind, detail, textOfAddress.arg(detail));
}

// Port and reason share the one detail field, as in "ttyUSB0: Permission denied", while the text
// is already complete.
void EventFeed::portFailed(const QString& portName, const QString& reason, const QString& text)
{
    add(EventKind::PortFailed, portName + QLatin1String(": ") + reason, text);
}
