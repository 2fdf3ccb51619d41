#pragma once

#include <QObject>

#include <functional>

class QGraphicsView;

// Chooses how the view's scene finds the items to paint, just before each
// paint. Zoomed in on a large network, an index spares a paint the visit of
// every item out of sight. With most of the scene in sight it saves nothing,
// and it costs on every move: while many items move at once, and when the
// whole network is in sight, the scene goes without.
class SceneIndexKeeper : public QObject
{
    Q_OBJECT

public:
    // `movingMany` tells whether many items move at once now.
    SceneIndexKeeper(QGraphicsView& view, std::function<bool()> movingMany);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGraphicsView& view;
    std::function<bool()> movingMany;
};
