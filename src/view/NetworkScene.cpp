#include "view/NetworkScene.h"

#include "view/Edge.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QGraphicsSceneHelpEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QToolTip>

namespace {
// Anti-aliasing reaches this far beyond a line, in pixels.
constexpr qreal smoothingReach = 2;
} // namespace

NetworkScene::NetworkScene(const QList<NodeItemEntry>* nodeEntries, QObject* parent)
    : QGraphicsScene(parent), entries(nodeEntries)
{
}

void NetworkScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    QGraphicsScene::drawBackground(painter, rect);

    const QTransform base = painter->worldTransform();
    const qreal pixel = 1 / qMax(base.mapRect(QRectF(0, 0, 1, 1)).width(), 1e-6);
    // What Qt asks for may reach past the view; the device and the clip hold
    // what is drawn.
    const QPaintDevice* device = painter->device();
    const qreal ratio = device->devicePixelRatio();
    QRectF drawn = rect & base.inverted().mapRect(
                              QRectF(0, 0, device->width() / ratio, device->height() / ratio));
    if (painter->hasClipping())
        drawn &= painter->clipBoundingRect();
    const QRectF reach = drawn.adjusted(-smoothingReach * pixel, -smoothingReach * pixel,
                                        smoothingReach * pixel, smoothingReach * pixel);
    QStyleOptionGraphicsItem option;
    for (const NodeItemEntry& entry : *entries) {
        Edge* edge = entry.edge;
        if (!edge || !edge->isVisible() || !edge->sceneBoundingRect().intersects(reach))
            continue;
        // Lets the edge cut a long line to the part being drawn.
        option.exposedRect = edge->mapRectFromScene(reach);
        painter->setWorldTransform(edge->sceneTransform() * base);
        edge->paint(painter, &option, nullptr);
    }
    painter->setWorldTransform(base);
}

void NetworkScene::helpEvent(QGraphicsSceneHelpEvent* event)
{
    const QList<QGraphicsItem*> under =
        items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder,
              views().isEmpty() ? QTransform() : views().constFirst()->viewportTransform());
    for (QGraphicsItem* item : under) {
        if (item->type() != Node::Type)
            continue;
        QToolTip::showText(event->screenPos(), static_cast<Node*>(item)->toolTipText(),
                           event->widget());
        event->setAccepted(true);
        return;
    }
    QGraphicsScene::helpEvent(event);
}
