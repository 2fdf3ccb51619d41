/*
 * Records a session through a queue shared by two threads. The record methods of SessionWriter
 * push rows into a SessionQueue; a SessionWriterWorker on its own thread swaps them out on a timer
 * and inserts them in one transaction. start() makes a fresh queue, thread and worker, and
 * finish() has the worker commit the rest and close before the thread is stopped. On a failure the
 * worker marks the queue broken, which makes further pushes return early, and reports through
 * failed().
 */
#include "store/SessionWriter.h"

#include "store/SessionFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <sqlite3.h>
#include <vector>

namespace {
enum class RowKind : quint8 { Frame, Report, Event };

// One shape for the three kinds, with the fields a kind does not use left at their defaults.
// `first` is a frame's status or an event's kind, and `second` an event's detail. The voltage
// stays in whole tenths until it is written.
struct Row
{
    RowKind kind = RowKind::Frame;
    const char* role = nullptr;
    qint64 tMs = 0;
    int address = 0;
    int parent = 0;
    int depth = 0;
    int temperatureC = 0;
    int voltageTenths = 0;
    QByteArray bytes;
    QString first;
    QString second;
};
} // namespace

// What the capture path hands the writer's thread. The flag lets the capture
// path drop rows without taking the lock once the file has failed.
struct SessionQueue
{
    std::mutex mutex;
    std::vector<Row> rows;
    std::atomic<bool> broken{false};

    // Relaxed order is enough because the flag publishes no other data. A row that slips in while
    // the worker is failing does no harm: commit() does nothing once the file is closed.
    void push(Row&& row)
    {
        if (broken.load(std::memory_order_relaxed))
            return;
        std::lock_guard<std::mutex> lock(mutex);
        rows.push_back(std::move(row));
    }
};

// Lives on the writer's thread and owns the connection.
class SessionWriterWorker : public QObject
{
    Q_OBJECT

public:
    // Runs on the thread that calls start(), so the timer is set up here but started in
    // openFile(), on the worker's own thread.
    explicit SessionWriterWorker(std::shared_ptr<SessionQueue> queue) : queue(std::move(queue))
    {
        timer.setInterval(SessionWriter::commitIntervalMs);
        connect(&timer, &QTimer::timeout, this, &SessionWriterWorker::commit);
    }
    ~SessionWriterWorker() override { closeFile(); }

    void openFile(const QString& path, const SessionWriter::Meta& meta, int pageLimit);
    void commit();
    // The timer stops first, then the rows queued since its last tick are committed while the
    // connection is still open.
    void finish()
    {
        timer.stop();
        commit();
        closeFile();
    }

signals:
    void failed(const QString& message);
    void committed(int rows);

private:
    bool fail(const QString& reason);
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == 0; }
    bool write(const Row& row);
    void closeFile();

    std::shared_ptr<SessionQueue> queue;
    // Swapped with the queue's vector at each commit, so the two buffers keep their capacity and
    // are used in turn.
    std::vector<Row> taken;
    // A child, so that it moves to the writer's thread with its owner.
    QTimer timer{this};
    QString path;
    sqlite3* db = nullptr;
    sqlite3_stmt* insertFrame = nullptr;
    sqlite3_stmt* insertReport = nullptr;
    sqlite3_stmt* insertEvent = nullptr;
};

// The flag goes up first so that the capture path stops adding rows, and the queue is emptied
// after that. Callers must fetch SQLite's message before calling, since the connection is closed
// here.
bool SessionWriterWorker::fail(const QString& reason)
{
    queue->broken.store(true);
    timer.stop();
    closeFile();
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->rows.clear();
    }
    emit failed(QStringLiteral("Recording stopped: cannot write %1: %2.").arg(path, reason));
    return false;
}

// The statements go first, because sqlite3_close() refuses a connection that still has some. Null
// handles are accepted, so this may run after a partial open or a second time from the destructor.
void SessionWriterWorker::closeFile()
{
    sqlite3_finalize(insertFrame);
    sqlite3_finalize(insertReport);
    sqlite3_finalize(insertEvent);
    insertFrame = insertReport = insertEvent = nullptr;
    sqlite3_close(db);
    db = nullptr;
}

// Runs on the writer's thread. Rows recorded meanwhile wait in the queue until the first tick
// after the timer starts.
void SessionWriterWorker::openFile(const QString& file, const SessionWriter::Meta& meta,
                                   int pageLimit)
{
    path = file;
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("the folder %1 cannot be made").arg(folder));
        return;
    }
    // Claimed first, so that a session of the same name is never written over.
    QFile claim(file);
    // NewOnly makes the check and the creation one step. The empty file left behind is a valid
    // empty database.
    if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(claim.errorString());
        return;
    }
    claim.close();

    // SQLITE_OPEN_CREATE is left out since the claim has made the file. NOMUTEX turns off SQLite's
    // own locking of the connection, which holds as long as the connection stays on the writer's
    // thread.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
        return;
    }
    if (pageLimit > 0)
        exec(QByteArray("PRAGMA max_page_count = " + QByteArray::number(pageLimit)).constData());
    // NORMAL is enough in WAL mode: a killed process loses nothing committed.
    if (!exec("PRAGMA journal_mode = WAL") || !exec("PRAGMA synchronous = NORMAL") ||
        !exec("BEGIN") || !exec(SessionSchema::createStatements())) {
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
        return;
    }
    // With OR REPLACE, a key given twice keeps its last value.
    sqlite3_stmt* insertMeta = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta VALUES (?, ?)", -1, &insertMeta, nullptr);
    for (const auto& [key, value] : meta) {
        const QByteArray k = key.toUtf8();
        const QByteArray v = value.toUtf8();
        sqlite3_bind_text(insertMeta, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insertMeta, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        sqlite3_step(insertMeta);
        sqlite3_reset(insertMeta);
    }
    sqlite3_finalize(insertMeta);
    // Schema, version number and meta were written in one transaction, so another reader sees them
    // all at once or not at all.
    if (!exec("COMMIT") ||
        sqlite3_prepare_v2(db, "INSERT INTO frames VALUES (?, ?, ?)", -1, &insertFrame, nullptr) ||
        sqlite3_prepare_v2(db, "INSERT INTO reports VALUES (?, ?, ?, ?, ?, ?, ?)", -1,
                           &insertReport, nullptr) ||
        sqlite3_prepare_v2(db, "INSERT INTO events VALUES (?, ?, ?)", -1, &insertEvent, nullptr)) {
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
        return;
    }
    timer.start();
}

// The columns are bound in the order of SessionSchema::createStatements(). False leaves the reason
// in the connection for commit() to read.
bool SessionWriterWorker::write(const Row& row)
{
    sqlite3_stmt* statement = nullptr;
    switch (row.kind) {
    case RowKind::Frame: {
        statement = insertFrame;
        const QByteArray status = row.first.toUtf8();
        sqlite3_bind_int64(statement, 1, row.tMs);
        // Bound without a copy, as the row outlives the step below. The status is a local of this
        // case and gone by then, so SQLite has to copy it.
        sqlite3_bind_blob(statement, 2, row.bytes.constData(), int(row.bytes.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(statement, 3, status.constData(), int(status.size()), SQLITE_TRANSIENT);
        break;
    }
    case RowKind::Report:
        statement = insertReport;
        sqlite3_bind_int64(statement, 1, row.tMs);
        sqlite3_bind_int(statement, 2, row.address);
        sqlite3_bind_int(statement, 3, row.parent);
        sqlite3_bind_int(statement, 4, row.depth);
        sqlite3_bind_text(statement, 5, row.role, -1, SQLITE_STATIC);
        sqlite3_bind_int(statement, 6, row.temperatureC);
        // 33 tenths are stored as 3.3 volts.
        sqlite3_bind_double(statement, 7, row.voltageTenths / 10.0);
        break;
    case RowKind::Event: {
        statement = insertEvent;
        const QByteArray kind = row.first.toUtf8();
        const QByteArray detail = row.second.toUtf8();
        sqlite3_bind_int64(statement, 1, row.tMs);
        sqlite3_bind_text(statement, 2, kind.constData(), int(kind.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 3, detail.constData(), int(detail.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    const int rc = sqlite3_step(statement);
    // Makes the statement ready for the next row's bindings; the result was saved before.
    sqlite3_reset(statement);
    return rc == SQLITE_DONE;
}

// A batch is written whole or not at all: one bad row rolls back the others taken with it and ends
// the recording.
void SessionWriterWorker::commit()
{
    if (!db)
        return;
    taken.clear();
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        // The lock covers just this exchange of buffers, so the capture path does not wait for the
        // disk.
        taken.swap(queue->rows);
    }
    if (taken.empty())
        return;
    if (!exec("BEGIN"))
        return void(fail(QString::fromUtf8(sqlite3_errmsg(db))));
    for (const Row& row : taken) {
        if (!write(row)) {
            // Read before the ROLLBACK, which would replace the connection's message with its own.
            const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
            exec("ROLLBACK");
            return void(fail(reason));
        }
    }
    if (!exec("COMMIT")) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
        exec("ROLLBACK");
        return void(fail(reason));
    }
    emit committed(int(taken.size()));
}

SessionWriter::SessionWriter(QObject* parent)
    : QObject(parent), rows(std::make_shared<SessionQueue>())
{
}

SessionWriter::~SessionWriter()
{
    finish();
}

// Turns false as soon as the worker sets the flag, which can be before failed() is delivered.
bool SessionWriter::isRecording() const
{
    return running && !rows->broken.load(std::memory_order_relaxed);
}

// Any earlier session is finished first. The new queue keeps its broken flag and leftover rows
// from reaching this one.
void SessionWriter::start(const QString& path, const Meta& meta)
{
    finish();
    filePath = path;
    rows = std::make_shared<SessionQueue>();
    thread = new QThread(this);
    thread->setObjectName(QStringLiteral("session writer"));
    // Made without a parent, because Qt does not move an object that has one to another thread.
    worker = new SessionWriterWorker(rows);
    worker->moveToThread(thread);
    connect(worker, &SessionWriterWorker::failed, this, &SessionWriter::failed);
    connect(worker, &SessionWriterWorker::committed, this, &SessionWriter::committed);
    // The worker belongs to the other thread, so it is deleted as that thread ends and not from
    // here.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    thread->start();
    running = true;
    const int limit = pageLimit;
    // Queued to the worker's event loop, with the arguments captured by value because this
    // function returns before they are used. A finish() called straight afterwards is queued
    // behind it, so the file is opened before it is closed.
    QMetaObject::invokeMethod(worker,
                              [w = worker, path, meta, limit] { w->openFile(path, meta, limit); });
}

// Blocks until the worker has committed and closed, so it must not be called on the writer's
// thread, where it would wait for itself. Calling it with nothing started does nothing. Signals
// from the last commit are queued and arrive after this returns.
void SessionWriter::finish()
{
    if (!thread)
        return;
    QMetaObject::invokeMethod(worker, &SessionWriterWorker::finish, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
    thread = nullptr;
    worker = nullptr;
    running = false;
}

// `running` and the queue pointer are not locked, so the record methods belong on the thread that
// calls start() and finish(); the lock in push() guards the rows alone.
void SessionWriter::recordFrame(qint64 tMs, const QByteArray& bytes, const QString& status)
{
    if (running)
        rows->push({RowKind::Frame, nullptr, tMs, 0, 0, 0, 0, 0, bytes, status, {}});
}

// `role` is queued as a bare pointer and read later on the writer's thread.
void SessionWriter::recordReport(qint64 tMs, int address, int parent, int depth, const char* role,
                                 int temperatureC, int voltageTenths)
{
    if (running)
        rows->push({RowKind::Report,
                    role,
                    tMs,
                    address,
                    parent,
                    depth,
                    temperatureC,
                    voltageTenths,
                    {},
                    {},
                    {}});
}

void SessionWriter::recordEvent(qint64 tMs, const QString& kind, const QString& detail)
{
    if (running)
        rows->push({RowKind::Event, nullptr, tMs, 0, 0, 0, 0, 0, {}, kind, detail});
}

#include "SessionWriter.moc"
