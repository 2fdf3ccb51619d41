#include "NetworkScene.h"

#include "Edge.h"
#include "NetworkView.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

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
    const QRectF reach = rect.adjusted(-smoothingReach * pixel, -smoothingReach * pixel,
                                       smoothingReach * pixel, smoothingReach * pixel);
    const QStyleOptionGraphicsItem option;
    for (const NodeItemEntry& entry : *entries) {
        Edge* edge = entry.edge;
        if (!edge || !edge->isVisible() || !edge->sceneBoundingRect().intersects(reach))
            continue;
        painter->setWorldTransform(edge->sceneTransform() * base);
        edge->paint(painter, &option, nullptr);
    }
    painter->setWorldTransform(base);
}
