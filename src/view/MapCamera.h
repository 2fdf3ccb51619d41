#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <functional>

class QGraphicsView;

// Where the map looks and how close. It fits the network and keeps following
// it as it grows and shrinks until the user zooms, scrolls or drags; zooms
// only as far as the network can still be found; brings a point to the
// middle. It knows the network by its bounds alone.
class MapCamera : public QObject
{
    Q_OBJECT

public:
    // Where the nodes stand, in the scene.
    using Bounds = std::function<QRectF()>;
    // Those bounds with what the view writes over the map at this zoom
    // (the sink's state, far out).
    using Framed = std::function<QRectF(const QRectF& bounds, qreal zoom)>;

    static constexpr qreal minZoom = 0.07;
    static constexpr qreal maxZoom = 100;
    // Fit never zooms in beyond this; closer is the user's choice.
    static constexpr qreal fitMaxZoom = 1;
    // A found node is shown at least this close, where its labels read.
    static constexpr qreal findZoom = 1;

    // The view must outlive the camera and have a scene.
    MapCamera(QGraphicsView& view, Bounds bounds, Framed framed);

    qreal zoom() const;
    // The zoom at which these bounds fit the view, at most fitMaxZoom.
    qreal fitZoom(const QRectF& bounds) const;

    // Zooms and scrolls so that the whole network fills the view, and keeps
    // following it.
    void fit();
    void setFollowing(bool on);
    bool isFollowing() const { return following; }
    // The user's zoom: following ends; a zoom beyond the limits is ignored.
    void zoomBy(qreal factor);
    // Brings this scene point to the middle at a zoom of at least findZoom;
    // following ends.
    void centreOn(QPointF at);
    // The scene takes in the network with room around it, and a followed
    // view fits it again.
    void adapt();

private:
    QGraphicsView& view;
    Bounds networkBounds;
    Framed framed;
    bool following = true;
};
