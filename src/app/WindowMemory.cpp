#include "app/WindowMemory.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <algorithm>

namespace {
const char recentKey[] = "Window/RecentSessions";
// What Qt writes is a few hundred bytes; anything far larger is not its.
constexpr qsizetype largestStoredLayout = 64 * 1024;
constexpr qsizetype longestPath = 4096;
// The share of the screen's free area the first window takes.
constexpr qreal firstShare = 0.9;

QByteArray stored(const char* key)
{
    const QByteArray bytes = QSettings().value(QLatin1String(key)).toByteArray();
    return bytes.size() <= largestStoredLayout ? bytes : QByteArray();
}
} // namespace

namespace WindowMemory {

QRect firstGeometry(const QRect& available, const QSize& minimum)
{
    const QSize size = (QSizeF(available.size()) * firstShare).toSize().expandedTo(minimum);
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(available.center());
    // A screen smaller than the smallest window: its top left corner stays in sight.
    placed.moveTopLeft(
        QPoint(std::max(placed.left(), available.left()), std::max(placed.top(), available.top())));
    return placed;
}

void restore(QMainWindow& window)
{
    const QByteArray geometry = stored(geometryKey);
    if (geometry.isEmpty() || !window.restoreGeometry(geometry)) {
        const QScreen* screen =
            window.screen() ? window.screen() : QGuiApplication::primaryScreen();
        if (screen)
            window.setGeometry(firstGeometry(screen->availableGeometry(), window.minimumSize()));
        return;
    }
    // Panels and toolbars are matched by name: one the program no longer has is skipped.
    const QByteArray layout = stored(layoutKey);
    if (!layout.isEmpty())
        window.restoreState(layout);
}

void save(const QMainWindow& window)
{
    QSettings store;
    store.setValue(QLatin1String(geometryKey), window.saveGeometry());
    store.setValue(QLatin1String(layoutKey), window.saveState());
}

QStringList recentSessions()
{
    QStringList kept;
    const QStringList paths = QSettings().value(QLatin1String(recentKey)).toStringList();
    for (const QString& path : paths) {
        if (kept.size() == recentCount)
            break;
        // Sessions deleted since, or by age, are not offered.
        if (path.size() <= longestPath && !kept.contains(path) && QFileInfo(path).isFile())
            kept.append(path);
    }
    return kept;
}

void noteSession(const QString& path)
{
    QStringList paths = recentSessions();
    const QString full = QFileInfo(path).absoluteFilePath();
    paths.removeAll(full);
    paths.prepend(full);
    QSettings().setValue(QLatin1String(recentKey), paths.mid(0, recentCount));
}

} // namespace WindowMemory
