#pragma once

#include "view/EdgeLayer.h"

#include <QGraphicsItem>
#include <QLineF>
#include <QPointer>
#include <QPolygonF>

class Node;

// The link from a node (source) to its parent (dest), with an arrowhead at
// the parent's end.
class Edge : public QGraphicsItem
{
public:
    enum { Type = UserType + 2 };

    Edge(Node* sourceNode, Node* destNode);
    ~Edge() override;

    // Follows its nodes; asks for the repaint of where it was and goes unless
    // the caller repaints the whole view.
    void adjust(bool repaint = true);
    // A layer draws the edge from now on: the edge itself draws nothing, and
    // tells the layer where it goes.
    void drawnBy(EdgeLayer* layer);
    // The layer that draws the edge, while there is one.
    EdgeLayer* drawer() const { return layer; }
    Node* sourceNode() const { return source; }
    Node* destNode() const { return dest; }

    // The drawn line and the arrowhead triangle (tip first), in scene units.
    QLineF line() const { return QLineF(sourcePoint, destPoint); }
    QPolygonF arrowHead() const;
    // Far enough out, the line this painter would draw at this zoom changes
    // no pixel: paint() then draws nothing, and a layer need not ask it.
    static bool leavesNoTrace(const QPainter& painter, qreal scale);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }
    // Draws a line as an edge draws its own, at the painter's level of
    // detail, cut to what is exposed (all of it if that is empty).
    static void draw(QPainter* painter, const QLineF& drawn, qreal scale, const QRectF& exposed);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    Node* source = nullptr;
    Node* dest = nullptr;
    QPointF sourcePoint;
    QPointF destPoint;
    // Goes with the scene, which may delete it before the edge.
    QPointer<EdgeLayer> layer;
};
