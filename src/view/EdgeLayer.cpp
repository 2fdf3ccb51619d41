#include "view/EdgeLayer.h"

#include "view/Edge.h"

#include <QGraphicsScene>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace {
// Scene units a side: a few nodes' width, so that the small areas a report
// repaints look at a cell or two.
constexpr qreal cellSize = 256;
constexpr qint64 mostCells = 32;
// The pixels the scene adds around an item's box when it decides whether to
// draw it.
constexpr int smoothingAdjust = 2;

qint64 cellKey(int column, int row)
{
    // Shifted unsigned: cells left of or above the origin have negative numbers.
    return qint64((quint64(quint32(column)) << 32) | quint32(row));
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
    // A long edge across the network would take hundreds of cells, and move
    // in each whenever its node does: it is looked at in every paint instead.
    if (qint64(cells.width()) * cells.height() > mostCells) {
        if (add)
            longEdges.insert(edge);
        else
            longEdges.remove(edge);
        return;
    }
    for (int row = cells.top(); row <= cells.bottom(); ++row) {
        for (int column = cells.left(); column <= cells.right(); ++column) {
            const qint64 key = cellKey(column, row);
            if (add) {
                edgesByCell[key].insert(edge);
                continue;
            }
            const auto found = edgesByCell.find(key);
            if (found == edgesByCell.end())
                continue;
            found->remove(edge);
            if (found->isEmpty())
                edgesByCell.erase(found);
        }
    }
}

void EdgeLayer::take(Edge& edge)
{
    edge.drawnBy(this);
    taken.insert(&edge, Taken{inOrder.size(), QRect()});
    inOrder.append(&edge);
    edgeMoved(edge);
}

void EdgeLayer::edgeMoved(Edge& edge)
{
    // The grid follows when a paint looks in it: many nodes gliding move
    // their edges on every frame, and those frames paint the whole view.
    stale.insert(&edge);
    const QRectF area = edge.boundingRect();
    if (area.isEmpty() || bounds.contains(area))
        return;
    prepareGeometryChange();
    bounds |= area;
}

void EdgeLayer::regrid()
{
    for (Edge* edge : std::as_const(stale)) {
        const auto found = taken.find(edge);
        const QRect cells = cellsOf(edge->boundingRect());
        if (found == taken.end() || cells == found->cells)
            continue;
        place(edge, found->cells, false);
        place(edge, cells, true);
        found->cells = cells;
    }
    stale.clear();
}

void EdgeLayer::forget(Edge& edge)
{
    stale.remove(&edge);
    const auto found = taken.constFind(&edge);
    if (found == taken.cend())
        return;
    place(&edge, found->cells, false);
    inOrder[found->order] = nullptr;
    taken.erase(found);
    // Closed up once half are holes, so that a walk costs by the edges.
    if (++holes <= inOrder.size() / 2)
        return;
    inOrder.removeAll(nullptr);
    holes = 0;
    for (qsizetype at = 0; at < inOrder.size(); ++at)
        taken[inOrder.at(at)].order = at;
}

QList<Edge*> EdgeLayer::edges() const
{
    QList<Edge*> drawn;
    drawn.reserve(taken.size());
    std::copy_if(inOrder.cbegin(), inOrder.cend(), std::back_inserter(drawn),
                 [](const Edge* edge) { return edge != nullptr; });
    return drawn;
}

void EdgeLayer::fitBounds()
{
    QRectF fitted;
    for (auto edge = taken.cbegin(); edge != taken.cend(); ++edge)
        fitted |= edge.key()->boundingRect();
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

void EdgeLayer::draw(Edge& edge, QPainter* painter, QStyleOptionGraphicsItem& option,
                     const QRectF& exposed, QWidget* widget)
{
    option.exposedRect = exposed & edge.boundingRect();
    const qreal edgeOpacity = edge.opacity();
    // Each change of the painter's opacity sets its pen up anew.
    if (edgeOpacity >= 1) {
        edge.paint(painter, &option, widget);
        return;
    }
    const qreal opacity = painter->opacity();
    painter->setOpacity(opacity * edgeOpacity);
    edge.paint(painter, &option, widget);
    painter->setOpacity(opacity);
}

void EdgeLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    // So far out that no edge would change a pixel, none is looked at.
    if (Edge::leavesNoTrace(*painter,
                            option->levelOfDetailFromTransform(painter->worldTransform())))
        return;
    // One copy of the scene's options serves every edge: a copy costs more
    // than drawing a short edge.
    QStyleOptionGraphicsItem edgeOption(*option);
    // Drawn elsewhere than in the viewport: all that is asked for.
    if (!widget || widget != viewport) {
        for (Edge* edge : std::as_const(inOrder)) {
            if (edge && isShown(*edge) && option->exposedRect.intersects(edge->boundingRect()))
                draw(*edge, painter, edgeOption, option->exposedRect, widget);
        }
        return;
    }
    // In the viewport, the edges the scene would draw for what it paints now,
    // each cut to the areas it meets.
    const QTransform toViewport = painter->worldTransform();
    const QTransform toScene = toViewport.inverted();
    const auto drawWhereExposed = [&](Edge& edge) {
        if (!isShown(edge))
            return;
        const QRect shown =
            toViewport.mapRect(edge.boundingRect())
                .toAlignedRect()
                .adjusted(-smoothingAdjust, -smoothingAdjust, smoothingAdjust, smoothingAdjust);
        QRect exposed;
        for (const QRect& area : painting) {
            if (area.intersects(shown))
                exposed |= area;
        }
        if (!exposed.isEmpty())
            draw(edge, painter, edgeOption, toScene.mapRect(QRectF(exposed)), widget);
    };
    const auto drawAll = [&] {
        for (Edge* edge : std::as_const(inOrder)) {
            if (edge)
                drawWhereExposed(*edge);
        }
    };
    // A paint of one area, as a whole frame is, looks at every edge once.
    if (painting.rectCount() == 1) {
        drawAll();
        return;
    }
    // Else the edges are looked up in the cells of those areas, unless these
    // are more than the edges.
    QList<QRect> cellAreas;
    qint64 cellCount = 0;
    for (const QRect& area : painting) {
        const QRect cells = cellsOf(toScene.mapRect(QRectF(
            area.adjusted(-smoothingAdjust, -smoothingAdjust, smoothingAdjust, smoothingAdjust))));
        cellAreas.append(cells);
        cellCount += qint64(cells.width()) * cells.height();
    }
    if (cellCount > taken.size()) {
        drawAll();
        return;
    }
    regrid();
    QSet<Edge*> met;
    for (const QRect& cells : std::as_const(cellAreas)) {
        for (int row = cells.top(); row <= cells.bottom(); ++row) {
            for (int column = cells.left(); column <= cells.right(); ++column) {
                const auto found = edgesByCell.constFind(cellKey(column, row));
                if (found != edgesByCell.cend())
                    met.unite(found.value());
            }
        }
    }
    met.unite(longEdges);
    // Each looked up once: the long ones may be thousands.
    std::vector<std::pair<qsizetype, Edge*>> ordered;
    ordered.reserve(met.size());
    for (Edge* edge : std::as_const(met))
        ordered.emplace_back(taken.value(edge).order, edge);
    std::sort(ordered.begin(), ordered.end());
    for (const auto& [order, edge] : ordered)
        drawWhereExposed(*edge);
}
