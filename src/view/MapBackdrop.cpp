#include "view/MapBackdrop.h"

#include "view/MapOverlays.h"
#include "view/RepaintTiles.h"

#include <QPaintEngine>
#include <cmath>
#include <utility>

namespace {
// Changed areas merged one by one into a region cost by their number
// squared; more than these are gathered in tiles.
constexpr qsizetype fewChanges = 32;
// Past these, all of the picture is drawn again: a glide of thousands.
constexpr qsizetype mostChanges = 4096;

bool isWhole(qreal value)
{
    return std::abs(value - std::round(value)) < 1e-9;
}

bool sameShape(const QTransform& a, const QTransform& b)
{
    return a.m11() == b.m11() && a.m12() == b.m12() && a.m13() == b.m13() && a.m21() == b.m21() &&
           a.m22() == b.m22() && a.m23() == b.m23() && a.m33() == b.m33();
}

// Whether the painter paints all of a device of this many pixels.
bool paintsAll(QPainter& painter, const QSize& pixels)
{
    const QRegion clip = painter.paintEngine() ? painter.paintEngine()->systemClip() : QRegion();
    return clip.isEmpty() || (clip.rectCount() == 1 && clip.boundingRect().size() == pixels);
}

// The device pixels an area of logical ones covers, rounded outward.
QRegion inPixels(const QRegion& area, qreal ratio)
{
    if (ratio == 1)
        return area;
    QRegion pixels;
    for (const QRect& rect : area) {
        const QPoint topLeft(int(std::floor(rect.left() * ratio)),
                             int(std::floor(rect.top() * ratio)));
        const QPoint bottomRight(int(std::ceil((rect.right() + 1) * ratio)) - 1,
                                 int(std::ceil((rect.bottom() + 1) * ratio)) - 1);
        pixels += QRect(topLeft, bottomRight);
    }
    return pixels;
}
} // namespace

MapBackdrop::MapBackdrop(Drawer drawer) : drawer(std::move(drawer)) {}

void MapBackdrop::changed(const QRectF& sceneArea)
{
    if (allStale || sceneArea.isEmpty())
        return;
    if (changes.size() >= mostChanges) {
        drop();
        return;
    }
    changes.append(sceneArea);
}

void MapBackdrop::drop()
{
    allStale = true;
    changes.clear();
}

bool MapBackdrop::keepWhatHolds(const QSize& pixels, qreal ratio, const QTransform& toViewport,
                                const QBrush& background, QPainter::RenderHints hints)
{
    if (allStale || picture.size() != pixels || picture.devicePixelRatio() != ratio ||
        background != drawnOn || hints != drawnWith)
        return false;
    if (toViewport == drawnAt)
        return true;
    // A scroll moves the picture by whole pixels: what it held is still
    // good, moved along, and only the strip it uncovers is new.
    const qreal dx = toViewport.dx() - drawnAt.dx();
    const qreal dy = toViewport.dy() - drawnAt.dy();
    if (!sameShape(toViewport, drawnAt) || !isWhole(dx) || !isWhole(dy) || !isWhole(dx * ratio) ||
        !isWhole(dy * ratio))
        return false;
    const QSize size = picture.deviceIndependentSize().toSize();
    const QPoint shift(int(std::round(dx)), int(std::round(dy)));
    if (std::abs(shift.x()) >= size.width() || std::abs(shift.y()) >= size.height())
        return false;
    picture.scroll(int(std::round(dx * ratio)), int(std::round(dy * ratio)), picture.rect());
    const QRect viewport(QPoint(), size);
    stale.translate(shift);
    stale += QRegion(viewport) - QRegion(viewport.translated(shift));
    return true;
}

void MapBackdrop::redraw(const QRegion& area, const QSize& viewportSize,
                         const QTransform& toViewport, QPainter::RenderHints hints)
{
    // Clipped as the window system clips a widget's paint: a clip of the
    // painter's own makes the raster engine draw some lines otherwise.
    QPaintEngine* engine = picture.paintEngine();
    if (engine)
        engine->setSystemClip(inPixels(area, picture.devicePixelRatio()));
    QPainter painter(&picture);
    painter.setRenderHints(hints);
    if (picture.devicePixelRatio() == 1)
        inStrips(area, [&](const QRect& strip) { painter.fillRect(strip, drawnOn); });
    else
        painter.fillRect(QRect(QPoint(), viewportSize), drawnOn);
    painter.setTransform(toViewport);
    drawer(painter, area);
    painter.end();
    if (engine)
        engine->setSystemClip(QRegion());
}

void MapBackdrop::paint(QPainter& painter, const QSize& viewportSize, const QTransform& toViewport,
                        const QBrush& background, const QRegion& shown)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QSize pixels = (QSizeF(viewportSize) * ratio).toSize();
    if (pixels.isEmpty())
        return;
    const QPainter::RenderHints hints = painter.renderHints();
    const QRect viewport(QPoint(), viewportSize);
    if (!keepWhatHolds(pixels, ratio, toViewport, background, hints)) {
        if (picture.size() != pixels || picture.devicePixelRatio() != ratio) {
            picture = QPixmap(pixels);
            picture.setDevicePixelRatio(ratio);
        }
        drawnOn = background;
        drawnWith = hints;
        stale = viewport;
        allStale = false;
        changes.clear();
    }
    drawnAt = toViewport;
    if (changes.size() > fewChanges) {
        RepaintTiles tiles(viewport);
        for (const QRectF& area : std::as_const(changes)) {
            tiles.add(shownArea(area, toViewport));
            if (tiles.isWhole())
                break;
        }
        stale += tiles.region();
    } else {
        for (const QRectF& area : std::as_const(changes))
            stale += shownArea(area, toViewport);
    }
    changes.clear();
    const QRegion due = stale & viewport;
    stale = QRegion();
    const QTransform was = painter.worldTransform();
    painter.setWorldTransform(QTransform());
    // All of it changed and all of it painted, as in each frame of a glide
    // of the whole view: drawn straight into the viewport, without a copy.
    // The picture is then drawn whole in the next paint that keeps any.
    if (due == QRegion(viewport) && paintsAll(painter, pixels)) {
        painter.fillRect(viewport, drawnOn);
        painter.setWorldTransform(toViewport);
        drawer(painter, due);
        painter.setWorldTransform(was);
        abandoned = true;
        return;
    }
    const QRegion toDraw = abandoned ? QRegion(viewport) : due;
    abandoned = false;
    if (!toDraw.isEmpty())
        redraw(toDraw, viewportSize, toViewport, hints);
    if (ratio == 1 && !shown.isEmpty())
        inStrips(shown & viewport,
                 [&](const QRect& strip) { painter.drawPixmap(strip.topLeft(), picture, strip); });
    else
        painter.drawPixmap(QPoint(0, 0), picture);
    painter.setWorldTransform(was);
}
