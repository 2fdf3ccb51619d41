/*
 * Gives new sessions their file names and deletes old ones by those names. The two halves are tied
 * together: what newSessionPath() builds from timeFormat, the counter and the suffix must match
 * the pattern in removeOlderThan(), or such files would pile up unremoved.
 */
#include "store/SessionFolder.h"

#include "store/SessionFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
// No colons, which Windows does not allow in file names; names in this form also sort by time.
const char timeFormat[] = "yyyy-MM-dd_HH-mm-ss";
} // namespace

QString SessionFolder::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/sessions/");
}

// A start at 14:03:07 on 2026-12-16 gives 2026-12-16_14-03-07.lsmsession, then
// 2026-12-16_14-03-07-2.lsmsession if that exists. The name is not reserved here; SessionWriter
// claims it when it creates the file.
QString SessionFolder::newSessionPath(const QString& folder, const QDateTime& start)
{
    const QDir dir(folder);
    const QString stem = start.toLocalTime().toString(QLatin1String(timeFormat));
    QString name = stem + QLatin1String(SessionSchema::suffix);
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = stem + u'-' + QString::number(n) + QLatin1String(SessionSchema::suffix);
    return dir.filePath(name);
}

int SessionFolder::removeOlderThan(const QString& folder, int days, const QDateTime& now,
                                   const QString& keep)
{
    // Only names this program gives, so that a file the user put there is safe.
    static const QRegularExpression ours(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}(-\\d+)?\\.lsmsession$"));
    // Whatever the days stored, a session of the last day stays.
    const QDateTime limit = now.addDays(-qMax(days, 1));
    // Canonical paths make the comparison hold when `keep` is spelled another way, such as through
    // a link. For a file that does not exist the result is empty and protects nothing.
    const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).canonicalFilePath();
    int removed = 0;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*") + QLatin1String(SessionSchema::suffix)},
                                   QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        if (!ours.match(file.fileName()).hasMatch() || file.lastModified() >= limit ||
            (!kept.isEmpty() && file.canonicalFilePath() == kept))
            continue;
        // The companions go only after the session itself is gone: a -wal file beside a surviving
        // database may hold committed rows.
        if (QFile::remove(file.filePath())) {
            QFile::remove(file.filePath() + QStringLiteral("-wal"));
            QFile::remove(file.filePath() + QStringLiteral("-shm"));
            ++removed;
        }
    }
    return removed;
}
