#pragma once

#include "view/MapBackdrop.h"
#include "view/MapLayer.h"
#include "view/SceneGrid.h"

#include <QHash>
#include <QLineF>
#include <QRect>
#include <QSet>

class Edge;

// Draws the edges of a view as one item. Thousands of edge items each cost
// the scene a visit on every paint, even where nothing of them is exposed;
// the layer keeps them in a grid of the scene and draws, of those in the
// cells the viewport paints, the ones that meet what it paints, each as it
// would draw itself. The edges keep their geometry, visibility and opacity
// outside the scene, so that its walks over its items never meet them.
class EdgeLayer : public MapLayer
{
    Q_OBJECT

public:
    enum { Type = UserType + 7 };

    // Paints for this viewport, and anywhere the scene is drawn.
    explicit EdgeLayer(QWidget* viewport);

    // The edge is drawn by the layer from now on.
    void take(Edge& edge);
    // A taken edge changed its line: it moves in the grid, and the layer's
    // bounds take it in.
    void edgeMoved(Edge& edge);
    // A taken edge was shown or hidden, or its opacity changed.
    void edgeShownChanged(Edge& edge);
    // A taken edge is going.
    void forget(Edge& edge);
    // While these edges move on every frame (a glide), the backdrop is kept
    // without them, and each paint draws them over it: the edges they pass
    // are not drawn again with them frame by frame.
    void lift(const QList<Edge*>& moving);
    // The lifted edges go back into the backdrop, drawn in their order, and
    // where they stand is painted again.
    void land();
    // How many edges the layer draws.
    int count() const { return int(taken.size()); }
    // The edges it draws, in the order it took them, which is the order it
    // draws them in.
    QList<Edge*> edges() const;

    // Paints the viewport's background with the edges over it, as kept
    // in the backdrop; the layer then draws nothing more in this paint.
    void paintBackdrop(QPainter& painter, const QSize& viewportSize, const QTransform& toViewport,
                       const QBrush& background);
    // The next paint of the backdrop draws all of it afresh.
    void dropBackdrop() { backdrop.drop(); }

    int type() const override { return Type; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Bounds that fit the edges again, once the scene has shrunk.
    void fitBounds();
    // What a paint needs of an edge, kept in the order of drawing: a walk
    // over them all reads one array, not thousands of items spread in memory.
    struct Drawn
    {
        Edge* edge = nullptr; // none: a hole
        QLineF line;
        QRectF box;
        qreal opacity = 1;
        bool visible = true;
        bool lifted = false; // drawn over the backdrop, not in it

        bool shown() const { return edge && drawsAtAll(visible, opacity); }
    };
    static Drawn drawnOf(Edge& edge);
    // The taken edge's entry, or none.
    Drawn* drawnFor(Edge& edge);
    // Draws the edge with the part of the scene it is asked for.
    static void draw(const Drawn& drawn, QPainter* painter, qreal scale, const QRectF& exposed);
    enum class Which { All, Settled, Lifted };
    // Draws, at the painter's transform to the viewport, the edges of those
    // asked for that meet these areas of it, each cut to those it meets.
    void drawIn(QPainter& painter, const QRegion& areas, Which which);
    // The entry changed what it draws, where it did and does; a lifted one
    // is not in the backdrop.
    void redrawn(const Drawn& drawn)
    {
        if (!drawn.lifted)
            backdrop.changed(drawn.box);
    }

    // The edges as taken, which is the scene's order of their items: drawn
    // in it, overlapping smoothed rims blend alike in every paint and in a
    // drawing of the scene. Gone ones leave a hole until there are many.
    QList<Drawn> inOrder;
    qsizetype holes = 0;
    // Each edge's place in inOrder.
    QHash<Edge*, qsizetype> taken;
    // The edges by where their boxes lie.
    SceneGrid<Edge> grid;
    // Drawn over the backdrop while they move.
    QSet<Edge*> lifted;
    // What the viewport shows under the balls: the background and the edges.
    MapBackdrop backdrop;
    // The backdrop holds the edges in this paint of the viewport.
    bool inBackdrop = false;
};
