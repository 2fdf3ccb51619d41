// The picture kept under the map's balls: after any change it shows what a
// backdrop drawn afresh shows, and draws again only where it must.
#include "ViewTestSupport.h"
#include "view/MapBackdrop.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {
const QSize viewportSize(200, 150);
const QBrush background(QColor(240, 240, 240));

// Smoothed slanted lines across the viewport and past its rims, which show
// any pixel drawn otherwise.
QList<QLineF> someLines()
{
    return {{-30, 20, 250, 110}, {40, 160, 120, -20}, {10, 70, 190, 75}, {150, 10, 152, 140}};
}

// Draws lines and notes the areas it is asked to draw.
struct Content
{
    QList<QLineF> lines = someLines();
    QRegion asked;

    MapBackdrop::Drawer drawer()
    {
        return [this](QPainter& painter, const QRegion& area) {
            asked += area;
            painter.setPen(QPen(Qt::black, 3));
            for (const QLineF& line : std::as_const(lines))
                painter.drawLine(line);
        };
    }
};

// What a backdrop paints into a viewport that holds other pixels before.
QImage painted(MapBackdrop& backdrop, const QSize& size, const QTransform& toViewport,
               const QBrush& brush = background,
               QPainter::RenderHints hints = QPainter::Antialiasing, qreal ratio = 1)
{
    QImage target(size * ratio, QImage::Format_RGB32);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::magenta);
    QPainter painter(&target);
    painter.setRenderHints(hints);
    const QTransform kept = QTransform::fromTranslate(3, 4);
    painter.setWorldTransform(kept);
    backdrop.paint(painter, size, toViewport, brush);
    // The painter draws on as it did.
    if (painter.worldTransform() != kept)
        return QImage();
    return target;
}

QRect whole(const QSize& size = viewportSize)
{
    return QRect(QPoint(), size);
}

enum class Step {
    Same,
    Scroll,
    ScrollDiagonally,
    ScrollByAFraction,
    ScrollFarther,
    Zoom,
    MoveLine,
    ManyChanges,
    TooManyChanges,
    Background,
    Resize,
    Hints,
    Drop,
};
} // namespace

Q_DECLARE_METATYPE(Step)

class TestMapBackdrop : public QObject
{
    Q_OBJECT

private slots:
    void drawsAgainOnlyWhereItMust_data();
    void drawsAgainOnlyWhereItMust();
    void framesChangedThroughoutAreDrawnStraight();
};

void TestMapBackdrop::drawsAgainOnlyWhereItMust_data()
{
    QTest::addColumn<Step>("step");
    // The area the content is asked for after the step: a null region
    // stands for "one that covers every changed area and no more than the
    // tiles they meet" (the many changes).
    QTest::addColumn<QRegion>("drawnAgain");
    // Device pixels a pixel of the viewport.
    QTest::addColumn<qreal>("ratio");

    QTest::newRow("nothing changed") << Step::Same << QRegion() << 1.0;
    // The content moves left: the strip at the right is new.
    QTest::newRow("scrolled") << Step::Scroll << QRegion(193, 0, 7, 150) << 1.0;
    QTest::newRow("scrolled diagonally")
        << Step::ScrollDiagonally << QRegion(0, 0, 5, 150).united(QRect(0, 147, 200, 3)) << 1.0;
    QTest::newRow("scrolled by a fraction") << Step::ScrollByAFraction << QRegion(whole()) << 1.0;
    QTest::newRow("scrolled farther than the viewport")
        << Step::ScrollFarther << QRegion(whole()) << 1.0;
    QTest::newRow("zoomed") << Step::Zoom << QRegion(whole()) << 1.0;
    // Where the line was and where it is, with room for the smoothed rim.
    QTest::newRow("a line moved") << Step::MoveLine
                                  << QRegion(6, 66, 188, 13).united(QRect(6, 96, 188, 13)) << 1.0;
    QTest::newRow("many changes") << Step::ManyChanges << QRegion() << 1.0;
    QTest::newRow("too many changes") << Step::TooManyChanges << QRegion(whole()) << 1.0;
    QTest::newRow("background changed") << Step::Background << QRegion(whole()) << 1.0;
    QTest::newRow("resized") << Step::Resize << QRegion(whole(QSize(230, 160))) << 1.0;
    QTest::newRow("painted without smoothing") << Step::Hints << QRegion(whole()) << 1.0;
    QTest::newRow("scrolled, two device pixels a pixel")
        << Step::Scroll << QRegion(193, 0, 7, 150) << 2.0;
    QTest::newRow("a line moved, two device pixels a pixel")
        << Step::MoveLine << QRegion(6, 66, 188, 13).united(QRect(6, 96, 188, 13)) << 2.0;
    QTest::newRow("dropped") << Step::Drop << QRegion(whole()) << 1.0;
}

void TestMapBackdrop::drawsAgainOnlyWhereItMust()
{
    QFETCH(Step, step);
    QFETCH(QRegion, drawnAgain);
    QFETCH(qreal, ratio);

    Content content;
    MapBackdrop backdrop(content.drawer());
    QTransform toViewport;
    // Drawn straight into the first paint, then kept from the second.
    for (int paint = 0; paint < 2; ++paint) {
        QVERIFY(
            !painted(backdrop, viewportSize, toViewport, background, QPainter::Antialiasing, ratio)
                 .isNull());
        QCOMPARE(content.asked, QRegion(whole()));
        content.asked = QRegion();
    }

    QSize size = viewportSize;
    QBrush brush = background;
    QPainter::RenderHints hints = QPainter::Antialiasing;
    QRegion changedAreas;
    switch (step) {
    case Step::Same:
        break;
    case Step::Scroll:
        toViewport.translate(-7, 0);
        break;
    case Step::ScrollDiagonally:
        toViewport.translate(5, -3);
        break;
    case Step::ScrollByAFraction:
        toViewport.translate(-7.5, 0);
        break;
    case Step::ScrollFarther:
        toViewport.translate(-260, 0);
        break;
    case Step::Zoom:
        toViewport.scale(1.25, 1.25);
        break;
    case Step::MoveLine: {
        const QLineF was = content.lines.at(2);
        content.lines[2] = was.translated(0, 30);
        // The box of each line with its pen.
        backdrop.changed(QRectF(was.p1(), was.p2()).normalized().adjusted(-2, -2, 2, 2));
        backdrop.changed(QRectF(content.lines.at(2).p1(), content.lines.at(2).p2())
                             .normalized()
                             .adjusted(-2, -2, 2, 2));
        break;
    }
    case Step::ManyChanges:
        // Forty short lines come at the top.
        for (int at = 0; at < 40; ++at) {
            const QLineF line(4 * at, 5, 4 * at + 3, 8);
            content.lines.append(line);
            const QRectF box = QRectF(line.p1(), line.p2()).adjusted(-2, -2, 2, 2);
            backdrop.changed(box);
            changedAreas += box.toAlignedRect();
        }
        break;
    case Step::TooManyChanges:
        for (int at = 0; at < 5000; ++at)
            backdrop.changed(QRectF(at % 200, 5, 1, 1));
        content.lines.append(QLineF(0, 5, 199, 5));
        break;
    case Step::Background:
        brush = QBrush(QColor(250, 245, 225));
        break;
    case Step::Resize:
        size = QSize(230, 160);
        break;
    case Step::Hints:
        hints = QPainter::RenderHints();
        break;
    case Step::Drop:
        backdrop.drop();
        break;
    }
    const QImage shown = painted(backdrop, size, toViewport, brush, hints, ratio);

    if (drawnAgain.isEmpty() && step == Step::ManyChanges) {
        QVERIFY(((changedAreas & whole()) - content.asked).isEmpty());
        QVERIFY((content.asked - QRect(0, 0, 200, 64)).isEmpty());
    } else {
        QCOMPARE(content.asked, drawnAgain);
    }
    // What a backdrop drawn afresh shows. The raster engine cuts a smoothed
    // line at the rim of what it draws, so a line drawn again in part, or
    // moved by a scroll, lies up to a 64th of a pixel apart, a few steps of
    // grey; a line left behind or missing differs by far more.
    Content freshContent;
    freshContent.lines = content.lines;
    MapBackdrop fresh(freshContent.drawer());
    QVERIFY(!shown.isNull());
    QVERIFY(largestDifference(shown, painted(fresh, size, toViewport, brush, hints, ratio)) <= 8);
}

// Each frame of a zoom, which changes all of the view, is drawn once, into
// the viewport; the picture is drawn whole once the changes stop, then kept.
void TestMapBackdrop::framesChangedThroughoutAreDrawnStraight()
{
    Content content;
    MapBackdrop backdrop(content.drawer());
    QTransform toViewport;
    const QList<QRegion> expected = {whole(), whole(), whole(), whole(), QRegion()};
    for (qsizetype paint = 0; paint < expected.size(); ++paint) {
        if (paint < 3)
            toViewport.scale(1.1, 1.1);
        const QImage shown = painted(backdrop, viewportSize, toViewport);
        QCOMPARE(content.asked, expected.at(paint));
        content.asked = QRegion();
        // Drawn straight or from the picture, pixel for pixel the same: a
        // fresh backdrop's second paint comes from its picture.
        Content freshContent;
        MapBackdrop fresh(freshContent.drawer());
        painted(fresh, viewportSize, toViewport);
        QCOMPARE(shown, painted(fresh, viewportSize, toViewport));
    }
}

QTEST_MAIN(TestMapBackdrop)
#include "tst_mapbackdrop.moc"
