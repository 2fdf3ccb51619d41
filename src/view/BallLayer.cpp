#include "view/BallLayer.h"

#include "view/Node.h"

#include <QGraphicsEffect>
#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {
// Scene units a side: a few balls' width.
constexpr qreal cellSize = 256;
// A ball with its caption covers a few cells; one moved far out of its
// group's reach is looked at in every paint.
constexpr qint64 mostCells = 16;
constexpr qint64 cellLookCost = 4;

// On a group of balls: the scene hands the drawing of the group and all it
// holds to the effect, which leaves it to the layer.
class DrawnByLayer : public QGraphicsEffect
{
protected:
    void draw(QPainter*) override {}
};
} // namespace

BallLayer::BallLayer(QWidget* viewport) : MapLayer(viewport), grid(cellSize, mostCells)
{
    setZValue(Node::zValueOfBalls);
}

void BallLayer::leaveToLayer(QGraphicsItem& group)
{
    group.setGraphicsEffect(new DrawnByLayer);
}

BallLayer::Drawn BallLayer::drawnOf(Node& ball)
{
    return Drawn{&ball, ball.pos(), ball.boundingRect(), ball.opacity(), ball.isVisible()};
}

BallLayer::Drawn* BallLayer::drawnFor(Node& ball)
{
    const auto found = taken.constFind(&ball);
    return found == taken.cend() ? nullptr : &inOrder[*found];
}

void BallLayer::take(Node& ball)
{
    ball.drawnBy(this);
    taken.insert(&ball, inOrder.size());
    inOrder.append(drawnOf(ball));
    grid.moved(&ball);
    takeIn(inOrder.constLast().box.translated(ball.pos()));
}

void BallLayer::ballMoved(Node& ball)
{
    Drawn* const drawn = drawnFor(ball);
    if (!drawn)
        return;
    drawn->pos = ball.pos();
    drawn->box = ball.boundingRect();
    grid.moved(&ball);
    takeIn(drawn->box.translated(drawn->pos));
}

void BallLayer::ballShownChanged(Node& ball)
{
    if (Drawn* const drawn = drawnFor(ball)) {
        drawn->opacity = ball.opacity();
        drawn->visible = ball.isVisible();
    }
}

void BallLayer::forget(Node& ball)
{
    const auto found = taken.constFind(&ball);
    if (found == taken.cend())
        return;
    inOrder[*found] = Drawn{};
    taken.erase(found);
    grid.remove(&ball);
    // Closed up once half are holes, so that a walk costs by the balls.
    if (++holes <= inOrder.size() / 2)
        return;
    inOrder.removeIf([](const Drawn& drawn) { return drawn.ball == nullptr; });
    holes = 0;
    for (qsizetype at = 0; at < inOrder.size(); ++at)
        taken[inOrder.at(at).ball] = at;
}

QTransform BallLayer::placed(const Drawn& drawn, const QTransform& world)
{
    // As the scene does: the ball's own place, then the view's transform.
    QTransform at = QTransform::fromTranslate(drawn.pos.x(), drawn.pos.y());
    at *= world;
    return at;
}

void BallLayer::draw(const Drawn& drawn, QPainter* painter, const QTransform& at, qreal scale,
                     qreal opacity, const QStyleOptionGraphicsItem* option) const
{
    painter->setWorldTransform(at);
    painter->setOpacity(opacity * drawn.opacity);
    const QGraphicsScene* shown = scene();
    drawn.ball->draw(painter, scale, shown && shown->mouseGrabberItem() == drawn.ball);
    // What the ball wears (a fold's count) lies within its box, above it, as
    // the scene stacks an item's children.
    if (!drawn.ball->wearsItems())
        return;
    const QList<QGraphicsItem*> worn = drawn.ball->childItems();
    for (QGraphicsItem* item : worn) {
        if (!item->isVisible() || item->opacity() < 0.001)
            continue;
        painter->setWorldTransform(item->itemTransform(drawn.ball) * at);
        painter->setOpacity(opacity * drawn.opacity * item->opacity());
        item->paint(painter, option, nullptr);
    }
}

void BallLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    const QTransform world = painter->worldTransform();
    const qreal opacity = painter->opacity();
    const qreal scale = option->levelOfDetailFromTransform(world);
    if (!paintsViewport(widget)) {
        for (const Drawn& drawn : std::as_const(inOrder)) {
            if (drawn.shown() && option->exposedRect.intersects(drawn.box.translated(drawn.pos)))
                draw(drawn, painter, placed(drawn, world), scale, opacity, option);
        }
    } else {
        const bool whole = painting.rectCount() == 1;
        const QRect area = painting.boundingRect();
        const qreal ratio = painter->device()->devicePixelRatio();
        const QGraphicsScene* shownIn = scene();
        const QGraphicsItem* grabbed = shownIn ? shownIn->mouseGrabberItem() : nullptr;
        // Balls that are a picture alone are copied with no transform of the
        // painter's, and its opacity set only where it changes.
        bool untransformed = false;
        qreal painterOpacity = opacity;
        const auto drawShown = [&](const Drawn& drawn) {
            const QTransform at = placed(drawn, world);
            if (!drawn.ball->wearsItems()) {
                if (!untransformed) {
                    painter->setWorldTransform(QTransform());
                    untransformed = true;
                }
                if (painterOpacity != opacity * drawn.opacity) {
                    painterOpacity = opacity * drawn.opacity;
                    painter->setOpacity(painterOpacity);
                }
                if (drawn.ball->drawUnplaced(painter, at, ratio, scale, grabbed == drawn.ball))
                    return;
            }
            draw(drawn, painter, at, scale, opacity, option);
            untransformed = false;
            painterOpacity = opacity * drawn.opacity;
        };
        // Where a ball shows, with room for its smoothed rim and a pixel
        // more: at a zoom and a shift worked out without a transform's own
        // steps, which cost more than the test. A ball met that shows just
        // outside the paint changes no pixel; the painter is clipped to it.
        const bool scaled = world.type() <= QTransform::TxScale;
        constexpr int reach = smoothingAdjust + 1;
        const auto shownOf = [&](const Drawn& drawn) {
            QRectF mapped;
            if (scaled) {
                const qreal across = world.m11();
                const qreal down = world.m22();
                mapped = QRectF(across * (drawn.pos.x() + drawn.box.x()) + world.dx(),
                                down * (drawn.pos.y() + drawn.box.y()) + world.dy(),
                                across * drawn.box.width(), down * drawn.box.height())
                             .normalized();
            } else {
                mapped = placed(drawn, world).mapRect(drawn.box);
            }
            return mapped.toAlignedRect().adjusted(-reach, -reach, reach, reach);
        };
        // A paint of a few small areas, as the reports' flashes make, looks
        // at the balls in their cells, each area on its own; one of a single
        // area at all of them.
        QList<QRect> cells;
        qint64 cellCount = 0;
        if (!whole) {
            const QTransform toScene = world.inverted();
            QList<QRectF> inScene;
            for (const QRect& each : painting)
                inScene.append(
                    toScene.mapRect(QRectF(each.adjusted(-reach, -reach, reach, reach))));
            cells = grid.cellsOf(inScene, &cellCount);
        }
        // A look in a cell costs a few looks at a ball.
        if (whole || cellCount * cellLookCost > taken.size()) {
            for (const Drawn& drawn : std::as_const(inOrder)) {
                if (drawn.shown() &&
                    (whole ? area.intersects(shownOf(drawn)) : painting.intersects(shownOf(drawn))))
                    drawShown(drawn);
            }
        } else {
            const auto boxOf = [this](Node* ball) {
                const Drawn& drawn = inOrder.at(taken.value(ball));
                return drawn.box.translated(drawn.pos);
            };
            std::vector<qsizetype> places;
            qsizetype each = 0;
            for (const QRect& part : painting) {
                grid.forEachIn(cells.at(each++), boxOf, [&](Node* ball) {
                    const qsizetype at = taken.value(ball);
                    const Drawn& drawn = inOrder.at(at);
                    if (drawn.shown() && part.intersects(shownOf(drawn)))
                        places.push_back(at);
                });
            }
            SceneGrid<Node>::inDrawingOrder(places);
            for (const qsizetype at : places)
                drawShown(inOrder.at(at));
        }
    }
    painter->setWorldTransform(world);
    painter->setOpacity(opacity);
}
