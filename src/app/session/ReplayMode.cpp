/*
 * Plays a recorded session into the live view by joining a player, its control bar and a drawing
 * timer. The player drives the dongle link it is given and ages nodes by recorded seconds, while
 * the timer applies the view's pending changes every 30 ms. A replay goes through open(), then
 * play(), then leave().
 */
#include "app/session/ReplayMode.h"

#include "app/MessageBox.h"
#include "app/session/ReplayBar.h"
#include "app/session/SessionReplay.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QMainWindow>
#include <QTimer>

ReplayMode::ReplayMode(QMainWindow& window, DongleLink& dongle, NetworkView& view)
    : QObject(&window), window(window), view(view)
{
    player = new SessionReplay(dongle, this);
    draw = new QTimer(this);
    draw->setInterval(30);
    connect(draw, &QTimer::timeout, &view, &NetworkView::applyPendingChanges);
    connect(player, &SessionReplay::restarted, this, &ReplayMode::restarted);
    connect(player, &SessionReplay::secondPassed, &view, &NetworkView::ageNodes);

    bar = new ReplayBar(*player, &window);
    window.addToolBar(Qt::BottomToolBarArea, bar);
    connect(bar, &ReplayBar::leaveRequested, this, &ReplayMode::leaveRequested);
}

bool ReplayMode::isOn() const
{
    return player->isOpen();
}

QString ReplayMode::speed() const
{
    return bar->speed();
}

bool ReplayMode::open(const QString& path)
{
    if (player->open(path))
        return true;
    // The player's own error text is shown; the caller only needs to know that nothing was opened.
    MessageBox::warning(&window, tr("Open session"), player->errorString());
    return false;
}

void ReplayMode::play(const QString& speed)
{
    // The stored timeout is taken as at a capture's start; the ticks come
    // from the replay's recorded seconds.
    view.startNodeTimer();
    // Stopped again at once, or nodes would age by the wall clock as well as by secondPassed.
    view.stopNodeTimer();
    view.setNodeState(SinkReplaying, 0);
    view.setLive(true);
    // The bar and the drawing are ready before the player starts, so its first signals find them
    // set up.
    bar->begin(speed);
    draw->start();
    player->play();
}

void ReplayMode::leave()
{
    // The player closes before drawing stops, so no replay is left running without the timer that
    // draws it.
    player->close();
    draw->stop();
    hideBar();
}

void ReplayMode::hideBar()
{
    bar->hide();
}
