#pragma once

#include "Kyto06MWnd.h"
#include "NetworkView.h"
#include "Node.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <memory>

// Makes the main window for a test and finds its parts by object name, the
// way a user sees them: actions, status label, port chooser, view and sink.
class MainWindowProbe
{
protected:
    Kyto06MWnd* makeWindow()
    {
        window = std::make_unique<Kyto06MWnd>();
        return window.get();
    }

    // Shows the window and waits until it has the focus.
    bool activate()
    {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    QAction* action(const char* name) const
    {
        return window->findChild<QAction*>(QLatin1String(name));
    }
    QLabel* statusLabel() const
    {
        return window->findChild<QLabel*>(QStringLiteral("statusLabel"));
    }
    QComboBox* chooser() const
    {
        return window->findChild<QComboBox*>(QStringLiteral("comPortCombo"));
    }
    NetworkView* view() const { return qobject_cast<NetworkView*>(window->centralWidget()); }
    Node* sink() const { return view()->entries().at(0).node; }

    // Start off, Pause and Stop on: a capture runs.
    bool isCapturing() const
    {
        return !action("startAct")->isEnabled() && action("pauseAct")->isEnabled() &&
               action("stopAct")->isEnabled();
    }
    bool isIdle() const
    {
        return action("startAct")->isEnabled() && !action("pauseAct")->isEnabled() &&
               !action("stopAct")->isEnabled();
    }

    std::unique_ptr<Kyto06MWnd> window;
};
