// Which alerts reach the desktop and when, and the calls made to a
// notification service on a private session bus.
#include "app/alerts/DesktopNotifier.h"
#include "app/alerts/NotificationThrottle.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// A kind that is not low, ok or back gives a lost node, a misspelt one included.
Alert alertOf(const QString& kind, int address)
{
    const QString node = Alert::addressText(address);
    if (kind == QLatin1String("low"))
        return Alert{AlertKind::LowVoltage, address, 0, node + QStringLiteral(" low")};
    if (kind == QLatin1String("ok"))
        return Alert{AlertKind::LowVoltageCleared, address, 0, node + QStringLiteral(" ok")};
    if (kind == QLatin1String("back"))
        return Alert{AlertKind::NodeBack, address, 0, node + QStringLiteral(" back")};
    return Alert{AlertKind::NodeLost, address, 0, node + QStringLiteral(" lost")};
}

// "ms:kind:address" entries; kinds are low, ok, lost and back.
QStringList burst(qint64 ms, int count, int firstAddress = 1)
{
    QStringList events;
    // Consecutive addresses make each event a node of its own: burst(0, 12) loses nodes 1 to 12,
    // all at 0 ms.
    for (int i = 0; i < count; ++i)
        events << QStringLiteral("%1:lost:%2").arg(ms).arg(firstAddress + i);
    return events;
}

// The notifications the throttle gives for these events, played on a clock
// that steps 100 ms at a time, as "ms title/body".
QStringList played(const QStringList& events, qint64 untilMs)
{
    NotificationThrottle throttle;
    QStringList out;
    int next = 0;
    for (qint64 now = 0; now <= untilMs; now += 100) {
        // The position in the list is kept from tick to tick and the loop stops at the first event
        // still ahead, so events must be listed in order of time. Each is offered with the tick's
        // time: one at 250 arrives at 300.
        for (; next < events.size(); ++next) {
            const QStringList parts = events.at(next).split(QLatin1Char(':'));
            if (parts.at(0).toLongLong() > now)
                break;
            throttle.offer(alertOf(parts.at(1), parts.at(2).toInt()), now);
        }
        // A negative due time means nothing waits. Events of this tick were offered above, so an
        // alert arriving just when a batch falls due can still go out with it.
        if (throttle.dueMs() < 0 || throttle.dueMs() > now)
            continue;
        for (const Notification& n : throttle.take(now))
            out << QStringLiteral("%1 %2/%3").arg(now).arg(n.title, n.body);
    }
    return out;
}

// A stand-in for the desktop's notification service.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList received;

public slots:
    // Qt exports the slot under its name and derives the D-Bus signature from the parameter types,
    // so the unused parameters must stay for a call to find it. The reply is the notification's
    // id, 1 for the first.
    uint Notify(const QString& appName, uint, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int)
    {
        received << QStringLiteral("%1: %2/%3").arg(appName, summary, body);
        return uint(received.size());
    }
};

// A session bus of the test's own, gone with the object.
class PrivateBus
{
public:
    // On a failure the address stays empty, which the tests check before they use the bus.
    PrivateBus()
    {
        QFile config(dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral("<busconfig><type>session</type>"
                                    "<listen>unix:dir=%1</listen>"
                                    "<policy context=\"default\"><allow send_destination=\"*\"/>"
                                    "<allow receive_sender=\"*\"/>"
                                    "<allow own=\"*\"/></policy></busconfig>")
                         .arg(dir.path())
                         .toUtf8());
        // Closing writes out what is still buffered, so that the daemon reads the whole
        // configuration.
        config.close();
        // The daemon prints its address on standard output, read below. Without forking it stays
        // the process that the destructor kills.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config.fileName(),
                      QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        if (daemon.waitForStarted() && daemon.waitForReadyRead(10000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // Qt keeps a named connection until it is disconnected by name. Left in place, "client"
        // would give the next test its connection to this dead bus.
        for (const QString& name : std::as_const(names))
            QDBusConnection::disconnectFromBus(name);
        daemon.kill();
        daemon.waitForFinished();
    }
    QDBusConnection connect(const QString& name)
    {
        names << name;
        return QDBusConnection::connectToBus(address, name);
    }

    QString address;

private:
    QTemporaryDir dir;
    QProcess daemon;
    QStringList names;
};

// Short enough for a test; the proportions of the real timing.
const NotificationTiming quick{50, 500, 3};
} // namespace

// The throttle is tested on a simulated clock, so a minute of alerts takes no real minute. The
// tests of the notifier run on real timers and an event loop, hence their shorter timing.
class TestNotifications : public QObject
{
    Q_OBJECT

private slots:
    void throttle_data();
    void throttle();
    void burstOfLostNodesGivesOneSummary();
    void serviceShowsTheNotifications();
    void withoutServiceNothingBreaks();
    void withoutBusNothingBreaks();
};

void TestNotifications::throttle_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<qint64>("until");
    QTest::addColumn<QStringList>("notifications");

    QTest::newRow("one alert, after a moment")
        << QStringList{"0:lost:1"} << qint64(3000) << QStringList{"1000 Node lost/0x0001 lost"};
    QTest::newRow("ends of episodes are not told")
        << QStringList{"0:ok:1", "0:back:2"} << qint64(3000) << QStringList{};
    // The wait runs from the first alert and later ones do not restart it: those of 0, 200 and 300
    // all come out at 1000. Three are still told one by one.
    QTest::newRow("a few at once, each told")
        << QStringList{"0:low:1", "200:lost:2", "300:lost:3"} << qint64(3000)
        << QStringList{"1000 Low supply voltage/0x0001 low", "1000 Node lost/0x0002 lost",
                       "1000 Node lost/0x0003 lost"};
    // The alert at 2000 falls within the open episode and is dropped. The clearing at 4000 ends
    // it, so the one at 5000 is told, a second later.
    QTest::newRow("one per node per episode")
        << QStringList{"0:low:1", "2000:low:1", "4000:ok:1", "5000:low:1"} << qint64(8000)
        << QStringList{"1000 Low supply voltage/0x0001 low", "6000 Low supply voltage/0x0001 low"};
    QTest::newRow("many at once, one summary")
        << burst(0, 12) << qint64(30000) << QStringList{"1000 12 nodes lost/"};
    // Low voltage stands first in the summary although the lost nodes were offered first.
    QTest::newRow("mixed kinds summed up")
        << (burst(0, 3) + QStringList{"0:low:9", "0:low:8"}) << qint64(30000)
        << QStringList{"1000 5 alerts/2 nodes with low supply voltage, 3 nodes lost"};
    // One a second: singles while they are few, then one summary per gap
    // until the stream calms.
    QStringList steady;
    for (int i = 0; i < 25; ++i)
        steady << QStringLiteral("%1:lost:%2").arg(i * 1000).arg(i + 1);
    // Nodes 1 and 2 are told singly, 3 and 4 together at 3000. Summaries then come 10 s apart:
    // nodes 5 to 14, nodes 15 to 24, and at 33000 node 25 (0x0019) alone, which is told as a
    // single again.
    QTest::newRow("a steady stream")
        << steady << qint64(60000)
        << QStringList{"1000 Node lost/0x0001 lost", "1000 Node lost/0x0002 lost",
                       "3000 2 nodes lost/",         "13000 10 nodes lost/",
                       "23000 10 nodes lost/",       "33000 Node lost/0x0019 lost"};
    // Four at once are one too many for singles. By 20000 the gap after that summary is over, so
    // the fifth waits just the usual second.
    QTest::newRow("singles again once calm")
        << QStringList{"0:lost:1", "0:lost:2", "0:lost:3", "0:lost:4", "20000:lost:5"}
        << qint64(30000) << QStringList{"1000 4 nodes lost/", "21000 Node lost/0x0005 lost"};
}

void TestNotifications::throttle()
{
    QFETCH(QStringList, events);
    QFETCH(qint64, until);
    QFETCH(QStringList, notifications);
    // Joined, so that a failure shows them all.
    QCOMPARE(played(events, until).join(QStringLiteral("; ")),
             notifications.join(QStringLiteral("; ")));
}

void TestNotifications::burstOfLostNodesGivesOneSummary()
{
    // Running on to 60 s shows that no second summary follows.
    QCOMPARE(played(burst(0, 2000), 60000), QStringList{"1000 2000 nodes lost/"});
}

void TestNotifications::serviceShowsTheNotifications()
{
    // Declared first and so destroyed last, the bus outlives the service and the notifier that use
    // it.
    PrivateBus bus;
    QVERIFY2(!bus.address.isEmpty(), "dbus-daemon did not start");
    QDBusConnection serviceSide = bus.connect(QStringLiteral("service"));
    NotificationService service;
    // The object is registered before the name, so that whoever finds the name also finds the
    // object.
    QVERIFY(serviceSide.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                       QDBusConnection::ExportAllSlots));
    QVERIFY(serviceSide.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotifier notifier(bus.connect(QStringLiteral("client")), quick);
    QSignalSpy unavailable(&notifier, &DesktopNotifier::unavailable);
    // The service receives this name with each call, and the expected texts begin with it.
    QCoreApplication::setApplicationName(QStringLiteral("Monitor"));
    notifier.notify(alertOf(QStringLiteral("low"), 0x287C));
    // The service lives in this thread, so its slot runs only while the event loop does, as it
    // does inside this wait.
    QTRY_COMPARE(service.received, QStringList{"Monitor: Low supply voltage/0x287C low"});

    // The same episode again is not told; a burst after it is summed up once
    // the gap since the last summary allows.
    notifier.notify(alertOf(QStringLiteral("low"), 0x287C));
    // No event loop runs between these calls, so all the alerts are waiting together when the
    // timer fires. A repeated low alert that was let through would change the summary to one of
    // mixed kinds.
    for (int address = 1; address <= 2000; ++address)
        notifier.notify(alertOf(QStringLiteral("lost"), address));
    QTRY_COMPARE(service.received.size(), 2);
    QCOMPARE(service.received.last(), QStringLiteral("Monitor: 2000 nodes lost/"));
    // Nothing else waits to be told.
    QVERIFY(!notifier.isHolding());
    QCOMPARE(unavailable.count(), 0);
}

void TestNotifications::withoutServiceNothingBreaks()
{
    PrivateBus bus;
    QVERIFY2(!bus.address.isEmpty(), "dbus-daemon did not start");
    // Nothing on this bus owns the notification name, and its configuration lists no directory of
    // services to start, so the calls fail.
    DesktopNotifier notifier(bus.connect(QStringLiteral("client")), quick);
    QSignalSpy unavailable(&notifier, &DesktopNotifier::unavailable);
    QSignalSpy sent(&notifier, &DesktopNotifier::sent);
    notifier.notify(alertOf(QStringLiteral("lost"), 1));
    notifier.notify(alertOf(QStringLiteral("lost"), 2));
    QTRY_COMPARE(unavailable.count(), 1);
    // Alerts count as sent even though no service took them, and both have been by the time the
    // first failure is reported.
    QCOMPARE(sent.count(), 2);
    // Said once, however many follow.
    notifier.notify(alertOf(QStringLiteral("lost"), 3));
    QTRY_COMPARE(sent.count(), 3);
    QTRY_VERIFY(!notifier.isHolding());
    QCOMPARE(unavailable.count(), 1);
}

void TestNotifications::withoutBusNothingBreaks()
{
    QTemporaryDir dir;
    // A socket path in an empty directory makes the connection fail without touching the desktop's
    // own bus.
    const QString nowhere = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("none"));
    QDBusConnection none = QDBusConnection::connectToBus(nowhere, QStringLiteral("none"));
    QVERIFY(!none.isConnected());
    DesktopNotifier notifier(none, quick);
    QSignalSpy unavailable(&notifier, &DesktopNotifier::unavailable);
    notifier.notify(alertOf(QStringLiteral("low"), 1));
    notifier.notify(alertOf(QStringLiteral("lost"), 2));
    QTRY_COMPARE(unavailable.count(), 1);
    // Alerts that cannot be delivered must still leave the queue.
    QTRY_VERIFY(!notifier.isHolding());
    // No PrivateBus tidies up here, so the name is released by hand.
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

// Timers and D-Bus need an application's event loop, but no display.
QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
