#pragma once

#include "app/MainWindow.h"
#include "protocol/DongleLink.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <memory>

// What the status label and the sink show, trailing blanks included.
namespace WindowText {
inline const QString disconnectedInitially = QStringLiteral("Disconnected          ");
inline const QString disconnected = QStringLiteral("Disconnected.             ");
inline const QString waitingForPing = QStringLiteral("Wait for ping response... ");
inline const QString reading = QStringLiteral("Connected and reading.    ");
inline const QString idle = QStringLiteral("Connected and idle.       ");
inline const QString noResponse = QStringLiteral("Connected but no response.");

inline const QString sinkNotConnected = QStringLiteral("SINK\nNOT CONN.");
inline const QString sinkReading = QStringLiteral("SINK\nRX");
inline const QString sinkIdle = QStringLiteral("SINK\nIDLE");
inline const QString sinkNoResponse = QStringLiteral("SINK\nNO RESP.");
} // namespace WindowText

// Makes the main window for a test and finds its parts by object name, the
// way a user sees them: actions, status label, port chooser, view and sink.
class MainWindowProbe
{
protected:
    MainWindow* makeWindow()
    {
        window = std::make_unique<MainWindow>();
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
    // The window's message layer, whose signals a test may raise.
    DongleLink* messages() const { return window->findChild<DongleLink*>(); }
    NetworkView* view() const { return qobject_cast<NetworkView*>(window->centralWidget()); }
    Node* sink() const { return view()->items().sink(); }
    // The view's item for a node address; null when the view has none.
    Node* itemOf(int address) const { return view()->items().node(address); }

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

    std::unique_ptr<MainWindow> window;
};
