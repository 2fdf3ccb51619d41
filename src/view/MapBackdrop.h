#pragma once

#include <QBrush>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <functional>

// What lies under the balls of the map, kept as it was last drawn in the
// viewport: the background and whatever the drawer draws over it. A report
// repaints a ball's small area hundreds of times a second; the backdrop then
// copies what lies under it instead of drawing every long edge across it
// again.
//
// The picture is a function of the viewport's size and pixel ratio, the
// transform from the scene, the background, the painter's hints and the
// drawer's content. The first four are compared at every paint: a scroll
// draws only the strip it uncovers, any other change all of the picture.
// A paint of all of the viewport after a change of all of it, as in each
// frame of a glide of the whole view, draws straight into the viewport.
// The content is the drawer's to tell: each scene area it changed is drawn
// again before it is next shown.
class MapBackdrop
{
public:
    // Draws the content for an area of the viewport (in its pixels), with
    // the painter set to the scene's transform and clipped by the area
    // without a clip of its own, as a widget's paint is.
    using Drawer = std::function<void(QPainter& painter, const QRegion& area)>;

    explicit MapBackdrop(Drawer drawer);

    // The content changed within this area of the scene.
    void changed(const QRectF& sceneArea);
    // The content changed throughout.
    void drop();
    // Paints the backdrop where the painter of the viewport, of this size
    // and at this transform from the scene, draws now (its own clip), which
    // is `shown` of the viewport, or all of it if that is empty. The
    // painter's transform is left as it was.
    void paint(QPainter& painter, const QSize& viewportSize, const QTransform& toViewport,
               const QBrush& background, const QRegion& shown = QRegion());

private:
    // Brings the picture's stale parts into the stale region for this paint:
    // false when all of it is to be drawn again.
    bool keepWhatHolds(const QSize& pixels, qreal ratio, const QTransform& toViewport,
                       const QBrush& background, QPainter::RenderHints hints);
    void redraw(const QRegion& area, const QSize& viewportSize, const QTransform& toViewport,
                QPainter::RenderHints hints);

    Drawer drawer;
    QPixmap picture;
    // What the picture was drawn with.
    QTransform drawnAt;
    QBrush drawnOn;
    QPainter::RenderHints drawnWith;
    // In viewport pixels, at drawnAt.
    QRegion stale;
    // Scene areas changed since the last paint; past a few thousand, all of
    // the picture is stale instead.
    QList<QRectF> changes;
    bool allStale = true;
    // The last paint drew straight into the viewport, not into the picture:
    // all of it is stale, though it follows the changes as if it were not.
    bool abandoned = false;
};
