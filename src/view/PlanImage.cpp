#include "view/PlanImage.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {
// An SVG is drawn at least this large, so that it stays sharp when zoomed,
// and at most this large, so that it stays within memory.
constexpr int svgLeastSide = 2048;
constexpr int svgMostSide = 8192;
// A larger picture is kept halved: no screen shows more of it at once.
constexpr int mostKeptSide = 8192;
// What the largest picture takes decoded, in megabytes.
constexpr int decodeLimitMb = PlanImage::largestSide / 1024 * PlanImage::largestSide / 1024 * 4;

// Apart from the global pool, where the window keeps one thread for the raster
// engine's fills: a decoding there would hold up every paint until it ends.
QThreadPool& decodingPool()
{
    static QThreadPool pool;
    return pool;
}
} // namespace

QString PlanImage::formatOf(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("png") || suffix == QLatin1String("svg"))
        return suffix;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return QStringLiteral("jpeg");
    return QString();
}

QString PlanImage::fault(const QByteArray& bytes, const QString& format, QSize* size)
{
    QSize found;
    if (format == QLatin1String("svg")) {
        QSvgRenderer renderer(bytes);
        if (!renderer.isValid())
            return tr("it is no SVG picture that can be read");
        found = renderer.defaultSize();
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer, format.toLatin1());
        if (reader.canRead())
            found = reader.size();
        if (!found.isValid())
            return tr("it is no %1 picture that can be read").arg(format.toUpper());
    }
    if (found.isEmpty())
        return tr("the picture has no size");
    if (found.width() > largestSide || found.height() > largestSide)
        return tr("the picture is %1 by %2 pixels, larger than %3 by %3")
            .arg(found.width())
            .arg(found.height())
            .arg(largestSide);
    if (size)
        *size = found;
    return QString();
}

PlanImage::Pyramid PlanImage::decode(const QByteArray& bytes, const QString& format)
{
    Pyramid made;
    made.fault = fault(bytes, format, &made.size);
    if (!made.fault.isEmpty())
        return made;
    QImage whole;
    if (format == QLatin1String("svg")) {
        QSvgRenderer renderer(bytes);
        const int side = std::max(made.size.width(), made.size.height());
        const qreal zoom = std::clamp<qreal>(side, svgLeastSide, svgMostSide) / side;
        whole = QImage((QSizeF(made.size) * zoom).toSize(), QImage::Format_RGB32);
        whole.fill(Qt::white);
        QPainter painter(&whole);
        renderer.render(&painter);
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer, format.toLatin1());
        reader.setAutoTransform(true);
        reader.setAllocationLimit(decodeLimitMb);
        if (!reader.read(&whole)) {
            made.fault = tr("the picture cannot be decoded (%1)").arg(reader.errorString());
            return made;
        }
        // Drawn on white, as a plan on paper.
        whole = whole.hasAlphaChannel() ? whole.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                        : whole.convertToFormat(QImage::Format_RGB32);
    }
    if (std::max(whole.width(), whole.height()) > mostKeptSide)
        whole =
            whole.scaled(mostKeptSide, mostKeptSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    made.levels.append(whole);
    while (std::max(made.levels.last().width(), made.levels.last().height()) > smallestLevel) {
        const QImage& last = made.levels.last();
        made.levels.append(last.scaled(std::max(1, last.width() / 2),
                                       std::max(1, last.height() / 2), Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation));
    }
    return made;
}

PlanImage::PlanImage(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    // Under the edges and the nodes.
    setZValue(-1);
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptedMouseButtons(Qt::NoButton);
    connect(&decoding, &QFutureWatcher<Pyramid>::finished, this, &PlanImage::take);
}

void PlanImage::setPicture(const QByteArray& bytes, const QString& format)
{
    clear();
    // The size from the header, so that the map knows the plan's extent at once.
    QSize found;
    if (const QString why = fault(bytes, format, &found); !why.isEmpty()) {
        emit failed(why);
        return;
    }
    prepareGeometryChange();
    size = found;
    decoding.setFuture(QtConcurrent::run(&decodingPool(), &PlanImage::decode, bytes, format));
}

void PlanImage::clear()
{
    // A decoding still under way finishes unheard.
    decoding.setFuture(QFuture<Pyramid>());
    prepareGeometryChange();
    levels.clear();
    size = QSize();
}

void PlanImage::take()
{
    if (!decoding.future().isValid() || decoding.future().resultCount() == 0)
        return;
    Pyramid made = decoding.result();
    if (!made.fault.isEmpty()) {
        emit failed(made.fault);
        return;
    }
    levels = std::move(made.levels);
    frameCopy = QImage();
    frameZoom = 0;
    update();
    emit ready();
}

void PlanImage::setDim(qreal to)
{
    if (qFuzzyCompare(dim, to))
        return;
    dim = to;
    frameCopy = QImage();
    frameZoom = 0;
    update();
}

QRectF PlanImage::boundingRect() const
{
    return QRectF(QPointF(0, 0), QSizeF(size));
}

void PlanImage::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QRectF whole = boundingRect();
    const QRectF exposed = option->exposedRect & whole;
    if (exposed.isEmpty())
        return;
    if (levels.isEmpty()) {
        // Still being decoded: where it will be.
        painter->fillRect(exposed, QColor(240, 240, 240));
        return;
    }
    if (!drawFromFrameCopy(painter, exposed))
        drawPart(painter, exposed);
}

void PlanImage::drawPart(QPainter* painter, const QRectF& area) const
{
    const QRectF whole = boundingRect();
    // Screen pixels per picture pixel: the smallest copy that still has as many.
    const qreal wanted =
        QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    qsizetype level = 0;
    while (level + 1 < levels.size() && levels.at(level + 1).width() / whole.width() >= wanted)
        ++level;
    const QImage& copy = levels.at(level);
    const qreal across = copy.width() / whole.width();
    const qreal down = copy.height() / whole.height();
    const QRectF source(area.x() * across, area.y() * down, area.width() * across,
                        area.height() * down);
    // The other items draw without smoothing, and the painter's state is not
    // saved around each item.
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(area, copy, source);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    if (dim > 0)
        painter->fillRect(area, QColor(255, 255, 255, qRound(dim * 255)));
}

bool PlanImage::drawFromFrameCopy(QPainter* painter, const QRectF& exposed)
{
    const QTransform world = painter->worldTransform();
    if (world.type() > QTransform::TxScale || !qFuzzyCompare(world.m11(), world.m22()))
        return false;
    const qreal zoom = world.m11();
    // In the zoomed picture, whose origin the scroll moves by whole pixels.
    const QRect wanted = QTransform::fromScale(zoom, zoom).mapRect(exposed).toAlignedRect();
    if (zoom != frameZoom || !frameArea.contains(wanted)) {
        // A zoom seen once is likely a step of the wheel: drawn directly.
        const bool again = zoom == lastZoom;
        lastZoom = zoom;
        if (!again)
            return false;
        // The screen's size around what is exposed, so that a pan copies too.
        const QSize screen(painter->device()->width(), painter->device()->height());
        const QRect zoomedWhole = QRectF(QPointF(0, 0), QSizeF(size) * zoom).toAlignedRect();
        frameArea = QRect(wanted.center() - QPoint(screen.width(), screen.height()), screen * 2)
                        .united(wanted) &
                    zoomedWhole;
        frameZoom = zoom;
        frameCopy = QImage(frameArea.size(), QImage::Format_RGB32);
        frameCopy.fill(Qt::white);
        QPainter made(&frameCopy);
        made.translate(-frameArea.topLeft());
        made.scale(zoom, zoom);
        drawPart(&made,
                 QRectF(QTransform::fromScale(1 / zoom, 1 / zoom).mapRect(QRectF(frameArea))) &
                     boundingRect());
    }
    // Pixel for pixel: the painter's fastest copy.
    const QPointF origin(world.dx(), world.dy());
    painter->setWorldTransform(QTransform());
    painter->drawImage(origin + QPointF(wanted.topLeft()), frameCopy,
                       QRectF(wanted.translated(-frameArea.topLeft())));
    painter->setWorldTransform(world);
    return true;
}
