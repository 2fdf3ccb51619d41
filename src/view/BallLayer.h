#pragma once

#include "view/MapLayer.h"
#include "view/SceneGrid.h"

#include <QHash>

class Node;

// Draws the balls of a view as one item. The balls stay in the scene, where
// they are found under the pointer, dragged and asked for their tooltips,
// but the groups that hold them draw nothing of their own: a paint reads one
// array here instead of visiting thousands of items spread in memory. Each
// ball is drawn as it would draw itself, in the order the scene stacks them.
class BallLayer : public MapLayer
{
    Q_OBJECT

public:
    enum { Type = UserType + 8 };

    // Paints for this viewport, and anywhere the scene is drawn.
    explicit BallLayer(QWidget* viewport);

    // The balls under this item are drawn by the layer, not by the scene.
    static void leaveToLayer(QGraphicsItem& group);
    // The ball is drawn by the layer from now on, above those taken before.
    void take(Node& ball);
    // A taken ball moved, or its box changed.
    void ballMoved(Node& ball);
    // A taken ball was shown or hidden, or its opacity changed.
    void ballShownChanged(Node& ball);
    // A taken ball is going.
    void forget(Node& ball);

    int type() const override { return Type; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    // What a paint needs of a ball, kept in the order of drawing.
    struct Drawn
    {
        Node* ball = nullptr; // none: a hole
        QPointF pos;
        QRectF box; // the ball's own
        qreal opacity = 1;
        bool visible = true;

        bool shown() const { return ball && drawsAtAll(visible, opacity); }
    };
    static Drawn drawnOf(Node& ball);
    Drawn* drawnFor(Node& ball);
    static QTransform placed(const Drawn& drawn, const QTransform& world);
    void draw(const Drawn& drawn, QPainter* painter, const QTransform& at, qreal scale,
              qreal opacity, const QStyleOptionGraphicsItem* option) const;

    QList<Drawn> inOrder;
    qsizetype holes = 0;
    QHash<Node*, qsizetype> taken;
    // The balls by where their boxes lie.
    SceneGrid<Node> grid;
};
