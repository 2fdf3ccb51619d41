// The drawing shortcuts (shared pictures of the balls, round caps drawn apart
// from the line, details left out far out, edges kept in the view's cached
// background) must look like the plain drawing.
#include "ViewTestCase.h"
#include "ViewTestSupport.h"
#include "model/NodeList.h"
#include "support/TestSettings.h"
#include "view/BallLayer.h"
#include "view/Edge.h"
#include "view/EdgeLayer.h"
#include "view/MapFocus.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QGraphicsScene>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {
const QSize canvas(320, 320);

QImage blank()
{
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Whether no channel of any pixel differs by more than `tolerance`; says by
// how much they differ when they do.
bool alike(const QImage& painted, const QImage& expected, int tolerance)
{
    const int difference = largestDifference(painted, expected);
    if (difference > tolerance)
        qWarning("pixels differ by up to %d", difference);
    return difference <= tolerance;
}

// Reports the node's address and returns its item once the view shows it.
Node* reportedNode(NetworkView& view, int address)
{
    report(view.nodeList(), address);
    view.applyPendingChanges();
    return itemOf(view, address);
}

// A clip of more than one rectangle, as the view's is where a widget stands
// over it; the raster engine then fills otherwise.
QRegion clipWithHole()
{
    return QRegion(QRect(QPoint(), canvas)).subtracted(QRegion(250, 250, 70, 70));
}

void placePainter(QPainter& painter, QPointF origin, qreal zoom, bool smooth = true,
                  const QRegion& clip = QRegion())
{
    if (!clip.isEmpty())
        painter.setClipRegion(clip);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.translate(origin);
    painter.scale(zoom, zoom);
}

// Which labels a ball is large enough to carry.
enum class Labels { None, AddressOnly, All };

// An amber warning triangle with a black outline and exclamation mark on the
// ball's upper right.
void drawAlertMark(QPainter& painter)
{
    QPolygonF triangle;
    triangle << QPointF(41, -48) << QPointF(54, -24) << QPointF(28, -24);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(255, 190, 0));
    painter.drawPolygon(triangle);
    painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(41, -41), QPointF(41, -33));
    painter.drawPoint(QPointF(41, -28));
}

// A node as its look is specified: shadow, gradient ball with outline, the
// warning mark while it has one, labels.
void drawNodeAsSpecified(QPainter& painter, const Node& node, bool pressed, Labels labels)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::darkGray);
    painter.drawEllipse(QRect(-45, -45, 100, 100));
    painter.setBrush(node.fillGradient(pressed));
    painter.setPen(node.outlinePen());
    painter.drawEllipse(QRect(-50, -50, 100, 100));
    if (node.hasAlertMark())
        drawAlertMark(painter);
    if (labels == Labels::None)
        return;
    const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
    painter.setPen(node.textPen());
    if (labels == Labels::AddressOnly) {
        painter.setFont(QFont(QStringLiteral("Arial"), 19, QFont::Bold));
        painter.drawText(Node::compactAddressRect(), centred, node.addressText());
        return;
    }
    if (node.role() == NodeRole::Sink) {
        painter.setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
        painter.drawText(node.sinkTextRect(), centred, node.sinkText());
        return;
    }
    painter.setFont(QFont(QStringLiteral("Arial"), 19, QFont::Bold));
    painter.drawText(QRect(-50, -45, 100, 40), centred, node.temperatureText());
    painter.setFont(QFont(QStringLiteral("Arial"), 13, QFont::Bold));
    painter.drawText(QRect(-50, -10, 100, 20), centred, node.addressText());
    painter.drawText(QRect(-50, 8, 100, 20), centred, node.timeText());
    painter.drawText(QRect(-50, 25, 100, 20), centred, node.voltageText());
}

QImage paintedNode(Node& node, QPointF origin, qreal zoom, bool smooth = true,
                   const QRegion& clip = QRegion())
{
    QImage image = blank();
    QPainter painter(&image);
    placePainter(painter, origin, zoom, smooth, clip);
    QStyleOptionGraphicsItem option;
    node.paint(&painter, &option, nullptr);
    return image;
}

// What the view shows now, drawn the way a frame is.
QImage shown(NetworkView& view)
{
    return view.viewport()->grab().toImage();
}

// What the viewport holds on screen: only the areas asked for are painted
// again, so a place that was left out keeps its old pixels here.
QImage onScreen(NetworkView& view)
{
    const QRect area(view.viewport()->mapTo(view.window(), QPoint(0, 0)), view.viewport()->size());
    return view.screen()->grabWindow(view.window()->winId()).toImage().copy(area);
}

enum class Change {
    Drag,
    DragAsSceneGrows,
    SinkMoves,
    SinkState,
    Join,
    Remove,
    RemoveAll,
    Zoom,
    Scroll,
    Scatter,
    DimEdge,
    HideEdge,
    DragFar,
    HideBall,
    FadeBall,
    AlertMark,
    Resize,
    Background,
    Glide,
    FadeMany,
};

void makeChange(NetworkView& view, Change change)
{
    switch (change) {
    case Change::Drag:
        itemOf(view, 1)->moveBy(90, 40);
        break;
    case Change::DragAsSceneGrows:
        // The view widens its scene as the network grows, which has Qt draw
        // the whole background again; a node moves before that frame.
        view.scene()->setSceneRect(view.sceneRect().adjusted(-500, -500, 500, 500));
        itemOf(view, 1)->moveBy(90, 40);
        break;
    // Far out the view draws the sink's state above it, wider than the ball.
    case Change::SinkMoves:
        itemOf(view, 0)->moveBy(120, 60);
        break;
    case Change::SinkState:
        view.setNodeState(SinkReading, 0);
        break;
    case Change::Join:
        report(view.nodeList(), 31088);
        view.applyPendingChanges();
        break;
    case Change::Remove:
        view.removeNodeItem(view.nodeList().indexOfAddress(2));
        break;
    case Change::RemoveAll:
        view.removeAllNodeItems();
        break;
    case Change::Zoom:
        view.scaleView(0.8);
        break;
    case Change::Scroll:
        view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + 37);
        break;
    // The scene leaves the look of an edge that the view draws in a layer
    // to that layer.
    // Its edge then crosses the view, too long to be kept by place.
    case Change::DragFar:
        itemOf(view, 1)->moveBy(9000, 7000);
        break;
    case Change::DimEdge:
        view.items().edge(1)->setOpacity(0.3);
        break;
    case Change::HideEdge:
        view.items().edge(1)->setVisible(false);
        break;
    // The scene leaves the drawing of the balls to a layer as well.
    case Change::HideBall:
        itemOf(view, 1)->setVisible(false);
        break;
    case Change::FadeBall:
        itemOf(view, 1)->setOpacity(0.3);
        break;
    // A few balls spread over the view: a paint of small areas apart, for
    // which the layer looks the balls up by where they lie.
    case Change::FadeMany: {
        int at = 0;
        for (const NodeItemEntry& entry : view.items()) {
            if (at++ % 25 == 4)
                entry.node->setOpacity(0.3);
        }
        break;
    }
    case Change::AlertMark:
        itemOf(view, 1)->setAlertMark(true);
        break;
    case Change::Resize:
        view.resize(view.size() + QSize(40, 30));
        break;
    case Change::Background: {
        QPalette palette = view.viewport()->palette();
        palette.setColor(view.viewport()->backgroundRole(), QColor(250, 245, 225));
        view.viewport()->setPalette(palette);
        break;
    }
    case Change::Scatter: {
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &space);
        break;
    }
    // Laid out as a tree, the nodes glide to their places: their edges are
    // drawn over the kept picture until they arrive.
    case Change::Glide:
        view.nodeList().setArranged(true);
        view.applyPendingChanges();
        QVERIFY(view.isGliding());
        QTRY_VERIFY(!view.isGliding());
        break;
    }
}

// Shows the view at the size these tests draw with nodes 1 up to `count`
// reported; false if its window never shows.
bool showWithNodes(NetworkView& view, int count)
{
    view.resize(480, 360);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    for (int address = 1; address < count; ++address)
        report(view.nodeList(), address);
    return true;
}

// Every item of the view's scene painted on its own, antialiased, in
// stacking order, as the view shows it now: the edges each by itself where
// the layer that draws them in the view stands, the balls each where the
// scene stacks it, not by the layer that draws them in the view.
QImage plainDrawing(NetworkView& view)
{
    QImage plain(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::white);
    QPainter painter(&plain);
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform toView = view.viewportTransform();
    QStyleOptionGraphicsItem option;
    const QRectF seen = toView.inverted().mapRect(QRectF(plain.rect()));
    const auto paint = [&](QGraphicsItem& item) {
        if (!item.isVisible())
            return;
        // As the scene, or the edges' layer, hands it to an item that asks
        // for it.
        option.exposedRect = item.mapRectFromScene(seen) & item.boundingRect();
        option.state =
            view.scene()->mouseGrabberItem() == &item ? QStyle::State_Sunken : QStyle::State_None;
        painter.setOpacity(item.effectiveOpacity());
        painter.setWorldTransform(item.deviceTransform(toView));
        item.paint(&painter, &option, nullptr);
    };
    const QList<QGraphicsItem*> items = view.scene()->items(Qt::AscendingOrder);
    for (QGraphicsItem* item : items) {
        if (item->type() == Edge::Type || item->type() == BallLayer::Type)
            continue;
        auto* layer = dynamic_cast<EdgeLayer*>(item);
        if (!layer) {
            paint(*item);
            continue;
        }
        for (QGraphicsItem* item : layer->edges()) {
            // Far out, where caps and arrowheads are under a pixel, the line
            // alone, as long as it is, whatever it leaves.
            if (toView.m11() >= 0.1) {
                paint(*item);
                continue;
            }
            if (!item->isVisible())
                continue;
            painter.setOpacity(item->effectiveOpacity());
            painter.setWorldTransform(item->deviceTransform(toView));
            painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(static_cast<Edge*>(item)->line());
        }
    }
    painter.end();
    return plain;
}

// Stops following, shows the view at zoom 1 around the node of this address
// and paints it whole once the joins' flash is over; what it then shows.
QImage shownAtZoom1Around(NetworkView& view, int address)
{
    view.applyPendingChanges();
    view.setFollowing(false);
    view.setTransform(QTransform());
    view.centerOn(itemOf(view, address)->pos());
    QCoreApplication::processEvents();
    shown(view); // the joins' flash
    view.viewport()->repaint();
    return onScreen(view);
}

QImage nodeAsSpecified(const Node& node, QPointF origin, qreal zoom, bool pressed, Labels labels,
                       bool smooth = true, const QRegion& clip = QRegion())
{
    QImage image = blank();
    QPainter painter(&image);
    placePainter(painter, origin, zoom, smooth, clip);
    drawNodeAsSpecified(painter, node, pressed, labels);
    return image;
}
} // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Labels)

class TestDrawing : public ViewTestCase
{
    Q_OBJECT

private slots:

    void nodeLooksAsSpecified_data();
    void nodeLooksAsSpecified();
    void alertMarkLooksLikePlainDrawing_data();
    void alertMarkLooksLikePlainDrawing();
    void labelsFollowNewValues_data();
    void labelsFollowNewValues();
    void looksThatShareColoursGetTheirOwnPictures();
    void pictureFollowsAntialiasing();
    void edgeLooksLikeRoundCappedLine_data();
    void edgeLooksLikeRoundCappedLine();
    void farOutEdgeKeepsItsLineOnly();
    void viewDrawsEdgesUnderNodes();
    void cachedEdgesFollowChanges_data();
    void cachedEdgesFollowChanges();
    void cachedViewMatchesPlainDrawing();
    void frameMatchesPlainDrawing_data();
    void frameMatchesPlainDrawing();
    void overlappingBallsStackAsTheSceneDoes();
    void pressedBallLooksPressed();
    void foldedRouterWearsItsCount();
};

void TestDrawing::nodeLooksAsSpecified_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<bool>("flash");
    QTest::addColumn<Labels>("labels");
    QTest::addColumn<bool>("clipped");

    const QPointF whole(120, 130);
    const QPointF quarters(120.25, 130.75);
    QTest::newRow("router at zoom 1") << 1 << whole << 1.0 << false << Labels::All << false;
    QTest::newRow("end device between pixels")
        << 31087 << quarters << 1.0 << false << Labels::All << false;
    QTest::newRow("flashing router") << 1 << whole << 1.0 << true << Labels::All << false;
    QTest::newRow("zoomed out, labels still read")
        << 1 << quarters << 0.5 << false << Labels::All << false;
    QTest::newRow("ball of 40 pixels") << 1 << quarters << 0.4 << false << Labels::All << false;
    QTest::newRow("zoomed in past the pictures")
        << 1 << whole << 2.0 << false << Labels::All << false;
    QTest::newRow("address alone reads")
        << 31087 << quarters << 0.3 << false << Labels::AddressOnly << false;
    QTest::newRow("flashing, address alone")
        << 1 << whole << 0.35 << true << Labels::AddressOnly << false;
    QTest::newRow("under a widget, in strips")
        << 1 << quarters << 1.0 << false << Labels::All << true;
    QTest::newRow("too small to read")
        << 31087 << quarters << 0.25 << false << Labels::None << false;
}

void TestDrawing::nodeLooksAsSpecified()
{
    QFETCH(int, address);
    QFETCH(QPointF, origin);
    QFETCH(qreal, zoom);
    QFETCH(bool, flash);
    QFETCH(Labels, labels);
    QFETCH(bool, clipped);
    const QRegion clip = clipped ? clipWithHole() : QRegion();

    NetworkView view(nodeList());
    Node* node = reportedNode(view, address);
    QVERIFY(node);
    // The normal look is drawn first, so that a flash would find it made.
    paintedNode(*node, origin, zoom);
    if (flash) {
        QCOMPARE(reportedNode(view, address), node);
        QVERIFY(node->isFlashing());
    }

    const QImage expected = nodeAsSpecified(*node, origin, zoom, flash, labels, true, clip);
    const QImage painted = paintedNode(*node, origin, zoom, true, clip);
    // Blending one picture over the background rounds apart from blending
    // each shape in turn by at most a step or two.
    QVERIFY(alike(painted, expected, 3));
}

void TestDrawing::alertMarkLooksLikePlainDrawing_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<Labels>("labels");

    QTest::newRow("router at zoom 1") << 1 << QPointF(120, 130) << 1.0 << Labels::All;
    QTest::newRow("end device between pixels")
        << 31087 << QPointF(120.25, 130.75) << 1.0 << Labels::All;
    QTest::newRow("zoomed in past the pictures") << 1 << QPointF(120, 130) << 2.0 << Labels::All;
    QTest::newRow("address alone")
        << 31087 << QPointF(120.25, 130.75) << 0.3 << Labels::AddressOnly;
    QTest::newRow("too small to read") << 1 << QPointF(120.25, 130.75) << 0.25 << Labels::None;
}

void TestDrawing::alertMarkLooksLikePlainDrawing()
{
    QFETCH(int, address);
    QFETCH(QPointF, origin);
    QFETCH(qreal, zoom);
    QFETCH(Labels, labels);

    NetworkView view(nodeList());
    Node* node = reportedNode(view, address);
    QVERIFY(node);
    const QImage unmarked = paintedNode(*node, origin, zoom);
    node->setAlertMark(true);
    const QImage painted = paintedNode(*node, origin, zoom);
    // The mark shows at every zoom, over the shared picture of the ball.
    QVERIFY(largestDifference(painted, unmarked) > 40);
    QVERIFY(alike(painted, nodeAsSpecified(*node, origin, zoom, false, labels), 3));

    // Gone with its episode.
    node->setAlertMark(false);
    QVERIFY(alike(paintedNode(*node, origin, zoom), unmarked, 0));
}

void TestDrawing::labelsFollowNewValues_data()
{
    QTest::addColumn<int>("temperature");
    QTest::addColumn<int>("voltageTenths");
    QTest::addColumn<bool>("fahrenheit");

    QTest::newRow("new temperature") << 27 << 33 << false;
    QTest::newRow("new voltage") << 20 << 29 << false;
    QTest::newRow("unit switched") << 20 << 33 << true;
}

void TestDrawing::labelsFollowNewValues()
{
    QFETCH(int, temperature);
    QFETCH(int, voltageTenths);
    QFETCH(bool, fahrenheit);

    NetworkView view(nodeList());
    Node* node = reportedNode(view, 1);
    const QPointF origin(120, 130);
    const QImage first = paintedNode(*node, origin, 1);

    report(nodeList(), 1, temperature, voltageTenths);
    view.applyPendingChanges();
    if (fahrenheit) {
        QSettings().setValue("TempInCelsius", false);
        view.refreshTemperatureUnit();
    }
    paintedNode(*node, origin, 1); // the flash
    const QImage painted = paintedNode(*node, origin, 1);

    QVERIFY(painted != first);
    QVERIFY(alike(painted, nodeAsSpecified(*node, origin, 1, false, Labels::All), 3));
}

void TestDrawing::looksThatShareColoursGetTheirOwnPictures()
{
    // A placeholder and the sink are both grey; the idle sink alone has a
    // thick red outline.
    NetworkView view(nodeList());
    report(nodeList(), 2);
    view.applyPendingChanges();
    Node* placeholder = itemOf(view, 1);
    QVERIFY(placeholder && placeholder->role() == NodeRole::Placeholder);
    Node* sink = view.items().sink();
    view.setNodeState(SinkIdle, 0);

    const QPointF origin(150, 150);
    paintedNode(*placeholder, origin, 0.3);
    const QImage painted = paintedNode(*sink, origin, 0.3);
    const QImage expected = nodeAsSpecified(*sink, origin, 0.3, false, Labels::None);
    QVERIFY(alike(painted, expected, 3));
}

void TestDrawing::pictureFollowsAntialiasing()
{
    NetworkView view(nodeList());
    Node* node = reportedNode(view, 1);
    QVERIFY(node);

    const QPointF origin(150, 150);
    paintedNode(*node, origin, 0.3, true);
    const QImage painted = paintedNode(*node, origin, 0.3, false);
    const QImage expected = nodeAsSpecified(*node, origin, 0.3, false, Labels::AddressOnly, false);
    QVERIFY(alike(painted, expected, 3));
}

void TestDrawing::edgeLooksLikeRoundCappedLine_data()
{
    QTest::addColumn<QPointF>("child");
    QTest::addColumn<qreal>("zoom");

    QTest::newRow("straight up") << QPointF(0, 300) << 1.0;
    QTest::newRow("slanting") << QPointF(230, 170) << 1.0;
    QTest::newRow("to the left, zoomed in") << QPointF(-120, 20) << 2.0;
}

void TestDrawing::edgeLooksLikeRoundCappedLine()
{
    QFETCH(QPointF, child);
    QFETCH(qreal, zoom);

    Node source(nullptr), dest(nullptr);
    source.setPos(child);
    dest.setPos(0, 0);
    Edge edge(&source, &dest);
    const QPointF origin(160 - child.x() * zoom / 2, 160 - child.y() * zoom / 2);

    QImage painted = blank();
    {
        QPainter painter(&painted);
        placePainter(painter, origin, zoom);
        QStyleOptionGraphicsItem option;
        edge.paint(&painter, &option, nullptr);
    }
    QImage expected = blank();
    {
        QPainter painter(&expected);
        placePainter(painter, origin, zoom);
        painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(edge.line());
        painter.setBrush(Qt::black);
        painter.drawPolygon(edge.arrowHead(), Qt::OddEvenFill);
    }
    // The two fillers shade the line's rim a little differently; a missing
    // or misplaced cap leaves pixels that differ by half their range or more.
    QVERIFY(alike(painted, expected, 99));
}

void TestDrawing::farOutEdgeKeepsItsLineOnly()
{
    Node source(nullptr), dest(nullptr);
    source.setPos(0, 3000);
    dest.setPos(0, 0);
    Edge edge(&source, &dest);

    // At a twentieth the caps and the arrowhead shrink below a pixel and are
    // left out; the line must still be drawn.
    QImage painted = blank();
    QPainter painter(&painted);
    placePainter(painter, QPointF(160, 10), 0.05);
    QStyleOptionGraphicsItem option;
    edge.paint(&painter, &option, nullptr);
    painter.end();

    const int lineX = 160;
    QVERIFY(painted.pixelColor(lineX, 80) != QColor(Qt::white));
    QCOMPARE(painted.pixelColor(lineX - 3, 80), QColor(Qt::white));
    QCOMPARE(painted.pixelColor(lineX + 3, 80), QColor(Qt::white));
}

void TestDrawing::viewDrawsEdgesUnderNodes()
{
    NetworkView view(nodeList());
    view.resize(400, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    Node* child = reportedNode(view, 31087);
    view.centerOn(QLineF(child->pos(), itemOf(view, 0)->pos()).center());

    const Edge* edge = view.items().edge(31087);
    QVERIFY(edge);
    const QImage image = shown(view);
    const QPoint middle = view.mapFromScene(edge->line().center());
    QCOMPARE(image.pixelColor(middle), QColor(Qt::black));
    // The ball covers the edge's end inside it.
    const QPoint inside = view.mapFromScene(child->pos() + QPointF(0, -40));
    QVERIFY(image.pixelColor(inside) != QColor(Qt::black));
}

void TestDrawing::cachedEdgesFollowChanges_data()
{
    QTest::addColumn<int>("nodeCount");
    QTest::addColumn<Change>("change");

    QTest::newRow("node dragged") << 8 << Change::Drag;
    QTest::newRow("node dragged as the scene grows") << 8 << Change::DragAsSceneGrows;
    QTest::newRow("sink moves, far out") << 8 << Change::SinkMoves;
    QTest::newRow("sink's state changes, far out") << 8 << Change::SinkState;
    QTest::newRow("node joins") << 8 << Change::Join;
    QTest::newRow("node with children removed") << 8 << Change::Remove;
    QTest::newRow("all removed") << 8 << Change::RemoveAll;
    QTest::newRow("zoomed out") << 8 << Change::Zoom;
    QTest::newRow("scrolled") << 8 << Change::Scroll;
    QTest::newRow("few nodes scattered") << 8 << Change::Scatter;
    QTest::newRow("edge dimmed") << 8 << Change::DimEdge;
    QTest::newRow("edge hidden") << 8 << Change::HideEdge;
    QTest::newRow("node dragged far away") << 8 << Change::DragFar;
    QTest::newRow("node hidden") << 8 << Change::HideBall;
    QTest::newRow("node faded") << 8 << Change::FadeBall;
    QTest::newRow("alert mark") << 8 << Change::AlertMark;
    QTest::newRow("resized") << 8 << Change::Resize;
    QTest::newRow("background colour") << 8 << Change::Background;
    QTest::newRow("nodes glide") << 8 << Change::Glide;
    // Past the count of areas tracked one by one.
    QTest::newRow("many nodes scattered") << 120 << Change::Scatter;
    QTest::newRow("many nodes glide") << 120 << Change::Glide;
    QTest::newRow("many nodes faded") << 120 << Change::FadeMany;
}

void TestDrawing::cachedEdgesFollowChanges()
{
    QFETCH(int, nodeCount);
    QFETCH(Change, change);

    NetworkView view(nodeList());
    QVERIFY(showWithNodes(view, nodeCount));
    report(nodeList(), 31087);
    view.applyPendingChanges();
    // The view stays where the test puts it while the event loop runs.
    view.setFollowing(false);
    // Room above the sink for its state, which the view draws there far out.
    view.fitInView(view.scene()->itemsBoundingRect().adjusted(0, -150, 0, 0), Qt::KeepAspectRatio);
    // The scene hands its changes to the view through the event loop; drawing
    // the view before that would spoil what Qt paints again on screen.
    QCoreApplication::processEvents();
    // The screen is up to date before the change, so that only what the
    // change asks for is painted again.
    QTRY_VERIFY(largestDifference(onScreen(view), shown(view)) <= 3);
    const QImage before = shown(view);

    makeChange(view, change);
    // The frames the change asks for come through the event loop.
    QTRY_VERIFY(largestDifference(onScreen(view), before) > 3);
    // Nodes that just reported are drawn flashing once: the frame after that
    // is the one to compare.
    shown(view);
    const QImage cached = shown(view);
    // Nothing of the old picture may stay on screen.
    QTRY_VERIFY(largestDifference(onScreen(view), cached) <= 3);
    // Edges drawn over the picture while they moved blend a shade apart
    // from their place in the order: where they stopped is painted again.
    if (change == Change::Glide)
        QVERIFY(alike(onScreen(view), cached, 0));
    view.dropBackdrop();
    const QImage fresh = shown(view);

    QVERIFY(fresh != before);
    // Whatever the background kept from before must match it drawn anew. A
    // smoothed rim drawn again under the clip of a partial redraw may round a
    // step or two apart; an edge left behind or missing differs by far more.
    QVERIFY(alike(cached, fresh, 3));
}

void TestDrawing::cachedViewMatchesPlainDrawing()
{
    NetworkView view(nodeList());
    view.resize(480, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Slanting edges show a jagged rim at once.
    for (int address : {1, 31087, 5181, 2})
        report(nodeList(), address);
    view.applyPendingChanges();
    itemOf(view, 31087)->moveBy(-40, 70);
    itemOf(view, 2)->moveBy(130, 20);
    view.centerOn(view.scene()->itemsBoundingRect().center());
    // An edge that runs far out of sight is cut to the part in view.
    itemOf(view, 5181)->moveBy(700, 2600);
    shown(view); // the joins' flash
    const QImage cached = shown(view);

    // Every item drawn on its own, antialiased, edges under nodes.
    QImage plain(cached.size(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::white);
    QPainter painter(&plain);
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform toView = view.viewportTransform();
    QStyleOptionGraphicsItem option;
    for (const NodeItemEntry& entry : view.items()) {
        if (!entry.edge)
            continue;
        painter.setWorldTransform(entry.edge->sceneTransform() * toView);
        entry.edge->paint(&painter, &option, nullptr);
    }
    for (const NodeItemEntry& entry : view.items()) {
        painter.setWorldTransform(entry.node->sceneTransform() * toView);
        entry.node->paint(&painter, &option, nullptr);
    }
    painter.end();

    QVERIFY(alike(cached.convertToFormat(QImage::Format_ARGB32_Premultiplied), plain, 3));
}

void TestDrawing::frameMatchesPlainDrawing_data()
{
    QTest::addColumn<int>("nodeCount");
    QTest::addColumn<qreal>("zoom");
    QTest::addColumn<bool>("marked");

    // Caps and arrowheads drawn; then too small and left out; then lines
    // under a pixel wide, which the raster engine draws a pixel wide.
    QTest::newRow("zoom 1") << 8 << 1.0 << false;
    QTest::newRow("caps left out") << 4 << 0.3 << false;
    QTest::newRow("arrowheads left out") << 40 << 0.08 << false;
    QTest::newRow("hairlines") << 40 << 0.03 << false;
    // Lines so thin that the raster engine changes no pixel for them, and
    // just thick enough that it does.
    QTest::newRow("hairlines too thin to show") << 300 << 0.0024 << false;
    QTest::newRow("hairlines just thick enough") << 300 << 0.0027 << false;
    // Zero: the view fits the whole network.
    QTest::newRow("whole tree") << 300 << 0.0 << false;
    // Far out, among balls that are copies of their picture alone: some
    // faded, one with an alert mark, drawn as it draws itself.
    QTest::newRow("faded and marked, far out") << 40 << 0.08 << true;
    QTest::newRow("faded and marked, whole tree") << 300 << 0.0 << true;
}

void TestDrawing::frameMatchesPlainDrawing()
{
    QFETCH(int, nodeCount);
    QFETCH(qreal, zoom);
    QFETCH(bool, marked);

    NetworkView view(nodeList());
    QVERIFY(showWithNodes(view, nodeCount));
    view.applyPendingChanges();
    // Slanting and crossing edges show any pixel drawn otherwise.
    itemOf(view, 1)->moveBy(-170, 90);
    itemOf(view, 2)->moveBy(260, -40);
    if (marked) {
        int at = 0;
        for (const NodeItemEntry& entry : view.items()) {
            if (at % 3 == 1)
                entry.node->setOpacity(0.4);
            if (at++ == 2)
                entry.node->setAlertMark(true);
        }
    }
    if (zoom > 0) {
        view.setFollowing(false);
        view.setTransform(QTransform::fromScale(zoom, zoom));
        view.centerOn(view.scene()->itemsBoundingRect().center());
    } else {
        view.fitNetwork();
    }
    QCoreApplication::processEvents();
    shown(view); // the joins' flash
    // The whole frame painted at once, as after a zoom or a scroll; the
    // repaints of parts before it cut long edges elsewhere.
    view.viewport()->repaint();
    const QImage frame = onScreen(view).convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // Pixel for pixel what each item draws on its own.
    QVERIFY(alike(frame, plainDrawing(view), 0));
}

// Balls drawn by the view's layer lie over one another as the scene stacks
// them, the sink's under the others, also after some left and others came.
void TestDrawing::overlappingBallsStackAsTheSceneDoes()
{
    NetworkView view(nodeList());
    QVERIFY(showWithNodes(view, 6));
    view.applyPendingChanges();
    view.removeNodeItem(view.nodeList().indexOfAddress(3));
    report(nodeList(), 3);
    view.applyPendingChanges();
    view.setFollowing(false);
    const QPointF sink = itemOf(view, 0)->pos();
    itemOf(view, 1)->setPos(sink + QPointF(40, 30));
    itemOf(view, 3)->setPos(sink + QPointF(70, 10));
    itemOf(view, 2)->setPos(sink + QPointF(-40, 30));
    view.centerOn(sink);
    QCoreApplication::processEvents();
    shown(view); // the joins' flash
    view.viewport()->repaint();
    const QImage frame = onScreen(view).convertToFormat(QImage::Format_ARGB32_Premultiplied);

    QVERIFY(alike(frame, plainDrawing(view), 0));
}

// The layer draws the ball under the pressed button pressed, as the scene
// hands that state to an item it draws, and no longer once it is let go.
void TestDrawing::pressedBallLooksPressed()
{
    NetworkView view(nodeList());
    QVERIFY(showWithNodes(view, 4));
    const QImage before = shownAtZoom1Around(view, 1);

    const QPoint at = view.mapFromScene(itemOf(view, 1)->pos());
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(view.scene()->mouseGrabberItem(), itemOf(view, 1));
    QTRY_VERIFY(largestDifference(onScreen(view), before) > 3);
    view.viewport()->repaint();
    QVERIFY(alike(onScreen(view).convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  plainDrawing(view), 0));

    // The click also selects the node: the ring stays, the pressed look goes.
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(!view.scene()->mouseGrabberItem());
    QTRY_VERIFY(largestDifference(onScreen(view), plainDrawing(view)) <= 3);
}

// A folded router wears the count of the nodes it holds on its ball, which
// the layer draws with the ball, as the scene draws an item's children.
void TestDrawing::foldedRouterWearsItsCount()
{
    NetworkView view(nodeList());
    QVERIFY(showWithNodes(view, 8));
    const QImage before = shownAtZoom1Around(view, 1);

    view.focus()->fold(1);
    QVERIFY(view.focus()->heldBy(1) > 0);
    // Painted where it now shows, without a paint of the whole view.
    QTRY_VERIFY(largestDifference(onScreen(view), before) > 3);
    QVERIFY(alike(onScreen(view).convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  plainDrawing(view), 3));
    view.viewport()->repaint();
    QVERIFY(alike(onScreen(view).convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  plainDrawing(view), 0));

    // One more under it: the count changes on the ball.
    const int held = view.focus()->heldBy(1);
    report(nodeList(), 8);
    view.applyPendingChanges();
    QTRY_COMPARE(view.focus()->heldBy(1), held + 1);
    QTRY_VERIFY(alike(onScreen(view).convertToFormat(QImage::Format_ARGB32_Premultiplied),
                      plainDrawing(view), 3));
}

QTEST_MAIN(TestDrawing)
#include "tst_drawing.moc"
