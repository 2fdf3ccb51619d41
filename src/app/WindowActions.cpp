/*
 * Makes the window's actions from one table, then lays them out on four toolbars. Triggering an
 * action runs the function in its table row, which calls the capture, the map or one of the
 * window's callbacks. The window owns the actions and this class only points to them. The toolbars
 * come last because they need every action to exist.
 */
#include "app/WindowActions.h"

#include "app/CaptureController.h"
#include "app/PortChooser.h"
#include "app/map/ArrangeAsking.h"
#include "view/FindNodeField.h"
#include "view/FocusField.h"
#include "view/NetworkView.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QShortcut>
#include <QToolBar>

WindowActions::WindowActions(QMainWindow& window, CaptureController& capture, NetworkView& view,
                             PortChooser& ports, const Callbacks& callbacks)
{
    // One row per action. The row holds the address of the member to fill, so the loop below can
    // set each pointer without naming it.
    struct ActionDef
    {
        QAction** member;
        const char* objectName;
        QString text;
        const char* picture;
        QString key;
        QString toolTip;
        std::function<void()> run;
    };
    // The lambdas hold references to the capture, the view and the window, not to this
    // constructor's parameters as such, so those objects must live as long as the actions can be
    // triggered. Each tooltip spells out its key, so a changed key has to be changed in both
    // places.
    const ActionDef defs[] = {
        {&start, "startAct", tr("&Capture"), "ButtonPlayGreen", tr("F5"),
         tr("Start capturing data from COM port. (F5)"), [&capture] { capture.start(); }},
        {&pause, "pauseAct", tr("&Pause"), "ButtonPause", tr("F6"),
         tr("Pause capturing data from the COM port. (F6)"), [&capture] { capture.pause(); }},
        {&stop, "stopAct", tr("&Stop"), "ButtonStop", tr("F4"),
         tr("Stop capturing data from COM port. (F4)"), [&capture] { capture.stop(); }},
        {&refresh, "refreshAct", tr("&Refresh"), "ButtonRefresh", tr("F7"),
         tr("Refresh list of serial ports. (F7)"), [&capture] { capture.refresh(); }},
        {&settings, "settingsAct", tr("&Settings"), "ButtonSettingsBlue", tr("F8"),
         tr("Configuration (F8)"), callbacks.showSettings},
        // F1 belongs to the Help menu's guide; a second owner of F1 would make the key
        // ambiguous and dead.
        {&help, "helpAct", tr("&Help"), "ButtonHelp", QString(), tr("Help information (F1)"),
         callbacks.showHelp},
        {&about, "aboutAct", tr("&About"), "ButtonAbout", tr("F9"), tr("About information (F9)"),
         callbacks.showAbout},
        {&fit, "fitAct", tr("&Fit"), "ButtonFit", tr("F2"), tr("Show the whole network. (F2)"),
         [&view] { view.fitNetwork(); }},
        {&arrange, "arrangeAct", tr("&Arrange"), "ButtonArrange", tr("F3"),
         tr("Arrange the tree afresh; asks whether moved nodes stay. (F3)"),
         [&window, &view] { arrangeAsking(&window, view); }},
    };
    for (const ActionDef& def : defs) {
        QAction* action = new QAction(def.text, &window);
        action->setObjectName(QLatin1String(def.objectName));
        // The picture is the bare resource name: ButtonFit becomes :/images/ButtonFit.png.
        action->setIcon(QIcon(QLatin1String(":/images/%1.png").arg(QLatin1String(def.picture))));
        // An empty key text gives an empty sequence, which leaves the action without a shortcut.
        action->setShortcut(QKeySequence(def.key));
        action->setToolTip(def.toolTip);
        // The connection keeps its own copy of the function, since the table is gone when the
        // constructor returns.
        QObject::connect(action, &QAction::triggered, &window, def.run);
        *def.member = action;
    }
    // Outside the table because nothing is connected to it here, and because it is the one action
    // that stays checked or unchecked.
    plan = new QAction(tr("P&lan"), &window);
    plan->setObjectName(QStringLiteral("planAct"));
    plan->setCheckable(true);
    plan->setShortcut(QKeySequence(tr("F10")));
    // The state before any capture: there is nothing yet to pause or stop.
    start->setEnabled(true);
    pause->setEnabled(false);
    stop->setEnabled(false);
    createToolBars(window, view, ports);
}

// Reads the action members, so it must run after the constructor has set them. The object names
// let the window's stored layout find each toolbar again.
void WindowActions::createToolBars(QMainWindow& window, NetworkView& view, PortChooser& ports)
{
    QToolBar* captureBar = window.addToolBar(tr("&Capture"));
    captureBar->setObjectName(QStringLiteral("captureToolBar"));
    captureBar->addActions({start, pause, stop});

    QToolBar* portBar = window.addToolBar(tr("&ComPort"));
    portBar->setObjectName(QStringLiteral("comPortToolBar"));
    ports.setObjectName(QStringLiteral("comPortCombo"));
    portBar->addWidget(&ports);
    portBar->addAction(refresh);

    QToolBar* helpBar = window.addToolBar(tr("&Help"));
    helpBar->setObjectName(QStringLiteral("helpToolBar"));
    helpBar->addActions({settings, help, about});

    QToolBar* mapBar = window.addToolBar(tr("&Map"));
    mapBar->setObjectName(QStringLiteral("mapToolBar"));
    mapBar->addActions({fit, arrange, plan});
    auto* findField = new FindNodeField(&view, mapBar);
    findField->setObjectName(QStringLiteral("findField"));
    mapBar->addWidget(findField);
    auto* focusField = new FocusField(*view.focus(), mapBar);
    focusField->setObjectName(QStringLiteral("focusField"));
    mapBar->addWidget(focusField);
    // The platform's own Find key. The shortcut belongs to the window, so it reaches the field
    // while the focus is elsewhere in that window.
    auto* findShortcut = new QShortcut(QKeySequence::Find, &window);
    QObject::connect(findShortcut, &QShortcut::activated, findField, &FindNodeField::activate);
}
