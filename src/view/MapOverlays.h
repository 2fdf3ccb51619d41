#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <QSet>

#include <algorithm>

class Node;
class QFontMetrics;

// What the map draws over its nodes is made of scene items too: Qt then
// paints again wherever one of them was and goes, as it does for the nodes,
// and a drawing of the scene shows them as the screen does.

// Has every view of the item's scene paint again where the item now shows.
// Qt paints again where an item was when it last drew it, but not always:
// after a repaint of the whole view was asked for, an item moved before that
// repaint came left its old place as it was. Called before and after a move.
void repaintWhereShown(const QGraphicsItem& item);
// Where the item shows in a viewport that the scene is mapped to so, with
// room for its smoothed rim: what repaintWhereShown paints again.
QRect shownArea(const QGraphicsItem& item, const QTransform& toViewport);
// The same for an area that is mapped so to the viewport.
QRect shownArea(const QRectF& area, const QTransform& toViewport);

// Rows the map fills or copies in one call: the raster engine hands a
// taller area to its thread pool and waits for it, and the wake-ups cost
// more than the work. Each row comes out alike either way.
constexpr int stripRows = 32;
// Hands `each` the rectangles of the area cut in strips of at most stripRows.
template <typename Each> void inStrips(const QRegion& area, const Each& each)
{
    for (const QRect& rect : area) {
        for (int top = rect.top(); top <= rect.bottom(); top += stripRows)
            each(QRect(rect.left(), top, rect.width(),
                       std::min(stripRows, rect.bottom() + 1 - top)));
    }
}

// Below this zoom the sink's own label is too small to read: its state is
// written above the network instead.
constexpr qreal sinkLabelScale = 0.4;

// An overlay is never under the pointer: presses, tooltips and menus go to
// the node below it.
class MapOverlay : public QGraphicsItem
{
public:
    explicit MapOverlay(qreal z);

    QPainterPath shape() const override;
};

// The selected node's ring and its path up the edges to the sink.
class SelectionMark : public MapOverlay
{
public:
    enum { Type = UserType + 3 };

    SelectionMark();

    // nullptr marks none.
    void setNode(const Node* node);
    const Node* node() const { return marked; }
    // On the ring or the path: its moves move the mark.
    bool covers(const Node* node) const { return onPath.contains(node); }
    // A node on the path moved: the mark follows it.
    void refresh();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

private:
    // The pen's width in the scene at the zoom of the view that shows it.
    qreal penWidth(qreal zoom) const;
    qreal viewZoom() const;

    const Node* marked = nullptr;
    QSet<const Node*> onPath;
    QList<QLineF> lines;
    QList<QPolygonF> heads;
    // The ring and the path, without the pen.
    QRectF area;
};

// A veil in the background's colour over the whole map while the network is
// not live: nodes and edges look faded alike.
class Veil : public MapOverlay
{
public:
    enum { Type = UserType + 4 };

    explicit Veil(const QColor& background);

    // Shown while the network is not live; covers nothing otherwise.
    void setShown(bool on);
    // The scene grew or shrank: the veil with it.
    void fitScene();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

private:
    QColor color;
    QRectF covered;
};

// The sink's state on one line, at a fixed size just above its ball, when the
// view is too far out for the ball's own label.
class SinkStateTag : public MapOverlay
{
public:
    enum { Type = UserType + 5 };

    SinkStateTag();

    // Where the sink's ball stands and what its label says.
    void show(QPointF ball, const QString& sinkText);
    QString text() const { return line; }

    static QFont font();
    // The tag's box in device pixels for a ball at this device point.
    static QRectF boxAbove(QPointF ballTop, const QFontMetrics& metrics, const QString& text);
    // The point above the ball, in the scene, that the box stands on.
    static QPointF topOf(QPointF ball);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

private:
    QString line;
    QRectF box;
};
