#pragma once

#include <QFutureWatcher>
#include <QGraphicsObject>
#include <QImage>
#include <QList>
#include <QSize>

// The picture of a floor plan under the map. Decoded off the UI thread into
// a pyramid of halved copies, so that a frame draws only the exposed part of
// the copy nearest the zoom, however large the picture.
class PlanImage : public QGraphicsObject
{
    Q_OBJECT

public:
    // A picture wider or taller than this is refused.
    static constexpr int largestSide = 16384;
    // Copies stop halving below this side.
    static constexpr int smallestLevel = 256;

    // Why these bytes are no picture the plan can show ("" when they are),
    // from their header alone; `size` takes the picture's size in pixels.
    static QString fault(const QByteArray& bytes, const QString& format, QSize* size = nullptr);
    // "png", "jpeg" or "svg" by the file's suffix; empty for another.
    static QString formatOf(const QString& fileName);

    explicit PlanImage(QGraphicsItem* parent = nullptr);

    // Decoding starts at once; ready() or failed() tells when it ends.
    void setPicture(const QByteArray& bytes, const QString& format);
    void clear();
    bool isReady() const { return !levels.isEmpty(); }
    // The picture's size in its pixels, as the plan places count them.
    QSize pictureSize() const { return size; }
    int levelCount() const { return int(levels.size()); }
    // How far the picture is faded, 0 to 1.
    void setDim(qreal dim);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The copies, the whole picture first, each half the one before.
    struct Pyramid
    {
        QList<QImage> levels;
        QSize size;
        QString fault;
    };
    static Pyramid decode(const QByteArray& bytes, const QString& format);

signals:
    void ready();
    void failed(const QString& reason);

private:
    void take();
    // Draws the part of the picture in `area` (picture pixels), smoothly
    // scaled from the nearest copy, dimmed.
    void drawPart(QPainter* painter, const QRectF& area) const;
    // Whether the frame's part comes from the copy at screen size; makes it
    // when the same zoom comes twice.
    bool drawFromFrameCopy(QPainter* painter, const QRectF& exposed);

    QList<QImage> levels;
    QSize size;
    qreal dim = 0;
    QFutureWatcher<Pyramid> decoding;
    // The picture as the screen last showed it: at `frameZoom` screen pixels
    // per picture pixel, covering `frameArea` of the zoomed picture. A frame
    // at that zoom copies from it pixel for pixel, with no scaling.
    QImage frameCopy;
    QRect frameArea;
    qreal frameZoom = 0;
    qreal lastZoom = 0;
};
