#include "DongleRun.h"

#include <QRegularExpression>
#include <QtTest>

// Runs the real program: its mocked machine must show the dongle as a serial
// port named "Quillon Application UART" to an ordinary Qt serial port user,
// answer its ping, feed it good frames, and come back under a new name after
// an unplug. The probe stands in for the monitor and reports what it saw.
class TestVirtualDongle : public QObject
{
    Q_OBJECT

private slots:
    void probeSeesTheDongleAcrossAReplug()
    {
        const DongleRun run = DongleRun::run(
            {QStringLiteral("--monitor"), QStringLiteral(LSM_SIM_PROBE), QStringLiteral("--nodes"),
             QStringLiteral("20"), QStringLiteral("--interval"), QStringLiteral("0.5"),
             QStringLiteral("--corrupt-rate"), QStringLiteral("0.1"), QStringLiteral("--seed"),
             QStringLiteral("3"), QStringLiteral("--replug"), QStringLiteral("6"),
             QStringLiteral("--"), QStringLiteral("13")});
        const QString& probe = run.out;
        const QString& log = run.log;
        const QString both = probe + log;
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == 0, qPrintable(both));

        // Plugged in, found by its description, answered; gone; back as ttyACM1.
        // Port polling and uevents are separate, so each is checked in its own order.
        const QList<QStringList> sequences = {
            {QStringLiteral("probe: opened ttyACM0 (Quillon Application UART, Vantrel, exclusive)"),
             QStringLiteral("probe: ping response on ttyACM0"),
             QStringLiteral("probe: ttyACM0 is gone"),
             QStringLiteral("probe: opened ttyACM1 (Quillon Application UART, Vantrel, exclusive)"),
             QStringLiteral("probe: ping response on ttyACM1")},
            {QStringLiteral("probe: uevent remove ttyACM0"),
             QStringLiteral("probe: uevent add ttyACM1")},
        };
        for (const QStringList& sequence : sequences) {
            const QString missing = DongleRun::missingInOrder(probe, sequence);
            QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral("\n") + both));
        }
        // The probe opens the moment a tty is announced: the new port takes
        // it at once, exclusive use and all.
        QVERIFY2(!probe.contains(QStringLiteral("probe: cannot open")), qPrintable(both));

        // Every good frame arrived whole; only the corrupted ones were dropped.
        const QRegularExpression summary(QStringLiteral(
            "probe: (\\d+) ping responses, (\\d+) reports from (\\d+) nodes, (\\d+) bad bytes"));
        const QRegularExpressionMatch probed = summary.match(probe);
        QVERIFY2(probed.hasMatch(), qPrintable(both));
        const QRegularExpression sent(
            QStringLiteral("answered (\\d+) pings, sent (\\d+) reports \\((\\d+) corrupted\\)"));
        const QRegularExpressionMatch dongled = sent.match(log);
        QVERIFY2(dongled.hasMatch(), qPrintable(both));
        QCOMPARE(probed.captured(1).toInt(), 2);
        QCOMPARE(dongled.captured(1).toInt(), 2);
        QVERIFY(probed.captured(3).toInt() >= 15);
        const int corrupted = dongled.captured(3).toInt();
        QVERIFY(corrupted > 0);
        QCOMPARE(probed.captured(4).toInt(), corrupted * 13);
        // Reports sent while the probe had no port open are lost on the line.
        QVERIFY(probed.captured(2).toInt() <= dongled.captured(2).toInt() - corrupted);
        QVERIFY(probed.captured(2).toInt() > 100);
    }

    void refusesBadOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no nodes") << QStringList{QStringLiteral("--nodes"), QStringLiteral("0")};
        QTest::newRow("rate above 1")
            << QStringList{QStringLiteral("--corrupt-rate"), QStringLiteral("1.5")};
        QTest::newRow("replug too fast")
            << QStringList{QStringLiteral("--replug"), QStringLiteral("3")};
        QTest::newRow("interval not a number")
            << QStringList{QStringLiteral("--interval"), QStringLiteral("soon")};
        QTest::newRow("drain: not an address")
            << QStringList{QStringLiteral("--drain"), QStringLiteral("0x0001,node")};
        QTest::newRow("drain: no such node")
            << QStringList{QStringLiteral("--nodes"), QStringLiteral("3"),
                           QStringLiteral("--drain"), QStringLiteral("0x7970")};
        QTest::newRow("silence without a time")
            << QStringList{QStringLiteral("--silence"), QStringLiteral("0x0001")};
        QTest::newRow("silence at a negative time")
            << QStringList{QStringLiteral("--silence"), QStringLiteral("0x0001@-5")};
    }
    void refusesBadOptions()
    {
        QFETCH(QStringList, arguments);
        QProcess dongle;
        dongle.start(QStringLiteral(LSM_VIRTUAL_DONGLE),
                     arguments +
                         QStringList{QStringLiteral("--monitor"), QStringLiteral("/bin/false")});
        QVERIFY(dongle.waitForFinished(20000));
        QCOMPARE(dongle.exitCode(), 2);
    }
};

QTEST_GUILESS_MAIN(TestVirtualDongle)
#include "tst_virtualdongle.moc"
