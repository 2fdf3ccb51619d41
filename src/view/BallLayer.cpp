#include "view/BallLayer.h"

#include "view/Node.h"

#include <QGraphicsEffect>
#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {
// The pixels the scene adds around an item's box when it decides whether to
// draw it.
constexpr int smoothingAdjust = 2;

// On a group of balls: the scene hands the drawing of the group and all it
// holds to the effect, which leaves it to the layer.
class DrawnByLayer : public QGraphicsEffect
{
protected:
    void draw(QPainter*) override {}
};
} // namespace

BallLayer::BallLayer(QWidget* viewport) : MapLayer(viewport)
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
    takeIn(inOrder.constLast().box.translated(ball.pos()));
}

void BallLayer::ballMoved(Node& ball)
{
    Drawn* const drawn = drawnFor(ball);
    if (!drawn)
        return;
    drawn->pos = ball.pos();
    drawn->box = ball.boundingRect();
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
        for (const Drawn& drawn : std::as_const(inOrder)) {
            if (!drawn.shown())
                continue;
            const QTransform at = placed(drawn, world);
            const QRect shown = at.mapRect(drawn.box).toAlignedRect().adjusted(
                -smoothingAdjust, -smoothingAdjust, smoothingAdjust, smoothingAdjust);
            if (!(whole ? area.intersects(shown) : painting.intersects(shown)))
                continue;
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
                    continue;
            }
            draw(drawn, painter, at, scale, opacity, option);
            untransformed = false;
            painterOpacity = opacity * drawn.opacity;
        }
    }
    painter->setWorldTransform(world);
    painter->setOpacity(opacity);
}
