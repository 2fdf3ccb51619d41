#pragma once

#include <QCoreApplication>
#include <functional>

class CaptureController;
class FindNodeField;
class NetworkView;
class PortChooser;
class QAction;
class QMainWindow;
class QToolBar;

// The window's toolbar actions with their keys, and the toolbars that carry
// them: capture, port, help and map (with Find and Focus). What an action does that is
// not the capture's or the map's is the window's, through the callbacks.
class WindowActions
{
    Q_DECLARE_TR_FUNCTIONS(WindowActions)

public:
    struct Callbacks
    {
        std::function<void()> showSettings;
        std::function<void()> showHelp;
        std::function<void()> showAbout;
    };

    WindowActions(QMainWindow& window, CaptureController& capture, NetworkView& view,
                  PortChooser& ports, const Callbacks& callbacks);

    QAction* start = nullptr;
    QAction* pause = nullptr;
    QAction* stop = nullptr;
    QAction* refresh = nullptr;
    QAction* settings = nullptr;
    QAction* help = nullptr;
    QAction* about = nullptr;
    QAction* fit = nullptr;
    QAction* arrange = nullptr;
    // The map over the site's floor plan, or the tree; the site's side
    // (app/site/PlanActions) drives it.
    QAction* plan = nullptr;

private:
    void createToolBars(QMainWindow& window, NetworkView& view, PortChooser& ports);
};
