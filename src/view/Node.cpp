#include "Node.h"

#include "Edge.h"
#include "NetworkView.h"
#include "ReportClock.h"

#include <QPainter>
#include <QSettings>
#include <QStyleOptionGraphicsItem>
#include <QTimerEvent>
#include <algorithm>
#include <climits>

namespace {
constexpr int flashMs = 200;

bool storedTempInCelsius()
{
    return QSettings().value(QStringLiteral("TempInCelsius"), true).toBool();
}
} // namespace

Node::Node(NetworkView* networkView)
    : view(networkView), sinkFont(QStringLiteral("Arial"), 12, QFont::Bold),
      addressFont(QStringLiteral("Arial"), 13, QFont::Bold),
      temperatureFont(QStringLiteral("Arial"), 19, QFont::Bold),
      voltageFont(QStringLiteral("Arial"), 13, QFont::Bold),
      timeFont(QStringLiteral("Arial"), 13, QFont::Bold)
{
    markReported();
    // Without ItemSendsGeometryChanges Qt never reports position changes,
    // and the edges and the stored position would not follow a drag.
    setFlags(ItemIsMovable | ItemSendsGeometryChanges);
    setZValue(1);
    tempInCelsius = storedTempInCelsius();
}

// The view deletes the edges; the list only refers to them.
Node::~Node() = default;

void Node::takeValues(const NodeRecord& record)
{
    temperature = record.temperature;
    nodeRole = record.role;
    voltage = record.voltageTenths / 10.0f;

    switch (nodeRole) {
    case RoleSink:
    case RolePlaceholder:
        color = Qt::gray;
        darkColor = Qt::darkGray;
        break;
    case RoleRouter:
        color = QColor(10, 227, 246);
        darkColor = Qt::blue;
        break;
    case RoleEndDevice:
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
    lastReport = QTime::currentTime();
    lastReportMs = ReportClock::nowMs();
}

void Node::setFromRecord(int index)
{
    NodeRecord* record = nullptr;
    if (!nodeDb.nodeAt(index, record))
        return;

    nodeAddress = record->address;
    state = 0;
    takeValues(*record);
    if (nodeRole != RolePlaceholder)
        markReported();
    targetPos = QPointF(record->x, record->y);
    applyTargetPos();
}

void Node::updateFromRecord(int index)
{
    NodeRecord* record = nullptr;
    if (!nodeDb.nodeAt(index, record))
        return;

    takeValues(*record);
    if (record->change == ChangeMoved) {
        targetPos = QPointF(record->x, record->y);
        applyTargetPos();
    }
    // A placeholder has not reported: it keeps its age and does not flash.
    if (nodeRole != RolePlaceholder) {
        markReported();
        flash = true;
    }
    update();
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
    update();
}

void Node::setState(int newState)
{
    state = newState;
    if (nodeRole == RoleSink) {
        if (state == SinkReading) {
            color = Qt::red;
            darkColor = Qt::darkRed;
        } else {
            color = Qt::gray;
            darkColor = Qt::darkGray;
        }
    }
    update();
}

int Node::reportAge() const
{
    return int(std::clamp<qint64>(ReportClock::nowMs() - lastReportMs, 0, INT_MAX));
}

void Node::reloadTemperatureUnit()
{
    tempInCelsius = storedTempInCelsius();
    update();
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
    if (tempInCelsius)
        return QString::asprintf("%02d\u00B0C", temperature);
    if (nodeRole == RolePlaceholder)
        return QStringLiteral("00\u00B0F");
    // Truncated toward zero, not rounded: 21 C reads 69 F.
    return QString::asprintf("%02d\u00B0F", int(temperature * 1.8 + 32));
}

QString Node::addressText() const
{
    return QString::asprintf("0x%04X", unsigned(nodeAddress));
}

QString Node::timeText() const
{
    return lastReport.toString(QStringLiteral("hh:mm:ss"));
}

QString Node::voltageText() const
{
    return QString::asprintf("%.1fV", double(voltage));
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
    QPen pen(nodeRole == RoleEndDevice ? Qt::black : Qt::white, 0, Qt::SolidLine);
    pen.setCosmetic(true);
    return pen;
}

QRectF Node::boundingRect() const
{
    // Covers the shadow (offset 5, so out to 55) and the widest outline
    // (5 wide, so out to 52.5); a smaller box leaves shadow trails on drags.
    return QRectF(-53, -53, 108, 108);
}

QPainterPath Node::shape() const
{
    QPainterPath path;
    path.addEllipse(QRectF(-50, -50, 100, 100));
    return path;
}

void Node::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::darkGray);
    painter->drawEllipse(QRect(-45, -45, 100, 100));

    const bool pressed = (option->state & QStyle::State_Sunken) || flash;
    painter->setBrush(fillGradient(pressed));
    flash = false;
    painter->setPen(outlinePen());
    painter->drawEllipse(QRect(-50, -50, 100, 100));

    painter->setPen(textPen());
    const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
    if (nodeRole == RoleSink) {
        painter->setFont(sinkFont);
        painter->drawText(sinkTextRect(), centred, sinkText());
        return;
    }
    painter->setFont(temperatureFont);
    painter->drawText(QRect(-50, -45, 100, 40), centred, temperatureText());
    painter->setFont(addressFont);
    painter->drawText(QRect(-50, -10, 100, 20), centred, addressText());
    painter->setFont(timeFont);
    painter->drawText(QRect(-50, 8, 100, 20), centred, timeText());
    painter->setFont(voltageFont);
    painter->drawText(QRect(-50, 25, 100, 20), centred, voltageText());
}

void Node::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    update();
    QGraphicsItem::mousePressEvent(event);
}

void Node::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    update();
    QGraphicsItem::mouseReleaseEvent(event);
}

QVariant Node::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionHasChanged) {
        for (Edge* edge : std::as_const(edgeList))
            edge->adjust();
        if (view)
            view->itemMoved(nodeAddress);
    }
    return QGraphicsItem::itemChange(change, value);
}
