/*
 * Answers a tooltip request with the text of the topmost node under the pointer, looking past
 * items of other types.
 */
#include "view/NetworkScene.h"

#include "view/Node.h"

#include <QGraphicsSceneHelpEvent>
#include <QGraphicsView>
#include <QToolTip>

NetworkScene::NetworkScene(QObject* parent) : QGraphicsScene(parent) {}

void NetworkScene::helpEvent(QGraphicsSceneHelpEvent* event)
{
    // Items that ignore the zoom are hit where they appear only if the view's transform is given.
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
    // With no node there, Qt looks for another item's own tooltip.
    QGraphicsScene::helpEvent(event);
}
