#include "support/TestSettings.h"
#include "view/Edge.h"
#include "view/Node.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// Half the side is 5 and the full side is 10, so the height is the root of 100 - 25.
const qreal h = std::sqrt(75.0); // height of the arrowhead, 8.66

// The tolerance is absolute because many expected coordinates are 0, where a relative comparison
// would accept next to nothing.
bool near(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}
} // namespace

class TestEdge : public QObject
{
    Q_OBJECT

private slots:
    void init() { settings = std::make_unique<TestSettings>(); }
    void cleanup() { settings.reset(); }

    void endPointsAndArrowhead_data();
    void endPointsAndArrowhead();
    void diagonalArrowheadIsEquilateralAndPointsToParent();
    void verticalBoundingBoxIs13Wide();
    void paintsOnlyInsideItsBox_data();
    void paintsOnlyInsideItsBox();
    void followsMovingNode();
    void nodesOnOnePointDrawNothing();
    void anyPartDrawnAloneLooksAsInTheWhole_data();
    void anyPartDrawnAloneLooksAsInTheWhole();

private:
    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<NodeList> nodes;
};

void TestEdge::endPointsAndArrowhead_data()
{
    QTest::addColumn<QPointF>("childPos");
    QTest::addColumn<QPointF>("parentPos");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("tip");
    QTest::addColumn<QPointF>("corner1");
    // The order of the corners counts: looking from child to parent, with y growing downwards,
    // corner1 is on the right and corner2 on the left. Going up, right is +x, hence (5, ...)
    // first; going left, right is -y, hence -5 first.
    QTest::addColumn<QPointF>("corner2");

    // A child 300 below the sink: the base corners lie 5 to either side, below the tip.
    QTest::newRow("child below parent")
        << QPointF(0, 100) << QPointF(0, -200) << QPointF(0, 45) << QPointF(0, -145)
        << QPointF(5, -145 + h) << QPointF(-5, -145 + h);
    QTest::newRow("parent to the right")
        << QPointF(0, 0) << QPointF(300, 0) << QPointF(55, 0) << QPointF(245, 0)
        << QPointF(245 - h, 5) << QPointF(245 - h, -5);
    QTest::newRow("parent to the left")
        << QPointF(300, 0) << QPointF(0, 0) << QPointF(245, 0) << QPointF(55, 0)
        << QPointF(55 + h, -5) << QPointF(55 + h, 5);
}

void TestEdge::endPointsAndArrowhead()
{
    QFETCH(QPointF, childPos);
    QFETCH(QPointF, parentPos);
    QFETCH(QPointF, start);
    QFETCH(QPointF, tip);
    QFETCH(QPointF, corner1);
    QFETCH(QPointF, corner2);

    Node child(nullptr), parent(nullptr);
    child.setPos(childPos);
    parent.setPos(parentPos);
    // Declared after the nodes, so it is destroyed before the nodes it was given.
    Edge edge(&child, &parent);

    QVERIFY(near(edge.line().p1(), start));
    QVERIFY(near(edge.line().p2(), tip));
    const QPolygonF head = edge.arrowHead();
    QCOMPARE(head.size(), 3);
    QVERIFY(near(head.at(0), tip));
    QVERIFY2(near(head.at(1), corner1),
             qPrintable(QString("%1,%2").arg(head.at(1).x()).arg(head.at(1).y())));
    QVERIFY2(near(head.at(2), corner2),
             qPrintable(QString("%1,%2").arg(head.at(2).x()).arg(head.at(2).y())));
}

void TestEdge::diagonalArrowheadIsEquilateralAndPointsToParent()
{
    Node child(nullptr), parent(nullptr);
    child.setPos(150, 100);
    parent.setPos(-250, -200);
    Edge edge(&child, &parent);

    const QPolygonF head = edge.arrowHead();
    QCOMPARE(head.size(), 3);
    QVERIFY(near(head.at(0), edge.line().p2()));
    // 55 short of the parent's centre, along the line.
    QCOMPARE(QLineF(edge.line().p2(), parent.pos()).length(), 55.0);
    QCOMPARE(QLineF(edge.line().p1(), child.pos()).length(), 55.0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(QLineF(head.at(i), head.at((i + 1) % 3)).length(), 10.0);
    // The base lies on the child's side of the tip.
    const QPointF baseMid = (head.at(1) + head.at(2)) / 2;
    // Adding the full height gives the tip's distance only if the middle of the base lies on the
    // line itself, on the near side: 445 - 8.66 + 8.66 = 445. A head turned round or askew would
    // give another sum.
    QCOMPARE(QLineF(baseMid, child.pos()).length() + h, QLineF(head.at(0), child.pos()).length());
}

// The arrowhead's base corners lie 5 off the line and the 3-wide pen's round
// joins reach 1.5 beyond them: 13 wide, not 11, or slivers of a moved edge's
// head stay behind when the map is zoomed in.
void TestEdge::verticalBoundingBoxIs13Wide()
{
    Node child(nullptr), parent(nullptr);
    child.setPos(0, 100);
    parent.setPos(0, -200);
    Edge edge(&child, &parent);

    // The line runs from y = 45 up to y = -145, and the margin of 5 + 1.5 = 6.5 applies at the
    // ends too: -145 - 6.5 = -151.5 at the top and 190 + 13 = 203 in height.
    QCOMPARE(edge.boundingRect(), QRectF(-6.5, -151.5, 13, 203));
}

void TestEdge::paintsOnlyInsideItsBox_data()
{
    QTest::addColumn<QPointF>("parentPos");

    // The child at the origin; the parent one row up or level with it, as
    // siblings far apart have edges nearly level with their parent.
    QTest::newRow("straight up") << QPointF(0, -300);
    QTest::newRow("level, to the right") << QPointF(300, 0);
    QTest::newRow("nearly level, far off") << QPointF(-1200, -300);
    QTest::newRow("diagonal") << QPointF(300, -300);
}

void TestEdge::paintsOnlyInsideItsBox()
{
    QFETCH(QPointF, parentPos);
    // The child keeps its default position, the origin.
    Node child(nullptr), parent(nullptr);
    parent.setPos(parentPos);
    Edge edge(&child, &parent);

    // Zoomed in 8 times, with a margin all round to catch what leaks out.
    constexpr qreal zoom = 8;
    const QRectF box = edge.boundingRect();
    // The extra 40 pixels leave 20 on each side. At this zoom a box too narrow by 1 on a side
    // leaks about 8 pixels, far more than the one pixel allowed for smoothing.
    QImage image((box.size() * zoom).toSize() + QSize(40, 40), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The transforms act on a point in reverse order: it is first moved so that the box's corner
    // is at 0,0, then enlarged, then shifted into the margin. Any other order would scale the
    // margin or misplace the box.
    painter.translate(20, 20);
    painter.scale(zoom, zoom);
    painter.translate(-box.topLeft());
    QStyleOptionGraphicsItem option;
    edge.paint(&painter, &option, nullptr);
    painter.end();

    // A pixel of smoothing aside, nothing lies outside the box.
    const QRect inside = QRectF(20, 20, box.width() * zoom, box.height() * zoom)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!inside.contains(x, y) && image.pixel(x, y) != qRgb(255, 255, 255))
                QFAIL(qPrintable(QString("painted at %1,%2, outside %3,%4 %5x%6")
                                     .arg(x)
                                     .arg(y)
                                     .arg(inside.x())
                                     .arg(inside.y())
                                     .arg(inside.width())
                                     .arg(inside.height())));
}

void TestEdge::followsMovingNode()
{
    Node child(nullptr), parent(nullptr);
    parent.setPos(0, -200);
    child.setPos(0, 100);
    Edge edge(&child, &parent);
    // Building the edge must enter it in both nodes' lists.
    QCOMPARE(child.edges(), QList<Edge*>{&edge});
    QCOMPARE(parent.edges(), QList<Edge*>{&edge});

    // No event loop runs between the move and the checks, so the edge has to be up to date as soon
    // as setPos returns. The child's end is now 300 - 55 = 245 and the parent's end 0 + 55.
    child.setPos(300, -200);
    QVERIFY(near(edge.line().p1(), QPointF(245, -200)));
    QVERIFY(near(edge.line().p2(), QPointF(55, -200)));
    parent.setPos(300, 200);
    QVERIFY(near(edge.line().p1(), QPointF(300, -145)));
    QVERIFY(near(edge.line().p2(), QPointF(300, 145)));
}

// With no distance between the nodes the line has no direction, and dividing by its length would
// give NaN, which then spreads into the line, the head and the box.
void TestEdge::nodesOnOnePointDrawNothing()
{
    Node child(nullptr), parent(nullptr);
    child.setPos(40, 40);
    parent.setPos(40, 40);
    Edge edge(&child, &parent);

    const QLineF line = edge.line();
    QVERIFY(!std::isnan(line.x1()) && !std::isnan(line.y1()));
    QVERIFY(!std::isnan(line.x2()) && !std::isnan(line.y2()));
    QVERIFY(edge.arrowHead().isEmpty());
    const QRectF box = edge.boundingRect();
    QVERIFY(!std::isnan(box.width()) && !std::isnan(box.x()));

    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The shift puts the nodes' common point, 40,40, on pixel 50,50 and the origin on pixel 10,10.
    // Both are checked below, since a stray dot could land on either.
    painter.translate(10, 10);
    QStyleOptionGraphicsItem option;
    edge.paint(&painter, &option, nullptr);
    painter.end();
    QCOMPARE(image.pixelColor(50, 50), QColor(Qt::white));
    QCOMPARE(image.pixelColor(10, 10), QColor(Qt::white));
}

void TestEdge::anyPartDrawnAloneLooksAsInTheWhole_data()
{
    QTest::addColumn<QPointF>("parentPos");
    QTest::addColumn<qreal>("zoom");

    QTest::newRow("diagonal") << QPointF(300, -300) << 1.0;
    QTest::newRow("nearly level, zoomed in") << QPointF(-400, -60) << 2.5;
    QTest::newRow("straight up, zoomed out") << QPointF(0, -300) << 0.6;
}

// A repaint of a small area draws the edges across it cut to that area,
// and leaves out the caps and arrowheads that lie outside it: within the
// area, every pixel is what the whole edge gives it. The raster engine
// rounds a line's ends to a 64th of a pixel, so the rim of a cut line may
// lie a 64th apart, a few steps of grey; a cap or the rim of an arrowhead
// left out, or a cut too near, differs by far more.
void TestEdge::anyPartDrawnAloneLooksAsInTheWhole()
{
    QFETCH(QPointF, parentPos);
    QFETCH(qreal, zoom);
    Node child(nullptr), parent(nullptr);
    parent.setPos(parentPos);
    Edge edge(&child, &parent);

    const QRectF box = edge.boundingRect();
    const QTransform toImage = QTransform::fromTranslate(-box.left(), -box.top()) *
                               QTransform::fromScale(zoom, zoom) *
                               QTransform::fromTranslate(16, 16);
    const QSize size = (box.size() * zoom).toSize() + QSize(32, 32);
    const auto drawn = [&](const QRectF& exposed) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(toImage);
        Edge::draw(&painter, edge.line(), zoom, exposed);
        return image;
    };
    const QImage whole = drawn(QRectF());
    // Small areas all over, so that some take in just the rim of a cap or
    // of the arrowhead's outline.
    constexpr int side = 6;
    const QTransform toScene = toImage.inverted();
    for (int top = 0; top < size.height(); top += side) {
        for (int left = 0; left < size.width(); left += side) {
            const QRect area(left, top, side, side);
            const QImage part = drawn(toScene.mapRect(QRectF(area)));
            for (int y = area.top(); y <= std::min(area.bottom(), size.height() - 1); ++y) {
                for (int x = area.left(); x <= std::min(area.right(), size.width() - 1); ++x) {
                    const int apart = std::abs(qGray(part.pixel(x, y)) - qGray(whole.pixel(x, y)));
                    if (apart > 8)
                        QFAIL(qPrintable(
                            QStringLiteral("pixel %1,%2 differs by %3").arg(x).arg(y).arg(apart)));
                }
            }
        }
    }
}

QTEST_MAIN(TestEdge)
#include "tst_edge.moc"
