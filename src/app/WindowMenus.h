#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMainWindow;
class QMenu;

// The File, View and Help menus. They offer the window's own actions where it has
// them (Open session, Export, About), so that a key, a toolbar button and a
// menu entry are one action. A file they hand to the desktop that nothing
// opens is named on the status bar instead.
class WindowMenus : public QObject
{
    Q_OBJECT

public:
    struct Actions
    {
        QAction* openSession = nullptr;
        QAction* exportTo = nullptr;
        QAction* about = nullptr;
    };
    struct Callbacks
    {
        std::function<void(const QString& path)> openRecent;
        std::function<QString()> guidePath;
        std::function<void(bool on)> showOverview;
    };
    // Long enough to read, or copy out, a path.
    static constexpr int whereShownMs = 20000;

    WindowMenus(QMainWindow& window, const Actions& actions, Callbacks callbacks);

    QMenu* fileMenu() const { return file; }
    QMenu* viewMenu() const { return view; }
    QMenu* helpMenu() const { return help; }
    QMenu* recentMenu() const { return recent; }
    // File > Site, filled by whoever keeps the sites.
    QMenu* siteMenu() const { return site; }

    void showGuide();

private:
    void fillRecent();
    void openSessionsFolder();
    void openOrTellWhere(const QString& path, const QString& whereText);

    QMainWindow& window;
    Callbacks run;
    QMenu* file = nullptr;
    QMenu* recent = nullptr;
    QMenu* site = nullptr;
    QMenu* view = nullptr;
    QMenu* help = nullptr;
};
