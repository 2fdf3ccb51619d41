/*
 * Feeds AlertRules with voltage reports, losses and timeouts of a node and compares the alerts it
 * signals, written as "kind@time". Times are passed in by the tests, so nothing waits on a clock.
 * Low voltage is an episode: it starts with one alert, stays silent while it lasts and ends with
 * another, and isInAlert() follows it. Losing a node and hearing it again is tracked separately.
 * Muting and settings decide what is signalled, and muted addresses outlive the object in
 * Settings.
 */
#include "model/AlertRules.h"
#include "model/Settings.h"
#include "support/TestSettings.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
constexpr int node = 0x287C;

// The alerts a spy caught, as "kind@time" joined by spaces.
QString caught(const QSignalSpy& spy)
{
    QStringList seen;
    for (const QList<QVariant>& call : spy) {
        // A spy keeps the arguments of a signal as QVariants. The alert is the first of them.
        const Alert alert = call.at(0).value<Alert>();
        seen << QStringLiteral("%1@%2").arg(alert.kindName()).arg(alert.timeMs);
    }
    return seen.join(QLatin1Char(' '));
}
} // namespace

class TestAlertRules : public QObject
{
    Q_OBJECT

private slots:
    // Muted nodes are kept in Settings, so the store has to be in place before a test makes its
    // AlertRules, and it is replaced for the next test.
    void init() { store = std::make_unique<TestSettings>(); }
    void cleanup() { store.reset(); }

    void voltageEpisodes_data();
    void voltageEpisodes();
    void alertTextsSayWhatHappened();
    void lostAndBack_data();
    void lostAndBack();
    void markFollowsTheEpisode();
    void muteIsStoredByAddress();
    void ruleTurnedOffEndsItsEpisodes();
    void resetStartsAfresh();

private:
    std::unique_ptr<TestSettings> store;
};

void TestAlertRules::voltageEpisodes_data()
{
    // Voltages in tenths, one report a second from t=1000; "p" before a value
    // marks a placeholder's record.
    QTest::addColumn<QString>("reports");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QString>("alerts");

    QTest::newRow("above the threshold") << "33 30 25 24" << false << "";
    QTest::newRow("falls below") << "30 23" << false << "low-voltage@2000";
    QTest::newRow("stays below: one alert") << "23 22 21 23" << false << "low-voltage@1000";
    // 2.4 V is the threshold. A value of 24 is not below it, so it starts nothing, but it does not
    // end an episode either. This gap keeps a voltage that wavers between 23 and 24 from raising
    // an alert again and again.
    QTest::newRow("back at the threshold is not enough")
        << "23 24 23 24" << false << "low-voltage@1000";
    QTest::newRow("recovers 0.1 V above it")
        << "23 24 25" << false << "low-voltage@1000 low-voltage-cleared@3000";
    QTest::newRow("a new episode after recovering")
        << "23 26 22" << false << "low-voltage@1000 low-voltage-cleared@2000 low-voltage@3000";
    QTest::newRow("0.0 V is no measurement") << "30 0 0 30" << false << "";
    // If the zero ended the episode, the second 23 would raise another alert.
    QTest::newRow("0.0 V neither ends an episode") << "23 0 23" << false << "low-voltage@1000";
    QTest::newRow("placeholder never raises it") << "p0 p10 p23" << false << "";
    QTest::newRow("muted node") << "23 25 22" << true << "";
}

void TestAlertRules::voltageEpisodes()
{
    QFETCH(QString, reports);
    QFETCH(bool, muted);
    QFETCH(QString, alerts);

    // No setConfig() here: the rows rely on the default rule, which is on with a threshold of 24
    // tenths.
    AlertRules rules;
    rules.setMuted(node, muted);
    QSignalSpy spy(&rules, &AlertRules::alertRaised);
    qint64 time = 1000;
    for (QString value : reports.split(QLatin1Char(' '))) {
        // Has to come before the next statement, because remove() takes the "p" out of value
        // itself.
        const bool placeholder = value.startsWith(QLatin1Char('p'));
        rules.report(node, value.remove(QLatin1Char('p')).toInt(), time, placeholder);
        time += 1000;
    }
    QCOMPARE(caught(spy), alerts);
    // Only the starts count: "low-voltage-cleared@" does not match.
    QCOMPARE(rules.alertCount(), int(alerts.count(QStringLiteral("low-voltage@"))));
}

void TestAlertRules::alertTextsSayWhatHappened()
{
    AlertRules rules;
    QSignalSpy spy(&rules, &AlertRules::alertRaised);
    rules.report(node, 23, 10, false);
    rules.report(node, 26, 20, false);
    // The voltage has recovered by now, so the loss and the return add one alert each and no
    // voltage alert mixes in.
    rules.nodeLost(node, 30);
    rules.report(node, 26, 40, false);
    QCOMPARE(spy.count(), 4);
    QCOMPARE(rules.alertCount(), 2); // the low voltage and the loss, not their ends
    const QStringList texts = {
        "Node 0x287C: supply voltage 2.3 V, below 2.4 V",
        "Node 0x287C: supply voltage 2.6 V, back above 2.4 V",
        "Node 0x287C lost",
        "Node 0x287C back",
    };
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(spy.at(i).at(0).value<Alert>().text, texts.at(i));
        QCOMPARE(spy.at(i).at(0).value<Alert>().address, node);
    }
}

void TestAlertRules::lostAndBack_data()
{
    // r: a report, l: removed after silence, t: removed after the 20 s
    // interval of silence; one event a second from t=1000.
    QTest::addColumn<QString>("events");
    QTest::addColumn<bool>("lostRule");
    QTest::addColumn<bool>("backRule");
    QTest::addColumn<QString>("alerts");

    QTest::newRow("lost") << "r l" << true << true << "node-lost@2000";
    QTest::newRow("lost and back") << "r l r r" << true << true << "node-lost@2000 node-back@3000";
    QTest::newRow("lost twice") << "r l r l" << true << true
                                << "node-lost@2000 node-back@3000 node-lost@4000";
    // A node that has not reported cannot be lost, and so its first report is not a return.
    QTest::newRow("removed without a report of its own") << "l r" << true << true << "";
    QTest::newRow("one removal, one alert") << "r l l" << true << true << "node-lost@2000";
    // The loss is remembered even when its own rule is off, since the return still depends on it.
    QTest::newRow("lost rule off") << "r l r" << false << true << "node-back@3000";
    QTest::newRow("back rule off") << "r l r" << true << false << "node-lost@2000";
    // The reports come at 1000 and 2000 and the timeout call at 3000. The alert is dated 2000 +
    // 20000 = 22000, whatever the time of the call.
    QTest::newRow("timed out: lost at the last report plus the interval")
        << "r r t" << true << true << "node-lost@22000";
    QTest::newRow("timed out without a report") << "t" << true << true << "";
    QTest::newRow("timed out twice, one alert") << "r t t" << true << true << "node-lost@21000";
}

void TestAlertRules::lostAndBack()
{
    QFETCH(QString, events);
    QFETCH(bool, lostRule);
    QFETCH(bool, backRule);
    QFETCH(QString, alerts);

    AlertRules rules;
    AlertConfig config;
    config.nodeLost = lostRule;
    config.nodeBack = backRule;
    rules.setConfig(config);
    QSignalSpy spy(&rules, &AlertRules::alertRaised);
    qint64 time = 1000;
    for (const QString& event : events.split(QLatin1Char(' '))) {
        if (event == QLatin1String("r"))
            rules.report(node, 30, time, false);
        else if (event == QLatin1String("t"))
            rules.nodeTimedOut(node, 20000);
        else
            rules.nodeLost(node, time);
        time += 1000;
    }
    QCOMPARE(caught(spy), alerts);
}

void TestAlertRules::markFollowsTheEpisode()
{
    AlertRules rules;
    QSignalSpy marks(&rules, &AlertRules::alertStateChanged);
    rules.report(node, 23, 1, false);
    QVERIFY(rules.isInAlert(node));
    rules.report(node, 22, 2, false);
    // Loss and return leave the mark alone. It stands for the low voltage, which has not ended.
    rules.nodeLost(node, 3);
    rules.report(node, 22, 4, false); // back, but still low
    QVERIFY(rules.isInAlert(node));
    rules.report(node, 25, 5, false);
    QVERIFY(!rules.isInAlert(node));
    QVERIFY(!rules.isInAlert(0x1234));
    // Only the changes: on with the first low report, off with the recovery.
    QCOMPARE(marks.count(), 2);
    // The extra parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(marks.at(0), (QList<QVariant>{node, true}));
    QCOMPARE(marks.at(1), (QList<QVariant>{node, false}));
}

void TestAlertRules::muteIsStoredByAddress()
{
    {
        // The inner scope destroys this object, so the one made below can know about the muting
        // only from Settings.
        AlertRules rules;
        rules.report(node, 23, 1, false);
        QSignalSpy marks(&rules, &AlertRules::alertStateChanged);
        rules.setMuted(node, true);
        // Muting takes the mark away at once.
        QVERIFY(!rules.isInAlert(node));
        QCOMPARE(marks.count(), 1);
        rules.setMuted(0x0001, true);
    }
    // The node was muted first, yet 0x0001 leads: the list is in order of address.
    QCOMPARE(Settings::mutedNodes(), (QList<int>{0x0001, node}));

    // A later run, and a new capture, keep the node muted.
    AlertRules rules;
    rules.reset();
    QVERIFY(rules.isMuted(node));
    QSignalSpy spy(&rules, &AlertRules::alertRaised);
    // Low, lost and back, which would give three alerts if the node were not muted.
    rules.report(node, 22, 1, false);
    rules.nodeLost(node, 2);
    rules.report(node, 22, 3, false);
    QCOMPARE(spy.count(), 0);

    // Unmuted, the next low report is a new episode.
    rules.setMuted(node, false);
    // The low reports made while muted have not opened an episode. Otherwise this one would merely
    // continue it and raise nothing.
    rules.report(node, 22, 4, false);
    QCOMPARE(caught(spy), QStringLiteral("low-voltage@4"));
    QCOMPARE(Settings::mutedNodes(), QList<int>{0x0001});
}

void TestAlertRules::ruleTurnedOffEndsItsEpisodes()
{
    AlertRules rules;
    rules.report(node, 23, 1, false);
    // Starting from the current settings changes the one field and leaves the other rules as they
    // are.
    AlertConfig config = rules.config();
    config.lowVoltage = false;
    // Connected after the first alert, so it shows that switching the rule off ends the episode
    // without a "cleared" alert.
    QSignalSpy spy(&rules, &AlertRules::alertRaised);
    rules.setConfig(config);
    QVERIFY(!rules.isInAlert(node));
    rules.report(node, 20, 2, false);
    QCOMPARE(spy.count(), 0);

    // A lower threshold counts from the next report on.
    config.lowVoltage = true;
    config.thresholdTenths = 20;
    rules.setConfig(config);
    // Exactly 2.0 V is not below the new threshold of 20. The alert comes with 19, at time 4.
    rules.report(node, 20, 3, false);
    rules.report(node, 19, 4, false);
    QCOMPARE(caught(spy), QStringLiteral("low-voltage@4"));
}

void TestAlertRules::resetStartsAfresh()
{
    AlertRules rules;
    rules.report(node, 23, 1, false);
    rules.nodeLost(node, 2);
    // The spies start after the two alerts, so what they catch comes from reset() alone.
    QSignalSpy counts(&rules, &AlertRules::alertCountChanged);
    QSignalSpy marks(&rules, &AlertRules::alertStateChanged);
    rules.reset();
    QCOMPARE(rules.alertCount(), 0);
    QCOMPARE(counts.count(), 1);
    // The node was lost while its voltage was still low, so its mark was on and reset() has to
    // announce that it went off.
    QCOMPARE(marks.count(), 1);
    QVERIFY(!rules.isInAlert(node));
    // Not back: the lost node belonged to the capture before.
    QSignalSpy spy(&rules, &AlertRules::alertRaised);
    rules.report(node, 30, 3, false);
    QCOMPARE(spy.count(), 0);
}

QTEST_GUILESS_MAIN(TestAlertRules)
#include "tst_alertrules.moc"
