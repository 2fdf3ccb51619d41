#include "view/SceneIndexKeeper.h"

#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsView>

namespace {
// In sight at most this share of the scene's area, the index pays.
constexpr qreal indexedShare = 0.25;
} // namespace

SceneIndexKeeper::SceneIndexKeeper(QGraphicsView& view) : QObject(&view), view(view)
{
    view.viewport()->installEventFilter(this);
}

bool SceneIndexKeeper::eventFilter(QObject* watched, QEvent* event)
{
    QGraphicsScene* scene = view.scene();
    if (watched != view.viewport() || event->type() != QEvent::Paint || !scene)
        return false;
    const QRectF all = scene->sceneRect();
    const QRectF seen = view.mapToScene(view.viewport()->rect()).boundingRect() & all;
    const bool indexed = view.viewportUpdateMode() != QGraphicsView::FullViewportUpdate &&
                         seen.width() * seen.height() <= indexedShare * all.width() * all.height();
    const auto method = indexed ? QGraphicsScene::BspTreeIndex : QGraphicsScene::NoIndex;
    if (scene->itemIndexMethod() != method)
        scene->setItemIndexMethod(method);
    return false;
}
