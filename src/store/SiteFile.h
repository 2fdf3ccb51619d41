#pragma once

#include "model/Site.h"
#include "store/CheckedDatabase.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// A site file: what the user knows of one network, in an SQLite database
// (docs/sites.md). The site's name is the file's name without its suffix.
namespace SiteSchema {
// Stored as PRAGMA user_version; a file with another number is refused.
constexpr int version = 1;
inline constexpr char suffix[] = ".lsmsite";
// The statements that make an empty file a site.
const char* createStatements();
// The largest value read: a floor plan's picture.
constexpr int maxValueBytes = 64 << 20;
} // namespace SiteSchema

// Opens a site for reading and writing. Every write is one transaction, done
// before the call returns: a program killed at any moment leaves the file as
// it was before or after the write, never between.
class SiteFile
{
public:
    SiteFile() = default;
    ~SiteFile();
    SiteFile(const SiteFile&) = delete;
    SiteFile& operator=(const SiteFile&) = delete;

    // False when the file is not a site this program reads; errorString()
    // then names the file and the reason.
    bool open(const QString& path);
    // Makes an empty site at `path`, never over an existing file, and opens it.
    bool create(const QString& path);
    void close();
    bool isOpen() const { return db.isOpen(); }
    QString errorString() const { return error.isEmpty() ? db.errorString() : error; }
    QString path() const { return db.path(); }
    // "Default" for Default.lsmsite.
    QString title() const;
    static QString titleOf(const QString& path);

    // Every node's entry, bounded as Site bounds them; rows with an address
    // outside 0 to 0xFFFF are passed over.
    bool read(QHash<int, SiteEntry>& entries);
    // The entries of these addresses as `site` now holds them; a node the
    // site no longer knows is removed.
    bool write(const Site& site, const QList<int>& addresses);
    // The routers folded and the focus's rows, bounded as the map takes them.
    bool readMap(QSet<int>& folded, QHash<QString, QString>& focus);
    // Both in place of what the file held, in one transaction.
    bool writeMap(const QSet<int>& folded, const QHash<QString, QString>& focus);
    // The floor plan, empty when the file has none. False, naming the file
    // and the reason, for a plan row out of bounds (format, size, place,
    // scale or dim).
    bool readPlan(FloorPlan& plan);
    // In place of the file's plan; an empty plan removes it.
    bool writePlan(const FloorPlan& plan);
    // The plan's place, scale and dim alone, its picture left as the file
    // holds it: a picture of many megabytes is not written again for a fade.
    bool writePlanFrame(const FloorPlan& plan);
    // Why a plan could not be kept; empty when it can.
    static QString planFault(const FloorPlan& plan);
    // A copy of the whole site, plan and all, at `path`, which must not exist.
    bool saveCopy(const QString& path);

private:
    bool writeFailed(const QString& target);

    CheckedDatabase db;
    sqlite3_stmt* readNodes = nullptr;
    sqlite3_stmt* removeNode = nullptr;
    sqlite3_stmt* insertNode = nullptr;
    QString error;
};
