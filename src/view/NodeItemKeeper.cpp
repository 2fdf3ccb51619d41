#include "view/NodeItemKeeper.h"

#include "model/NodeList.h"
#include "view/BallLayer.h"
#include "view/Edge.h"
#include "view/EdgeLayer.h"
#include "view/MapOverlays.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QGraphicsScene>
#include <algorithm>
#include <utility>

namespace {
// Balls a group holds at most.
constexpr int groupSize = 32;

// Holds a few balls, so that the scene's pass after every change looks at
// the groups and at the balls of those that changed, not at every ball. It
// draws nothing; its balls keep their places in the scene, and are stacked
// as they came, groups one above the other.
class BallGroup : public QGraphicsItem
{
public:
    BallGroup()
    {
        setFlag(ItemHasNoContents);
        setAcceptedMouseButtons(Qt::NoButton);
        // The balls' own, so that the groups stand among the other items as
        // the balls would.
        setZValue(Node::zValueOfBalls);
    }
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};
} // namespace

NodeItemKeeper::NodeItemKeeper(NodeList& nodeList, QGraphicsScene& itemScene, NetworkView* itemView,
                               EdgeLayer* edges, BallLayer* balls)
    : nodes(nodeList), scene(itemScene), view(itemView), edgeLayer(edges), ballLayer(balls)
{
    connect(&nodes, &NodeList::nodeAdded, this, [this](int address) { note(address, Added); });
    connect(&nodes, &NodeList::valuesChanged, this, [this](int address) { note(address, Values); });
    connect(&nodes, &NodeList::nodeMoved, this, [this](int address) { note(address, Moved); });
    // News of nodes the list let go is of no use.
    connect(&nodes, &NodeList::cleared, this, [this] { pending.clear(); });
}

NodeItemKeeper::~NodeItemKeeper()
{
    // The layer, if it is still there, forgets each as it goes.
    if (!edgeLayer)
        return;
    for (const NodeItemEntry& entry : std::as_const(byAddress))
        delete entry.edge;
}

Node* NodeItemKeeper::node(int address) const
{
    const auto found = byAddress.constFind(address);
    return found == byAddress.cend() ? nullptr : found->node;
}

Edge* NodeItemKeeper::edge(int address) const
{
    const auto found = byAddress.constFind(address);
    return found == byAddress.cend() ? nullptr : found->edge;
}

void NodeItemKeeper::note(int address, Change change)
{
    pending[address] |= change;
}

QList<int>
NodeItemKeeper::takeChanges(const std::function<void(Node&, const NodeRecord&, int)>& changed)
{
    const QHash<int, int> news = std::exchange(pending, {});
    QList<int> added;
    for (auto change = news.cbegin(); change != news.cend(); ++change) {
        if (change.value() & Added) {
            added.append(change.key());
            continue;
        }
        Node* shown = node(change.key());
        const NodeRecord* record = nodes.recordOf(change.key());
        if (shown && record)
            changed(*shown, *record, change.value());
    }
    return added;
}

void NodeItemKeeper::add(const QList<int>& addresses)
{
    // In the list's order: a parent's ball is there before its children's
    // edges need it, and balls of one depth are drawn in the order listed.
    QList<int> indices;
    indices.reserve(addresses.size());
    for (int address : addresses)
        indices.append(nodes.indexOfAddress(address));
    std::sort(indices.begin(), indices.end());
    NodeRecord* record = nullptr;
    for (int index : std::as_const(indices)) {
        if (nodes.nodeAt(index, record))
            addOne(*record);
    }
}

void NodeItemKeeper::addListed()
{
    NodeRecord* record = nullptr;
    for (int index = 0; nodes.nodeAt(index, record); ++index)
        addOne(*record);
}

void NodeItemKeeper::addOne(const NodeRecord& record)
{
    if (byAddress.contains(record.address))
        return;

    Node* ball = new Node(view);
    ball->setFromRecord(record);
    if (dresser)
        dresser(*ball);
    switch (record.role) {
    case NodeRole::Sink:
        ball->setState(SinkDisconnected);
        ball->setToolTip(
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
        ball->setToolTip(tr("Sensor node defined as Router and Source."));
        break;
    default:
        ball->setToolTip(tr("Sensor node defined as a Source."));
        break;
    }
    if (record.address != 0) {
        ball->setParentItem(groupForNewBall());
    } else if (ballLayer) {
        // In a group of its own, which the layer draws, as it does the others.
        sinkGroup = new BallGroup;
        BallLayer::leaveToLayer(*sinkGroup);
        scene.addItem(sinkGroup);
        ball->setParentItem(sinkGroup);
    } else {
        scene.addItem(ball);
    }
    if (ballLayer) {
        ballLayer->take(*ball);
        repaintWhereShown(*ball);
    }
    // Listed only now: while it took its place, the ball did not speak for
    // the record yet.
    byAddress.insert(record.address, NodeItemEntry{ball, nullptr});
    qCDebug(lsmView, "item for node 0x%04X", unsigned(record.address));
    if (record.address == 0)
        return;

    if (Node* parent = node(record.parentAddress)) {
        Edge* up = new Edge(ball, parent);
        // Drawn by the layer, an edge stays out of the scene: the scene's
        // passes over its items, after every change and in every paint, then
        // cost by the balls alone.
        if (edgeLayer) {
            edgeLayer->take(*up);
            // The scene paints where a new item of its own shows; for the
            // layer's, that is asked for here.
            repaintWhereShown(*up);
        } else {
            scene.addItem(up);
        }
        byAddress[record.address].edge = up;
    }
    ball->setPinMark(nodes.isPinned(record.address));
}

QGraphicsItem* NodeItemKeeper::groupForNewBall()
{
    if (groups.isEmpty() || groups.constLast()->childItems().size() >= groupSize) {
        auto* group = new BallGroup;
        if (ballLayer)
            BallLayer::leaveToLayer(*group);
        scene.addItem(group);
        groups.append(group);
    }
    return groups.constLast();
}

void NodeItemKeeper::take(int address)
{
    pending.remove(address);
    const auto found = byAddress.constFind(address);
    if (address == 0 || found == byAddress.cend())
        return;
    const NodeItemEntry entry = *found;
    byAddress.erase(found);
    repaintWhereShown(*entry.node);
    QGraphicsItem* group = entry.node->parentItem();
    scene.removeItem(entry.node);
    // An emptied group goes, but for the one that takes the next balls.
    if (group && group->childItems().isEmpty() && group != groups.constLast()) {
        groups.removeOne(group);
        scene.removeItem(group);
        delete group;
    }
    if (entry.edge) {
        entry.edge->destNode()->removeEdgesFrom(address);
        repaintWhereShown(*entry.edge);
        if (!edgeLayer)
            scene.removeItem(entry.edge);
        delete entry.edge;
    }
    delete entry.node;
}

void NodeItemKeeper::removeAllButSink()
{
    Node* kept = sink();
    if (!kept)
        return;
    kept->removeEdgesFrom(0);
    for (const NodeItemEntry& entry : std::as_const(byAddress)) {
        if (entry.node == kept)
            continue;
        repaintWhereShown(*entry.node);
        scene.removeItem(entry.node);
        if (entry.edge) {
            repaintWhereShown(*entry.edge);
            if (!edgeLayer)
                scene.removeItem(entry.edge);
        }
    }
    for (const NodeItemEntry& entry : std::as_const(byAddress)) {
        if (entry.node == kept)
            continue;
        delete entry.edge;
        delete entry.node;
    }
    for (QGraphicsItem* group : std::as_const(groups)) {
        scene.removeItem(group);
        delete group;
    }
    groups.clear();
    byAddress = {{0, NodeItemEntry{kept, nullptr}}};
}

NodeItemKeeper::const_iterator::const_iterator(const NodeItemKeeper* items, int at)
    : keeper(items), index(at)
{
    settle();
}

NodeItemKeeper::const_iterator& NodeItemKeeper::const_iterator::operator++()
{
    ++index;
    settle();
    return *this;
}

void NodeItemKeeper::const_iterator::settle()
{
    NodeRecord* record = nullptr;
    while (index >= 0 && keeper->nodes.nodeAt(index, record)) {
        const auto found = keeper->byAddress.constFind(record->address);
        if (found != keeper->byAddress.cend()) {
            current = *found;
            return;
        }
        ++index;
    }
    index = -1;
    current = NodeItemEntry();
}
