/*
 * Builds the menu bar's menus and carries out the entries that belong to no shared action. Choices
 * that concern the rest of the program leave through the callbacks in run, while the guide and the
 * sessions folder are handed to the desktop here. The recent sessions are read from WindowMemory
 * each time their menu opens. When a file or folder can't be opened, its path goes to the status
 * bar.
 */
#include "app/WindowMenus.h"

#include "app/WindowMemory.h"
#include "model/Settings.h"
#include "store/SessionFolder.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QUrl>

// The window is also the QObject parent, so this object is deleted with it and the reference stays
// valid for the menu handlers.
WindowMenus::WindowMenus(QMainWindow& window, const Actions& actions, Callbacks callbacks)
    : QObject(&window), window(window), run(std::move(callbacks))
{
    QMenuBar* bar = window.menuBar();
    file = bar->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    file->addAction(actions.openSession);
    recent = file->addMenu(tr("&Recent sessions"));
    recent->setObjectName(QStringLiteral("recentMenu"));
    // Read when opened: a session may have been replayed or deleted since.
    connect(recent, &QMenu::aboutToShow, this, &WindowMenus::fillRecent);
    // Filled once now as well, so that the menu has an entry before it is first opened.
    fillRecent();
    QAction* folder = file->addAction(tr("Open sessions &folder"));
    folder->setObjectName(QStringLiteral("sessionsFolderAct"));
    connect(folder, &QAction::triggered, this, &WindowMenus::openSessionsFolder);
    file->addSeparator();
    site = file->addMenu(tr("S&ite"));
    site->setObjectName(QStringLiteral("siteMenu"));
    // QMenu hides its entries' tooltips unless told otherwise.
    site->setToolTipsVisible(true);
    file->addSeparator();
    file->addAction(actions.exportTo);
    file->addSeparator();
    QAction* quit = file->addAction(tr("&Quit"));
    quit->setObjectName(QStringLiteral("quitAct"));
    quit->setShortcut(QKeySequence(tr("Ctrl+Q")));
    // Closed as by the title bar: the capture ends and the window is remembered.
    connect(quit, &QAction::triggered, &window, &QMainWindow::close);

    view = bar->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    QAction* overview = view->addAction(tr("&Overview of the network"));
    overview->setObjectName(QStringLiteral("overviewAct"));
    overview->setToolTip(tr("A small picture of the whole network in the map's corner while the "
                            "map shows only part of it"));
    overview->setCheckable(true);
    // Set before the connection is made, so that restoring the stored choice does not call
    // showOverview; only later changes do.
    overview->setChecked(Settings::showOverview());
    connect(overview, &QAction::toggled, this, [this](bool on) { run.showOverview(on); });

    help = bar->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction* guide = help->addAction(tr("User's &guide"));
    guide->setObjectName(QStringLiteral("guideAct"));
    guide->setShortcut(QKeySequence(tr("F1")));
    connect(guide, &QAction::triggered, this, &WindowMenus::showGuide);
    help->addAction(actions.about);
}

void WindowMenus::fillRecent()
{
    // Deletes the entries of the last filling, which the menu owns, and their connections go with
    // them.
    recent->clear();
    const QStringList paths = WindowMemory::recentSessions();
    for (int i = 0; i < paths.size(); ++i) {
        const QString& path = paths[i];
        // Numbered for the keyboard, named by file; the tooltip has the folder.
        QAction* entry = recent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(
            QFileInfo(path).completeBaseName().replace(QLatin1Char('&'), QLatin1String("&&"))));
        // The entry shows just the file's name without its last suffix, with each ampersand
        // doubled so that it is drawn and not taken for a key mark: R&D as the first session
        // becomes "&1 R&&D". The name is put in after the number, so a %1 inside it stays as it
        // is. Since recentSessions returns at most eight paths, one digit is enough.
        entry->setToolTip(QDir::toNativeSeparators(path));
        // The path is captured by value, as the list it comes from ends with this method.
        connect(entry, &QAction::triggered, this, [this, path] { run.openRecent(path); });
    }
    // A disabled entry stands in, so an empty list still explains itself.
    if (paths.isEmpty())
        recent->addAction(tr("No session opened yet"))->setEnabled(false);
    recent->setToolTipsVisible(true);
}

void WindowMenus::showGuide()
{
    // Asked for at each call, not kept. A missing file is told apart from one that no viewer
    // opens, as the two need different messages.
    const QString path = run.guidePath();
    if (!QFileInfo::exists(path))
        window.statusBar()->showMessage(
            tr("The user's guide is not at %1").arg(QDir::toNativeSeparators(path)), whereShownMs);
    else
        openOrTellWhere(path, tr("No viewer opened the user's guide; it is %1"));
}

void WindowMenus::openSessionsFolder()
{
    // Made now if no capture has been recorded yet, so that there is a place to show.
    QDir().mkpath(SessionFolder::defaultPath());
    openOrTellWhere(SessionFolder::defaultPath(),
                    tr("Nothing opened the sessions folder; it is %1"));
}

// The text must contain %1, where the path goes. A false result from openUrl is what brings up the
// message, which stays for whereShownMs, 20 seconds, unless another replaces it.
void WindowMenus::openOrTellWhere(const QString& path, const QString& whereText)
{
    // Whoever has no viewer for it can still find it by its path.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        window.statusBar()->showMessage(whereText.arg(QDir::toNativeSeparators(path)),
                                        whereShownMs);
}
