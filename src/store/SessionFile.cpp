#include "store/SessionFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <sqlite3.h>

namespace {
const char sqliteMagic[] = "SQLite format 3";
constexpr int headerSize = 100;
// The longest string or blob read: a run of dropped bytes is at most the
// scanner's 8 KiB buffer, a frame 258 bytes, a text a few KiB.
constexpr int maxValueBytes = 16 * 1024;

struct Table
{
    const char* name;
    QList<const char*> columns;
};

const QList<Table>& tables()
{
    static const QList<Table> list = {
        {"meta", {"key", "value"}},
        {"frames", {"t_ms", "bytes", "status"}},
        {"reports", {"t_ms", "address", "parent", "depth", "role", "temperature_c", "voltage_v"}},
        {"events", {"t_ms", "kind", "detail"}},
    };
    return list;
}

QString text(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// The header's own count of pages, or 0 when the header does not vouch for it.
qint64 expectedSize(const QByteArray& header)
{
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    qint64 pageSize = qFromBigEndian<quint16>(bytes + 16);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 changeCounter = qFromBigEndian<quint32>(bytes + 24);
    const quint32 pages = qFromBigEndian<quint32>(bytes + 28);
    const quint32 validFor = qFromBigEndian<quint32>(bytes + 92);
    return validFor == changeCounter ? pageSize * pages : 0;
}

// Offsets 18 and 19 hold 2 in a database in write-ahead-log mode.
bool inWalMode(const QByteArray& header)
{
    return header.at(18) == 2 && header.at(19) == 2;
}
} // namespace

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
    sqlite3_finalize(framesQuery);
    sqlite3_finalize(reportsQuery);
    sqlite3_finalize(eventsQuery);
    framesQuery = reportsQuery = eventsQuery = nullptr;
    sqlite3_close(db);
    db = nullptr;
}

bool SessionFile::fail(const QString& reason)
{
    close();
    error = QStringLiteral("Cannot open %1: %2.").arg(filePath, reason);
    return false;
}

bool SessionFile::check(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return true;
    case SQLITE_NOTADB:
        return fail(QStringLiteral("it is not a session file"));
    case SQLITE_CORRUPT:
        return fail(QStringLiteral("it is damaged"));
    case SQLITE_TOOBIG:
        return fail(QStringLiteral("it holds a value larger than %1 bytes").arg(maxValueBytes));
    default:
        return fail(QStringLiteral("it cannot be read (%1)")
                        .arg(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))));
    }
}

bool SessionFile::open(const QString& path)
{
    close();
    filePath = path;
    error.clear();

    QFile file(path);
    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("there is no such file"));
    if (QFileInfo(path).isDir())
        return fail(QStringLiteral("it is a folder"));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
    const QByteArray header = file.read(headerSize);
    // A file cut before the end of the magic text is a truncated one.
    const QByteArray magic = QByteArray::fromRawData(sqliteMagic, sizeof sqliteMagic);
    if (!magic.startsWith(header.left(magic.size())))
        return fail(QStringLiteral("it is not a session file"));
    if (header.size() < headerSize)
        return fail(QStringLiteral("it is truncated"));
    // With a write-ahead log beside it the file may lag its header while a
    // capture checkpoints; only a finished session is measured.
    const bool walMissing = !QFileInfo::exists(path + QStringLiteral("-wal"));
    if (walMissing && file.size() < expectedSize(header))
        return fail(QStringLiteral("it is truncated"));
    file.close();

    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK)
        return check(rc);
    sqlite3_busy_timeout(db, 2000);
    // The file may come from anyone: its schema runs no function with side
    // effects, cannot be written through, and no value it yields is huge.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, maxValueBytes);

    sqlite3_stmt* statement = nullptr;
    if (!prepare(statement, "PRAGMA user_version"))
        return false;
    const int step = sqlite3_step(statement);
    const int found = step == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
    sqlite3_finalize(statement);
    if (!check(step))
        return false;
    // A session still being written, or killed, keeps its schema in the log
    // until a checkpoint: copied alone, the file looks empty.
    if (found == 0 && walMissing && inWalMode(header))
        return fail(QStringLiteral("the session was not closed and its -wal file is missing"));
    if (found != SessionSchema::version)
        return fail(QStringLiteral("it is a session of format %1; this program reads format %2")
                        .arg(found)
                        .arg(SessionSchema::version));

    for (const Table& table : tables()) {
        QString missing;
        if (!hasColumns(table.name, table.columns, missing))
            return isOpen() ? fail(missing) : false;
    }
    return prepare(framesQuery, "SELECT rowid, t_ms, bytes, status FROM frames WHERE rowid > ?"
                                " ORDER BY rowid LIMIT ?") &&
           prepare(reportsQuery,
                   "SELECT rowid, t_ms, address, parent, depth, role, temperature_c,"
                   " voltage_v FROM reports WHERE rowid > ? ORDER BY rowid LIMIT ?") &&
           prepare(eventsQuery, "SELECT rowid, t_ms, kind, detail FROM events WHERE rowid > ?"
                                " ORDER BY rowid LIMIT ?");
}

bool SessionFile::prepare(sqlite3_stmt*& statement, const char* sql)
{
    return check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr));
}

bool SessionFile::hasColumns(const char* table, const QList<const char*>& columns, QString& missing)
{
    sqlite3_stmt* statement = nullptr;
    // Only a stored table: a view or a virtual table could compute rows
    // without end.
    if (!prepare(statement, "SELECT count(*) FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE"
                            " AND NOT coalesce(type = 'table' AND rootpage > 0"
                            " AND sql LIKE 'CREATE TABLE %', 0)"))
        return false;
    sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
    const int found = sqlite3_step(statement);
    const bool computed = found == SQLITE_ROW && sqlite3_column_int(statement, 0) > 0;
    sqlite3_finalize(statement);
    if (!check(found))
        return false;
    if (computed) {
        missing = QStringLiteral("its \"%1\" is not a stored table").arg(QLatin1String(table));
        return false;
    }
    if (!prepare(statement, "SELECT name FROM pragma_table_info(?)"))
        return false;
    sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
    QList<QByteArray> names;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        names.append(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    if (!check(rc))
        return false;
    if (names.isEmpty()) {
        missing = QStringLiteral("it has no table \"%1\"").arg(QLatin1String(table));
        return false;
    }
    for (const char* column : columns) {
        if (!names.contains(column)) {
            missing = QStringLiteral("its table \"%1\" has no column \"%2\"")
                          .arg(QLatin1String(table), QLatin1String(column));
            return false;
        }
    }
    return true;
}

QHash<QString, QString> SessionFile::meta()
{
    QHash<QString, QString> values;
    sqlite3_stmt* statement = nullptr;
    if (!db || sqlite3_prepare_v2(db, "SELECT key, value FROM meta", -1, &statement, nullptr))
        return values;
    while (sqlite3_step(statement) == SQLITE_ROW)
        values.insert(text(statement, 0), text(statement, 1));
    sqlite3_finalize(statement);
    return values;
}

bool SessionFile::readChunk(sqlite3_stmt* query, qint64& after, int max,
                            const std::function<void(sqlite3_stmt*)>& take)
{
    if (!query)
        return false;
    sqlite3_reset(query);
    sqlite3_bind_int64(query, 1, after);
    sqlite3_bind_int(query, 2, max);
    int rc;
    while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
        // A damaged tree can hand a row back again, and the reader would
        // never get past it.
        const qint64 rowid = sqlite3_column_int64(query, 0);
        if (rowid <= after)
            return fail(QStringLiteral("it is damaged"));
        after = rowid;
        take(query);
    }
    return check(rc);
}

bool SessionFile::readFrames(qint64& after, int max, QList<SessionFrame>& out)
{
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

bool SessionFile::frameSpan(qint64& firstMs, qint64& lastMs)
{
    // Rows are in time order, so the ends of the rowid order are the ends in time.
    const char* const queries[] = {"SELECT t_ms FROM frames ORDER BY rowid LIMIT 1",
                                   "SELECT t_ms FROM frames ORDER BY rowid DESC LIMIT 1"};
    qint64* const targets[] = {&firstMs, &lastMs};
    for (int i = 0; i < 2; ++i) {
        sqlite3_stmt* statement = nullptr;
        if (!prepare(statement, queries[i]))
            return false;
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW)
            *targets[i] = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW) {
            check(rc);
            return false;
        }
    }
    return true;
}
