#include "view/EdgeLayer.h"

#include "view/Edge.h"
#include "view/MapOverlays.h"
#include "view/RepaintTiles.h"

#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cmath>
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
} // namespace

EdgeLayer::EdgeLayer(QWidget* viewport)
    : MapLayer(viewport), backdrop([this](QPainter& painter, const QRegion& areas) {
          drawIn(painter, areas, Which::Settled);
      })
{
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

EdgeLayer::Drawn EdgeLayer::drawnOf(Edge& edge)
{
    return Drawn{&edge, edge.line(), edge.boundingRect(), edge.opacity(), edge.isVisible()};
}

void EdgeLayer::take(Edge& edge)
{
    edge.drawnBy(this);
    taken.insert(&edge, Taken{inOrder.size(), QRect()});
    inOrder.append(drawnOf(edge));
    edgeMoved(edge);
}

EdgeLayer::Drawn* EdgeLayer::drawnFor(Edge& edge)
{
    const auto found = taken.constFind(&edge);
    return found == taken.cend() ? nullptr : &inOrder[found->order];
}

void EdgeLayer::edgeMoved(Edge& edge)
{
    Drawn* const drawn = drawnFor(edge);
    if (!drawn)
        return;
    redrawn(*drawn);
    drawn->line = edge.line();
    drawn->box = edge.boundingRect();
    redrawn(*drawn);
    // The grid follows when a paint looks in it: many nodes gliding move
    // their edges on every frame, and those frames paint the whole view.
    stale.insert(&edge);
    takeIn(drawn->box);
}

void EdgeLayer::regrid()
{
    for (Edge* edge : std::as_const(stale)) {
        const auto found = taken.find(edge);
        if (found == taken.end())
            continue;
        const QRect cells = cellsOf(inOrder.at(found->order).box);
        if (cells == found->cells)
            continue;
        place(edge, found->cells, false);
        place(edge, cells, true);
        found->cells = cells;
    }
    stale.clear();
}

void EdgeLayer::edgeShownChanged(Edge& edge)
{
    if (Drawn* const drawn = drawnFor(edge)) {
        drawn->opacity = edge.opacity();
        drawn->visible = edge.isVisible();
        redrawn(*drawn);
    }
}

void EdgeLayer::lift(const QList<Edge*>& moving)
{
    for (Edge* edge : moving) {
        Drawn* const drawn = drawnFor(*edge);
        if (!drawn || drawn->lifted)
            continue;
        // Out of the backdrop; the same pixels on screen, drawn over it.
        redrawn(*drawn);
        drawn->lifted = true;
        lifted.insert(edge);
    }
}

void EdgeLayer::land()
{
    if (lifted.isEmpty())
        return;
    QList<QRectF> shown;
    for (Edge* edge : std::as_const(lifted)) {
        Drawn* const drawn = drawnFor(*edge);
        if (!drawn)
            continue;
        drawn->lifted = false;
        redrawn(*drawn);
        if (drawn->shown())
            shown.append(drawn->box);
    }
    lifted.clear();
    // Drawn over the others, a smoothed rim blended a shade otherwise than
    // in order.
    if (!scene())
        return;
    for (QGraphicsView* view : scene()->views()) {
        RepaintTiles areas(view->viewport()->rect());
        const QTransform toViewport = view->viewportTransform();
        for (const QRectF& box : std::as_const(shown))
            areas.add(shownArea(box, toViewport));
        view->viewport()->update(areas.region());
    }
}

void EdgeLayer::forget(Edge& edge)
{
    stale.remove(&edge);
    lifted.remove(&edge);
    const auto found = taken.constFind(&edge);
    if (found == taken.cend())
        return;
    place(&edge, found->cells, false);
    redrawn(inOrder.at(found->order));
    inOrder[found->order] = Drawn{};
    taken.erase(found);
    // Closed up once half are holes, so that a walk costs by the edges.
    if (++holes <= inOrder.size() / 2)
        return;
    inOrder.removeIf([](const Drawn& drawn) { return drawn.edge == nullptr; });
    holes = 0;
    for (qsizetype at = 0; at < inOrder.size(); ++at)
        taken[inOrder.at(at).edge].order = at;
}

QList<Edge*> EdgeLayer::edges() const
{
    QList<Edge*> drawn;
    drawn.reserve(taken.size());
    for (const Drawn& each : inOrder) {
        if (each.edge)
            drawn.append(each.edge);
    }
    return drawn;
}

void EdgeLayer::fitBounds()
{
    QRectF fitted;
    for (const Drawn& drawn : std::as_const(inOrder)) {
        if (drawn.edge)
            fitted |= drawn.box;
    }
    setBounds(fitted);
}

QVariant EdgeLayer::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Edges of nodes that left are forgotten once the scene shrinks after them.
    if (change == ItemSceneHasChanged && scene())
        connect(scene(), &QGraphicsScene::sceneRectChanged, this, &EdgeLayer::fitBounds,
                Qt::UniqueConnection);
    // The layer shown otherwise shows each of its edges otherwise.
    if (change == ItemVisibleHasChanged || change == ItemOpacityHasChanged)
        backdrop.drop();
    return QGraphicsObject::itemChange(change, value);
}

bool EdgeLayer::eventFilter(QObject* watched, QEvent* event)
{
    // Each paint of the viewport asks for the backdrop anew.
    if (event->type() == QEvent::Paint)
        inBackdrop = false;
    return MapLayer::eventFilter(watched, event);
}

void EdgeLayer::paintBackdrop(QPainter& painter, const QSize& viewportSize,
                              const QTransform& toViewport, const QBrush& background)
{
    inBackdrop = true;
    backdrop.paint(painter, viewportSize, toViewport, background);
}

void EdgeLayer::draw(const Drawn& drawn, QPainter* painter, qreal scale, const QRectF& exposed)
{
    // Each change of the painter's opacity sets its pen up anew.
    if (drawn.opacity >= 1) {
        Edge::draw(painter, drawn.line, scale, exposed & drawn.box);
        return;
    }
    const qreal opacity = painter->opacity();
    painter->setOpacity(opacity * drawn.opacity);
    Edge::draw(painter, drawn.line, scale, exposed & drawn.box);
    painter->setOpacity(opacity);
}

void EdgeLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    if (paintsViewport(widget)) {
        // Under everything else, the backdrop drew them already, but for
        // those lifted out of it.
        drawIn(*painter, painting, inBackdrop ? Which::Lifted : Which::All);
        return;
    }
    // Drawn elsewhere than in the viewport: all that is asked for. Edges
    // stand at the scene's origin, as the layer does: one level of detail
    // serves them all.
    const qreal scale = option->levelOfDetailFromTransform(painter->worldTransform());
    // So far out that no edge would change a pixel, none is looked at.
    if (Edge::leavesNoTrace(*painter, scale))
        return;
    for (const Drawn& drawn : std::as_const(inOrder)) {
        if (drawn.shown() && option->exposedRect.intersects(drawn.box))
            draw(drawn, painter, scale, option->exposedRect);
    }
}

void EdgeLayer::drawIn(QPainter& painter, const QRegion& areas, Which which)
{
    if (which == Which::Lifted && lifted.isEmpty())
        return;
    const qreal scale =
        QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter.worldTransform());
    if (!isVisible() || Edge::leavesNoTrace(painter, scale))
        return;
    // The edges the scene would draw for what the viewport paints now, each
    // cut to the areas it meets.
    const QTransform toViewport = painter.worldTransform();
    const QTransform toScene = toViewport.inverted();
    const QRect paintingBounds = areas.boundingRect();
    const auto drawWhereExposed = [&](const Drawn& drawn) {
        if (!drawn.shown() || (which == Which::Settled && drawn.lifted) ||
            (which == Which::Lifted && !drawn.lifted))
            return;
        const QRect shown = toViewport.mapRect(drawn.box).toAlignedRect().adjusted(
            -smoothingAdjust, -smoothingAdjust, smoothingAdjust, smoothingAdjust);
        if (!paintingBounds.intersects(shown))
            return;
        QRect exposed;
        for (const QRect& area : areas) {
            if (area.intersects(shown))
                exposed |= area;
        }
        if (!exposed.isEmpty())
            draw(drawn, &painter, scale, toScene.mapRect(QRectF(exposed)));
    };
    const auto drawAll = [&] {
        for (const Drawn& drawn : std::as_const(inOrder))
            drawWhereExposed(drawn);
    };
    // Each of a set looked at once, in the order of drawing.
    const auto drawInOrder = [&](const QSet<Edge*>& edges) {
        std::vector<qsizetype> ordered;
        ordered.reserve(edges.size());
        for (Edge* edge : edges)
            ordered.push_back(taken.value(edge).order);
        std::sort(ordered.begin(), ordered.end());
        for (const qsizetype order : ordered)
            drawWhereExposed(inOrder.at(order));
    };
    // The lifted are few beside all.
    if (which == Which::Lifted) {
        drawInOrder(lifted);
        return;
    }
    // A paint of one area, as a whole frame is, looks at every edge once.
    if (areas.rectCount() == 1) {
        drawAll();
        return;
    }
    // Else the edges are looked up in the cells of those areas, unless these
    // are more than the edges.
    QList<QRect> cellAreas;
    qint64 cellCount = 0;
    for (const QRect& area : areas) {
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
    // Each looked up once: the long ones may be thousands.
    met.unite(longEdges);
    drawInOrder(met);
}
