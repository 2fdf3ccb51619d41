/*
 * Notes the region of each paint event before the viewport handles it, and keeps a bounding box
 * that subclasses grow or replace, telling the scene ahead of each change.
 */
#include "view/MapLayer.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

MapLayer::MapLayer(QWidget* viewport) : viewport(viewport)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setFlag(ItemUsesExtendedStyleOption);
    if (viewport)
        viewport->installEventFilter(this);
}

bool MapLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport && event->type() == QEvent::Paint)
        painting = static_cast<QPaintEvent*>(event)->region();
    // False lets the viewport go on to paint, with `painting` already set.
    return false;
}

bool MapLayer::paintsViewport(const QPainter& painter) const
{
    return viewport && painter.device() == viewport.data();
}

void MapLayer::takeIn(const QRectF& area)
{
    if (area.isEmpty() || bounds.contains(area))
        return;
    prepareGeometryChange();
    bounds |= area;
}

void MapLayer::setBounds(const QRectF& fitted)
{
    if (fitted == bounds)
        return;
    prepareGeometryChange();
    bounds = fitted;
}
