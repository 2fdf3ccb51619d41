#pragma once

#include <QImage>
#include <QRectF>
#include <QTimer>
#include <QTransform>
#include <QWidget>

class NetworkView;

// A small picture of the whole network in the map's bottom right corner, with
// the part the view shows outlined, while the view shows less than all of it.
// A click or a drag in it brings that part of the network to the middle.
//
// A widget over the viewport, not a scene item: it stays put while the scene
// scrolls under it. Its picture of the nodes is drawn at most every refreshMs
// after the network changed shape, never per report; only the outline is drawn
// at each paint.
class MapOverview : public QWidget
{
    Q_OBJECT

public:
    static constexpr int refreshMs = 500;

    explicit MapOverview(NetworkView& view);

    // Whether the user wants it at all; kept in the stored options.
    void setWanted(bool on);
    bool isWanted() const { return wanted; }
    // The part of the network the picture covers, in the scene.
    QRectF coveredScene() const { return covered; }
    // The part of the scene the view shows, in this widget's pixels, as the
    // outline is drawn: the middle of its two pixel line.
    QRectF outline() const;
    QPointF toScene(QPointF point) const;
    QPointF fromScene(QPointF point) const { return toPicture.map(point); }
    // The network changed shape since the picture was drawn.
    bool isRedrawDue() const { return redraw.isActive(); }
    // Draws the picture again now and shows or hides the overview to suit.
    void refresh();
    // The picture is drawn again within refreshMs.
    void networkChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The view shows less than the whole network.
    bool leavesSomeOut() const;
    // Shown where the view leaves some of the network out; placed in the corner.
    void fitToView();
    void centreViewAt(QPointF point);

    NetworkView& view;
    bool wanted = true;
    QImage picture;
    QRectF covered;
    // Scene to this widget's pixels.
    QTransform toPicture;
    QRectF lastShown;
    QTimer redraw;
    QTimer viewMoved;
};
