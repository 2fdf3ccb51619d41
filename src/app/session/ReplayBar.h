#pragma once

#include <QString>
#include <QToolBar>

class QAction;
class QComboBox;
class QLabel;
class QSlider;
class SessionReplay;

// The bar under the map while a session is replayed: play or pause, the
// speed, the position (dragging seeks once, when let go), the time played of
// the whole, and a way back to the live capture.
class ReplayBar : public QToolBar
{
    Q_OBJECT

public:
    ReplayBar(SessionReplay& replay, QWidget* parent = nullptr);

    // The speed chosen last, as SessionReplay::speedFromText() takes it.
    QString speed() const;
    // Shows the bar for a replay just opened, at this speed ("1", "10", "100" or "max").
    void begin(const QString& speed);

signals:
    void leaveRequested();

private:
    void showPosition(qint64 elapsedMs);
    void seekToSlider();

    SessionReplay& replay;
    QAction* playAct = nullptr;
    QComboBox* speedChooser = nullptr;
    QSlider* positionSlider = nullptr;
    QLabel* replayTime = nullptr;
};
