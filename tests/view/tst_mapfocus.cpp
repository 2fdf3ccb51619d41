// Focus and folds on the map: dimmed nodes stay in place, folded subtrees go
// with their edges and leave a count on their router, and both follow the
// network as it reports, joins and ages.
#include "ViewTestCase.h"
#include "ViewTestSupport.h"
#include "model/NodeList.h"
#include "model/ReportClock.h"
#include "view/Edge.h"
#include "view/FocusField.h"
#include "view/MapFocus.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <memory>

namespace {
// Router 1 holds 2, 863 (holding 864), the leaf 5181, and placeholders 3 and 4
// down to the leaf 22: seven nodes. Router 5182 holds 5183; 31091 hangs off the sink.
const int addresses[] = {1, 2, 863, 864, 5181, 5182, 5183, 31091, 22};
// 3 and 4 never report themselves, yet they get items and count as held nodes, so they belong in
// this list though they are missing from addresses.
const QList<int> underRouter1{2, 3, 4, 22, 863, 864, 5181};

// Reports every address once, then applies the pending changes so that the view has its items
// before a test looks them up. The last two values of each report are the temperature and the
// voltage.
void buildNetwork(NodeList& nodes, NetworkView& view)
{
    // 5181 alone starts with 21 instead of 33, which makes it the one reporting node the
    // low-voltage filter matches at first.
    for (int address : addresses)
        report(nodes, address, 20, address == 5181 ? 21 : 33);
    view.applyPendingChanges();
}

// Finds the edge that leads from a node up to its parent: for 864 that is the one to 863. The
// result is null when no item has the address or the entry has no edge, and callers here use it
// unchecked, so they must ask for a node that has one.
Edge* edgeOf(const NetworkView& view, int address)
{
    for (const NodeItemEntry& entry : view.items()) {
        if (entry.node->address() == address)
            return entry.edge;
    }
    return nullptr;
}

// Looks through the node's child items and casts only after type() has matched. Null means that
// the node carries no badge, which the fold test relies on after unfolding.
const FoldBadge* badgeOf(const Node* node)
{
    for (const QGraphicsItem* child : node->childItems()) {
        if (child->type() == FoldBadge::Type)
            return static_cast<const FoldBadge*>(child);
    }
    return nullptr;
}

// Texts keep the order of the menu and separators are skipped, so comparing the list checks the
// order of the entries too.
QStringList entriesOf(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// Matches the whole text, including a count such as "(7 nodes)", and returns null when nothing
// matches. The tests compare the list of entries before they trigger one.
QAction* entryOf(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}
} // namespace

// Each test puts its own NetworkView over nodeList(), fills it with buildNetwork and works on the
// MapFocus the view hands out, directly, through mouse events, through a node's menu or through a
// FocusField. Results are read back from both sides: what MapFocus answers, and the opacity,
// visibility and badges of the items.
class TestMapFocus : public ViewTestCase
{
    Q_OBJECT

private slots:
    void focusDimsWithoutHiding();
    void reportsChangeWhatMatches();
    void foldHidesTheSubtree();
    void foldFollowsTheNetwork();
    void nestedFoldsOpenOneAtATime();
    void doubleClickFoldsAndUnfolds();
    void menuFocusesAndFolds();
    void fieldChoosesTheFilter();
};

// Sets a subtree filter and then the default one, and checks that only opacity changes while every
// node stays visible.
void TestMapFocus::focusDimsWithoutHiding()
{
    NetworkView view(nodeList());
    buildNetwork(nodeList(), view);
    MapFocus& focus = *view.focus();
    QSignalSpy changed(&focus, &MapFocus::filterChanged);

    NodeFilter subtree;
    subtree.kind = NodeFilter::Kind::Subtree;
    subtree.subtreeRoot = 863;
    focus.setFilter(subtree);
    QCOMPARE(changed.count(), 1);
    for (const NodeItemEntry& entry : view.items()) {
        const int address = entry.node->address();
        const bool inFocus = address == 863 || address == 864;
        QVERIFY(entry.node->isVisible());
        QCOMPARE(entry.node->opacity(), inFocus ? 1.0 : MapFocus::dimmedOpacity);
        QCOMPARE(focus.isDimmed(address), !inFocus);
    }
    // Full between two nodes in focus, dimmed where it leaves the focus.
    QCOMPARE(edgeOf(view, 864)->opacity(), 1.0);
    // 863 is in focus itself, but its edge leads up to router 1, which is not.
    QCOMPARE(edgeOf(view, 863)->opacity(), MapFocus::dimmedOpacity);
    QCOMPARE(edgeOf(view, 5183)->opacity(), MapFocus::dimmedOpacity);

    // A default filter matches every node, so all opacities must come back to full.
    focus.setFilter(NodeFilter());
    for (const NodeItemEntry& entry : view.items()) {
        QCOMPARE(entry.node->opacity(), 1.0);
        if (entry.edge)
            QCOMPARE(entry.edge->opacity(), 1.0);
    }
}

// A report can bring a node into the focus or out of it; a node that joins
// is dimmed at once when it does not match.
void TestMapFocus::reportsChangeWhatMatches()
{
    NetworkView view(nodeList());
    buildNetwork(nodeList(), view);
    MapFocus& focus = *view.focus();
    NodeFilter low;
    low.kind = NodeFilter::Kind::LowVoltage;
    focus.setFilter(low);
    QVERIFY(!focus.isDimmed(5181));
    QVERIFY(focus.isDimmed(864));

    // The two nodes swap roles: 864 drops from 33 to 22 and matches, 5181 rises from 21 to 33 and
    // no longer does. The checks wait, as the focus need not have caught up when
    // applyPendingChanges() returns.
    report(nodeList(), 864, 20, 22);
    report(nodeList(), 5181, 20, 33);
    view.applyPendingChanges();
    QTRY_VERIFY(!focus.isDimmed(864));
    QTRY_VERIFY(focus.isDimmed(5181));

    report(nodeList(), 5183 + 1, 20, 33); // a newcomer, not low
    view.applyPendingChanges();
    // Checked without waiting, unlike the swap above: a newcomer must already be dimmed when
    // applyPendingChanges() returns.
    QVERIFY(focus.isDimmed(5184));
    QCOMPARE(itemOf(view, 5184)->opacity(), MapFocus::dimmedOpacity);

    // Silence grows without a report.
    const qint64 now = ReportClock::nowMs();
    NodeFilter silent;
    silent.kind = NodeFilter::Kind::Silent;
    silent.silentSeconds = 30;
    focus.setFilter(silent);
    QVERIFY(focus.isDimmed(31091));
    // Moves the clock instead of waiting. The last report came no later than now, so the silence
    // is at least 31 seconds, past the limit of 30, and the focus has to notice this on its own.
    ReportClock::pin(now + 31000);
    QTRY_VERIFY_WITH_TIMEOUT(!focus.isDimmed(31091), 3000);
    // The pin is set through a static call and would otherwise last into the tests that follow.
    ReportClock::pin(std::nullopt);
}

void TestMapFocus::foldHidesTheSubtree()
{
    NetworkView view(nodeList());
    buildNetwork(nodeList(), view);
    MapFocus& focus = *view.focus();
    QSignalSpy folds(&focus, &MapFocus::foldsChanged);

    focus.fold(1);
    QCOMPARE(folds.count(), 1);
    QVERIFY(focus.isFolded(1));
    // The cast is needed because QCOMPARE wants both sides of one type and size() gives a
    // qsizetype.
    QCOMPARE(focus.heldBy(1), int(underRouter1.size()));
    for (const NodeItemEntry& entry : view.items()) {
        const bool gone = underRouter1.contains(entry.node->address());
        QCOMPARE(entry.node->isVisible(), !gone);
        if (entry.edge)
            QCOMPARE(entry.edge->isVisible(), !gone);
    }
    // The folded router stays, and so does its own edge to the sink; only the edges below it go.
    QVERIFY(edgeOf(view, 1)->isVisible());
    const FoldBadge* badge = badgeOf(itemOf(view, 1));
    QVERIFY(badge);
    QCOMPARE(badge->count(), 7);
    QVERIFY(badge->isVisible());
    // Fit and the overview take in only what is shown: the deepest nodes are folded away.
    QRectF shown;
    for (const NodeItemEntry& entry : view.items())
        if (entry.node->isVisible())
            shown |= entry.node->sceneBoundingRect();
    QCOMPARE(view.networkBounds(), shown);
    QVERIFY(shown.bottom() < itemOf(view, 22)->sceneBoundingRect().bottom());

    // Neither a leaf nor a router without children folds.
    focus.fold(5181);
    focus.fold(31091);
    QCOMPARE(focus.folded(), QSet<int>{1});

    focus.unfold(1);
    // One signal for the fold and one for the unfold: the two refused folds in between sent none.
    QCOMPARE(folds.count(), 2);
    QVERIFY(!badgeOf(itemOf(view, 1)));
    for (const NodeItemEntry& entry : view.items()) {
        QVERIFY(entry.node->isVisible());
        if (entry.edge)
            QVERIFY(entry.edge->isVisible());
    }
}

// Reports reach folded nodes without showing them; a newcomer into a fold
// goes in hidden and is counted; a selected node folded away is let go.
void TestMapFocus::foldFollowsTheNetwork()
{
    NetworkView view(nodeList());
    buildNetwork(nodeList(), view);
    MapFocus& focus = *view.focus();
    // Selected before the fold, so that folding router 1 hides the selected node and must reset
    // the selection to -1.
    view.selectNode(864);
    focus.fold(1);
    QCOMPARE(view.selectedNode(), -1);

    report(nodeList(), 864, 31, 30);
    view.applyPendingChanges();
    QVERIFY(!itemOf(view, 864)->isVisible());
    QCOMPARE(itemOf(view, 864)->temperatureText(), QStringLiteral("31°C"));
    QCOMPARE(focus.heldBy(1), 7);

    report(nodeList(), 23); // a leaf beside 22, under router 1
    view.applyPendingChanges();
    QVERIFY(!itemOf(view, 23)->isVisible());
    QVERIFY(!edgeOf(view, 23)->isVisible());
    QCOMPARE(focus.heldBy(1), 8);
    QCOMPARE(badgeOf(itemOf(view, 1))->count(), 8);

    // A node leaving the fold is no longer counted.
    view.removeNodeItem(nodeList().indexOfAddress(863));
    focus.apply();
    // Two fewer than 8: with 863 gone, 864 below it is no longer counted either.
    QCOMPARE(focus.heldBy(1), 6);
}

void TestMapFocus::nestedFoldsOpenOneAtATime()
{
    NetworkView view(nodeList());
    buildNetwork(nodeList(), view);
    MapFocus& focus = *view.focus();
    focus.setFolded({863, 1});
    // Counts of nested folds overlap: 864 is the one node held by 863 and is also among the seven
    // held by router 1.
    QCOMPARE(focus.heldBy(863), 1);
    QCOMPARE(focus.heldBy(1), 7);

    focus.unfold(1);
    QVERIFY(itemOf(view, 863)->isVisible());
    // The inner fold outlives the outer one, so 864 stays hidden behind 863 until that is unfolded
    // as well.
    QVERIFY(!itemOf(view, 864)->isVisible());
    QCOMPARE(badgeOf(itemOf(view, 863))->count(), 1);
}

void TestMapFocus::doubleClickFoldsAndUnfolds()
{
    NetworkView view(nodeList());
    view.resize(900, 700);
    buildNetwork(nodeList(), view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.fitNetwork();
    MapFocus& focus = *view.focus();

    // Sends the whole sequence of a double click: press and release, the second press as a
    // double-click event, then its release. The position is worked out anew each time from where
    // the node is now.
    const auto doubleClick = [&view](int address) {
        const QPoint at = view.mapFromScene(itemOf(view, address)->pos());
        click(view.viewport(), at);
        sendMouse(view.viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        sendMouse(view.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    };
    doubleClick(863);
    QVERIFY(focus.isFolded(863));
    QVERIFY(!itemOf(view, 864)->isVisible());
    doubleClick(863);
    QVERIFY(!focus.isFolded(863));
    QVERIFY(itemOf(view, 864)->isVisible());
    // A leaf has nothing to fold.
    doubleClick(5181);
    QVERIFY(focus.folded().isEmpty());
}

void TestMapFocus::menuFocusesAndFolds()
{
    NetworkView view(nodeList());
    buildNetwork(nodeList(), view);
    MapFocus& focus = *view.focus();

    // The pointer is declared after the view, so the menu is deleted before the view it was made
    // for.
    std::unique_ptr<QMenu> menu(view.nodeMenu(1, &view));
    QCOMPARE(entriesOf(*menu), (QStringList{"Focus on this subtree", "Fold this subtree"}));
    entryOf(*menu, QStringLiteral("Focus on this subtree"))->trigger();
    QCOMPARE(focus.filter().kind, NodeFilter::Kind::Subtree);
    QCOMPARE(focus.filter().subtreeRoot, 1);
    entryOf(*menu, QStringLiteral("Fold this subtree"))->trigger();
    QVERIFY(focus.isFolded(1));

    // A menu built now has to offer the way back from both the focus and the fold.
    menu.reset(view.nodeMenu(1, &view));
    QCOMPARE(entriesOf(*menu), (QStringList{"Show all nodes", "Unfold (7 nodes)"}));
    entryOf(*menu, QStringLiteral("Show all nodes"))->trigger();
    QCOMPARE(focus.filter().kind, NodeFilter::Kind::All);
    entryOf(*menu, QStringLiteral("Unfold (7 nodes)"))->trigger();
    QVERIFY(!focus.isFolded(1));

    // 5181 is a leaf, so its menu has no entry for folding.
    menu.reset(view.nodeMenu(5181, &view));
    QCOMPARE(entriesOf(*menu), (QStringList{"Focus on this subtree"}));
}

void TestMapFocus::fieldChoosesTheFilter()
{
    NetworkView view(nodeList());
    buildNetwork(nodeList(), view);
    MapFocus& focus = *view.focus();
    FocusField field(focus);
    // Without this the isVisible() checks below would fail, as a child widget counts as visible
    // only when its window is shown.
    field.show();

    field.choice()->setCurrentIndex(field.choice()->findText(QStringLiteral("Silent")));
    QCOMPARE(focus.filter().kind, NodeFilter::Kind::Silent);
    QVERIFY(field.secondsBox()->isVisible());
    field.secondsBox()->setValue(120);
    QCOMPARE(focus.filter().silentSeconds, 120);

    field.choice()->setCurrentIndex(field.choice()->findText(QStringLiteral("Address or name")));
    // The address is matched in hexadecimal and in lower case too: 5182 is 0x143E and matches,
    // 5183 is 0x143F and does not.
    QTest::keyClicks(field.textEdit(), QStringLiteral("143e"));
    QCOMPARE(focus.filter().kind, NodeFilter::Kind::Text);
    QCOMPARE(focus.filter().text, QStringLiteral("143e"));
    QVERIFY(!focus.isDimmed(5182));
    QVERIFY(focus.isDimmed(5183));
    QVERIFY(!field.secondsBox()->isVisible());

    // A subtree chosen from a node's menu shows in the field, and goes.
    NodeFilter subtree;
    subtree.kind = NodeFilter::Kind::Subtree;
    subtree.subtreeRoot = 863;
    focus.setFilter(subtree);
    // 863 is 0x035F. The entry exists only while such a filter is set: choosing the first entry
    // brings back all nodes and removes it, so findText gives -1.
    QCOMPARE(field.choice()->currentText(), QStringLiteral("Subtree of 0x035F"));
    QVERIFY(!field.textEdit()->isVisible());
    field.choice()->setCurrentIndex(0);
    QCOMPARE(focus.filter().kind, NodeFilter::Kind::All);
    QCOMPARE(field.choice()->findText(QStringLiteral("Subtree of 0x035F")), -1);
}

QTEST_MAIN(TestMapFocus)
#include "tst_mapfocus.moc"
