#pragma once

#include "store/SessionWriter.h"

#include <QObject>
#include <QString>
#include <functional>

class CaptureController;
struct SensorReport;

// Keeps each capture in a session file: a session begins with the first
// capture, or with a Start that clears the nodes, goes on across Pause and
// Start, and ends at Stop or when the recorder goes. No widgets: the window
// connects the capture's state and shows failed().
class Site;

class SessionRecorder : public QObject
{
    Q_OBJECT

public:
    // Sessions go to `folder`; empty for the per-user sessions folder.
    explicit SessionRecorder(const QString& folder = QString(), QObject* parent = nullptr);
    ~SessionRecorder() override;

    // Deletes the sessions older than the stored number of days, but `open`.
    int removeOldSessions(const QString& open = {});

    // The capture's state as the controller has it: whether it runs, whether
    // the next Start clears the nodes (Stop) and the port it reads.
    void followCapture(bool capturing, bool nextStartClears, const QString& port);
    // The same, from the controller's state changes; `port` names the port in use.
    void follow(const CaptureController& controller, const std::function<QString()>& port);
    void endSession();

    bool isRecording() const { return writer.isRecording(); }
    QString sessionPath() const { return writer.path(); }
    SessionWriter& sessionWriter() { return writer; }
    // Each session names the site in use at its start; it must outlive the recorder.
    void setSite(const Site* names) { site = names; }

    void recordReport(const SensorReport& report);
    // The line's cuts: raw bytes with "ok", "bad-fcs", "unknown" or "dropped".
    void recordFrame(qint64 tMs, const QByteArray& bytes, const QString& status);
    void recordEvent(qint64 tMs, const QString& kind, const QString& detail);

signals:
    void sessionStarted(const QString& path);
    // Once per session; the message names the file and the reason.
    void failed(const QString& message);

private:
    void beginSession(const QString& port);

    QString folder;
    const Site* site = nullptr;
    SessionWriter writer;
    bool inSession = false;
};
