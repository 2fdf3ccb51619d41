#include "DongleRun.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The virtual dongle against the real monitor, which it finds beside itself:
// the monitor must find the dongle by its description, open it, ping it, take
// a stream of reports with damaged frames in it without falling over, and
// follow an unplug and replug to the dongle's new name.
class TestMonitorEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void monitorFollowsTheDongle()
    {
        QTemporaryDir config; // the monitor's stored options stay out of the user's
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        const DongleRun run = DongleRun::run(
            {QStringLiteral("--nodes"), QStringLiteral("30"), QStringLiteral("--interval"),
             QStringLiteral("0.5"), QStringLiteral("--corrupt-rate"), QStringLiteral("0.1"),
             QStringLiteral("--seed"), QStringLiteral("5"), QStringLiteral("--replug"),
             QStringLiteral("7"), QStringLiteral("--duration"), QStringLiteral("16")},
            env);
        const QString& log = run.log;
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == 0, qPrintable(log));
        // The monitor ran until the dongle ended it.
        QVERIFY2(!log.contains(QStringLiteral("the monitor crashed")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("the monitor ended")), qPrintable(log));

        const QString missing =
            DongleRun::missingInOrder(log, {QStringLiteral("plugged in as /dev/ttyACM0"),
                                            QStringLiteral("answered a ping on /dev/ttyACM0"),
                                            QStringLiteral("unplugged /dev/ttyACM0"),
                                            QStringLiteral("plugged in as /dev/ttyACM1"),
                                            QStringLiteral("answered a ping on /dev/ttyACM1")});
        QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral("\n") + log));
        const QRegularExpressionMatch sent =
            QRegularExpression(QStringLiteral("sent (\\d+) reports \\((\\d+) corrupted\\)"))
                .match(log);
        QVERIFY2(sent.hasMatch(), qPrintable(log));
        QVERIFY(sent.captured(1).toInt() > 200);
        QVERIFY(sent.captured(2).toInt() > 0);
    }
};

QTEST_GUILESS_MAIN(TestMonitorEndToEnd)
#include "tst_monitor_e2e.moc"
