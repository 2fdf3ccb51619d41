#include "view/MapCamera.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <utility>

namespace {
// The scene never gets smaller than this, so that a small network can still
// be scrolled about.
const QRectF smallestScene(-2000, -1600, 4000, 3200);
// Room around the network in the scene, so that a node at its rim can be
// brought near the middle of the view.
constexpr qreal sceneMargin = 1000;
// Room around the network when it is fitted, in pixels: scrolling goes by
// whole pixels.
constexpr int fitMargin = 6;
// How many times fitZoom widens the bounds by what is written over them.
constexpr int fitSteps = 4;
} // namespace

MapCamera::MapCamera(QGraphicsView& shown, Bounds bounds, Framed withWriting)
    : QObject(&shown), view(shown), networkBounds(std::move(bounds)), framed(std::move(withWriting))
{
    // A scroll bar moved by the user ends following.
    for (QScrollBar* bar : {view.horizontalScrollBar(), view.verticalScrollBar()})
        connect(bar, &QScrollBar::actionTriggered, this, [this] { setFollowing(false); });
}

qreal MapCamera::zoom() const
{
    return view.transform().m11();
}

qreal MapCamera::fitZoom(const QRectF& bounds) const
{
    // Room for both scroll bars, which come and go with the zoom: a fit that
    // made one appear would no longer fit.
    const int bar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
    const QSize area = view.maximumViewportSize() - QSize(bar + 2 * fitMargin, bar + 2 * fitMargin);
    if (area.isEmpty() || bounds.isEmpty())
        return fitMaxZoom;
    const auto fitting = [&area](const QRectF& shown) {
        return std::min({fitMaxZoom, area.width() / shown.width(), area.height() / shown.height()});
    };
    // What is written over the map may keep its size at any zoom: each step
    // fits it a little larger in the scene, and settles.
    qreal zoom = fitting(bounds);
    for (int step = 0; step < fitSteps; ++step) {
        const qreal closer = fitting(framed(bounds, zoom));
        if (closer > zoom * 0.9999)
            break;
        zoom = closer;
    }
    return zoom;
}

void MapCamera::fit()
{
    following = true;
    adapt();
}

void MapCamera::setFollowing(bool on)
{
    if (on)
        fit();
    else
        following = false;
}

void MapCamera::zoomBy(qreal factor)
{
    setFollowing(false);
    const qreal zoom = view.transform().scale(factor, factor).mapRect(QRectF(0, 0, 1, 1)).width();
    // However large the network, the user can zoom out as far as Fit does.
    if (zoom < std::min(minZoom, fitZoom(networkBounds())) || zoom > maxZoom)
        return;
    view.scale(factor, factor);
}

void MapCamera::centreOn(QPointF at)
{
    following = false;
    const qreal zoom = std::max(this->zoom(), findZoom);
    if (!qFuzzyCompare(this->zoom(), zoom))
        view.setTransform(QTransform::fromScale(zoom, zoom));
    view.centerOn(at);
}

void MapCamera::adapt()
{
    const QRectF bounds = networkBounds();
    const qreal zoom = following ? fitZoom(bounds) : this->zoom();
    // Far out, what is written above the network can reach past the margin:
    // the scene takes it in, or the view could not show it.
    const QRectF shown = framed(bounds, zoom);
    const QRectF wanted =
        smallestScene | shown.adjusted(-sceneMargin, -sceneMargin, sceneMargin, sceneMargin);
    QGraphicsScene* scene = view.scene();
    if (scene && wanted != scene->sceneRect())
        scene->setSceneRect(wanted);
    if (!following)
        return;
    // A zoom that stays as it is keeps the cached edges.
    if (!qFuzzyCompare(view.transform().m11(), zoom) ||
        view.transform().type() > QTransform::TxScale)
        view.setTransform(QTransform::fromScale(zoom, zoom));
    view.centerOn(shown.center());
}
