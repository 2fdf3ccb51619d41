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
#include <utility>

namespace {
// Scene units a side: a few nodes' width, so that the small areas a report
// repaints look at a cell or two.
constexpr qreal cellSize = 256;
constexpr qint64 mostCells = 32;

} // namespace

EdgeLayer::EdgeLayer(QWidget* viewport)
    : MapLayer(viewport), grid(cellSize, mostCells),
      backdrop([this](QPainter& painter, const QRegion& areas) {
          drawIn(painter, areas, Which::Settled);
      })
{
}

EdgeLayer::Drawn EdgeLayer::drawnOf(Edge& edge)
{
    return Drawn{&edge, edge.line(), edge.boundingRect(), edge.opacity(), edge.isVisible()};
}

void EdgeLayer::take(Edge& edge)
{
    edge.drawnBy(this);
    taken.insert(&edge, inOrder.size());
    inOrder.append(drawnOf(edge));
    edgeMoved(edge);
}

EdgeLayer::Drawn* EdgeLayer::drawnFor(Edge& edge)
{
    const auto found = taken.constFind(&edge);
    return found == taken.cend() ? nullptr : &inOrder[*found];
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
    grid.moved(&edge);
    takeIn(drawn->box);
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
    grid.remove(&edge);
    lifted.remove(&edge);
    const auto found = taken.constFind(&edge);
    if (found == taken.cend())
        return;
    redrawn(inOrder.at(*found));
    inOrder[*found] = Drawn{};
    taken.erase(found);
    // Closed up once half are holes, so that a walk costs by the edges.
    if (++holes <= inOrder.size() / 2)
        return;
    inOrder.removeIf([](const Drawn& drawn) { return drawn.edge == nullptr; });
    holes = 0;
    for (qsizetype at = 0; at < inOrder.size(); ++at)
        taken[inOrder.at(at).edge] = at;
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
    // Elsewhere than in the viewport's own paint, all of it.
    backdrop.paint(painter, viewportSize, toViewport, background,
                   paintsViewport(painter) ? painting : QRegion());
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
    // The lifted are few beside all: each looked at once, in order.
    if (which == Which::Lifted) {
        for (const qsizetype order : SceneGrid<Edge>::ordered(lifted, taken))
            drawWhereExposed(inOrder.at(order));
        return;
    }
    // A paint of one area, as a whole frame is, looks at every edge once.
    if (areas.rectCount() == 1) {
        drawAll();
        return;
    }
    // Else the edges are looked up in the cells of those areas, unless these
    // are more than the edges.
    QList<QRectF> inScene;
    for (const QRect& area : areas)
        inScene.append(toScene.mapRect(QRectF(
            area.adjusted(-smoothingAdjust, -smoothingAdjust, smoothingAdjust, smoothingAdjust))));
    qint64 cellCount = 0;
    const QList<QRect> cells = grid.cellsOf(inScene, &cellCount);
    if (cellCount > taken.size()) {
        drawAll();
        return;
    }
    const auto boxOf = [this](Edge* edge) { return inOrder.at(taken.value(edge)).box; };
    for (const qsizetype order : grid.orderedIn(cells, boxOf, taken))
        drawWhereExposed(inOrder.at(order));
}
