#pragma once

#include <QObject>
#include <QString>

class DongleLink;
class NetworkView;
class QMainWindow;
class QTimer;
class ReplayBar;
class SessionReplay;

// A session played in place of the live capture: its player, the bar under
// the map, and the map drawn at the screen's pace rather than per report.
// The window lets go of its capture before play and looks for devices again
// after leave.
class ReplayMode : public QObject
{
    Q_OBJECT

public:
    ReplayMode(QMainWindow& window, DongleLink& dongle, NetworkView& view);

    SessionReplay& replay() { return *player; }
    bool isOn() const;
    // The speed the bar offers for the next replay.
    QString speed() const;

    // False, with a box naming the file and the reason, when it is no session.
    bool open(const QString& path);
    // speed is "1", "10", "100" or "max".
    void play(const QString& speed);
    void leave();
    // The bar shows only while a replay is on, whatever the stored window state says.
    void hideBar();

signals:
    // The replay went back to its start: what it showed goes.
    void restarted();
    void leaveRequested();

private:
    QMainWindow& window;
    NetworkView& view;
    SessionReplay* player = nullptr;
    ReplayBar* bar = nullptr;
    QTimer* draw = nullptr;
};
