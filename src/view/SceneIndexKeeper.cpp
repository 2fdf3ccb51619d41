#include "view/SceneIndexKeeper.h"

#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <utility>

namespace {
// In sight at most this share of the scene's area, the index pays.
constexpr qreal indexedShare = 0.25;
} // namespace

SceneIndexKeeper::SceneIndexKeeper(QGraphicsView& view, std::function<bool()> movingMany)
    : QObject(&view), view(view), movingMany(std::move(movingMany))
{
    view.viewport()->installEventFilter(this);
}

bool SceneIndexKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: other events come while the view is being taken down,
    // when it must not be asked anything.
    if (event->type() != QEvent::Paint || watched != view.viewport())
        return false;
    QGraphicsScene* scene = view.scene();
    if (!scene)
        return false;
    const QRectF all = scene->sceneRect();
    const QRectF seen = view.mapToScene(view.viewport()->rect()).boundingRect() & all;
    const bool indexed =
        !movingMany() && seen.width() * seen.height() <= indexedShare * all.width() * all.height();
    const auto method = indexed ? QGraphicsScene::BspTreeIndex : QGraphicsScene::NoIndex;
    if (scene->itemIndexMethod() != method)
        scene->setItemIndexMethod(method);
    return false;
}
