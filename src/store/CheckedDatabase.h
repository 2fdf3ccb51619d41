#pragma once

#include <QList>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// What a file of one kind must hold for this program to take it.
struct DatabaseKind
{
    struct Table
    {
        const char* name;
        QList<const char*> columns;
    };
    // As the messages name it: "session", "site".
    const char* noun;
    // PRAGMA user_version; a file with another number is refused.
    int version;
    QList<Table> tables;
    // The longest string or blob read.
    int maxValueBytes;
};

// An SQLite file that may come from anyone, opened and checked before any of
// its rows is read: it is SQLite, whole, of the version and with the tables
// and columns of its kind, stored tables only, its schema untrusted and its
// values bounded. Any failure closes it and leaves a message naming the file
// and the reason.
class CheckedDatabase
{
public:
    CheckedDatabase() = default;
    ~CheckedDatabase();
    CheckedDatabase(const CheckedDatabase&) = delete;
    CheckedDatabase& operator=(const CheckedDatabase&) = delete;

    bool open(const QString& path, const DatabaseKind& kind, bool writable);
    void close();
    bool isOpen() const { return db != nullptr; }
    sqlite3* handle() const { return db; }
    QString errorString() const { return error; }
    QString path() const { return filePath; }

    // Closes the file and keeps "Cannot open FILE: reason."; false.
    bool fail(const QString& reason);
    // True for a result that is no error; otherwise fail() with its reason.
    bool check(int rc);
    bool prepare(sqlite3_stmt*& statement, const char* sql);
    // A statement kept while the file is open: close() finalizes it and sets
    // it to nullptr, so that no statement outlives its connection.
    bool prepareKept(sqlite3_stmt*& statement, const char* sql);
    // Runs statements without results; fail() on an error.
    bool exec(const char* sql);

private:
    bool hasColumns(const DatabaseKind::Table& table, QString& missing);

    sqlite3* db = nullptr;
    QList<sqlite3_stmt**> kept;
    QString filePath;
    QString error;
    QString noun;
    int maxValueBytes = 0;
};
