#include "view/Node.h"

#include "model/NodeText.h"
#include "model/ReportClock.h"
#include "model/Settings.h"
#include "model/Site.h"
#include "view/BallLayer.h"
#include "view/Edge.h"
#include "view/MapOverlays.h"
#include "view/NetworkView.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTimerEvent>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {
constexpr int flashMs = 200;
// Below this scale the labels are a few pixels high and cannot be read.
constexpr qreal readableScale = 0.4;
// Down to this scale the address alone still reads, in a larger font.
constexpr qreal addressOnlyScale = 0.3;

// Pictures of the ball, one per look, scale and position within a pixel
// (kept to a quarter pixel), shared by every node that looks the same. A copy
// costs a fraction of drawing the gradient, and thousands of nodes share a
// handful of looks.
constexpr int subPixelSteps = 4;
constexpr int largestPicture = 128;           // pixels a side; larger balls are drawn
constexpr qsizetype pictureBudget = 16 << 20; // bytes, then all are made anew

struct BallLook
{
    QRgb color;
    QRgb darkColor;
    int state;
    bool pressed;
    bool smooth;
    qreal scale;
    qreal pixelRatio;
    QPoint step;

    bool operator==(const BallLook& other) const
    {
        return color == other.color && darkColor == other.darkColor && state == other.state &&
               pressed == other.pressed && smooth == other.smooth && scale == other.scale &&
               pixelRatio == other.pixelRatio && step == other.step;
    }
};

size_t qHash(const BallLook& look, size_t seed = 0)
{
    return qHashMulti(seed, look.color, look.darkColor, look.state, look.pressed, look.smooth,
                      look.scale, look.pixelRatio, look.step.x(), look.step.y());
}

struct BallPictures
{
    QHash<BallLook, QImage> pictures;
    qsizetype bytes = 0;
};

BallPictures& ballPictures()
{
    static BallPictures cache;
    return cache;
}

bool storedTempInCelsius()
{
    return Settings::tempInCelsius();
}
} // namespace

Node::Node(NetworkView* networkView)
    : view(networkView), sinkFont(QStringLiteral("Arial"), 12, QFont::Bold),
      addressFont(QStringLiteral("Arial"), 13, QFont::Bold),
      temperatureFont(QStringLiteral("Arial"), 19, QFont::Bold),
      voltageFont(QStringLiteral("Arial"), 13, QFont::Bold),
      timeFont(QStringLiteral("Arial"), 13, QFont::Bold),
      compactAddressFont(QStringLiteral("Arial"), 19, QFont::Bold),
      captionFont(QStringLiteral("Arial"), 13, QFont::Bold)
{
    markReported();
    // Without ItemSendsGeometryChanges Qt never reports position changes,
    // and the edges and the stored position would not follow a drag.
    setFlags(ItemIsMovable | ItemSendsGeometryChanges);
    setZValue(zValueOfBalls);
    // The view reads the stored unit once for all its nodes: opening the
    // settings costs more than the rest of a new node.
    tempInCelsius = view ? view->temperatureInCelsius() : storedTempInCelsius();
}

// The view deletes the edges; the list only refers to them.
Node::~Node()
{
    if (layer)
        layer->forget(*this);
}

void Node::drawnBy(BallLayer* drawer)
{
    layer = drawer;
    // The scene then leaves out the ball in its passes after every change:
    // a move asks it for no repaint, which the view or the ball asks for.
    setFlag(ItemHasNoContents, layer != nullptr);
}

void Node::refresh()
{
    // The scene repaints where it last drew an item; it never draws one the
    // layer draws.
    if (layer)
        repaintWhereShown(*this);
    else
        update();
}

void Node::takeValues(const NodeRecord& record)
{
    labelsStale = true;
    temperature = record.temperature;
    nodeRole = record.role;
    voltageTenths = record.voltageTenths;

    switch (nodeRole) {
    case NodeRole::Sink:
    case NodeRole::Placeholder:
        color = Qt::gray;
        darkColor = Qt::darkGray;
        break;
    case NodeRole::Router:
        color = QColor(10, 227, 246);
        darkColor = Qt::blue;
        break;
    case NodeRole::EndDevice:
        color = Qt::yellow;
        darkColor = Qt::darkYellow;
        break;
    default:
        color = Qt::blue;
        darkColor = Qt::darkBlue;
        break;
    }
}

void Node::markReported()
{
    // During a replay the recorded time, as the capture showed it. Turned
    // into the local time of day only when the label is drawn: the C library
    // looks at the time zone's file each time, for hundreds of reports a
    // second.
    lastReportMs = ReportClock::wallMs();
    labelsStale = true;
}

void Node::setFromRecord(const NodeRecord& record)
{
    nodeAddress = record.address;
    state = 0;
    takeValues(record);
    if (nodeRole != NodeRole::Placeholder)
        markReported();
    targetPos = view ? view->placeOf(record) : QPointF(record.x, record.y);
    applyTargetPos();
}

void Node::updateFromRecord(const NodeRecord& record, bool moved)
{
    takeValues(record);
    if (moved) {
        targetPos = view ? view->placeOf(record) : QPointF(record.x, record.y);
        applyTargetPos();
    }
    // A placeholder has not reported: it keeps its age and does not flash.
    if (nodeRole != NodeRole::Placeholder) {
        markReported();
        flash = true;
    }
    refresh();
    if (flashTimerId == 0)
        flashTimerId = startTimer(flashMs);
}

void Node::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != flashTimerId) {
        QObject::timerEvent(event);
        return;
    }
    killTimer(flashTimerId);
    flashTimerId = 0;
    flash = false;
    refresh();
}

void Node::setState(int newState)
{
    state = newState;
    if (nodeRole == NodeRole::Sink) {
        if (state == SinkReading) {
            color = Qt::red;
            darkColor = Qt::darkRed;
        } else {
            color = Qt::gray;
            darkColor = Qt::darkGray;
        }
    }
    refresh();
}

void Node::setAlertMark(bool on)
{
    if (on == alertMark)
        return;
    alertMark = on;
    refresh();
}

void Node::setCaption(const QString& text)
{
    if (text == captionText)
        return;
    // The bounds take the caption in, or it would leave trails when dragged.
    if (text.isEmpty() != captionText.isEmpty())
        prepareGeometryChange();
    if (layer)
        repaintWhereShown(*this);
    captionText = text;
    labelsStale = true;
    refresh();
    if (layer)
        layer->ballMoved(*this);
}

QRectF Node::ballBounds()
{
    return QRectF(-53, -53, 108, 108);
}

QRect Node::captionRect()
{
    // Under the shadow, no wider than the ball, so that the captions of
    // neighbours never meet; a longer name is cut short.
    return QRect(-54, 56, 108, 22);
}

void Node::setPinMark(bool on)
{
    if (on == pinMark)
        return;
    pinMark = on;
    refresh();
}

void Node::reloadTemperatureUnit()
{
    tempInCelsius = view ? view->temperatureInCelsius() : storedTempInCelsius();
    labelsStale = true;
    refresh();
}

void Node::addEdge(Edge* edge)
{
    edgeList << edge;
    edge->adjust();
}

void Node::removeEdgesFrom(int sourceAddress)
{
    if (sourceAddress == 0) {
        edgeList.clear();
        return;
    }
    for (int i = 0; i < edgeList.size(); ++i) {
        if (edgeList.at(i)->sourceNode()->address() == sourceAddress) {
            edgeList.removeAt(i);
            return;
        }
    }
}

bool Node::applyTargetPos()
{
    if (targetPos == pos())
        return false;
    setPos(targetPos);
    for (Edge* edge : std::as_const(edgeList))
        edge->update();
    return true;
}

QString Node::sinkText() const
{
    switch (state) {
    case SinkDisconnected:
        return tr("SINK\nNOT CONN.");
    case SinkReading:
        return tr("SINK\nRX");
    case SinkIdle:
        return tr("SINK\nIDLE");
    case SinkReplaying:
        return tr("SINK\nREPLAY");
    default:
        return tr("SINK\nNO RESP.");
    }
}

QRect Node::sinkTextRect() const
{
    return state == SinkDisconnected ? QRect(-50, -30, 100, 60) : QRect(-50, -22, 100, 60);
}

QString Node::temperatureText() const
{
    return NodeText::temperature(temperature, nodeRole, tempInCelsius);
}

QString Node::addressText() const
{
    return NodeText::address(nodeAddress);
}

QString Node::timeText() const
{
    return QDateTime::fromMSecsSinceEpoch(lastReportMs).time().toString(QStringLiteral("hh:mm:ss"));
}

QString Node::voltageText() const
{
    return NodeText::voltage(voltageTenths);
}

QString Node::toolTipText() const
{
    // The sink holds no reading; its sentence says all there is.
    if (nodeRole == NodeRole::Sink)
        return toolTip();
    const NodeRecord* record = view ? view->nodeList().recordOf(nodeAddress) : nullptr;
    QStringList lines{toolTip()};
    if (!captionText.isEmpty())
        lines << tr("Name: %1").arg(captionText);
    const QString note = view && view->site() ? view->site()->note(nodeAddress) : QString();
    if (!note.isEmpty())
        lines << tr("Note: %1").arg(note);
    lines << tr("Address: %1").arg(addressText());
    if (record)
        lines << tr("Parent: %1").arg(NodeText::address(record->parentAddress));
    lines << tr("Temperature: %1").arg(temperatureText()) << tr("Voltage: %1").arg(voltageText());
    if (record) {
        const qint64 age = std::max<qint64>(ReportClock::nowMs() - record->reportedMs, 0);
        lines << tr("Last report: %1, %2").arg(timeText(), NodeText::age(age));
    }
    return lines.join(QLatin1Char('\n'));
}

QRadialGradient Node::fillGradient(bool pressed) const
{
    QRadialGradient gradient(0, 0, 50, -30, -30);
    if (pressed) {
        gradient.setCenter(3, 3);
        gradient.setFocalPoint(3, 3);
        gradient.setColorAt(1, color.lighter(120));
        gradient.setColorAt(0, darkColor.lighter(120));
    } else {
        gradient.setColorAt(0, color.lighter(state == SinkNoResponse ? 200 : 150));
        gradient.setColorAt(1, darkColor);
    }
    return gradient;
}

QPen Node::outlinePen() const
{
    const bool idle = state == SinkIdle;
    return QPen(idle ? Qt::red : Qt::black, idle ? 5 : 3, Qt::SolidLine, Qt::SquareCap,
                Qt::BevelJoin);
}

QPen Node::textPen() const
{
    QPen pen(nodeRole == NodeRole::EndDevice ? Qt::black : Qt::white, 0, Qt::SolidLine);
    pen.setCosmetic(true);
    return pen;
}

QRectF Node::boundingRect() const
{
    // Covers the shadow (offset 5, so out to 55) and the widest outline
    // (5 wide, so out to 52.5); a smaller box leaves shadow trails on drags.
    return captionText.isEmpty() ? ballBounds() : ballBounds().united(captionRect());
}

QPainterPath Node::shape() const
{
    QPainterPath path;
    path.addEllipse(QRectF(-50, -50, 100, 100));
    return path;
}

void Node::drawBall(QPainter* painter, bool pressed) const
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::darkGray);
    painter->drawEllipse(QRect(-45, -45, 100, 100));
    painter->setBrush(fillGradient(pressed));
    painter->setPen(outlinePen());
    painter->drawEllipse(QRect(-50, -50, 100, 100));
}

const QImage* Node::ballPicture(const QPainter& painter, const QTransform& world, qreal ratio,
                                bool pressed, QPointF* at) const
{
    if (world.type() > QTransform::TxScale || world.m11() != world.m22() || world.m11() <= 0)
        return nullptr;
    const qreal scale = world.m11() * ratio;
    // The ball alone: a caption is drawn apart, as text.
    const QRectF area = ballBounds();
    if (area.width() * scale > largestPicture)
        return nullptr;

    // The item's origin in device pixels: a whole pixel and a step within it.
    const QPointF origin = QPointF(world.dx(), world.dy()) * ratio;
    QPoint whole(int(std::floor(origin.x())), int(std::floor(origin.y())));
    QPoint step(qRound((origin.x() - whole.x()) * subPixelSteps),
                qRound((origin.y() - whole.y()) * subPixelSteps));
    if (step.x() == subPixelSteps) {
        whole.rx() += 1;
        step.rx() = 0;
    }
    if (step.y() == subPixelSteps) {
        whole.ry() += 1;
        step.ry() = 0;
    }
    const QPointF within = QPointF(step) / subPixelSteps;
    const QRect pixels = QRectF(area.topLeft() * scale + within, area.size() * scale)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);
    *at = QPointF(whole + pixels.topLeft()) / ratio;

    BallPictures& cache = ballPictures();
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    const BallLook look{color.rgba(), darkColor.rgba(), state, pressed, smooth, scale, ratio, step};
    auto found = cache.pictures.constFind(look);
    if (found != cache.pictures.constEnd())
        return &*found;
    QImage picture(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter ball(&picture);
    ball.setRenderHints(painter.renderHints());
    ball.translate(within - QPointF(pixels.topLeft()));
    ball.scale(scale, scale);
    drawBall(&ball, pressed);
    ball.end();
    picture.setDevicePixelRatio(ratio);

    const qsizetype size = picture.sizeInBytes();
    if (cache.bytes + size > pictureBudget) {
        cache.pictures.clear();
        cache.bytes = 0;
    }
    cache.bytes += size;
    return &*cache.pictures.insert(look, picture);
}

void Node::blitBall(QPainter* painter, const QImage& picture, const QPointF& at)
{
    // In strips: under a clip of many rectangles (the view's, when a widget
    // stands over it) the raster engine blends an image row by row and hands
    // a tall one to its thread pool, whose start costs twenty times the copy.
    const qreal ratio = picture.devicePixelRatio();
    inStrips(picture.rect(), [&](const QRect& strip) {
        painter->drawImage(at + QPointF(0, strip.top() / ratio), picture, strip);
    });
}

bool Node::copyBall(QPainter* painter, bool pressed) const
{
    const QTransform world = painter->worldTransform();
    QPointF at;
    const QImage* picture =
        ballPicture(*painter, world, painter->device()->devicePixelRatio(), pressed, &at);
    if (!picture)
        return false;
    painter->setWorldTransform(QTransform());
    blitBall(painter, *picture, at);
    painter->setWorldTransform(world);
    return true;
}

bool Node::drawUnplaced(QPainter* painter, const QTransform& at, qreal ratio, qreal scale,
                        bool sunken)
{
    // Only where draw() would draw the ball alone.
    if (alertMark || scale >= addressOnlyScale)
        return false;
    const bool pressed = sunken || flash;
    QPointF place;
    const QImage* picture = ballPicture(*painter, at, ratio, pressed, &place);
    if (!picture)
        return false;
    flash = false;
    blitBall(painter, *picture, place);
    return true;
}

void Node::drawAlertMark(QPainter* painter) const
{
    // A warning triangle on the upper right of the ball, within its bounds;
    // round joins, as a mitred tip would stick out of them.
    const QPointF triangle[] = {{41, -48}, {54, -24}, {28, -24}};
    painter->setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(QColor(255, 190, 0));
    painter->drawPolygon(triangle, 3);
    painter->setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    painter->drawLine(QPointF(41, -41), QPointF(41, -33));
    painter->drawPoint(QPointF(41, -28));
}

void Node::drawPinMark(QPainter* painter)
{
    // A needle slanting into the ball and a round head, on its left side:
    // the alert mark takes the upper right, the edge to the parent leaves at
    // the top and those to the children at the bottom.
    painter->setPen(QPen(QColor(50, 50, 50), 2.5, Qt::SolidLine, Qt::RoundCap));
    painter->drawLine(QPointF(-44, -16), QPointF(-36, -8));
    painter->setPen(QPen(QColor(50, 50, 50), 1.5));
    painter->setBrush(QColor(225, 60, 50));
    painter->drawEllipse(QPointF(-45, -18), 6, 6);
}

void Node::prepareLabels()
{
    if (!labelsStale)
        return;
    labelsStale = false;
    temperatureLabel.set(temperatureText(), temperatureFont, QRect(-50, -45, 100, 40));
    addressLabel.set(addressText(), addressFont, QRect(-50, -10, 100, 20));
    timeLabel.set(timeText(), timeFont, QRect(-50, 8, 100, 20));
    voltageLabel.set(voltageText(), voltageFont, QRect(-50, 25, 100, 20));
    compactAddressLabel.set(addressText(), compactAddressFont, compactAddressRect());
    if (!captionText.isEmpty()) {
        const QFontMetrics metrics(captionFont);
        // Room for the plate's margins on either side.
        const QString shown =
            metrics.elidedText(captionText, Qt::ElideRight, captionRect().width() - 6);
        captionLabel.set(shown, captionFont, captionRect());
        const int width = metrics.horizontalAdvance(shown) + 6;
        captionPlate =
            QRectF(-width / 2.0, captionRect().top() + 1, width, captionRect().height() - 2);
    }
}

QRect Node::compactAddressRect()
{
    return QRect(-50, -15, 100, 30);
}

void Node::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    draw(painter, option->levelOfDetailFromTransform(painter->worldTransform()),
         option->state & QStyle::State_Sunken);
}

void Node::draw(QPainter* painter, qreal scale, bool sunken)
{
    const bool pressed = sunken || flash;
    flash = false;
    if (!copyBall(painter, pressed))
        drawBall(painter, pressed);
    // Drawn at every zoom: far out is where a marked node must stand out.
    if (alertMark)
        drawAlertMark(painter);

    // The sink's state is shown by the view when its label is too small.
    if (scale < addressOnlyScale || (scale < readableScale && nodeRole == NodeRole::Sink))
        return;
    if (pinMark)
        drawPinMark(painter);
    painter->setPen(textPen());
    prepareLabels();
    if (scale < readableScale) {
        compactAddressLabel.draw(painter);
        return;
    }
    const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
    if (nodeRole == NodeRole::Sink) {
        painter->setFont(sinkFont);
        painter->drawText(sinkTextRect(), centred, sinkText());
        return;
    }
    temperatureLabel.draw(painter);
    addressLabel.draw(painter);
    timeLabel.draw(painter);
    voltageLabel.draw(painter);
    if (!captionText.isEmpty()) {
        // On a plate of the map's white, so that the edges to the node's
        // children, which pass under it, never strike the name through.
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::white);
        painter->drawRoundedRect(captionPlate, 3, 3);
        QPen pen(Qt::black, 0);
        pen.setCosmetic(true);
        painter->setPen(pen);
        captionLabel.draw(painter);
    }
}

void Node::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    refresh();
    QGraphicsItem::mousePressEvent(event);
}

void Node::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    refresh();
    QGraphicsItem::mouseReleaseEvent(event);
}

QVariant Node::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // While the view moves many nodes at once it paints again where they and
    // their edges sweep, and moves each edge once after them.
    const bool movedByView = view && view->isMovingMany();
    if (change == ItemPositionChange && !movedByView)
        repaintWhereShown(*this);
    if (change == ItemPositionHasChanged && !movedByView) {
        repaintWhereShown(*this);
        for (Edge* edge : std::as_const(edgeList))
            edge->adjust();
    }
    if (layer && (change == ItemVisibleChange || change == ItemVisibleHasChanged ||
                  change == ItemOpacityHasChanged))
        repaintWhereShown(*this);
    if (layer && (change == ItemVisibleHasChanged || change == ItemOpacityHasChanged))
        layer->ballShownChanged(*this);
    if (change == ItemChildAddedChange)
        ++wornItems;
    if (change == ItemChildRemovedChange)
        --wornItems;
    if (change == ItemPositionHasChanged) {
        if (layer)
            layer->ballMoved(*this);
        if (view)
            view->itemMoved(*this);
        if (view && nodeRole == NodeRole::Sink)
            view->sinkStateMoved();
    }
    // The view fits its scene and its zoom to the network's extent.
    if (view && (change == ItemPositionHasChanged || change == ItemSceneHasChanged))
        view->networkReshaped();
    return QGraphicsItem::itemChange(change, value);
}
