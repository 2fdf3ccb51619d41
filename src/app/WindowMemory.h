#pragma once

#include <QRect>
#include <QStringList>

class QMainWindow;

// What the desktop keeps of the window between runs: its size, place and
// panel layout, and the sessions opened last. Kept apart from the options,
// which sessions list as the ones in force.
namespace WindowMemory {
// The sessions a File menu offers again, newest first.
constexpr int recentCount = 8;
// Where Qt's own description of the window is stored: checked before use.
inline constexpr char geometryKey[] = "Window/Geometry";
inline constexpr char layoutKey[] = "Window/Layout";

// The first window on a screen of this free area: most of it, centred, with
// room for the map beside the Nodes panel.
QRect firstGeometry(const QRect& available, const QSize& minimum);
// The stored size, place and panels, or the first window's when none are
// stored or the stored ones are refused.
void restore(QMainWindow& window);
void save(const QMainWindow& window);

QStringList recentSessions();
// Puts the session first in the list, once.
void noteSession(const QString& path);
} // namespace WindowMemory
