// The map's side of the alerts: warning marks, nodes lost to silence, the
// node's context menu that mutes them.
#include "ViewTestCase.h"
#include "ViewTestSupport.h"
#include "model/AlertRules.h"
#include "model/NodeList.h"
#include "model/ReportClock.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
constexpr int leaf = 31087;
} // namespace

class TestAlertMarks : public ViewTestCase
{
    Q_OBJECT

private slots:
    void markFollowsTheEpisode();
    void newItemShowsALastingEpisode();
    void silentNodeIsLostAtItsCaptureTime();
    void menuMutesTheNode();
    void noMuteWithoutRulesNoMenuForTheSink();
};

void TestAlertMarks::markFollowsTheEpisode()
{
    NetworkView view(nodeList());
    AlertRules rules;
    view.setAlertRules(&rules);
    report(nodeList(), leaf);
    view.applyPendingChanges();
    Node* node = itemOf(view, leaf);
    QVERIFY(node && !node->hasAlertMark());

    // The mark follows the rules directly, with no applyPendingChanges() between: a value of 23
    // starts the episode and 25 ends it.
    rules.report(leaf, 23, 1000, false);
    QVERIFY(node->hasAlertMark());
    rules.report(leaf, 25, 2000, false);
    QVERIFY(!node->hasAlertMark());

    // Rules taken away, the marks go with them.
    rules.report(leaf, 23, 3000, false);
    view.setAlertRules(nullptr);
    QVERIFY(!node->hasAlertMark());
}

void TestAlertMarks::newItemShowsALastingEpisode()
{
    NetworkView view(nodeList());
    AlertRules rules;
    view.setAlertRules(&rules);
    // The rules hear of the node before the map has an item for it, so the new item has to take
    // the mark from an episode already under way.
    rules.report(leaf, 22, 1000, false);
    report(nodeList(), leaf);
    view.applyPendingChanges();
    QVERIFY(itemOf(view, leaf)->hasAlertMark());
}

void TestAlertMarks::silentNodeIsLostAtItsCaptureTime()
{
    NetworkView view(nodeList());
    AlertRules rules;
    view.setAlertRules(&rules);
    // The pinned clock lets the test move time by hand. It is shared by the whole process, so the
    // guard releases it even when a failed check returns early.
    ReportClock::pin(0);
    const auto unpin = qScopeGuard([] { ReportClock::pin(std::nullopt); });
    QSettings().setValue("NodeTimeout", 20);
    // Started and stopped at once, after the timeout is stored: from here on nodes age only
    // through the direct calls to ageNodes().
    view.startNodeTimer();
    view.stopNodeTimer();
    report(nodeList(), leaf);
    view.applyPendingChanges();
    // The capture time of 5000 differs on purpose from the pinned clock's 0, so the check at the
    // end can tell which of the two the alert is based on.
    rules.report(leaf, 33, 5000, false);

    QSignalSpy lost(&view, &NetworkView::nodeLost);
    QSignalSpy alerts(&rules, &AlertRules::alertRaised);
    // Exactly 20 s of silence is not yet a loss; the node has to exceed the timeout.
    ReportClock::pin(20000);
    view.ageNodes();
    QCOMPARE(lost.count(), 0);
    // However late the tick, the node was lost 20 s after its last report.
    ReportClock::pin(20900);
    view.ageNodes();
    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.at(0).at(0).toInt(), leaf);
    QCOMPARE(alerts.count(), 1);
    const Alert alert = alerts.at(0).at(0).value<Alert>();
    QCOMPARE(alert.kind, AlertKind::NodeLost);
    // 5000 for the last capture plus the timeout of 20000, and not the 20900 of the tick that
    // noticed it.
    QCOMPARE(alert.timeMs, qint64(25000));
}

void TestAlertMarks::menuMutesTheNode()
{
    NetworkView view(nodeList());
    AlertRules rules;
    view.setAlertRules(&rules);
    report(nodeList(), leaf);
    view.applyPendingChanges();
    // An episode is running when the node is muted, so the test also sees the mute take away a
    // mark that is showing.
    rules.report(leaf, 23, 1000, false);

    // The view is passed in as well, but the pointer deletes the menu first, being declared after
    // the view.
    std::unique_ptr<QMenu> menu(view.nodeMenu(leaf, &view));
    QVERIFY(menu);
    QAction* mute = menu->actions().first();
    QCOMPARE(mute->text(), QStringLiteral("Mute alerts for this node"));
    QVERIFY(mute->isCheckable() && !mute->isChecked());
    // trigger() flips the check and runs the handler as a click would, without opening the menu.
    mute->trigger();
    QVERIFY(rules.isMuted(leaf));
    QVERIFY(!itemOf(view, leaf)->hasAlertMark());

    // The next menu shows the mute, and takes it back.
    menu.reset(view.nodeMenu(leaf, &view));
    QVERIFY(menu->actions().first()->isChecked());
    menu->actions().first()->trigger();
    QVERIFY(!rules.isMuted(leaf));
}

void TestAlertMarks::noMuteWithoutRulesNoMenuForTheSink()
{
    NetworkView view(nodeList());
    report(nodeList(), leaf);
    view.applyPendingChanges();
    // Without rules the menu has no mute.
    std::unique_ptr<QMenu> menu(view.nodeMenu(leaf, &view));
    QVERIFY(menu);
    for (const QAction* action : menu->actions())
        QVERIFY(!action->text().startsWith(QStringLiteral("Mute")));
    // With rules set, a missing menu can only be due to the address: 0 is the sink and -1 is no
    // node.
    AlertRules rules;
    view.setAlertRules(&rules);
    QVERIFY(!view.nodeMenu(0, &view));
    QVERIFY(!view.nodeMenu(-1, &view));
}

QTEST_MAIN(TestAlertMarks)
#include "tst_alertmarks.moc"
