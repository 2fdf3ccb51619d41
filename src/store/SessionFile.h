#pragma once

#include "store/CheckedDatabase.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

// A session file: one capture kept in an SQLite database (docs/sessions.md).
namespace SessionSchema {
// Stored as PRAGMA user_version; a file with another number is refused.
constexpr int version = 1;
inline constexpr char suffix[] = ".lsmsession";
// The statements that make an empty file a session.
const char* createStatements();
} // namespace SessionSchema

// One cut of the line as recorded: the raw bytes and what the scanner made of
// them ("ok", "bad-fcs", "unknown" or "dropped").
struct SessionFrame
{
    qint64 tMs = 0;
    QByteArray bytes;
    QString status;
};

// One decoded report with its place in the tree.
struct SessionReport
{
    qint64 tMs = 0;
    int address = 0;
    int parent = 0;
    int depth = 0;
    QString role; // "router" or "end-device"
    int temperatureC = 0;
    double voltageV = 0;
};

// One line of the event log as recorded.
struct SessionEvent
{
    qint64 tMs = 0;
    QString kind;
    QString detail;
};

// Reads a session read-only, also one a running capture still writes. Rows
// come in the order they were recorded, which is their time order, a chunk at
// a time so that a day of capture never has to fit in memory.
class SessionFile
{
public:
    SessionFile() = default;
    ~SessionFile();
    SessionFile(const SessionFile&) = delete;
    SessionFile& operator=(const SessionFile&) = delete;

    // False when the file is not a session this program reads; errorString()
    // then names the file and the reason.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return db.isOpen(); }
    QString errorString() const { return db.errorString(); }
    QString path() const { return db.path(); }

    QHash<QString, QString> meta();

    // Appends up to `max` rows recorded after row `after` and moves `after`
    // past them; start from 0. False on a read error (see errorString()).
    bool readFrames(qint64& after, int max, QList<SessionFrame>& out);
    bool readReports(qint64& after, int max, QList<SessionReport>& out);
    bool readEvents(qint64& after, int max, QList<SessionEvent>& out);
    // The times of the first and the last frame; false when there is none.
    bool frameSpan(qint64& firstMs, qint64& lastMs);

private:
    bool readChunk(sqlite3_stmt* query, qint64& after, int max,
                   const std::function<void(sqlite3_stmt*)>& take);

    CheckedDatabase db;
    sqlite3_stmt* framesQuery = nullptr;
    sqlite3_stmt* reportsQuery = nullptr;
    sqlite3_stmt* eventsQuery = nullptr;
};
