/*
 * Links the replay's controls to a SessionReplay in both directions: clicks and slider moves call
 * the player, and the player's signals set the button, slider and clock. The bar starts hidden,
 * and begin() sets speed and range for an opened session before showing it. The slider counts
 * whole seconds while the player counts milliseconds.
 */
#include "app/session/ReplayBar.h"

#include "app/session/SessionReplay.h"

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <limits>

namespace {
// 3725000 ms is 3725 s and gives "1:02:05"; the hours are not padded and may pass 24.
QString clockText(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A recorded span may reach centuries; the slider counts in int.
int sliderSeconds(qint64 ms)
{
    return int(std::min<qint64>(ms / 1000, std::numeric_limits<int>::max()));
}
} // namespace

ReplayBar::ReplayBar(SessionReplay& replay, QWidget* parent)
    : QToolBar(tr("&Replay"), parent), replay(replay)
{
    setObjectName(QStringLiteral("replayBar"));
    setMovable(false);
    playAct = addAction(QIcon(QStringLiteral(":/images/ButtonPause.png")), tr("Pause"));
    playAct->setObjectName(QStringLiteral("replayPlayAct"));
    connect(playAct, &QAction::triggered, this, [this] {
        if (this->replay.isPlaying())
            this->replay.pause();
        else
            this->replay.play();
    });
    // The button follows the player's signal rather than the click, so it is also right when
    // playing stops by itself.
    connect(&replay, &SessionReplay::playingChanged, this, [this](bool playing) {
        playAct->setText(playing ? tr("Pause") : tr("Play"));
        playAct->setIcon(QIcon(playing ? QStringLiteral(":/images/ButtonPause.png")
                                       : QStringLiteral(":/images/ButtonPlayGreen.png")));
    });
    speedChooser = new QComboBox(this);
    speedChooser->setObjectName(QStringLiteral("replaySpeed"));
    // The item's data keeps the plain text that speedFromText() takes, apart from the shown label,
    // which is translated or ends in "x".
    for (const char* speed : {"1", "10", "100", "max"})
        speedChooser->addItem(speed[0] == 'm' ? tr("max") : QLatin1String(speed) + u'x',
                              QLatin1String(speed));
    connect(speedChooser, &QComboBox::currentIndexChanged, this,
            [this] { this->replay.setSpeed(SessionReplay::speedFromText(speed()).value_or(1)); });
    addWidget(speedChooser);
    positionSlider = new QSlider(Qt::Horizontal, this);
    positionSlider->setObjectName(QStringLiteral("replayPosition"));
    // Dragging and the other slider actions, such as keys and page steps, reach seekToSlider() by
    // separate signals.
    connect(positionSlider, &QSlider::sliderReleased, this, &ReplayBar::seekToSlider);
    connect(positionSlider, &QSlider::actionTriggered, this, [this](int action) {
        // A drag seeks once, when let go.
        if (action != QAbstractSlider::SliderMove)
            seekToSlider();
    });
    addWidget(positionSlider);
    replayTime = new QLabel(this);
    replayTime->setObjectName(QStringLiteral("replayTime"));
    addWidget(replayTime);
    QAction* leaveAct = addAction(tr("Leave replay"));
    leaveAct->setObjectName(QStringLiteral("leaveReplayAct"));
    connect(leaveAct, &QAction::triggered, this, &ReplayBar::leaveRequested);
    connect(&replay, &SessionReplay::positionChanged, this, &ReplayBar::showPosition);
    hide();
}

QString ReplayBar::speed() const
{
    return speedChooser->currentData().toString();
}

void ReplayBar::begin(const QString& speed)
{
    const int speedIndex = speedChooser->findData(speed);
    // findData() gives -1 for a speed not on offer, and the first entry is shown then.
    speedChooser->setCurrentIndex(speedIndex < 0 ? 0 : speedIndex);
    // Set directly as well, because the chooser signals only a change: "1" chosen again would
    // leave the player untold.
    replay.setSpeed(SessionReplay::speedFromText(speed).value_or(1));
    positionSlider->setRange(0, sliderSeconds(replay.totalMs()));
    show();
    showPosition(0);
}

void ReplayBar::showPosition(qint64 elapsedMs)
{
    // While the user holds the slider, playback must not pull it away. setValue() triggers neither
    // of the seeking signals, so showing a position does not seek.
    if (!positionSlider->isSliderDown())
        positionSlider->setValue(sliderSeconds(elapsedMs));
    replayTime->setText(tr("%1 / %2").arg(clockText(elapsedMs), clockText(replay.totalMs())));
}

void ReplayBar::seekToSlider()
{
    // sliderPosition() and not value(): when actionTriggered is emitted, the position has moved
    // but the value has not yet followed.
    replay.seek(qint64(positionSlider->sliderPosition()) * 1000);
}
