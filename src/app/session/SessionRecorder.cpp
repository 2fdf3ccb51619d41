/*
 * Turns the state changes of a capture into the beginning and end of a session file and passes
 * reports, frames and events to the writer. follow() connects a controller, whose signals end up
 * in followCapture(); that compares them with inSession and begins a session, ends it or leaves it
 * running. The record calls go to the writer without looking at inSession.
 */
#include "app/session/SessionRecorder.h"

#include "app/AppLog.h"
#include "app/CaptureController.h"
#include "app/Version.h"
#include "model/NodeList.h"
#include "model/Settings.h"
#include "model/Site.h"
#include "protocol/SensorReport.h"
#include "store/SessionFolder.h"

#include <QDateTime>

namespace {
const char* roleText(int address, NodeRole role)
{
    // Tested before the role, so address 0 is the sink whatever role was derived for it.
    if (address == 0)
        return "sink";
    switch (role) {
    case NodeRole::Router:
        return "router";
    case NodeRole::EndDevice:
        return "end-device";
    default:
        return "unknown";
    }
}
} // namespace

SessionRecorder::SessionRecorder(const QString& folder, QObject* parent)
    : QObject(parent), folder(folder.isEmpty() ? SessionFolder::defaultPath() : folder)
{
    connect(&writer, &SessionWriter::failed, this, &SessionRecorder::failed);
}

SessionRecorder::~SessionRecorder()
{
    // Runs before the members are destroyed, so the writer is still there to finish the file.
    endSession();
}

int SessionRecorder::removeOldSessions(const QString& open)
{
    return SessionFolder::removeOlderThan(folder, Settings::keepSessionsDays(),
                                          QDateTime::currentDateTime(), open);
}

void SessionRecorder::followCapture(bool capturing, bool nextStartClears, const QString& port)
{
    // A pause comes as capturing false with nextStartClears false: neither branch runs, inSession
    // stays set, and the next Start goes on in the same session.
    if (capturing && !inSession)
        beginSession(port);
    else if (!capturing && nextStartClears)
        endSession();
}

void SessionRecorder::follow(const CaptureController& controller,
                             const std::function<QString()>& port)
{
    // Only a running capture is passed on here; the end comes through captureStopped below. port()
    // is asked at each signal, so a session gets the port in use at that moment.
    connect(&controller, &CaptureController::stateChanged, this, [this, &controller, port] {
        if (controller.isCapturing())
            followCapture(true, controller.clearsOnStart(), port());
    });
    // Ended once the stop is told, so that its lines are in the session too.
    connect(&controller, &CaptureController::captureStopped, this, [this, &controller, port] {
        followCapture(false, controller.clearsOnStart(), port());
    });
}

void SessionRecorder::beginSession(const QString& port)
{
    // Set before the option is looked at: with recording off the session still counts as begun, so
    // switching the option on midway opens no file until the next session.
    inSession = true;
    if (!Settings::recordCaptures())
        return;
    const QDateTime start = QDateTime::currentDateTime();
    // A local time prints without its offset in ISO format. Converted to a fixed offset, it ends
    // in one, such as +02:00, and stays unambiguous elsewhere.
    SessionWriter::Meta meta = {
        {QStringLiteral("program_version"), QString::fromLatin1(lsmVersion)},
        {QStringLiteral("port"), port},
        {QStringLiteral("start_time"),
         start.toOffsetFromUtc(start.offsetFromUtc()).toString(Qt::ISODateWithMs)},
    };
    if (site)
        meta.append({QStringLiteral("site"), site->title()});
    for (Settings::Key key : Settings::keys())
        meta.append(
            {QStringLiteral("setting.") + Settings::name(key), Settings::value(key).toString()});
    const QString path = SessionFolder::newSessionPath(folder, start);
    qCDebug(lsmApp) << "recording to" << path;
    writer.start(path, meta);
    emit sessionStarted(path);
}

void SessionRecorder::endSession()
{
    inSession = false;
    writer.finish();
}

void SessionRecorder::recordReport(const SensorReport& report)
{
    NodeRole role = NodeRole::Unclassified;
    int depth = 0;
    QList<int> ancestors;
    // Role, depth and ancestors are derived from the address alone. last() needs a list with at
    // least one entry.
    NodeList::deriveAncestry(quint16(report.address), role, depth, ancestors);
    writer.recordReport(report.timeMs, report.address, ancestors.last(), depth,
                        roleText(report.address, role), report.temperature, report.voltageTenths);
}

void SessionRecorder::recordFrame(qint64 tMs, const QByteArray& bytes, const QString& status)
{
    writer.recordFrame(tMs, bytes, status);
}

void SessionRecorder::recordEvent(qint64 tMs, const QString& kind, const QString& detail)
{
    writer.recordEvent(tMs, kind, detail);
}
