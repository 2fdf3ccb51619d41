#pragma once

#include <QString>

class NetworkView;
class QWidget;

// What the window exports: a session's reports as CSV, the map as PNG or SVG.
namespace Export {

// Asks where to, offering the three kinds; the kind picked gives a name
// without a suffix its own. Empty when the user cancels.
QString askPath(QWidget* parent);

// By the path's suffix. `sessionPath` is the session whose reports go into a
// CSV (empty: none recorded yet). Empty on success, else a sentence that
// names the file and the reason.
QString write(const QString& path, const QString& sessionPath, NetworkView& view,
              const QString& title);

} // namespace Export
