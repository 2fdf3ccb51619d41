#pragma once

#include "app/alerts/NotificationThrottle.h"
#include "model/AlertRules.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QDBusPendingCallWatcher;

// Tells alerts on the desktop through the freedesktop notification service
// on the session bus, as NotificationThrottle lets them through. Every call is
// asynchronous: the GUI thread never waits on the bus. Without a bus or a
// service the alerts are simply not shown, and that is said once.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    // On the session bus.
    explicit DesktopNotifier(QObject* parent = nullptr);
    DesktopNotifier(const QDBusConnection& bus, NotificationTiming timing,
                    QObject* parent = nullptr);

    // Connect AlertRules::alertRaised here.
    void notify(const Alert& alert);
    // A new capture: every node's episode may be told again.
    void reset();
    // Whether alerts wait to be told.
    bool isHolding() const { return throttle.dueMs() >= 0; }

signals:
    // A notification went out; the service's answer comes later.
    void sent(const Notification& notification);
    // Notifications cannot be shown, and why; given once.
    void unavailable(const QString& reason);

private:
    void sendDue();
    void send(const Notification& notification);
    void callFinished(QDBusPendingCallWatcher* watcher);
    void giveUp(const QString& reason);

    QDBusConnection bus;
    NotificationThrottle throttle;
    QElapsedTimer clock;
    QTimer dueTimer;
    bool toldUnavailable = false;
};
