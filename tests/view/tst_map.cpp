// Reading the map: fit and follow, find and select, pan, fade, and the
// sink's state at any zoom.
#include "ViewTestCase.h"
#include "ViewTestSupport.h"
#include "model/NodeList.h"
#include "model/ReportClock.h"
#include "model/TreeAddressing.h"
#include "view/Edge.h"
#include "view/FindNodeField.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QApplication>
#include <QDateTime>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {
// Compared pixel for pixel with what the view paints for the ring and the selected path, so it
// must equal the view's own colour exactly.
const QColor selectionColor(255, 140, 0);

// Empty when every ball, and the sink's state written above the network when
// zoomed out, lies wholly inside the viewport; else the first that does not.
QString ballOutside(const NetworkView& view)
{
    // In viewport coordinates, the same system the balls are mapped into below, so both can be
    // compared directly.
    const QRect area = view.viewport()->rect();
    const auto outside = [&area](const QString& what, const QRect& place) {
        return QString("%1 at %2,%3 %4x%5 outside %6x%7")
            .arg(what)
            .arg(place.x())
            .arg(place.y())
            .arg(place.width())
            .arg(place.height())
            .arg(area.width())
            .arg(area.height());
    };
    for (const NodeItemEntry& entry : view.items()) {
        // mapFromScene() gives a polygon in whole viewport pixels; its bounding rectangle can be
        // held against the area at any zoom.
        const QRect ball = view.mapFromScene(entry.node->sceneBoundingRect()).boundingRect();
        if (!area.contains(ball))
            return outside(QString("node %1").arg(entry.node->address()), ball);
    }
    // Rounded outwards, so even a part of a pixel over the border counts. An empty rectangle means
    // nothing is written above the network, and the check is skipped.
    const QRect label = view.sinkStateRect().toAlignedRect();
    if (!label.isEmpty() && !area.contains(label))
        return outside(QStringLiteral("the sink's state"), label);
    return QString();
}

// Nodes at varied depths: routers, end devices and the placeholders between.
void reportNodes(NetworkView& view, int count, int first = 1)
{
    // Steps of 131 spread the addresses over the tree: from 1 come 1, 132, 263. A second call with
    // first = 5 gives 5, 136, 267 and repeats none of them, so it really adds nodes.
    for (int i = 0; i < count; ++i)
        report(view.nodeList(), first + i * 131);
    // Applied here and not left to the event loop, because callers look up items right after this
    // returns.
    view.applyPendingChanges();
}

void showView(NetworkView& view, QSize size = QSize(640, 480))
{
    view.resize(size);
    view.show();
    // A failing QVERIFY leaves only this helper: the test is marked as failed, but its own body
    // goes on after the call.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

// Renders the viewport anew on each call, so the image shows the present state without waiting for
// a repaint. Callers index it with viewport coordinates, which fits a device pixel ratio of 1.
QImage shown(NetworkView& view)
{
    return view.viewport()->grab().toImage();
}

// Allows for rounding to whole pixels: an offset of (1, 1) or (2, 0) passes, (2, 1) does not.
bool near(QPoint a, QPoint b)
{
    return (a - b).manhattanLength() <= 2;
}

// How the user takes the view over from following.
enum class TakeOver { ZoomKey, Wheel, ScrollBar, DragNode, Pan };
} // namespace

// Needed to carry these types through addColumn() and QFETCH. The macro specialises a Qt template,
// so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TakeOver)
Q_DECLARE_METATYPE(QList<int>)

#define VERIFY_ALL_INSIDE(view)                                                                    \
    do {                                                                                           \
        const QString outside = ballOutside(view);                                                 \
        QVERIFY2(outside.isEmpty(), qPrintable(outside));                                          \
    } while (false)

class TestMap : public ViewTestCase
{
    Q_OBJECT

private slots:

    // Qt Test runs the private slots in the order declared here. A slot whose name ends in _data
    // is not a test: it fills the table for the slot named without the ending, which then runs
    // once per row.
    void fitShowsEveryBall_data();
    void fitShowsEveryBall();
    void followsUntilTheUserTakesOver_data();
    void followsUntilTheUserTakesOver();
    void sceneAndZoomLimitGrowWithNetwork();
    void findCentresAndSelects_data();
    void findCentresAndSelects();
    void findUnknownChangesNothing();
    void clickSelectsRingAndPath();
    void selectionGoesWithItsNode();
    void backgroundDragPans();
    void parseAddress_data();
    void parseAddress();
    void findField_data();
    void findField();
    void escapeLeavesFindField();
    void fadedWhileNotLive();
    void sinkStateReadsAtAnyZoom_data();
    void sinkStateReadsAtAnyZoom();
    void joinGlidesOnlyWhatMustMove();
    void manyGlidingNodesTakeEdgesAndPathAlong();
    void droppedNodeStaysUntilArrange();
    void droppedNodeShowsItsPinUntilUnpinned();
    void arrangedNodesNeverOverlap();
    void makingRoomIsNoReport_data();
    void makingRoomIsNoReport();
};

void TestMap::fitShowsEveryBall_data()
{
    QTest::addColumn<QList<int>>("addresses");
    QTest::addColumn<QPointF>("farNode"); // (0, 0): none dragged away
    QTest::addColumn<bool>("zoomOne");

    QList<int> hundreds;
    // The last address is 1 + 299 * 131 = 39170, still within the 16 bits of an address.
    for (int i = 0; i < 300; ++i)
        hundreds << 1 + i * 131;
    QTest::newRow("sink alone") << QList<int>() << QPointF() << true;
    QTest::newRow("two under the sink") << QList<int>{1, 31087} << QPointF() << true;
    QTest::newRow("hundreds") << hundreds << QPointF() << false;
    // The first twenty of the same addresses, with the last item moved away, so one distant ball
    // alone forces the zoom below 1.
    QTest::newRow("one dragged far off") << hundreds.mid(0, 20) << QPointF(30000, -20000) << false;
}

void TestMap::fitShowsEveryBall()
{
    QFETCH(QList<int>, addresses);
    QFETCH(QPointF, farNode);
    QFETCH(bool, zoomOne);

    NetworkView view(nodeList());
    showView(view);
    for (int address : addresses)
        report(nodeList(), address);
    view.applyPendingChanges();
    // isNull() is true only for (0, 0), which is why the table uses that point for "nothing
    // dragged".
    if (!farNode.isNull())
        lastItem(view).node->setPos(farNode);
    // Without this the view might already show the whole network, and the checks would pass even
    // if fitNetwork() did nothing.
    view.scaleView(3); // somewhere else first

    view.fitNetwork();

    VERIFY_ALL_INSIDE(view);
    QCOMPARE(view.transform().m11(), view.transform().m22());
    // Fit does not enlarge a small network to fill the window: it stops at a zoom of exactly 1,
    // and goes below that only when the balls need the room.
    if (zoomOne)
        QCOMPARE(view.transform().m11(), 1.0);
    else
        QVERIFY(view.transform().m11() < 1);
    QVERIFY(view.isFollowing());
}

void TestMap::followsUntilTheUserTakesOver_data()
{
    QTest::addColumn<TakeOver>("takeOver");

    QTest::newRow("zoom key") << TakeOver::ZoomKey;
    QTest::newRow("wheel") << TakeOver::Wheel;
    QTest::newRow("scroll bar") << TakeOver::ScrollBar;
    QTest::newRow("node dragged") << TakeOver::DragNode;
    QTest::newRow("background dragged") << TakeOver::Pan;
}

void TestMap::followsUntilTheUserTakesOver()
{
    QFETCH(TakeOver, takeOver);

    NetworkView view(nodeList());
    showView(view);
    reportNodes(view, 3);
    // Following from the start: the network grows out of the view and back in.
    reportNodes(view, 200, 5);
    // The view catches up through the event loop, so the condition is polled and not checked once.
    QTRY_VERIFY2(ballOutside(view).isEmpty(), qPrintable(ballOutside(view)));
    QVERIFY(view.transform().m11() < 1);
    // The items go before the records. Back at a small network, following has to return to a zoom
    // of 1, not just stay zoomed out far enough.
    view.removeAllNodeItems();
    nodeList().clearNodes();
    QTRY_COMPARE(view.transform().m11(), 1.0);
    VERIFY_ALL_INSIDE(view);

    reportNodes(view, 3);
    // Lets the view settle before the user acts, since the node drag below takes its pixels from
    // where the node is shown now.
    QTRY_VERIFY(ballOutside(view).isEmpty());
    QWidget* viewport = view.viewport();
    switch (takeOver) {
    case TakeOver::ZoomKey:
        QTest::keyClick(&view, Qt::Key_Minus);
        break;
    // One wheel notch (120) over the middle of the 640x480 view. It goes to the viewport, which is
    // where a scroll area receives its wheel events.
    case TakeOver::Wheel: {
        const QPointF at(320, 240);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        break;
    }
    case TakeOver::ScrollBar:
        // triggerAction() emits actionTriggered as a user's step does. A plain setValue() would
        // look like the view scrolling itself.
        view.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case TakeOver::DragNode:
        drag(viewport, view.mapFromScene(itemOf(view, 1)->pos()),
             view.mapFromScene(itemOf(view, 1)->pos()) + QPoint(30, 10));
        break;
    case TakeOver::Pan:
        // Starts in the corner, where no ball may lie, or this would drag a node and not the
        // background.
        drag(viewport, QPoint(5, 5), QPoint(60, 40));
        break;
    }
    QVERIFY(!view.isFollowing());
    // Zoom and centre are both kept, as a shift of the view could leave the zoom unchanged.
    const QTransform placed = view.transform();
    const QPointF centre = view.mapToScene(viewport->rect().center());

    reportNodes(view, 200, 5);
    // The scene grows all the same; the view stays where the user put it.
    QTRY_VERIFY(view.sceneRect().contains(view.scene()->itemsBoundingRect()));
    // Compared only after the scene has grown: a changed scene rectangle is what could shift the
    // view, so an earlier check would prove little.
    QCOMPARE(view.transform(), placed);
    QCOMPARE(view.mapToScene(viewport->rect().center()), centre);
    // Shows that the network did outgrow the window. Otherwise a view that still followed could
    // pass the two comparisons above.
    QVERIFY(!ballOutside(view).isEmpty());

    view.fitNetwork();
    VERIFY_ALL_INSIDE(view);
    // And following again.
    lastItem(view).node->setPos(-9000, 7000);
    QTRY_VERIFY2(ballOutside(view).isEmpty(), qPrintable(ballOutside(view)));
}

void TestMap::sceneAndZoomLimitGrowWithNetwork()
{
    NetworkView view(nodeList());
    showView(view);
    reportNodes(view, 10);
    Node* far = lastItem(view).node;
    // About 640 pixels for 60000 units, or 480 for 45000, gives a fit zoom near 0.01, well under
    // the bound checked below.
    far->setPos(60000, -45000);
    QTRY_VERIFY(view.sceneRect().contains(far->sceneBoundingRect()));
    view.fitNetwork();
    const qreal fitZoom = view.transform().m11();
    QVERIFY(fitZoom < 0.07);

    // The user can zoom out as far as Fit does, not much farther.
    view.setTransform(QTransform());
    // From a zoom of 1 to about 0.01 in 60 presses takes some 7 percent per press. With a much
    // smaller step the presses would run out before the limit is reached.
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(&view, Qt::Key_Minus);
    // Together the two bounds put the limit between the fit zoom and 1.2 times it: for 0.0105,
    // from 0.0105 up to 0.0126.
    QVERIFY(view.transform().m11() < fitZoom * 1.2);
    QVERIFY(view.transform().m11() >= fitZoom);
}

void TestMap::findCentresAndSelects_data()
{
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<qreal>("expected");

    // Finding raises a zoom below 1 to 1, where the labels can be read, and leaves a larger one as
    // the user set it.
    QTest::newRow("zoomed out: to 1") << 0.3 << 1.0;
    QTest::newRow("zoomed in: kept") << 2.0 << 2.0;
}

void TestMap::findCentresAndSelects()
{
    QFETCH(qreal, zoom);
    QFETCH(qreal, expected);

    NetworkView view(nodeList());
    showView(view);
    reportNodes(view, 60);
    const int address = itemAt(view, 40).node->address();
    view.setTransform(QTransform::fromScale(zoom, zoom));
    // Made after the setup, so the count below covers findNode() alone.
    QSignalSpy selected(&view, &NetworkView::nodeSelected);

    QVERIFY(view.findNode(address));

    QCOMPARE(view.transform().m11(), expected);
    // Centring goes through whole scroll bar steps, so the ball may miss the exact middle by a
    // pixel or so.
    QVERIFY(
        near(view.mapFromScene(itemOf(view, address)->pos()), view.viewport()->rect().center()));
    QCOMPARE(view.selectedNode(), address);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), address);
    // If following went on, the next change to the network would fit the whole map again and lose
    // the found node.
    QVERIFY(!view.isFollowing());
}

void TestMap::findUnknownChangesNothing()
{
    NetworkView view(nodeList());
    showView(view);
    reportNodes(view, 5);
    // Gives the failed search a selection to lose; with none selected, clearing it by mistake
    // would not show.
    QVERIFY(view.findNode(1));
    // A successful find would raise 0.5 to 1, so any zooming done before the address is looked up
    // shows in the comparison below.
    view.setTransform(QTransform::fromScale(0.5, 0.5));
    const QPointF centre = view.mapToScene(view.viewport()->rect().center());
    QSignalSpy selected(&view, &NetworkView::nodeSelected);

    QVERIFY(!view.findNode(0x7777));

    QCOMPARE(view.transform().m11(), 0.5);
    QCOMPARE(view.mapToScene(view.viewport()->rect().center()), centre);
    QCOMPARE(view.selectedNode(), 1);
    QCOMPARE(selected.count(), 0);
}

void TestMap::clickSelectsRingAndPath()
{
    NetworkView view(nodeList());
    showView(view, QSize(800, 600));
    // Reporting 2 alone also brings in router 1 above it, so the path to the sink has two edges to
    // check.
    report(nodeList(), 2); // under router 1, under the sink
    view.applyPendingChanges();
    view.fitNetwork();
    QSignalSpy selected(&view, &NetworkView::nodeSelected);
    Node* node = itemOf(view, 2);
    const Edge* up = view.items().edge(2);
    const Edge* upper = view.items().edge(1);
    // The colour before the click, so the orange found later is known to come from the selection.
    QCOMPARE(shown(view).pixelColor(view.mapFromScene(up->line().center())), QColor(Qt::black));

    click(view.viewport(), view.mapFromScene(node->pos()));

    QCOMPARE(view.selectedNode(), 2);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), 2);
    const QImage image = shown(view);
    // The ring around the ball and both edges up to the sink.
    QCOMPARE(image.pixelColor(view.mapFromScene(node->pos() + QPointF(62, 0))), selectionColor);
    QCOMPARE(image.pixelColor(view.mapFromScene(up->line().center())), selectionColor);
    QCOMPARE(image.pixelColor(view.mapFromScene(upper->line().center())), selectionColor);

    // A click on the empty map selects none.
    click(view.viewport(), QPoint(3, 3));
    // -1 stands for no selection, both here and in the signal, since 0 is the sink's address.
    QCOMPARE(view.selectedNode(), -1);
    QCOMPARE(selected.count(), 2);
    QCOMPARE(selected.at(1).at(0).toInt(), -1);
    QCOMPARE(shown(view).pixelColor(view.mapFromScene(up->line().center())), QColor(Qt::black));
}

void TestMap::selectionGoesWithItsNode()
{
    NetworkView view(nodeList());
    reportNodes(view, 3);
    view.selectNode(1);
    QSignalSpy selected(&view, &NetworkView::nodeSelected);

    // Takes the index in the node list, not the address, hence the conversion.
    view.removeNodeItem(nodeList().indexOfAddress(1));

    QTRY_COMPARE(view.selectedNode(), -1);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), -1);
}

void TestMap::backgroundDragPans()
{
    NetworkView view(nodeList());
    showView(view);
    reportNodes(view, 5);
    // Starts from the middle of the scene, so neither scroll bar is at an end that would cut the
    // movement short.
    view.centerOn(0, 0);
    QCOMPARE(view.viewport()->cursor().shape(), Qt::OpenHandCursor);
    QList<QPointF> before;
    for (const NodeItemEntry& entry : view.items())
        before << entry.node->pos();
    QScrollBar* h = view.horizontalScrollBar();
    QScrollBar* v = view.verticalScrollBar();
    const int hBefore = h->value(), vBefore = v->value();

    drag(view.viewport(), QPoint(600, 20), QPoint(500, 80));

    // The map goes with the pointer: 100 pixels to the left raises the horizontal value by 100,
    // and 60 down lowers the vertical one by 60.
    QCOMPARE(h->value(), hBefore + 100);
    QCOMPARE(v->value(), vBefore - 60);
    // A pan moves the view, never the nodes; positions are scene coordinates and so must be
    // identical.
    for (int i = 0; i < view.items().count(); ++i)
        QCOMPARE(itemAt(view, i).node->pos(), before.at(i));
    // A press that turns into a drag must not count as a click on a node.
    QCOMPARE(view.selectedNode(), -1);
}

void TestMap::parseAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("address"); // -1: refused

    QTest::newRow("hex with 0x") << "0x287C" << 0x287C;
    QTest::newRow("hex with 0X, lower case") << "0X287c" << 0x287C;
    // A letter from a to f is enough to read the text as hex. Digits alone are decimal, so 10364
    // in the next row names the same node as 287c, since 0x287C is 10364.
    QTest::newRow("hex by its letters") << "287c" << 0x287C;
    QTest::newRow("decimal") << "10364" << 10364;
    QTest::newRow("spaces around") << " 42 " << 42;
    QTest::newRow("zero, the sink") << "0" << 0;
    QTest::newRow("largest hex") << "ffff" << 0xFFFF;
    QTest::newRow("largest decimal") << "65535" << 0xFFFF;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("blank") << "   " << -1;
    QTest::newRow("prefix alone") << "0x" << -1;
    QTest::newRow("a word") << "sink" << -1;
    QTest::newRow("negative") << "-5" << -1;
    QTest::newRow("fraction") << "12.5" << -1;
    QTest::newRow("not hex") << "0x12g" << -1;
    QTest::newRow("decimal above 0xFFFF") << "65536" << -1;
    QTest::newRow("hex above 0xFFFF") << "0x10000" << -1;
    // Thirty digits overflow even 64 bits; the text must be refused, not wrapped round to some
    // valid address.
    QTest::newRow("far too long") << "123456789012345678901234567890" << -1;
}

void TestMap::parseAddress()
{
    QFETCH(QString, text);
    QFETCH(int, address);

    // -1 can stand for a refusal because valid addresses run from 0 to 0xFFFF.
    const std::optional<int> parsed = parseNodeAddress(text);
    QCOMPARE(parsed.value_or(-1), address);
}

void TestMap::findField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("message");

    // 0x796f is 31087, the same node as in the next row.
    QTest::newRow("hex found") << "0x796f" << 31087 << false;
    QTest::newRow("decimal found") << "31087" << 31087 << false;
    // A well-formed address that no node has. Like text that is no address, it gives a message and
    // leaves node 1 selected.
    QTest::newRow("not in the network") << "0x0003" << 1 << true;
    QTest::newRow("no address") << "sink 1" << 1 << true;
    QTest::newRow("empty") << "" << 1 << true;
}

void TestMap::findField()
{
    QFETCH(QString, text);
    QFETCH(int, selected);
    QFETCH(bool, message);

    NetworkView view(nodeList());
    FindNodeField field(&view);
    field.show();
    showView(view);
    report(nodeList(), 1);
    report(nodeList(), 31087);
    view.applyPendingChanges();
    view.selectNode(1);
    // Compared only in the rows with a message, since a successful find may change the zoom.
    const QTransform placed = view.transform();

    field.lineEdit()->setText(text);
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);

    QCOMPARE(view.selectedNode(), selected);
    QCOMPARE(!field.message().isEmpty(), message);
    if (message)
        QCOMPARE(view.transform(), placed);
    // Typing again takes back what was said.
    QTest::keyClick(field.lineEdit(), Qt::Key_1);
    QVERIFY(field.message().isEmpty());
}

void TestMap::escapeLeavesFindField()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new NetworkView(nodeList());
    auto* field = new FindNodeField(view);
    // Adding them to the layout makes the window their parent, and it deletes both at the end of
    // the test.
    layout->addWidget(field);
    layout->addWidget(view);
    window.show();
    // Being exposed is not enough here: hasFocus() is true only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    field->activate();
    QTRY_VERIFY(field->lineEdit()->hasFocus());
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    QTRY_VERIFY(view->hasFocus());
}

void TestMap::fadedWhileNotLive()
{
    NetworkView view(nodeList());
    showView(view);
    report(nodeList(), 1);
    view.applyPendingChanges();
    view.fitNetwork();
    const Edge* edge = itemAt(view, 1).edge;
    const QPoint onEdge = view.mapFromScene(edge->line().center());
    // On the fill, clear of the labels.
    const QPoint onBall = view.mapFromScene(itemOf(view, 1)->pos() + QPointF(-42, 10));
    shown(view); // the join's flash
    const QImage live = shown(view);

    view.setLive(false);
    const QImage faded = shown(view);

    QCOMPARE(live.pixelColor(onEdge), QColor(Qt::black));
    QVERIFY(faded.pixelColor(onEdge).lightness() > 128);
    // Lightness runs from 0 to 255. The black edge has to pass the middle, while the ball, lighter
    // to begin with, only has to rise by more than 40.
    QVERIFY(faded.pixelColor(onBall).lightness() > live.pixelColor(onBall).lightness() + 40);
    QVERIFY(!view.isLive());

    view.setLive(true);
    // The whole picture has to match, so nothing of the fading may remain once the map is live
    // again.
    QCOMPARE(shown(view), live);
}

void TestMap::sinkStateReadsAtAnyZoom_data()
{
    QTest::addColumn<qreal>("zoom");

    QTest::newRow("labels in the ball") << 1.0;
    QTest::newRow("ball of 30 pixels") << 0.3;
    QTest::newRow("far out") << 0.07;
}

void TestMap::sinkStateReadsAtAnyZoom()
{
    QFETCH(qreal, zoom);

    // Two states with the same grey ball and black outline: only the text
    // tells them apart.
    NetworkView view(nodeList());
    showView(view);
    view.setTransform(QTransform::fromScale(zoom, zoom));
    // Keeps the sink and the text near it inside the viewport at each zoom of the table.
    view.centerOn(itemOf(view, 0));
    view.setNodeState(SinkDisconnected, 0);
    const QImage disconnected = shown(view);
    view.setNodeState(SinkNoResponse, 0);
    const QImage silent = shown(view);
    // Back to the first state for the same picture: this shows that the images differ by state,
    // not by time or repainting.
    view.setNodeState(SinkDisconnected, 0);
    QCOMPARE(shown(view), disconnected);

    // Compared away from the ball, whose fill differs a little too.
    const QRect ball = view.mapFromScene(itemOf(view, 0)->sceneBoundingRect()).boundingRect();
    // The middle half of the ball, where labels stand when it is large enough. A ball 40 pixels
    // wide loses 10 on each side and leaves 20.
    const QRect inside =
        ball.adjusted(ball.width() / 4, ball.height() / 4, -ball.width() / 4, -ball.height() / 4);
    QImage a = disconnected, b = silent;
    bool differ = false;
    for (int y = 0; y < a.height() && !differ; ++y) {
        for (int x = 0; x < a.width() && !differ; ++x) {
            // Leaves out only the rim between the ball's rectangle and its middle. Text inside the
            // ball and text written above the network are both compared.
            const bool onFill = ball.contains(x, y) && !inside.contains(x, y);
            // A grey difference of more than 60 out of 255 is text against background, not a
            // slight change of shade. One such pixel is enough.
            differ = !onFill && qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 60;
        }
    }
    QVERIFY(differ);
}

namespace {
// Keyed by address, so places can still be compared after other nodes have joined.
QHash<int, QPointF> itemPlaces(const NetworkView& view)
{
    QHash<int, QPointF> places;
    for (const NodeItemEntry& entry : view.items())
        places.insert(entry.node->address(), entry.node->pos());
    return places;
}

// Every item stands where its record places it.
bool itemsAtRecords(const NetworkView& view)
{
    for (const NodeItemEntry& entry : view.items()) {
        // An item without a record counts as misplaced; the null check has to come before x and y
        // are read.
        const NodeRecord* record = view.nodeList().recordOf(entry.node->address());
        if (!record || entry.node->pos() != QPointF(record->x, record->y))
            return false;
    }
    return true;
}
} // namespace

void TestMap::joinGlidesOnlyWhatMustMove()
{
    nodeList().setArranged(true);
    NetworkView view(nodeList());
    showView(view);
    // Router 1 with a router and an end device below it, under the sink.
    for (int address : {1, 2, 5181})
        report(view.nodeList(), address);
    view.applyPendingChanges();
    // The first arrangement glides too. Places taken before it ends would be points on the way.
    QTRY_VERIFY(!view.isGliding());
    QVERIFY(itemsAtRecords(view));
    const QHash<int, QPointF> before = itemPlaces(view);

    // A second router under the sink: the sink centres itself over the wider
    // row; router 1's subtree, at the left, has no reason to move.
    report(view.nodeList(), 5182);
    view.applyPendingChanges();
    // The record holds the new place at once while the item is still on its way, so the target is
    // known before the glide ends.
    const QPointF sinkTarget(nodeList().recordOf(0)->x, nodeList().recordOf(0)->y);
    QVERIFY(sinkTarget != before.value(0));
    QVERIFY(view.isGliding());
    // Nothing since applyPendingChanges() has run the event loop, so the sink must still be where
    // it was. A jump to the target would show here.
    QCOMPARE(itemOf(view, 0)->pos(), before.value(0)); // no jump
    QTRY_VERIFY(!view.isGliding());
    QCOMPARE(itemOf(view, 0)->pos(), sinkTarget);
    for (int address : {1, 2, 5181})
        QCOMPARE(itemOf(view, address)->pos(), before.value(address));
    QVERIFY(itemsAtRecords(view));
}

// Past a few dozen gliding nodes each frame repaints the tiles they sweep,
// and the view moves each edge once per step after the nodes: the edges and
// the selected path still end where the nodes stand.
void TestMap::manyGlidingNodesTakeEdgesAndPathAlong()
{
    using namespace TreeAddressing;
    // Starts with the nodes spread under their parents, so that switching to the arranged layout
    // below sets a large number of them moving at once.
    nodeList().setArranged(false);
    NetworkView view(nodeList());
    showView(view, QSize(900, 700));
    reportEndDevicesOfEveryRouter(nodeList());
    view.applyPendingChanges();
    // An end device under the first router, under the sink.
    const int selected = 2 + maxRouters * blockSize(1);
    view.selectNode(selected);
    QCOMPARE(view.selectedNode(), selected);
    // Looks the mark up on each use, so the checks after selecting again do not read an old one.
    const auto mark = [&view] { return selectionMarkOf(view); };
    QVERIFY(mark());

    nodeList().setArranged(true);
    view.applyPendingChanges();
    QVERIFY(view.isGliding());
    // Makes sure the test takes the path for many gliding nodes; with too few it would pass
    // without testing it.
    QVERIFY(view.isGlidingMany());
    QTRY_VERIFY(!view.isGliding());

    int edges = 0;
    for (const NodeItemEntry& entry : view.items()) {
        const Edge* edge = entry.edge;
        // The sink has no parent and so no edge; the count after the loop checks that it is the
        // only one skipped.
        if (!edge)
            continue;
        const QLineF centres(edge->sourceNode()->pos(), edge->destNode()->pos());
        const QLineF drawn = edge->line();
        // The line is cut by the same amount at both ends, so its middle has to agree with the
        // middle between the two nodes.
        QVERIFY2(QLineF(drawn.center(), centres.center()).length() < 1e-6,
                 qPrintable(QStringLiteral("edge of 0x%1")
                                .arg(edge->sourceNode()->address(), 4, 16, QLatin1Char('0'))));
        // 55 units are left out at each ball: centres 300 apart give a line of 190.
        QCOMPARE(drawn.length(), centres.length() - 110);
        ++edges;
    }
    QCOMPARE(edges, nodeList().count() - 1);
    // The path as marked anew from the nodes' and edges' places.
    const QRectF marked = mark()->boundingRect();
    // Deselects first, so that the mark is built from nothing and not kept because the same node
    // is chosen again.
    view.selectNode(-1);
    view.selectNode(selected);
    QCOMPARE(mark()->boundingRect(), marked);
}

void TestMap::droppedNodeStaysUntilArrange()
{
    nodeList().setArranged(true);
    NetworkView view(nodeList());
    showView(view, QSize(800, 600));
    for (int address : {1, 2, 5182})
        report(view.nodeList(), address);
    view.applyPendingChanges();
    QTRY_VERIFY(!view.isGliding());
    // A fit during the drag would change which scene point lies under a pixel.
    view.setFollowing(false);
    view.centerOn(itemOf(view, 5182));

    QWidget* viewport = view.viewport();
    const QPoint from = view.mapFromScene(itemOf(view, 5182)->pos());
    drag(viewport, from, from + QPoint(40, 60));
    // Read back from the item and not worked out from the pixels, so the later comparisons do not
    // depend on rounding.
    const QPointF dropped = itemOf(view, 5182)->pos();
    QVERIFY(dropped != view.mapToScene(from));
    QVERIFY(nodeList().isPinned(5182));

    // A second router under 1 widens its subtree, which pushes the routers to
    // its right along: all but the one the user placed.
    report(view.nodeList(), 863);
    view.applyPendingChanges();
    QTRY_VERIFY(!view.isGliding());
    QCOMPARE(itemOf(view, 5182)->pos(), dropped);
    // The record has to keep the dropped place as well, or the next move to the records would
    // carry the node off.
    QCOMPARE(QPointF(nodeList().recordOf(5182)->x, nodeList().recordOf(5182)->y), dropped);

    view.arrangeNetwork();
    // Arranging releases the pin at once; the node then glides to its tidy place, which is waited
    // for next.
    QVERIFY(!nodeList().isPinned(5182));
    QTRY_VERIFY(!view.isGliding());
    QVERIFY(itemOf(view, 5182)->pos() != dropped);
    QVERIFY(itemsAtRecords(view));
}

void TestMap::droppedNodeShowsItsPinUntilUnpinned()
{
    nodeList().setArranged(true);
    NetworkView view(nodeList());
    showView(view, QSize(800, 600));
    for (int address : {1, 2, 5182})
        report(view.nodeList(), address);
    view.applyPendingChanges();
    QTRY_VERIFY(!view.isGliding());
    view.setFollowing(false);
    view.centerOn(itemOf(view, 5182));
    Node* node = itemOf(view, 5182);
    // The place the layout gave it. Unpinning has to bring the node back to exactly this point.
    const QPointF tidy = node->pos();
    QVERIFY(!node->hasPinMark());
    // An unpinned node's menu offers no Unpin.
    const auto unpinIn = [&view] {
        // The test owns the menu it gets and deletes it on leaving the block, while the view still
        // exists.
        std::unique_ptr<QMenu> menu(view.nodeMenu(5182, &view));
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        return texts.contains(QStringLiteral("Unpin"));
    };
    QVERIFY(!unpinIn());

    const QPoint from = view.mapFromScene(tidy);
    drag(view.viewport(), from, from + QPoint(40, 60));
    const QPointF dropped = node->pos();
    QVERIFY(node->hasPinMark());
    // Pinned places are whole units, cut towards zero: 12.7 becomes 12 and -12.7 becomes -12.
    QCOMPARE(nodeList().pinnedPlaces().value(5182), QPoint(int(dropped.x()), int(dropped.y())));

    QVERIFY(unpinIn());
    std::unique_ptr<QMenu> menu(view.nodeMenu(5182, &view));
    QAction* unpin = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Unpin"))
            unpin = action;
    }
    QVERIFY(unpin);
    unpin->trigger();
    QVERIFY(!nodeList().isPinned(5182));
    QVERIFY(!node->hasPinMark());
    // Unpinning alone does not finish the move: the pending change is applied first, then the node
    // glides back.
    view.applyPendingChanges();
    QTRY_VERIFY(!view.isGliding());
    QCOMPARE(node->pos(), tidy);
    QVERIFY(itemsAtRecords(view));
}

// The map as it comes up with the default network, and a large one: no ball
// on another, whatever the order of the reports.
void TestMap::arrangedNodesNeverOverlap()
{
    nodeList().setArranged(true);
    NetworkView view(nodeList());
    for (int i = 0; i < 400; ++i)
        report(view.nodeList(), 1 + (i * 7919) % 40000);
    view.applyPendingChanges();
    QTRY_VERIFY(!view.isGliding());
    const QList<NodeItemEntry> entries(view.items().begin(), view.items().end());
    for (int i = 0; i < entries.size(); ++i) {
        // Starting at i + 1 compares each pair once and no node with itself.
        for (int j = i + 1; j < entries.size(); ++j) {
            const qreal apart = QLineF(entries[i].node->pos(), entries[j].node->pos()).length();
            // Two balls with a radius of 55 just touch when their centres are 110 apart, which is
            // still allowed.
            QVERIFY2(apart >= 110, qPrintable(QStringLiteral("0x%1 and 0x%2 %3 apart")
                                                  .arg(entries[i].node->address(), 4, 16)
                                                  .arg(entries[j].node->address(), 4, 16)
                                                  .arg(apart)));
        }
    }
}

void TestMap::makingRoomIsNoReport_data()
{
    QTest::addColumn<bool>("arranged");

    QTest::newRow("arranged") << true;
    QTest::newRow("spread under the parent") << false;
}

// A node that moves to make room has not reported: it neither flashes nor
// shows the time of the move as its report time.
void TestMap::makingRoomIsNoReport()
{
    QFETCH(bool, arranged);

    nodeList().setArranged(arranged);
    NetworkView view(nodeList());
    showView(view);
    // Set up before the clock is changed, so the real clock comes back even when a failing check
    // leaves the test early.
    const auto realClock = qScopeGuard([] { ReportClock::release(); });
    ReportClock::follow(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)).toMSecsSinceEpoch());
    for (int address : {1, 2, 5182, 5183})
        report(view.nodeList(), address);
    view.applyPendingChanges();
    QTRY_VERIFY(!view.isGliding());
    // The joining nodes flash as well. That has to be over, or the check on the moved nodes below
    // would see it.
    for (const NodeItemEntry& entry : view.items())
        QTRY_VERIFY(!entry.node->isFlashing());
    const QHash<int, QPointF> before = itemPlaces(view);

    // End devices of the sink stand under it, between its router subtrees.
    ReportClock::follow(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 7)).toMSecsSinceEpoch());
    // The sink's six router blocks of 5181 addresses come first, so its end devices start at 1 + 6
    // * 5181 = 31087.
    for (int address : {31087, 31088, 31089})
        report(view.nodeList(), address);
    view.applyPendingChanges();
    QTRY_VERIFY(!view.isGliding());
    int moved = 0;
    for (int address : {1, 2, 5182, 5183}) {
        const NodeRecord* record = nodeList().recordOf(address);
        if (QPointF(record->x, record->y) == before.value(address))
            continue;
        ++moved;
        QCOMPARE(itemOf(view, address)->pos(), QPointF(record->x, record->y));
        QVERIFY(!itemOf(view, address)->isFlashing());
        QCOMPARE(itemOf(view, address)->timeText(), QStringLiteral("10:00:00"));
    }
    // The loop skips nodes that stayed in place, so without this the test could pass with nothing
    // checked.
    QVERIFY(moved > 0);
    // The new node does show the later time, which proves that the changed clock was in use.
    QCOMPARE(itemOf(view, 31089)->timeText(), QStringLiteral("10:00:07"));
}

// Creates the QApplication that the widgets need and runs the slots. The include after it is
// required because the Q_OBJECT class is defined in a .cpp file; without it the class has no
// meta-object to link.
QTEST_MAIN(TestMap)
#include "tst_map.moc"
