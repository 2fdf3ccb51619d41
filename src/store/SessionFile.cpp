/*
 * Reads a recorded session back out of its SQLite file. open() hands CheckedDatabase the tables
 * and columns a session must have, then prepares one kept query per row table; the three row
 * readers run theirs through readChunk(), which does the paging, and supply a lambda that turns a
 * row into a struct. The position in a table is the rowid the caller holds in `after`, so the
 * object keeps no reading position of its own. meta() and frameSpan() prepare statements of their
 * own and finalize them before returning. SessionWriter runs the schema text kept here, so its
 * inserts and these queries depend on the same columns.
 */
#include "store/SessionFile.h"

#include <sqlite3.h>

namespace {
// The longest string or blob read: a run of dropped bytes is at most the
// scanner's 8 KiB buffer, a frame 258 bytes, a text a few KiB.
constexpr int maxValueBytes = 16 * 1024;

// The names must match those in createStatements() below; a column added there for reading belongs
// here as well.
const DatabaseKind& sessionKind()
{
    static const DatabaseKind kind{
        "session",
        SessionSchema::version,
        {
            {"meta", {"key", "value"}},
            {"frames", {"t_ms", "bytes", "status"}},
            {"reports",
             {"t_ms", "address", "parent", "depth", "role", "temperature_c", "voltage_v"}},
            {"events", {"t_ms", "kind", "detail"}},
        },
        maxValueBytes};
    return kind;
}

// The byte count is passed, so text with a zero byte inside arrives whole. A NULL column gives a
// null pointer with length 0 and so a null string.
QString text(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}
} // namespace

// SessionWriter inserts with VALUES and no column names, so the order of the columns is part of
// the contract. No table declares an integer primary key; rows are paged by SQLite's implicit
// rowid. The number in user_version is written out here and has to move together with
// SessionSchema::version.
const char* SessionSchema::createStatements()
{
    return "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
           "CREATE TABLE frames(t_ms INTEGER, bytes BLOB, status TEXT);"
           "CREATE TABLE reports(t_ms INTEGER, address INTEGER, parent INTEGER, depth INTEGER,"
           " role TEXT, temperature_c INTEGER, voltage_v REAL);"
           "CREATE TABLE events(t_ms INTEGER, kind TEXT, detail TEXT);"
           "PRAGMA user_version = 1;";
}

SessionFile::~SessionFile()
{
    close();
}

void SessionFile::close()
{
    db.close();
}

// Paging asks for rowids above the last one seen instead of using OFFSET, so a late chunk costs no
// more to find than an early one. The chain stops at the first step that fails.
bool SessionFile::open(const QString& path)
{
    return db.open(path, sessionKind(), false) &&
           db.prepareKept(framesQuery, "SELECT rowid, t_ms, bytes, status FROM frames"
                                       " WHERE rowid > ? ORDER BY rowid LIMIT ?") &&
           db.prepareKept(reportsQuery,
                          "SELECT rowid, t_ms, address, parent, depth, role, temperature_c,"
                          " voltage_v FROM reports WHERE rowid > ? ORDER BY rowid LIMIT ?") &&
           db.prepareKept(eventsQuery, "SELECT rowid, t_ms, kind, detail FROM events"
                                       " WHERE rowid > ? ORDER BY rowid LIMIT ?");
}

// An empty result can mean no open file, a query that could not be prepared, or a table without
// rows.
QHash<QString, QString> SessionFile::meta()
{
    QHash<QString, QString> values;
    sqlite3_stmt* statement = nullptr;
    if (!db.isOpen() ||
        sqlite3_prepare_v2(db.handle(), "SELECT key, value FROM meta", -1, &statement, nullptr))
        return values;
    while (sqlite3_step(statement) == SQLITE_ROW)
        values.insert(text(statement, 0), text(statement, 1));
    sqlite3_finalize(statement);
    return values;
}

// `after` moves row by row, so after an error it stands at the last row handed to `take`. With
// rowids 1, 2 and 3 and `max` 2, a call from 0 takes 1 and 2 and leaves 2; the next takes 3; a
// further one takes nothing and leaves `after` at 3, which is how a caller sees the end.
bool SessionFile::readChunk(sqlite3_stmt* query, qint64& after, int max,
                            const std::function<void(sqlite3_stmt*)>& take)
{
    if (!query)
        return false;
    // The statement still stands where the previous call left it, and SQLite refuses new bindings
    // until it is reset.
    sqlite3_reset(query);
    sqlite3_bind_int64(query, 1, after);
    sqlite3_bind_int(query, 2, max);
    int rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        // A damaged tree can hand a row back again, and the reader would
        // never get past it.
        const qint64 rowid = sqlite3_column_int64(query, 0);
        if (rowid <= after)
            return db.fail(QStringLiteral("it is damaged"));
        after = rowid;
        take(query);
    }
    return db.check(rc);
}

bool SessionFile::readFrames(qint64& after, int max, QList<SessionFrame>& out)
{
    // Column 0 is the rowid that readChunk() uses, so the fields start at 1. The blob is copied
    // into the QByteArray because SQLite's pointer is good only until the next step.
    return readChunk(framesQuery, after, max, [&out](sqlite3_stmt* row) {
        SessionFrame frame;
        frame.tMs = sqlite3_column_int64(row, 1);
        frame.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(row, 2)),
                                 sqlite3_column_bytes(row, 2));
        frame.status = text(row, 3);
        out.append(std::move(frame));
    });
}

bool SessionFile::readEvents(qint64& after, int max, QList<SessionEvent>& out)
{
    return readChunk(eventsQuery, after, max, [&out](sqlite3_stmt* row) {
        out.append(SessionEvent{sqlite3_column_int64(row, 1), text(row, 2), text(row, 3)});
    });
}

bool SessionFile::readReports(qint64& after, int max, QList<SessionReport>& out)
{
    return readChunk(reportsQuery, after, max, [&out](sqlite3_stmt* row) {
        SessionReport report;
        report.tMs = sqlite3_column_int64(row, 1);
        report.address = sqlite3_column_int(row, 2);
        report.parent = sqlite3_column_int(row, 3);
        report.depth = sqlite3_column_int(row, 4);
        report.role = text(row, 5);
        report.temperatureC = sqlite3_column_int(row, 6);
        report.voltageV = sqlite3_column_double(row, 7);
        out.append(std::move(report));
    });
}

// Without frames the first query yields no row, and both targets keep their values.
bool SessionFile::frameSpan(qint64& firstMs, qint64& lastMs)
{
    // Rows are in time order, so the ends of the rowid order are the ends in time.
    const char* const queries[] = {"SELECT t_ms FROM frames ORDER BY rowid LIMIT 1",
                                   "SELECT t_ms FROM frames ORDER BY rowid DESC LIMIT 1"};
    qint64* const targets[] = {&firstMs, &lastMs};
    for (int i = 0; i < 2; ++i) {
        sqlite3_stmt* statement = nullptr;
        if (!db.prepare(statement, queries[i]))
            return false;
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            *targets[i] = sqlite3_column_int64(statement, 0);
        // Finalized before `rc` is judged, so that the early return leaks no statement.
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW) {
            db.check(rc);
            return false;
        }
    }
    return true;
}
