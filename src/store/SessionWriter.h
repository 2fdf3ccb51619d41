#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

class QThread;
class SessionWriterWorker;
struct SessionQueue;

// Records one session file. The entry points only queue a row (no disk, no
// lock held for longer than an append), so they are cheap enough for the
// capture path; a thread of the writer's own, with its own connection, commits
// what was queued every commitIntervalMs in one transaction, in WAL mode, so a
// killed program loses at most the last interval or so.
//
// Any failure (a folder that cannot be written, a full disk) is reported once
// through failed(); from then on rows are dropped and the capture goes on.
class SessionWriter : public QObject
{
    Q_OBJECT

public:
    static constexpr int commitIntervalMs = 250;
    using Meta = QList<QPair<QString, QString>>;

    explicit SessionWriter(QObject* parent = nullptr);
    // Commits what is queued and closes the file.
    ~SessionWriter() override;

    // Creates the file (never over an existing one) with its schema and meta.
    // Returns at once; a failure comes through failed().
    void start(const QString& path, const Meta& meta);
    // Commits what is queued, closes the file and waits for that.
    void finish();
    // Caps the file at this many pages, as a full disk would; for trials.
    void setPageLimit(int pages) { pageLimit = pages; }

    bool isRecording() const;
    QString path() const { return filePath; }

    void recordFrame(qint64 tMs, const QByteArray& bytes, const QString& status);
    // `role` is a text that outlives the writer ("router", "end-device"...).
    void recordReport(qint64 tMs, int address, int parent, int depth, const char* role,
                      int temperatureC, int voltageTenths);
    void recordEvent(qint64 tMs, const QString& kind, const QString& detail);

signals:
    // Once per session; the message names the file and the reason.
    void failed(const QString& message);
    // After each transaction, with the number of rows it wrote.
    void committed(int rows);

private:
    std::shared_ptr<SessionQueue> rows;
    QThread* thread = nullptr;
    SessionWriterWorker* worker = nullptr;
    QString filePath;
    int pageLimit = 0;
    bool running = false;
};
