#include "view/Edge.h"

#include "model/LineClip.h"
#include "view/EdgeLayer.h"
#include "view/MapOverlays.h"
#include "view/Node.h"

#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtMath>
#include <algorithm>
#include <array>

namespace {
// Both ends stop this far from the centres, just outside the balls.
constexpr qreal endOffset = 55;
// The line and the arrowhead's outline.
constexpr qreal penWidth = 3;
// The arrowhead's side.
constexpr qreal arrowSize = 10;

// The arrowhead triangle at the end of a line of some length (tip first),
// without a polygon's allocation: every edge in every frame draws one.
std::array<QPointF, 3> arrowCorners(const QLineF& drawn)
{
    // Angle of the line with y pointing up. atan2 gives the same corners as
    // acos(dx / length) mirrored for dy >= 0, without acos's domain trouble
    // when rounding pushes the ratio past 1.
    const qreal angle = std::atan2(-drawn.dy(), drawn.dx());
    const QPointF tip = drawn.p2();
    const QPointF corner1 = tip + QPointF(std::sin(angle - M_PI / 3) * arrowSize,
                                          std::cos(angle - M_PI / 3) * arrowSize);
    const QPointF corner2 = tip + QPointF(std::sin(angle - M_PI + M_PI / 3) * arrowSize,
                                          std::cos(angle - M_PI + M_PI / 3) * arrowSize);
    return {tip, corner1, corner2};
}

QPolygonF arrowHeadOf(const QLineF& drawn)
{
    if (qFuzzyIsNull(drawn.length()))
        return {};
    const std::array<QPointF, 3> corners = arrowCorners(drawn);
    return QPolygonF(corners.begin(), corners.end());
}
// The raster engine draws a line a pixel wide or less along its longer
// side, from ends it rounds to a 64th of a pixel. At a slant within that of
// 45 degrees a cut line may be drawn along the other side than the whole
// one, its ends a shade apart: a repaint of a ball's area would show that.
bool mayStepOtherwise(const QPainter& painter, const QLineF& cut)
{
    if (penWidth * painter.worldTransform().m11() > 1)
        return false;
    const QLineF shown = painter.worldTransform().map(cut);
    return std::abs(std::abs(shown.dx()) - std::abs(shown.dy())) < 4.0 / 64;
}
} // namespace

Edge::Edge(Node* sourceNode, Node* destNode) : source(sourceNode), dest(destNode)
{
    setAcceptedMouseButtons(Qt::NoButton);
    // paint() cuts a long line to the part being drawn.
    setFlag(ItemUsesExtendedStyleOption);
    source->addEdge(this);
    dest->addEdge(this);
    adjust();
}

Edge::~Edge()
{
    if (layer)
        layer->forget(*this);
}

void Edge::adjust(bool repaint)
{
    if (!source || !dest)
        return;

    // Nodes and edges stand in the scene itself, the edges at its origin:
    // the nodes' places are the line's ends, without mapping item to item
    // thousands of times a frame while nodes glide.
    const QLineF centres(source->pos(), dest->pos());
    const qreal length = centres.length();

    if (repaint)
        repaintWhereShown(*this);
    // Out of the scene, drawn by the layer, the edge tells the layer instead.
    if (!layer)
        prepareGeometryChange();
    // Two nodes on the same point give no direction: collapse the line
    // instead of dividing by zero; paint() then draws nothing.
    if (qFuzzyIsNull(length)) {
        sourcePoint = destPoint = centres.p1();
    } else {
        const QPointF offset(centres.dx() * endOffset / length, centres.dy() * endOffset / length);
        sourcePoint = centres.p1() + offset;
        destPoint = centres.p2() - offset;
    }

    if (repaint)
        repaintWhereShown(*this);
    if (layer)
        layer->edgeMoved(*this);
}

void Edge::drawnBy(EdgeLayer* drawer)
{
    layer = drawer;
    setFlag(ItemHasNoContents, layer != nullptr);
}

QVariant Edge::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // The layer draws the edge as it now shows: where it shows, or showed
    // before it was hidden, is painted again.
    if (layer && (change == ItemOpacityHasChanged || change == ItemVisibleChange ||
                  change == ItemVisibleHasChanged))
        repaintWhereShown(*this);
    if (layer && (change == ItemOpacityHasChanged || change == ItemVisibleHasChanged))
        layer->edgeShownChanged(*this);
    return QGraphicsItem::itemChange(change, value);
}

QPolygonF Edge::arrowHead() const
{
    return arrowHeadOf(line());
}

QRectF Edge::boundingRect() const
{
    if (!source || !dest)
        return QRectF();

    // The arrowhead's base corners lie half its side off the line, and the
    // pen's round joins reach half its width beyond them.
    const qreal extra = (penWidth + arrowSize) / 2.0;
    return QRectF(sourcePoint, destPoint).normalized().adjusted(-extra, -extra, extra, extra);
}

bool Edge::leavesNoTrace(const QPainter& painter, qreal scale)
{
    // The raster engine draws a line under a pixel wide a pixel wide, faded
    // by its width in 256 steps rounded down, and each pixel's share of it
    // faded once more, rounded down again: below two steps no pixel changes.
    // So it does smoothed, unsheared and without a clip of the painter's own;
    // with one it writes the pixels otherwise. Room is left for rounding.
    constexpr qreal fewestSteps = 1.9;
    const QPaintEngine* engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster && !painter.hasClipping() &&
           painter.testRenderHint(QPainter::Antialiasing) &&
           painter.worldTransform().type() <= QTransform::TxScale &&
           256 * penWidth * scale < fewestSteps;
}

void Edge::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    if (!source || !dest)
        return;
    draw(painter, line(), option->levelOfDetailFromTransform(painter->worldTransform()),
         option->exposedRect);
}

void Edge::draw(QPainter* painter, const QLineF& drawn, qreal scale, const QRectF& exposedRect)
{
    if (qFuzzyIsNull(drawn.length()))
        return;
    if (leavesNoTrace(*painter, scale))
        return;

    // Shared, so that setting them again for the next edge changes nothing.
    static const QPen pen(Qt::black, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    static const QPen body(Qt::black, penWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    static const QBrush fill(Qt::black);

    // Zoomed far out, caps and arrowheads shrink below a pixel; drawing them
    // would cost more than the line itself and show nothing.
    const qreal radius = pen.widthF() / 2;
    const bool showCaps = radius * scale >= 0.5;
    const bool showHead = arrowSize * scale >= 1;

    // The raster engine fills a long round-capped wide line as a general path,
    // a hundred times slower than a flat-capped one. The same shape is a
    // flat-capped line with a half disc beyond each end.
    // A smoothed line costs by its whole length, even where it is clipped
    // away: a long edge is cut to the part being drawn, with room enough
    // that its cut ends stay out of sight.
    QLineF seen = drawn;
    // The pen's half width in the scene, and two pixels of smoothing.
    const qreal room = radius + 2 / std::max(scale, 1e-6);
    const QRectF exposed = exposedRect.adjusted(-room, -room, room, room);
    if (!exposedRect.isEmpty() && !clipLine(seen, exposed))
        seen = QLineF();
    else if (seen != drawn && mayStepOtherwise(*painter, seen))
        seen = drawn;
    painter->setPen(body);
    if (!qFuzzyIsNull(seen.length()))
        painter->drawLine(seen);
    // A repaint of a small area meets long edges whose ends lie far off:
    // their caps and arrowheads, which change no pixel there, are left out.
    const auto meetsExposed = [&](const QRectF& box) {
        return exposedRect.isEmpty() || box.intersects(exposed);
    };
    if (showCaps) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        const QSizeF capSize(2 * radius, 2 * radius);
        const int outward = qRound(drawn.angle() * 16);
        const int quarter = 90 * 16;
        const QRectF head(drawn.p2() - QPointF(radius, radius), capSize);
        const QRectF tail(drawn.p1() - QPointF(radius, radius), capSize);
        if (meetsExposed(head))
            painter->drawPie(head, outward - quarter, 2 * quarter);
        if (meetsExposed(tail))
            painter->drawPie(tail, outward + quarter, 2 * quarter);
    }
    if (showHead) {
        const std::array<QPointF, 3> head = arrowCorners(drawn);
        const auto [left, right] = std::minmax({head[0].x(), head[1].x(), head[2].x()});
        const auto [top, bottom] = std::minmax({head[0].y(), head[1].y(), head[2].y()});
        if (meetsExposed(QRectF(QPointF(left, top), QPointF(right, bottom)))) {
            painter->setPen(pen);
            painter->setBrush(fill);
            painter->drawPolygon(head.data(), int(head.size()), Qt::OddEvenFill);
        }
    }
}
