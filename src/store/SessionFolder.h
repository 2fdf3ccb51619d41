#pragma once

#include <QDateTime>
#include <QString>

// Where sessions are kept and for how long.
namespace SessionFolder {
// The per-user sessions folder, with a trailing slash.
QString defaultPath();
// A file in `folder` named by the local start time, with "-2", "-3"... added
// when that name is taken.
QString newSessionPath(const QString& folder, const QDateTime& start);
// Deletes the sessions in `folder` last written more than `days` days (one at
// the least) before `now`, with their WAL companions; `keep`, the session open,
// and everything else is left alone. Returns how many.
int removeOlderThan(const QString& folder, int days, const QDateTime& now,
                    const QString& keep = {});
} // namespace SessionFolder
