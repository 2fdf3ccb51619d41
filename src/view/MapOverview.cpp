#include "view/MapOverview.h"

#include "model/Settings.h"
#include "view/Edge.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// The picture's largest size and its distance from the viewport's corner.
constexpr int widest = 200;
constexpr int tallest = 150;
constexpr int smallest = 24;
constexpr int cornerGap = 10;
// Room around the network inside the frame, in pixels.
constexpr int inset = 5;
constexpr qreal dotRadius = 2;
} // namespace

MapOverview::MapOverview(NetworkView& networkView)
    : QWidget(&networkView), view(networkView), wanted(Settings::showOverview())
{
    setObjectName(QStringLiteral("mapOverview"));
    setToolTip(tr("The whole network: click or drag to move the view"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    redraw.setSingleShot(true);
    redraw.setInterval(refreshMs);
    connect(&redraw, &QTimer::timeout, this, &MapOverview::refresh);
    viewMoved.setSingleShot(true);
    viewMoved.setInterval(0);
    connect(&viewMoved, &QTimer::timeout, this, [this] {
        if (view.mapToScene(view.viewport()->rect()).boundingRect() == lastShown)
            return;
        if (picture.isNull() && wanted && leavesSomeOut()) {
            refresh();
            return;
        }
        fitToView();
        update();
    });
    NodeList& nodes = view.nodeList();
    // Values change with every report and leave the picture as it is.
    connect(&nodes, &NodeList::nodeAdded, this, &MapOverview::networkChanged);
    connect(&nodes, &NodeList::nodeMoved, this, &MapOverview::networkChanged);
    connect(&nodes, &NodeList::nodeRemoved, this, &MapOverview::networkChanged);
    connect(&nodes, &NodeList::cleared, this, &MapOverview::networkChanged);
    // Every zoom, scroll and resize paints the viewport again.
    view.viewport()->installEventFilter(this);
    networkChanged();
}

void MapOverview::setWanted(bool on)
{
    Settings::setValue(Settings::Key::ShowOverview, on);
    if (on == wanted)
        return;
    wanted = on;
    refresh();
}

void MapOverview::networkChanged()
{
    if (!redraw.isActive())
        redraw.start();
}

QRectF MapOverview::outline() const
{
    const QRectF shown = view.mapToScene(view.viewport()->rect()).boundingRect();
    // On whole pixels, so that the outline's two pixel line stays crisp.
    const QRect within =
        toPicture.mapRect(shown).toAlignedRect().intersected(rect().adjusted(1, 1, -1, -1));
    return QRectF(within).adjusted(1, 1, -1, -1);
}

QPointF MapOverview::toScene(QPointF point) const
{
    return toPicture.inverted().map(point);
}

void MapOverview::refresh()
{
    redraw.stop();
    covered = view.networkBounds();
    // Drawn only to be seen: a followed view shows the whole network, and
    // the picture waits for the user to zoom in.
    if (covered.isEmpty() || !wanted || !leavesSomeOut()) {
        picture = QImage();
        fitToView();
        return;
    }
    const qreal scale =
        std::min((widest - 2 * inset) / covered.width(), (tallest - 2 * inset) / covered.height());
    const QSize size(std::max(smallest, int(std::ceil(covered.width() * scale)) + 2 * inset),
                     std::max(smallest, int(std::ceil(covered.height() * scale)) + 2 * inset));
    // The network in the middle of the frame, however narrow.
    const QPointF offset = QPointF(size.width(), size.height()) / 2 - covered.center() * scale;
    toPicture = QTransform(scale, 0, 0, scale, offset.x(), offset.y());

    picture = QImage(size, QImage::Format_RGB32);
    picture.fill(palette().color(QPalette::Base).darker(106));
    // Plain dots and hairlines: at 2000 nodes smoothing would cost more than
    // the rest of the picture.
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(150, 150, 150), 0));
    const NodeItemKeeper& items = view.items();
    for (const NodeItemEntry& entry : items) {
        if (entry.edge && entry.node->isVisible())
            painter.drawLine(toPicture.map(entry.node->pos()),
                             toPicture.map(entry.edge->destNode()->pos()));
    }
    painter.setPen(Qt::NoPen);
    for (const NodeItemEntry& entry : items) {
        if (!entry.node->isVisible())
            continue;
        QColor color = entry.node->ballColor();
        if (entry.node->opacity() < 1)
            color.setAlphaF(0.3);
        painter.setBrush(color);
        const qreal radius = entry.node->role() == NodeRole::Sink ? dotRadius + 1 : dotRadius;
        painter.drawEllipse(toPicture.map(entry.node->pos()), radius, radius);
    }
    painter.end();
    fitToView();
    update();
}

bool MapOverview::leavesSomeOut() const
{
    const QRectF shown = view.mapToScene(view.viewport()->rect()).boundingRect();
    return !covered.isEmpty() && !shown.contains(covered.adjusted(1, 1, -1, -1));
}

void MapOverview::fitToView()
{
    lastShown = view.mapToScene(view.viewport()->rect()).boundingRect();
    bool partial = wanted && !picture.isNull() && leavesSomeOut();
    if (partial) {
        const QRect port = view.viewport()->geometry();
        setGeometry(QRect(port.right() - cornerGap - picture.width() + 1,
                          port.bottom() - cornerGap - picture.height() + 1, picture.width(),
                          picture.height()));
        // Too small a viewport has no room for it.
        partial = port.width() > 2 * width() && port.height() > 2 * height();
    }
    if (partial != isVisible()) {
        setVisible(partial);
        if (partial)
            raise();
    }
}

bool MapOverview::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The type first: other events come while the view is being taken down,
    // when it must not be asked anything.
    const bool followed =
        type == QEvent::Resize || type == QEvent::Paint || type == QEvent::MouseButtonRelease;
    if (followed && watched == view.viewport()) {
        switch (type) {
        case QEvent::Resize:
            fitToView();
            break;
        case QEvent::Paint:
            // Not while the viewport paints: shown or hidden, this widget
            // would ask for a repaint of the viewport in the middle of one.
            if (!viewMoved.isActive())
                viewMoved.start();
            break;
        case QEvent::MouseButtonRelease:
            // A dragged node writes its place back without a word from the list.
            networkChanged();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MapOverview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Said outright: a painter passed to render() would lend its own hints.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawImage(0, 0, picture);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QPen(QColor(220, 40, 40), 2));
    painter.drawRect(outline());
}

void MapOverview::centreViewAt(QPointF point)
{
    view.setFollowing(false);
    view.centerOn(toScene(point));
}

void MapOverview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        centreViewAt(event->position());
}

void MapOverview::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void MapOverview::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        centreViewAt(event->position());
}
