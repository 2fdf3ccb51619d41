#include "view/EdgeLayer.h"

#include "view/Edge.h"

#include <QGraphicsScene>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <cmath>

namespace {
// Scene units a side: a few nodes' width, so that the small areas a report
// repaints look at a cell or two.
constexpr qreal cellSize = 256;
// The pixels the scene adds around an item's box when it decides whether to
// draw it.
constexpr int smoothingAdjust = 2;

qint64 cellKey(int column, int row)
{
    return (qint64(column) << 32) | quint32(row);
}

bool isShown(const Edge& edge)
{
    // As the scene leaves out an item it would draw fully transparent.
    return edge.isVisible() && edge.opacity() >= 0.001;
}
} // namespace

EdgeLayer::EdgeLayer(QWidget* viewport) : viewport(viewport)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setFlag(ItemUsesExtendedStyleOption);
    if (viewport)
        viewport->installEventFilter(this);
}

QRect EdgeLayer::cellsOf(const QRectF& area)
{
    if (area.isEmpty())
        return QRect();
    const auto cell = [](qreal at) { return int(std::floor(at / cellSize)); };
    return QRect(QPoint(cell(area.left()), cell(area.top())),
                 QPoint(cell(area.right()), cell(area.bottom())));
}

void EdgeLayer::place(Edge* edge, const QRect& cells, bool add)
{
    for (int row = cells.top(); row <= cells.bottom(); ++row) {
        for (int column = cells.left(); column <= cells.right(); ++column) {
            const qint64 key = cellKey(column, row);
            if (add) {
                edgesByCell[key].append(edge);
                continue;
            }
            const auto found = edgesByCell.find(key);
            if (found == edgesByCell.end())
                continue;
            found->removeOne(edge);
            if (found->isEmpty())
                edgesByCell.erase(found);
        }
    }
}

void EdgeLayer::take(Edge& edge)
{
    edge.drawnBy(this);
    cellsByEdge.insert(&edge, QRect());
    edgeMoved(edge);
}

void EdgeLayer::edgeMoved(Edge& edge)
{
    const auto found = cellsByEdge.find(&edge);
    if (found == cellsByEdge.end())
        return;
    const QRectF area = edge.boundingRect();
    const QRect cells = cellsOf(area);
    if (cells != found.value()) {
        place(&edge, found.value(), false);
        place(&edge, cells, true);
        found.value() = cells;
    }
    if (area.isEmpty() || bounds.contains(area))
        return;
    prepareGeometryChange();
    bounds |= area;
}

void EdgeLayer::forget(Edge& edge)
{
    const auto found = cellsByEdge.constFind(&edge);
    if (found == cellsByEdge.cend())
        return;
    place(&edge, found.value(), false);
    cellsByEdge.erase(found);
}

void EdgeLayer::fitBounds()
{
    QRectF fitted;
    for (auto taken = cellsByEdge.cbegin(); taken != cellsByEdge.cend(); ++taken)
        fitted |= taken.key()->boundingRect();
    if (fitted == bounds)
        return;
    prepareGeometryChange();
    bounds = fitted;
}

bool EdgeLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport && event->type() == QEvent::Paint)
        painting = static_cast<QPaintEvent*>(event)->region();
    return false;
}

QVariant EdgeLayer::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Edges of nodes that left are forgotten once the scene shrinks after them.
    if (change == ItemSceneHasChanged && scene())
        connect(scene(), &QGraphicsScene::sceneRectChanged, this, &EdgeLayer::fitBounds,
                Qt::UniqueConnection);
    return QGraphicsObject::itemChange(change, value);
}

void EdgeLayer::draw(Edge& edge, QPainter* painter, const QStyleOptionGraphicsItem& option,
                     const QRectF& exposed, QWidget* widget)
{
    QStyleOptionGraphicsItem edgeOption(option);
    edgeOption.exposedRect = exposed & edge.boundingRect();
    const qreal opacity = painter->opacity();
    painter->setOpacity(opacity * edge.opacity());
    edge.paint(painter, &edgeOption, widget);
    painter->setOpacity(opacity);
}

void EdgeLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    // Drawn elsewhere than in the viewport: all that is asked for.
    if (!widget || widget != viewport) {
        for (auto taken = cellsByEdge.cbegin(); taken != cellsByEdge.cend(); ++taken) {
            Edge& edge = *taken.key();
            if (isShown(edge) && option->exposedRect.intersects(edge.boundingRect()))
                draw(edge, painter, *option, option->exposedRect, widget);
        }
        return;
    }
    // In the viewport, the edges the scene would draw for what it paints now,
    // each cut to the areas it meets.
    const QTransform toViewport = painter->worldTransform();
    const QTransform toScene = toViewport.inverted();
    QSet<Edge*> met;
    for (const QRect& area : painting) {
        const QRectF inScene = toScene.mapRect(QRectF(
            area.adjusted(-smoothingAdjust, -smoothingAdjust, smoothingAdjust, smoothingAdjust)));
        const QRect cells = cellsOf(inScene);
        for (int row = cells.top(); row <= cells.bottom(); ++row) {
            for (int column = cells.left(); column <= cells.right(); ++column) {
                const auto found = edgesByCell.constFind(cellKey(column, row));
                if (found == edgesByCell.cend())
                    continue;
                for (Edge* edge : found.value())
                    met.insert(edge);
            }
        }
    }
    for (Edge* edge : std::as_const(met)) {
        if (!isShown(*edge))
            continue;
        const QRect shown =
            toViewport.mapRect(edge->boundingRect())
                .toAlignedRect()
                .adjusted(-smoothingAdjust, -smoothingAdjust, smoothingAdjust, smoothingAdjust);
        QRect exposed;
        for (const QRect& area : painting) {
            if (area.intersects(shown))
                exposed |= area;
        }
        if (!exposed.isEmpty())
            draw(*edge, painter, *option, toScene.mapRect(QRectF(exposed)), widget);
    }
}
