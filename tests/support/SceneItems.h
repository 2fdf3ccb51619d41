#pragma once

#include "view/Edge.h"
#include "view/EdgeLayer.h"
#include "view/Node.h"

#include <QGraphicsScene>
#include <QList>

// The balls and edges a scene shows: its own items of the type, and for
// edges also those its edge layer draws from outside the scene.
inline int shownItems(const QGraphicsScene& scene, int type)
{
    int shown = 0;
    for (const QGraphicsItem* item : scene.items()) {
        if (item->type() == type)
            ++shown;
        if (type == Edge::Type && item->type() == EdgeLayer::Type)
            shown += static_cast<const EdgeLayer*>(item)->count();
    }
    return shown;
}
