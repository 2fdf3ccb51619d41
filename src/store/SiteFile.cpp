/*
 * Stores a site in an SQLite file: names, notes and places of nodes, folded routers, the focus,
 * and one floor plan. create() lays down the schema and ends in open(), which checks the file and
 * prepares the node statements that read() and write() use; the other methods prepare theirs as
 * they need them. Reading limits sizes in the SQL itself, before values come into memory. Writes
 * of several statements run in one transaction, which ends in COMMIT or in writeFailed(), where
 * the reason is kept and the changes are undone.
 */
#include "store/SiteFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cmath>
#include <sqlite3.h>

namespace {
// A place further out than this is no place the map could show.
constexpr double farthestPlace = 1e7;

// Tables and columns open() expects; they have to name the same ones as createStatements().
const DatabaseKind& siteKind()
{
    static const DatabaseKind kind{
        "site",
        SiteSchema::version,
        {
            {"meta", {"key", "value"}},
            {"nodes", {"address", "name", "note", "tree_x", "tree_y", "plan_x", "plan_y"}},
            {"plan", {"id", "format", "image", "x", "y", "scale", "dim"}},
            {"folds", {"address"}},
            {"focus", {"key", "value"}},
        },
        SiteSchema::maxValueBytes};
    return kind;
}

// A NULL column becomes a null string.
QString text(sqlite3_stmt* statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// Both coordinates present and within reach, or none.
std::optional<QPointF> place(sqlite3_stmt* statement, int column)
{
    // The type has to be asked, because SQLite reads NULL as 0.0 and a missing place would turn
    // into the origin.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL ||
        sqlite3_column_type(statement, column + 1) == SQLITE_NULL)
        return std::nullopt;
    const double x = sqlite3_column_double(statement, column);
    const double y = sqlite3_column_double(statement, column + 1);
    // The limit itself still counts as within reach: x = 1e7 is kept, x = 10000001 gives no place.
    // One bad coordinate drops the pair.
    if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > farthestPlace ||
        std::abs(y) > farthestPlace)
        return std::nullopt;
    return QPointF(x, y);
}

// The counterpart of place(): `column` and the one after it are set together, so half a place is
// never stored. Bind positions count from 1, while the columns place() reads count from 0.
void bindPlace(sqlite3_stmt* statement, int column, const std::optional<QPointF>& at)
{
    if (at) {
        sqlite3_bind_double(statement, column, at->x());
        sqlite3_bind_double(statement, column + 1, at->y());
    } else {
        sqlite3_bind_null(statement, column);
        sqlite3_bind_null(statement, column + 1);
    }
}

// The UTF-8 bytes end with this function, so SQLite is told to take its own copy.
void bindText(sqlite3_stmt* statement, int column, const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    sqlite3_bind_text(statement, column, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}
} // namespace

// The CHECK on id allows a single floor plan per site. In `nodes` and `folds` the address is the
// rowid itself, so an address occurs once and ordering by rowid means ordering by address.
// user_version is written out here and must change together with SiteSchema::version.
const char* SiteSchema::createStatements()
{
    return "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
           "CREATE TABLE nodes(address INTEGER PRIMARY KEY, name TEXT, note TEXT,"
           " tree_x REAL, tree_y REAL, plan_x REAL, plan_y REAL);"
           "CREATE TABLE plan(id INTEGER PRIMARY KEY CHECK (id = 1), format TEXT, image BLOB,"
           " x REAL, y REAL, scale REAL, dim REAL);"
           "CREATE TABLE folds(address INTEGER PRIMARY KEY);"
           "CREATE TABLE focus(key TEXT PRIMARY KEY, value TEXT);"
           "PRAGMA user_version = 1;";
}

SiteFile::~SiteFile()
{
    close();
}

void SiteFile::close()
{
    db.close();
}

// Drops only the last suffix, so a file named hall.v2.abc has the title hall.v2.
QString SiteFile::titleOf(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

QString SiteFile::title() const
{
    return titleOf(path());
}

// In the node query ?3 is both the largest address and the base of the limit: addresses 0 to 9
// would be ten rows, hence the + 1. Rows outside the range are skipped, not reported. The chain
// ends at the first step that fails.
bool SiteFile::open(const QString& path)
{
    error.clear();
    // Values are cut in the query, so a huge name never comes into memory.
    return db.open(path, siteKind(), true) &&
           db.prepareKept(readNodes,
                          "SELECT address, substr(name, 1, ?1), substr(note, 1, ?2), tree_x,"
                          " tree_y, plan_x, plan_y FROM nodes WHERE address BETWEEN 0 AND ?3"
                          " ORDER BY rowid LIMIT ?3 + 1") &&
           db.prepareKept(removeNode, "DELETE FROM nodes WHERE address = ?") &&
           db.prepareKept(insertNode, "INSERT INTO nodes(address, name, note, tree_x, tree_y,"
                                      " plan_x, plan_y) VALUES (?, ?, ?, ?, ?, ?, ?)");
}

// The site open before is closed first, and stays closed if making the new one fails.
bool SiteFile::create(const QString& path)
{
    close();
    error.clear();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("Cannot make %1: the folder %2 cannot be made.").arg(path, folder);
        return false;
    }
    // Claimed first, so that another site of the same name is never written over.
    QFile claim(path);
    // NewOnly fails if the file exists, so past this point the file is one made here.
    if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        error = QStringLiteral("Cannot make %1: %2.").arg(path, claim.errorString());
        return false;
    }
    claim.close();
    sqlite3* made = nullptr;
    // A connection of its own builds the schema in one transaction, and the first step that fails
    // ends the chain. There is no SQLITE_OPEN_CREATE, as the claim has already made the file.
    const bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &made,
                                    SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                    sqlite3_exec(made, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
                    sqlite3_exec(made, SiteSchema::createStatements(), nullptr, nullptr, nullptr) ==
                        SQLITE_OK &&
                    sqlite3_exec(made, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Fetched before the close, after which the connection can no longer be asked.
    const QString reason = QString::fromUtf8(sqlite3_errmsg(made));
    sqlite3_close(made);
    if (!ok) {
        // Without this the empty claim would stay behind and a second try under the same name
        // would be refused.
        QFile::remove(path);
        error = QStringLiteral("Cannot make %1: %2.").arg(path, reason);
        return false;
    }
    // The new file passes the same checks as any other and gets its statements prepared.
    return open(path);
}

// Adds to `entries` without clearing it, and replaces an entry whose address is already there. If
// reading fails partway, the entries read so far remain.
bool SiteFile::read(QHash<int, SiteEntry>& entries)
{
    error.clear();
    if (!readNodes)
        return false;
    sqlite3_reset(readNodes);
    sqlite3_bind_int(readNodes, 1, Site::maxNameLength);
    sqlite3_bind_int(readNodes, 2, Site::maxNoteLength);
    sqlite3_bind_int(readNodes, 3, Site::largestAddress);
    int rc;
    while ((rc = sqlite3_step(readNodes)) == SQLITE_ROW) {
        SiteEntry entry;
        // substr() counts code points, and one code point can take two units in a QString, so
        // cleaned() is given the limit as well.
        entry.name = Site::cleaned(text(readNodes, 1), Site::maxNameLength);
        entry.note = Site::cleaned(text(readNodes, 2), Site::maxNoteLength);
        entry.treePlace = place(readNodes, 3);
        entry.planPlace = place(readNodes, 5);
        // A node with nothing left after cleaning is passed over, just as write() stores no row
        // for an empty entry.
        if (!entry.isEmpty())
            entries.insert(sqlite3_column_int(readNodes, 0), std::move(entry));
    }
    // Ends the run here instead of at the next read; `rc` already holds how it went.
    sqlite3_reset(readNodes);
    return db.check(rc);
}

// The message is taken before the ROLLBACK, which would overwrite it. Where no transaction is open
// the ROLLBACK fails without effect, so single statements can use this too. `target` is the file
// named in the message, which for saveCopy() is the copy. Returns false so that callers can return
// it directly.
bool SiteFile::writeFailed(const QString& target)
{
    error = QStringLiteral("Cannot write %1: %2.")
                .arg(target, QString::fromUtf8(sqlite3_errmsg(db.handle())));
    sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

// Brings the rows of the given addresses in line with `site` and leaves other rows alone. Each is
// deleted and, unless its entry is empty, inserted again, so clearing a node's last value removes
// its row. An address listed twice ends up with one row.
bool SiteFile::write(const Site& site, const QList<int>& addresses)
{
    error.clear();
    if (!isOpen()) {
        error = QStringLiteral("Cannot write the site: none is open.");
        return false;
    }
    sqlite3* handle = db.handle();
    // IMMEDIATE takes the write lock now, so a file locked by another writer is refused before any
    // change is made.
    if (sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return writeFailed(path());
    for (int address : addresses) {
        sqlite3_reset(removeNode);
        sqlite3_bind_int(removeNode, 1, address);
        if (sqlite3_step(removeNode) != SQLITE_DONE)
            return writeFailed(path());
        const SiteEntry entry = site.entry(address);
        if (entry.isEmpty())
            continue;
        sqlite3_reset(insertNode);
        sqlite3_bind_int(insertNode, 1, address);
        bindText(insertNode, 2, entry.name);
        bindText(insertNode, 3, entry.note);
        bindPlace(insertNode, 4, entry.treePlace);
        bindPlace(insertNode, 6, entry.planPlace);
        if (sqlite3_step(insertNode) != SQLITE_DONE)
            return writeFailed(path());
    }
    // Leaves both statements idle before the COMMIT and ready for the next write.
    sqlite3_reset(removeNode);
    sqlite3_reset(insertNode);
    if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return writeFailed(path());
    return true;
}

// Adds to both containers without clearing them. The folds are read to the end and checked before
// the focus is asked for, so a failure there leaves `focus` untouched.
bool SiteFile::readMap(QSet<int>& folded, QHash<QString, QString>& focus)
{
    error.clear();
    if (!isOpen())
        return false;
    // Bounded in the queries: a router is folded once, and a focus has a few
    // short parts.
    sqlite3_stmt* folds = nullptr;
    if (!db.prepare(folds, "SELECT address FROM folds WHERE address BETWEEN 1 AND 65535"
                           " ORDER BY rowid LIMIT 65536"))
        return false;
    int rc;
    while ((rc = sqlite3_step(folds)) == SQLITE_ROW)
        folded.insert(sqlite3_column_int(folds, 0));
    sqlite3_finalize(folds);
    if (!db.check(rc))
        return false;
    sqlite3_stmt* parts = nullptr;
    if (!db.prepare(parts, "SELECT substr(key, 1, 32), substr(value, 1, 256) FROM focus"
                           " ORDER BY rowid LIMIT 16"))
        return false;
    // Keys are cut to 32 characters in the query; should two become equal, the later row wins.
    while ((rc = sqlite3_step(parts)) == SQLITE_ROW)
        focus.insert(text(parts, 0), text(parts, 1));
    sqlite3_finalize(parts);
    return db.check(rc);
}

// Replaces the stored folds and focus as a whole. Because the deletes and inserts share a
// transaction, a failure brings back what was there before.
bool SiteFile::writeMap(const QSet<int>& folded, const QHash<QString, QString>& focus)
{
    error.clear();
    if (!isOpen()) {
        error = QStringLiteral("Cannot write the site: none is open.");
        return false;
    }
    sqlite3* handle = db.handle();
    // sqlite3_exec() stops at the first statement that fails. If BEGIN is refused the deletes do
    // not run, which matters because outside a transaction they would take effect at once.
    if (sqlite3_exec(handle, "BEGIN IMMEDIATE; DELETE FROM folds; DELETE FROM focus;", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        return writeFailed(path());
    // `bind` receives the iterator and not the value, since a QHash gives its key and value
    // through the iterator while a QSet has just the element. The loop stops at the first failed
    // insert.
    const auto insertAll = [handle](const char* sql, const auto& rows, const auto& bind) {
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &insert, nullptr) != SQLITE_OK)
            return false;
        bool ok = true;
        for (auto row = rows.cbegin(); ok && row != rows.cend(); ++row) {
            sqlite3_reset(insert);
            bind(insert, row);
            ok = sqlite3_step(insert) == SQLITE_DONE;
        }
        // Finalized on success and failure alike, so that no insert is pending when the caller
        // commits or rolls back.
        sqlite3_finalize(insert);
        return ok;
    };
    const bool written =
        insertAll("INSERT INTO folds(address) VALUES (?)", folded,
                  [](sqlite3_stmt* insert, auto row) { sqlite3_bind_int(insert, 1, *row); }) &&
        insertAll("INSERT INTO focus(key, value) VALUES (?, ?)", focus,
                  [](sqlite3_stmt* insert, auto row) {
                      bindText(insert, 1, row.key());
                      bindText(insert, 2, row.value());
                  });
    // The COMMIT is tried only if both lists went in.
    if (!written || sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return writeFailed(path());
    return true;
}

// Returns what is wrong with `plan`, or a null string if nothing is. The texts have no capital or
// full stop because callers set them into a sentence after a colon. Reading and writing share
// these rules, so a plan that writePlan() accepts also passes when readPlan() checks it.
QString SiteFile::planFault(const FloorPlan& plan)
{
    static const QStringList formats{QStringLiteral("png"), QStringLiteral("jpeg"),
                                     QStringLiteral("svg")};
    if (!formats.contains(plan.format))
        return QStringLiteral("its picture's format is not PNG, JPEG or SVG");
    if (plan.image.isEmpty())
        return QStringLiteral("it has no picture");
    if (plan.image.size() > SiteSchema::maxValueBytes)
        return QStringLiteral("its picture is larger than 64 MiB");
    // Both ends are allowed: a dim of 1 passes and 1.01 does not. The finite test also turns away
    // NaN.
    const auto within = [](double value, double low, double high) {
        return std::isfinite(value) && value >= low && value <= high;
    };
    if (!within(plan.origin.x(), -farthestPlace, farthestPlace) ||
        !within(plan.origin.y(), -farthestPlace, farthestPlace))
        return QStringLiteral("it lies too far from the map");
    if (!within(plan.scale, FloorPlan::smallestScale, FloorPlan::largestScale))
        return QStringLiteral("its scale is out of range");
    if (!within(plan.dim, 0, 1))
        return QStringLiteral("its dim is not from 0 to 1");
    return QString();
}

// A site without a plan is no fault: `plan` comes back empty and `error` is not set here. A stored
// plan that breaks a rule gives an empty plan too, but with false and a message.
bool SiteFile::readPlan(FloorPlan& plan)
{
    error.clear();
    plan = FloorPlan();
    if (!isOpen())
        return false;
    sqlite3_stmt* row = nullptr;
    // The size is asked first, so that an oversized picture never comes into memory.
    if (!db.prepare(row, "SELECT format, length(image), x, y, scale, dim, typeof(image),"
                         " CASE WHEN length(image) <= ?1 THEN image END FROM plan WHERE id = 1"))
        return false;
    sqlite3_bind_int(row, 1, SiteSchema::maxValueBytes);
    int rc = sqlite3_step(row);
    QString fault;
    if (rc == SQLITE_ROW) {
        // NULL would read as 0, which is a valid coordinate and a valid dim, so planFault() could
        // not tell that it was missing.
        const bool numbers = sqlite3_column_type(row, 2) != SQLITE_NULL &&
                             sqlite3_column_type(row, 3) != SQLITE_NULL &&
                             sqlite3_column_type(row, 4) != SQLITE_NULL &&
                             sqlite3_column_type(row, 5) != SQLITE_NULL;
        // Bounds a text of unknown length. The longest accepted format has four letters, so a cut
        // text of eight cannot pass for one.
        plan.format = text(row, 0).left(8);
        plan.origin = QPointF(sqlite3_column_double(row, 2), sqlite3_column_double(row, 3));
        plan.scale = sqlite3_column_double(row, 4);
        plan.dim = sqlite3_column_double(row, 5);
        // Size comes first because the query gives NULL in place of an oversized picture. A
        // missing picture has a NULL length, which reads as 0, and falls through to the type test;
        // that test also turns away text, whose length counts characters and not bytes.
        if (sqlite3_column_int64(row, 1) > SiteSchema::maxValueBytes)
            fault = QStringLiteral("its picture is larger than 64 MiB");
        else if (text(row, 6) != QLatin1String("blob"))
            fault = QStringLiteral("it has no picture");
        else if (!numbers)
            fault = QStringLiteral("its place, scale or dim is missing");
        else
            plan.image = QByteArray(static_cast<const char*>(sqlite3_column_blob(row, 7)),
                                    sqlite3_column_bytes(row, 7));
        // The rules for format, empty picture and ranges apply once the columns themselves are
        // sound.
        if (fault.isEmpty())
            fault = planFault(plan);
        // `id` is the primary key, so no second row can follow; the read counts as finished
        // without another step.
        rc = SQLITE_DONE;
    }
    // The picture was copied into `plan` above, since the blob's memory goes with the statement.
    sqlite3_finalize(row);
    if (!fault.isEmpty()) {
        // The caller gets no half-filled plan along with the error.
        plan = FloorPlan();
        error = QStringLiteral("Cannot read the floor plan of %1: %2.").arg(path(), fault);
        return false;
    }
    return db.check(rc);
}

// Replaces the stored plan. An empty `plan` means removal: it skips the check and the insert, and
// the DELETE alone is committed. The check comes before the transaction, so a refused plan leaves
// the stored one in place.
bool SiteFile::writePlan(const FloorPlan& plan)
{
    error.clear();
    if (!isOpen()) {
        error = QStringLiteral("Cannot write the site: none is open.");
        return false;
    }
    if (!plan.isEmpty()) {
        if (const QString fault = planFault(plan); !fault.isEmpty()) {
            error = QStringLiteral("Cannot write the floor plan of %1: %2.").arg(path(), fault);
            return false;
        }
    }
    sqlite3* handle = db.handle();
    // As in writeMap(), a refused BEGIN keeps the DELETE from running.
    if (sqlite3_exec(handle, "BEGIN IMMEDIATE; DELETE FROM plan;", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        return writeFailed(path());
    if (!plan.isEmpty()) {
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(handle,
                               "INSERT INTO plan(id, format, image, x, y, scale, dim)"
                               " VALUES (1, ?, ?, ?, ?, ?, ?)",
                               -1, &insert, nullptr) != SQLITE_OK)
            return writeFailed(path());
        bindText(insert, 1, plan.format);
        // The picture can be up to 64 MiB, so it is bound without a copy; `plan` outlives the
        // step.
        sqlite3_bind_blob(insert, 2, plan.image.constData(), int(plan.image.size()), SQLITE_STATIC);
        sqlite3_bind_double(insert, 3, plan.origin.x());
        sqlite3_bind_double(insert, 4, plan.origin.y());
        sqlite3_bind_double(insert, 5, plan.scale);
        sqlite3_bind_double(insert, 6, plan.dim);
        const int rc = sqlite3_step(insert);
        // The insert is finished before either COMMIT or ROLLBACK, with its result kept in `rc`.
        sqlite3_finalize(insert);
        if (rc != SQLITE_DONE)
            return writeFailed(path());
    }
    if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return writeFailed(path());
    return true;
}

// Stores a new place, scale and dim without writing the picture again. The whole plan is still
// checked, so `plan` must carry its picture and format too. With no plan stored the UPDATE matches
// no row and this still returns true. One statement is a transaction by itself, so there is no
// BEGIN.
bool SiteFile::writePlanFrame(const FloorPlan& plan)
{
    error.clear();
    // A fault in the plan is named ahead of a closed site when both apply.
    if (const QString fault = planFault(plan); !fault.isEmpty() || !isOpen()) {
        error = QStringLiteral("Cannot write the floor plan of %1: %2.")
                    .arg(path(), fault.isEmpty() ? QStringLiteral("no site is open") : fault);
        return false;
    }
    sqlite3_stmt* update = nullptr;
    if (sqlite3_prepare_v2(db.handle(),
                           "UPDATE plan SET x = ?, y = ?, scale = ?, dim = ? WHERE id = 1", -1,
                           &update, nullptr) != SQLITE_OK)
        return writeFailed(path());
    sqlite3_bind_double(update, 1, plan.origin.x());
    sqlite3_bind_double(update, 2, plan.origin.y());
    sqlite3_bind_double(update, 3, plan.scale);
    sqlite3_bind_double(update, 4, plan.dim);
    const int rc = sqlite3_step(update);
    sqlite3_finalize(update);
    if (rc != SQLITE_DONE)
        return writeFailed(path());
    return true;
}

// Writes the open site to a new file and keeps the original open; path() does not change.
bool SiteFile::saveCopy(const QString& target)
{
    error.clear();
    if (!isOpen()) {
        error = QStringLiteral("Cannot write %1: no site is open.").arg(target);
        return false;
    }
    // VACUUM INTO would accept an existing empty file. Refusing any existing one also means that
    // the removal after a failure does not hit a file that was there before.
    if (QFileInfo::exists(target)) {
        error = QStringLiteral("Cannot write %1: it exists already.").arg(target);
        return false;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        error = QStringLiteral("Cannot write %1: its folder cannot be made.").arg(target);
        return false;
    }
    sqlite3_stmt* copy = nullptr;
    // VACUUM INTO writes a consistent, compacted copy from within SQLite, including changes that
    // are still in a write-ahead log and would be missed by copying the file.
    if (sqlite3_prepare_v2(db.handle(), "VACUUM INTO ?", -1, &copy, nullptr) != SQLITE_OK)
        return writeFailed(target);
    bindText(copy, 1, target);
    const int rc = sqlite3_step(copy);
    sqlite3_finalize(copy);
    if (rc != SQLITE_DONE) {
        // Takes away a partly written copy. Removing a file does not touch the connection, so
        // writeFailed() still finds SQLite's message.
        QFile::remove(target);
        return writeFailed(target);
    }
    return true;
}
