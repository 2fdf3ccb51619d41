/*
 * Passes alerts through the throttle and sends what it releases as D-Bus calls. An alert goes from
 * notify into the throttle, a single-shot timer waits until the batch is due, and sendDue takes
 * and sends it. Replies come back in callFinished, where an error leads to giveUp. All times given
 * to the throttle come from one clock, started in the constructor and not restarted by reset, so
 * they stay comparable.
 */
#include "app/alerts/DesktopNotifier.h"

#include "app/AppLog.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <algorithm>

namespace {
// Serves as the interface name too, which is why send passes it twice.
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : DesktopNotifier(QDBusConnection::sessionBus(), NotificationTiming{}, parent)
{
}

DesktopNotifier::DesktopNotifier(const QDBusConnection& connection, NotificationTiming timing,
                                 QObject* parent)
    : QObject(parent), bus(connection), throttle(timing)
{
    clock.start();
    dueTimer.setSingleShot(true);
    connect(&dueTimer, &QTimer::timeout, this, &DesktopNotifier::sendDue);
}

void DesktopNotifier::notify(const Alert& alert)
{
    throttle.offer(alert, clock.elapsed());
    const qint64 due = throttle.dueMs();
    // A running timer already covers the waiting batch, so later alerts join it without putting it
    // off. A due time already past gives a wait of 0.
    if (due >= 0 && !dueTimer.isActive())
        dueTimer.start(int(std::max<qint64>(0, due - clock.elapsed())));
}

void DesktopNotifier::reset()
{
    throttle.reset();
    dueTimer.stop();
}

void DesktopNotifier::sendDue()
{
    // May be empty: the timer can fire slightly early, or the throttle may have moved the due
    // time. The timer is then set again below.
    const QList<Notification> due = throttle.take(clock.elapsed());
    for (const Notification& notification : due)
        send(notification);
    // Held back for the next summary.
    if (throttle.dueMs() >= 0)
        dueTimer.start(int(std::max<qint64>(0, throttle.dueMs() - clock.elapsed())));
}

void DesktopNotifier::send(const Notification& notification)
{
    if (!bus.isConnected()) {
        giveUp(tr("No session bus: %1").arg(bus.lastError().message()));
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // D-Bus types follow the C++ types, so the order and the unsigned 0u matter. Here 0 replaces
    // no earlier notification and -1 leaves the display time to the service.
    call << QCoreApplication::applicationName() << 0u << QStringLiteral("dialog-warning")
         << notification.title << notification.body << QStringList() << QVariantMap() << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::callFinished);
    emit sent(notification);
}

void DesktopNotifier::callFinished(QDBusPendingCallWatcher* watcher)
{
    // Deleted later because the watcher is still emitting the signal that led here.
    watcher->deleteLater();
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError())
        giveUp(reply.error().message());
}

void DesktopNotifier::giveUp(const QString& reason)
{
    // Said once: a missing service would otherwise be reported per alert.
    if (toldUnavailable)
        return;
    // Not cleared by reset, so it holds for the object's lifetime. Later notifications are still
    // attempted.
    toldUnavailable = true;
    qCWarning(lsmApp, "desktop notifications not shown: %s", qPrintable(reason));
    emit unavailable(reason);
}
