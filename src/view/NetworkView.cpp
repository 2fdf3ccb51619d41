#include "NetworkView.h"

#include "Edge.h"
#include "NetworkScene.h"
#include "Node.h"

#include <QGraphicsScene>
#include <QKeyEvent>
#include <QPainter>
#include <QSettings>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

Q_LOGGING_CATEGORY(lsmView, "lsm.view", QtInfoMsg)

namespace {
constexpr int tickMs = 1000;
constexpr qreal minZoom = 0.07;
constexpr qreal maxZoom = 100;
constexpr qreal keyZoomStep = 1.2;
// Past this many changed edge areas between two paints, drawing the whole
// background again is cheaper than keeping track of each.
constexpr int edgeAreaLimit = 64;
// Room for anti-aliasing around an area, in pixels.
constexpr int smoothingMargin = 2;

NodeRecord sinkRecord()
{
    NodeRecord sink;
    sink.address = 0;
    sink.role = NodeRole::Sink;
    sink.x = 0;
    sink.y = -200;
    return sink;
}
} // namespace

NetworkView::NetworkView(NodeList& nodeList, QWidget* parent)
    : QGraphicsView(parent), nodes(nodeList)
{
    networkScene = new NetworkScene(&nodeItems, this);
    networkScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    networkScene->setSceneRect(-2000, -1600, 4000, 3200);
    setScene(networkScene);
    // The background holds the edges (see NetworkScene): it is drawn again
    // only where an edge changed, or as a whole on a zoom or a resize.
    setCacheMode(CacheBackground);
    setRenderHint(QPainter::Antialiasing);
    // Every item sets the pen, brush and font it draws with; saving and
    // restoring the painter around each of thousands of items costs more
    // than the drawing of many of them.
    setOptimizationFlag(DontSavePainterState);
    setTransformationAnchor(AnchorUnderMouse);
    setResizeAnchor(AnchorViewCenter);

    if (!nodes.recordOf(0))
        nodes.insertOrUpdate(new NodeRecord(sinkRecord()), true);
    // The list may have been filled before the view was put on it.
    for (int i = 0; i < nodes.count(); ++i)
        addListedItem(i);

    connect(&nodes, &NodeList::nodeAdded, this,
            [this](int address) { noteChange(address, NodeChange::Added); });
    connect(&nodes, &NodeList::valuesChanged, this,
            [this](int address) { noteChange(address, NodeChange::Values); });
    connect(&nodes, &NodeList::nodeMoved, this,
            [this](int address) { noteChange(address, NodeChange::Moved); });
    connect(&nodes, &NodeList::nodeRemoved, this, &NetworkView::dropChange);
    connect(&nodes, &NodeList::cleared, this, [this] {
        removeAllNodeItems();
        pending.clear();
    });
    scale(1.0, 1.0);
}

// The scene, a child of the view, deletes every item still in it.
NetworkView::~NetworkView() = default;

void NetworkView::addNodeItem(int index)
{
    NodeRecord* record = nullptr;
    if (index < 0 || index > nodeItems.size() || !nodes.nodeAt(index, record))
        return;

    Node* node = new Node(this);
    node->setFromRecord(*record);
    switch (record->role) {
    case NodeRole::Sink:
        node->setState(SinkDisconnected);
        node->setToolTip(
            tr("This is the Sink node connected to the PC\n"
               "         Solid gray color with black outline indicate that the dongle is not "
               "connected or not responding.\n"
               "         Solid red color with black outline means that the dongle is connected "
               "and the COM port is open.\n"
               "         Solid grey color with red outline indicate the the dongle is connected "
               "but the COM port is not open."));
        break;
    case NodeRole::Router:
    case NodeRole::Placeholder:
        node->setToolTip(tr("Sensor node defined as Router and Source."));
        break;
    default:
        node->setToolTip(tr("Sensor node defined as a Source."));
        break;
    }
    networkScene->addItem(node);
    nodeItems.insert(index, NodeItemEntry{node, nullptr});
    itemsByAddress.insert(node->address(), node);
    qCDebug(lsmView, "item for node 0x%04X at %d", unsigned(record->address), index);
}

void NetworkView::addListedItem(int index)
{
    addNodeItem(index);
    NodeRecord* record = nullptr;
    if (index > 0 && nodes.nodeAt(index, record))
        addEdgeItem(index, nodes.indexOfAddress(record->parentAddress));
}

void NetworkView::addEdgeItem(int index, int parentIndex)
{
    if (index < 0 || index >= nodeItems.size() || parentIndex < 0 ||
        parentIndex >= nodeItems.size())
        return;

    Edge* edge = new Edge(nodeItems.at(index).node, nodeItems.at(parentIndex).node);
    networkScene->addItem(edge);
    nodeItems[index].edge = edge;
}

void NetworkView::updateNodeItem(int index)
{
    NodeRecord* record = nullptr;
    if (index >= 0 && index < nodeItems.size() && nodes.nodeAt(index, record))
        nodeItems.at(index).node->updateFromRecord(*record, false);
}

void NetworkView::setNodeState(int state, int index)
{
    if (index >= 0 && index < nodeItems.size())
        nodeItems.at(index).node->setState(state);
}

void NetworkView::noteChange(int address, NodeChange change)
{
    NodeChange& noted = pending[address];
    noted = std::max(noted, change);
}

void NetworkView::dropChange(int address)
{
    pending.remove(address);
}

void NetworkView::applyPendingChanges()
{
    // New items go in in list order, so that each one's index is already
    // matched by the entries before it.
    QList<int> added;
    for (auto change = pending.cbegin(); change != pending.cend(); ++change) {
        if (change.value() == NodeChange::Added) {
            added.append(nodes.indexOfAddress(change.key()));
            continue;
        }
        Node* node = itemsByAddress.value(change.key());
        if (const NodeRecord* record = nodes.recordOf(change.key()); node && record)
            node->updateFromRecord(*record, change.value() == NodeChange::Moved);
    }
    pending.clear();
    std::sort(added.begin(), added.end());
    for (int index : std::as_const(added))
        addListedItem(index);
}

void NetworkView::removeAllNodeItems()
{
    if (nodeItems.isEmpty())
        return;
    nodeItems.at(0).node->removeEdgesFrom(0);
    for (int i = 1; i < nodeItems.size(); ++i) {
        networkScene->removeItem(nodeItems.at(i).node);
        if (Edge* edge = nodeItems.at(i).edge) {
            redrawEdgeArea(edge->sceneBoundingRect());
            networkScene->removeItem(edge);
        }
    }
    while (nodeItems.size() > 1) {
        forgetEntry(nodeItems.at(1).node);
        delete nodeItems.at(1).edge;
        delete nodeItems.at(1).node;
        nodeItems.removeAt(1);
    }
}

void NetworkView::forgetEntry(const Node* node)
{
    const auto found = itemsByAddress.constFind(node->address());
    if (found != itemsByAddress.cend() && found.value() == node)
        itemsByAddress.erase(found);
}

void NetworkView::removeNodeItem(int index)
{
    NodeRecord* record = nullptr;
    if (index < 1 || index >= nodeItems.size() || !nodes.nodeAt(index, record))
        return;
    const int address = record->address;
    const int parentAddress = record->parentAddress;

    // Children stand after their parent, so removing them leaves index alone.
    for (int child = nodes.indexOfChild(index + 1, address); child >= 0;
         child = nodes.indexOfChild(index + 1, address)) {
        const int before = nodeItems.size();
        removeNodeItem(child);
        if (nodeItems.size() == before)
            break; // a child without an item: leave the rest to the next pass
    }

    const int parentIndex = nodes.indexOfAddress(parentAddress);
    if (parentIndex >= 0 && parentIndex < nodeItems.size())
        nodeItems.at(parentIndex).node->removeEdgesFrom(address);

    const NodeItemEntry entry = nodeItems.takeAt(index);
    forgetEntry(entry.node);
    networkScene->removeItem(entry.node);
    if (entry.edge) {
        redrawEdgeArea(entry.edge->sceneBoundingRect());
        networkScene->removeItem(entry.edge);
        delete entry.edge;
    }
    delete entry.node;
    nodes.removeNode(index);
}

void NetworkView::startNodeTimer()
{
    const qint64 seconds = QSettings().value(QStringLiteral("NodeTimeout"), 20).toInt();
    // An out-of-range stored value must not overflow into a negative interval.
    nodeTimeoutMs = int(std::clamp<qint64>(seconds * 1000, INT_MIN, INT_MAX));
    if (timerId != 0)
        killTimer(timerId);
    timerId = startTimer(tickMs);
}

void NetworkView::stopNodeTimer()
{
    if (timerId == 0)
        return;
    killTimer(timerId);
    timerId = 0;
}

void NetworkView::timerEvent(QTimerEvent* event)
{
    if (timerId != 0 && event->timerId() == timerId)
        ageNodes();
    else
        QGraphicsView::timerEvent(event);
}

void NetworkView::ageNodes()
{
    // Entries and records pair up by index only once the update pass has run;
    // until then an index could name another node's record.
    if (nodeItems.size() != nodes.count())
        return;

    for (int i = 1; i < nodeItems.size(); ++i) {
        Node* node = nodeItems.at(i).node;
        if (node->reportAge() <= nodeTimeoutMs)
            continue;
        if (nodes.indexOfChild(0, node->address()) < 0) {
            qCDebug(lsmView, "node 0x%04X silent for %d ms", unsigned(node->address()),
                    node->reportAge());
            removeNodeItem(i);
            break;
        }
        // Kept for its children, shown as an empty router.
        if (node->role() == NodeRole::Router || node->role() == NodeRole::Placeholder)
            nodes.emptyRouter(i);
    }
    // Emptied routers show so at once, not with the next report.
    applyPendingChanges();
}

void NetworkView::refreshTemperatureUnit()
{
    for (int i = 1; i < nodeItems.size(); ++i)
        nodeItems.at(i).node->reloadTemperatureUnit();
}

void NetworkView::itemMoved(const Node& node)
{
    // Only the item that shows the record speaks for it; a new item is not
    // listed yet while it takes its place.
    if (itemsByAddress.value(node.address()) != &node)
        return;
    if (NodeRecord* record = nodes.recordOf(node.address())) {
        // int() truncates toward zero.
        record->x = int(node.pos().x());
        record->y = int(node.pos().y());
    }
}

void NetworkView::redrawEdgeArea(const QRectF& area)
{
    if (edgeAreasPending > edgeAreaLimit)
        return; // the whole background is drawn again anyway
    const QRect pixels = mapFromScene(area).boundingRect().adjusted(
        -smoothingMargin, -smoothingMargin, smoothingMargin, smoothingMargin);
    if (!pixels.intersects(viewport()->rect()))
        return;
    if (++edgeAreasPending > edgeAreaLimit) {
        resetCachedContent();
        return;
    }
    invalidateScene(mapToScene(pixels).boundingRect(), QGraphicsScene::BackgroundLayer);
}

void NetworkView::drawBackground(QPainter* painter, const QRectF& rect)
{
    edgeAreasPending = 0;
    // The cached background is not cleared where it is drawn again.
    painter->fillRect(rect, viewport()->palette().brush(viewport()->backgroundRole()));
    QGraphicsView::drawBackground(painter, rect);
}

void NetworkView::scaleView(qreal factor)
{
    const qreal zoom = transform().scale(factor, factor).mapRect(QRectF(0, 0, 1, 1)).width();
    if (zoom < minZoom || zoom > maxZoom)
        return;
    scale(factor, factor);
}

void NetworkView::wheelEvent(QWheelEvent* event)
{
    // A horizontal wheel reports on x only; treat it like the vertical one.
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    scaleView(std::pow(2.0, -delta / 240.0));
    event->accept();
}

void NetworkView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
        scaleView(keyZoomStep);
        break;
    case Qt::Key_Minus:
        scaleView(1 / keyZoomStep);
        break;
    case Qt::Key_Space:
    case Qt::Key_Enter:
        scatterNodes();
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Consumed so that the arrows do not scroll the view.
        break;
    default:
        QGraphicsView::keyPressEvent(event);
    }
}

void NetworkView::scatterNodes()
{
    const QList<QGraphicsItem*> all = networkScene->items();
    for (QGraphicsItem* item : all) {
        if (item->type() != Node::Type)
            continue;
        const int x = std::rand() % 300 - 150;
        const int y = std::rand() % 300 - 150;
        item->setPos(x, y);
    }
}
