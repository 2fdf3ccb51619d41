/*
 * Opens an SQLite file in stages, each able to refuse it: its raw header is examined as plain
 * bytes, then a connection is opened and restricted, then the version, tables and columns are
 * compared with a DatabaseKind. A refusal goes through fail(), which closes the connection and
 * words the message, so a false from open() leaves no handle behind. check() turns SQLite result
 * codes into such refusals, and prepare(), prepareKept() and exec() rest on it.
 */
#include "store/CheckedDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <sqlite3.h>

namespace {
// The array's terminating zero belongs to the magic text as well, so sizeof gives the full 16
// bytes to compare.
const char sqliteMagic[] = "SQLite format 3";
constexpr int headerSize = 100;

// The header's own count of pages, or 0 when the header does not vouch for it.
qint64 expectedSize(const QByteArray& header)
{
    // Reads up to offset 95, so the caller must have made sure of a whole header first.
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    qint64 pageSize = qFromBigEndian<quint16>(bytes + 16);
    // 65536 does not fit the 16-bit field, and the format stores it as 1.
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 changeCounter = qFromBigEndian<quint32>(bytes + 24);
    const quint32 pages = qFromBigEndian<quint32>(bytes + 28);
    const quint32 validFor = qFromBigEndian<quint32>(bytes + 92);
    // A writer that does not maintain the page count leaves the two counters unequal. With
    // 4096-byte pages and a count of 10 the result is 40960; a result of 0 lets a file of any size
    // pass the test in open().
    return validFor == changeCounter ? pageSize * pages : 0;
}

// Offsets 18 and 19 hold 2 in a database in write-ahead-log mode.
bool inWalMode(const QByteArray& header)
{
    return header.at(18) == 2 && header.at(19) == 2;
}
} // namespace

CheckedDatabase::~CheckedDatabase()
{
    close();
}

void CheckedDatabase::close()
{
    // The list holds the addresses of the callers' own pointers, so those variables must live
    // until the file is closed. Statements go first because sqlite3_close refuses a connection
    // that still has some.
    for (sqlite3_stmt** statement : std::as_const(kept)) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    kept.clear();
    sqlite3_close(db);
    db = nullptr;
}

bool CheckedDatabase::fail(const QString& reason)
{
    // The reason is a QString of its own by now, so text taken from sqlite3_errmsg survives the
    // closing.
    close();
    error = QStringLiteral("Cannot open %1: %2.").arg(filePath, reason);
    return false;
}

bool CheckedDatabase::check(int rc)
{
    // The low byte of an extended code is its primary code: 267 & 0xff is 11, SQLITE_CORRUPT.
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return true;
    case SQLITE_NOTADB:
        return fail(QStringLiteral("it is not a %1 file").arg(noun));
    case SQLITE_CORRUPT:
        return fail(QStringLiteral("it is damaged"));
    case SQLITE_TOOBIG:
        return fail(QStringLiteral("it holds a value larger than %1 bytes").arg(maxValueBytes));
    default:
        return fail(QStringLiteral("it cannot be read (%1)")
                        .arg(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc))));
    }
}

bool CheckedDatabase::prepare(sqlite3_stmt*& statement, const char* sql)
{
    return check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr));
}

bool CheckedDatabase::prepareKept(sqlite3_stmt*& statement, const char* sql)
{
    if (!prepare(statement, sql))
        return false;
    // Reached only on success: after a failure the connection is closed and there is nothing to
    // finalize.
    kept.append(&statement);
    return true;
}

bool CheckedDatabase::exec(const char* sql)
{
    return check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

bool CheckedDatabase::open(const QString& path, const DatabaseKind& kind, bool writable)
{
    close();
    filePath = path;
    error.clear();
    // The noun and the value limit are set before the first test, since the messages quote them.
    noun = QLatin1String(kind.noun);
    maxValueBytes = kind.maxValueBytes;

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
    // An empty file passes here too and is refused as truncated below, while one that holds just
    // "Hello" is named as the wrong kind.
    if (!magic.startsWith(header.left(magic.size())))
        return fail(QStringLiteral("it is not a %1 file").arg(noun));
    if (header.size() < headerSize)
        return fail(QStringLiteral("it is truncated"));
    // With a log beside it the file may lag its header while a writer
    // checkpoints or rolls back; only a file at rest is measured.
    const bool walMissing = !QFileInfo::exists(path + QStringLiteral("-wal"));
    const bool atRest = walMissing && !QFileInfo::exists(path + QStringLiteral("-journal"));
    if (atRest && file.size() < expectedSize(header))
        return fail(QStringLiteral("it is truncated"));
    // Closed before SQLite opens the file: on POSIX systems, closing a descriptor drops the locks
    // the process holds on that file, SQLite's among them.
    file.close();

    // Neither mode includes SQLITE_OPEN_CREATE, so a file that vanishes after the tests above is
    // not replaced by an empty one.
    const int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK)
        return check(rc);
    sqlite3_busy_timeout(db, 2000);
    // The file may come from anyone: its schema runs no function with side
    // effects, cannot be written through, and no value it yields is huge.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // A longer value makes its step fail with SQLITE_TOOBIG, which check() reports with this same
    // limit.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, maxValueBytes);

    sqlite3_stmt* statement = nullptr;
    if (!prepare(statement, "PRAGMA user_version"))
        return false;
    const int step = sqlite3_step(statement);
    const int found = step == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
    // Finalized after the value is read but before check(), whose failure path closes the
    // connection and needs it free of statements.
    sqlite3_finalize(statement);
    if (!check(step))
        return false;
    // A file still being written, or killed, keeps its schema in the log
    // until a checkpoint: copied alone, the file looks empty.
    if (found == 0 && walMissing && inWalMode(header))
        return fail(QStringLiteral("the %1 was not closed and its -wal file is missing").arg(noun));
    if (found != kind.version)
        return fail(QStringLiteral("it is a %1 of format %2; this program reads format %3")
                        .arg(noun)
                        .arg(found)
                        .arg(kind.version));

    // hasColumns() fails in two ways: with a finding in missing and the connection open, or after
    // check() has closed it and set the message. isOpen() tells them apart, so that an SQLite
    // error is not replaced by an empty reason.
    for (const DatabaseKind::Table& table : kind.tables) {
        QString missing;
        if (!hasColumns(table, missing))
            return isOpen() ? fail(missing) : false;
    }
    return true;
}

bool CheckedDatabase::hasColumns(const DatabaseKind::Table& table, QString& missing)
{
    // The first query counts entries of this name that are not ordinary tables. A name that is
    // absent altogether passes it with 0 and is caught by the second query, which then lists no
    // columns.
    sqlite3_stmt* statement = nullptr;
    // Only a stored table: a view or a virtual table could compute rows
    // without end.
    if (!prepare(statement, "SELECT count(*) FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE"
                            " AND NOT coalesce(type = 'table' AND rootpage > 0"
                            " AND sql LIKE 'CREATE TABLE %', 0)"))
        return false;
    sqlite3_bind_text(statement, 1, table.name, -1, SQLITE_STATIC);
    const int found = sqlite3_step(statement);
    const bool computed = found == SQLITE_ROW && sqlite3_column_int(statement, 0) > 0;
    sqlite3_finalize(statement);
    if (!check(found))
        return false;
    if (computed) {
        missing = QStringLiteral("its \"%1\" is not a stored table").arg(QLatin1String(table.name));
        return false;
    }
    if (!prepare(statement, "SELECT name FROM pragma_table_info(?)"))
        return false;
    sqlite3_bind_text(statement, 1, table.name, -1, SQLITE_STATIC);
    QList<QByteArray> names;
    int rc;
    // Each name is copied into a QByteArray, because SQLite's text is valid only until the next
    // step. The last rc tells the end of the list from an error.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        names.append(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    if (!check(rc))
        return false;
    if (names.isEmpty()) {
        missing = QStringLiteral("it has no table \"%1\"").arg(QLatin1String(table.name));
        return false;
    }
    for (const char* column : table.columns) {
        // Column names must match in case, though the table name need not; extra columns are
        // accepted.
        if (!names.contains(column)) {
            missing = QStringLiteral("its table \"%1\" has no column \"%2\"")
                          .arg(QLatin1String(table.name), QLatin1String(column));
            return false;
        }
    }
    return true;
}
