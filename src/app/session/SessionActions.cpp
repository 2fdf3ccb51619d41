/*
 * Provides the open and export actions, each of which runs a file dialog and emits the chosen
 * path, leaving the work to whoever is connected.
 */
#include "app/session/SessionActions.h"

#include "app/session/Export.h"
#include "store/SessionFile.h"
#include "store/SessionFolder.h"

#include <QAction>
#include <QFileDialog>
#include <QIcon>

SessionActions::SessionActions(QWidget* parent) : QObject(parent)
{
    // The parent widget owns the action, while this object is the connection's context.
    openAct =
        new QAction(QIcon(QStringLiteral(":/images/ButtonOpen.png")), tr("&Open session…"), parent);
    openAct->setObjectName(QStringLiteral("openSessionAct"));
    openAct->setShortcut(QKeySequence::Open);
    openAct->setToolTip(tr("Replay a recorded session. (Ctrl+O)"));
    connect(openAct, &QAction::triggered, this, [this, parent] {
        // The dialog starts in the default sessions folder, and its filter is built from the
        // schema's suffix, so the two cannot drift apart.
        const QString path = QFileDialog::getOpenFileName(
            parent, tr("Open session"), SessionFolder::defaultPath(),
            tr("Sessions (*%1)").arg(QLatin1String(SessionSchema::suffix)));
        // Cancelling gives an empty path, and nothing is emitted.
        if (!path.isEmpty())
            emit openRequested(path);
    });
    exportAct =
        new QAction(QIcon(QStringLiteral(":/images/ButtonExport.png")), tr("&Export…"), parent);
    exportAct->setObjectName(QStringLiteral("exportAct"));
    exportAct->setToolTip(tr("Export the session's reports as CSV, or the map as a picture."));
    connect(exportAct, &QAction::triggered, this, [this, parent] {
        // The path already has a suffix here, added from the chosen filter if the user typed none.
        const QString path = Export::askPath(parent);
        if (!path.isEmpty())
            emit exportRequested(path);
    });
}
