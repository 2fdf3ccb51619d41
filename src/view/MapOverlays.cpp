#include "view/MapOverlays.h"

#include "view/Edge.h"
#include "view/Node.h"

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QScopeGuard>
#include <algorithm>

namespace {
// The selection's ring and path, at least this many pixels wide at any zoom.
const QColor selectionColor(255, 140, 0);
constexpr qreal ringRadius = 62;
constexpr qreal selectionWidth = 5;
constexpr qreal selectionMinPixels = 3;
// Alpha of the veil over a network that is no longer live.
constexpr int fadeAlpha = 170;
// Pixels between the sink's state, so written, and its ball.
constexpr int sinkStateGap = 2;
// The ball's top, with its outline, above its centre.
constexpr qreal ballTop = 55;

// Over the nodes (1); the veil over the selection; the sink's state over all.
constexpr qreal selectionZ = 2;
constexpr qreal veilZ = 3;
constexpr qreal sinkStateZ = 4;

qreal zoomOf(const QGraphicsItem& item)
{
    const QGraphicsScene* scene = item.scene();
    if (!scene || scene->views().isEmpty())
        return 1;
    return scene->views().constFirst()->transform().m11();
}
// Room for anti-aliasing around an item, and for a ball's picture that
// reaches a pixel past its box, in pixels.
constexpr int smoothingMargin = 2;
} // namespace

void repaintWhereShown(const QGraphicsItem& item)
{
    const QGraphicsScene* scene = item.scene();
    // An edge drawn by its layer shows in the layer's scene without being in it.
    if (!scene && item.type() == Edge::Type) {
        if (const EdgeLayer* layer = static_cast<const Edge&>(item).drawer())
            scene = layer->scene();
    }
    if (!scene || !item.isVisible())
        return;
    for (QGraphicsView* view : scene->views()) {
        // A view that repaints whole needs no areas; merging thousands of
        // them into one region would cost more than the paint.
        if (view->viewportUpdateMode() == QGraphicsView::FullViewportUpdate) {
            view->viewport()->update();
            continue;
        }
        view->viewport()->update(shownArea(item, view->viewportTransform()));
    }
}

QRect shownArea(const QGraphicsItem& item, const QTransform& toViewport)
{
    return shownArea(item.boundingRect(), item.deviceTransform(toViewport));
}

QRect shownArea(const QRectF& area, const QTransform& toViewport)
{
    const QRect shown = toViewport.mapRect(area).toAlignedRect();
    return shown.adjusted(-smoothingMargin, -smoothingMargin, smoothingMargin, smoothingMargin);
}

MapOverlay::MapOverlay(qreal z)
{
    setZValue(z);
    setAcceptedMouseButtons(Qt::NoButton);
}

QPainterPath MapOverlay::shape() const
{
    return QPainterPath();
}

SelectionMark::SelectionMark() : MapOverlay(selectionZ)
{
    setVisible(false);
}

void SelectionMark::setNode(const Node* node)
{
    marked = node;
    refresh();
}

void SelectionMark::refresh()
{
    repaintWhereShown(*this);
    prepareGeometryChange();
    onPath.clear();
    lines.clear();
    heads.clear();
    area = QRectF();
    setVisible(marked != nullptr);
    if (!marked)
        return;
    const auto shown = qScopeGuard([this] { repaintWhereShown(*this); });
    area = QRectF(marked->pos() - QPointF(ringRadius, ringRadius),
                  QSizeF(2 * ringRadius, 2 * ringRadius));
    // Up the edges to the sink; a guard against a loop in a broken tree.
    const Node* node = marked;
    while (node && !onPath.contains(node)) {
        onPath.insert(node);
        const Edge* up = nullptr;
        for (const Edge* edge : node->edges()) {
            if (edge->sourceNode() == node)
                up = edge;
        }
        if (!up)
            break;
        const QLineF line = up->sceneTransform().map(up->line());
        if (!qFuzzyIsNull(line.length())) {
            lines.append(line);
            heads.append(up->sceneTransform().map(up->arrowHead()));
            area |= QRectF(line.p1(), line.p2()).normalized() | heads.constLast().boundingRect();
        }
        node = up->destNode();
    }
}

qreal SelectionMark::viewZoom() const
{
    return zoomOf(*this);
}

qreal SelectionMark::penWidth(qreal zoom) const
{
    return std::max(selectionWidth, selectionMinPixels / std::max(zoom, 1e-6));
}

QRectF SelectionMark::boundingRect() const
{
    if (area.isNull())
        return QRectF();
    // The mitred joins of an arrowhead reach past its corners.
    const qreal reach = penWidth(viewZoom()) * 2;
    return area.adjusted(-reach, -reach, reach, reach);
}

void SelectionMark::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!marked)
        return;
    const qreal width = penWidth(painter->worldTransform().m11());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(selectionColor, width));
    painter->drawEllipse(marked->pos(), ringRadius, ringRadius);

    painter->setPen(QPen(selectionColor, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter->setBrush(selectionColor);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        painter->drawLine(lines.at(i));
        painter->drawPolygon(heads.at(i));
    }
}

Veil::Veil(const QColor& background) : MapOverlay(veilZ), color(background)
{
    color.setAlpha(fadeAlpha);
    setVisible(false);
}

void Veil::setShown(bool on)
{
    repaintWhereShown(*this);
    prepareGeometryChange();
    setVisible(on);
    repaintWhereShown(*this);
}

void Veil::fitScene()
{
    const QRectF wanted = scene() ? scene()->sceneRect() : QRectF();
    if (wanted == covered)
        return;
    repaintWhereShown(*this);
    prepareGeometryChange();
    covered = wanted;
    repaintWhereShown(*this);
}

QRectF Veil::boundingRect() const
{
    return isVisible() ? covered : QRectF();
}

void Veil::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Unsmoothed: a part drawn again must not get a seam at its rim.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(covered, color);
    painter->setRenderHint(QPainter::Antialiasing);
}

SinkStateTag::SinkStateTag() : MapOverlay(sinkStateZ)
{
    // The same size on screen at any zoom.
    setFlag(ItemIgnoresTransformations);
}

QFont SinkStateTag::font()
{
    return QFont(QStringLiteral("Arial"), 9, QFont::Bold);
}

QPointF SinkStateTag::topOf(QPointF ball)
{
    return ball - QPointF(0, ballTop);
}

QRectF SinkStateTag::boxAbove(QPointF top, const QFontMetrics& metrics, const QString& text)
{
    const QRectF box = metrics.boundingRect(text).adjusted(-4, -2, 4, 2);
    return QRectF(top.x() - box.width() / 2, top.y() - box.height() - sinkStateGap, box.width(),
                  box.height());
}

void SinkStateTag::show(QPointF ball, const QString& sinkText)
{
    QString shown = sinkText;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (shown == line && pos() == topOf(ball))
        return;
    repaintWhereShown(*this);
    if (shown != line) {
        prepareGeometryChange();
        line = shown;
        box = boxAbove(QPointF(), QFontMetrics(font()), line);
        update();
    }
    setPos(topOf(ball));
    repaintWhereShown(*this);
}

QRectF SinkStateTag::boundingRect() const
{
    // The outline's pen reaches half a pixel beyond the box.
    return box.adjusted(-1, -1, 1, 1);
}

void SinkStateTag::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (zoomOf(*this) >= sinkLabelScale)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(font());
    painter->setPen(QPen(Qt::black, 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(box, 3, 3);
    painter->drawText(box, Qt::AlignCenter, line);
}
