#pragma once

#include <QGraphicsObject>
#include <QPointer>
#include <QRegion>

class QPainter;

// One item that draws many things of the map for one viewport: it knows
// what that viewport paints now, and its bounds take in what it draws.
class MapLayer : public QGraphicsObject
{
    Q_OBJECT

public:
    // Paints for this viewport, and anywhere the scene is drawn.
    explicit MapLayer(QWidget* viewport);

    QRectF boundingRect() const override { return bounds; }

protected:
    // The pixels the scene adds around an item's box when it decides whether
    // to draw it.
    static constexpr int smoothingAdjust = 2;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The bounds grow to take in this area of the scene.
    void takeIn(const QRectF& area);
    // The bounds become these.
    void setBounds(const QRectF& fitted);
    // Whether an item so shown would be drawn: the scene leaves out one it
    // would draw fully transparent.
    static bool drawsAtAll(bool visible, qreal opacity) { return visible && opacity >= 0.001; }
    // Whether the paint is the viewport's, which paints `painting` now.
    bool paintsViewport(const QWidget* widget) const { return widget && widget == viewport; }
    bool paintsViewport(const QPainter& painter) const;

    // What the viewport paints now, in its own coordinates.
    QRegion painting;

private:
    QPointer<QWidget> viewport;
    QRectF bounds;
};
