#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMainWindow;
class QMenu;

// The File, View and Help menus. They offer the window's own actions where it has
// them (Open session, Export, About), so that a key, a toolbar button and a
// menu entry are one action; the rest are made here and carried out by the
// window through the callbacks.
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
        std::function<void()> openSessionsFolder;
        std::function<void()> showGuide;
        std::function<void(bool on)> showOverview;
    };

    WindowMenus(QMainWindow& window, const Actions& actions, Callbacks callbacks);

    QMenu* fileMenu() const { return file; }
    QMenu* viewMenu() const { return view; }
    QMenu* helpMenu() const { return help; }
    QMenu* recentMenu() const { return recent; }

private:
    void fillRecent();

    Callbacks run;
    QMenu* file = nullptr;
    QMenu* recent = nullptr;
    QMenu* view = nullptr;
    QMenu* help = nullptr;
};
