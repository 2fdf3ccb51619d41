#pragma once

#include <QHash>
#include <QList>
#include <QObject>

#include <cstddef>
#include <functional>
#include <iterator>
#include <utility>

class Edge;
class QGraphicsItem;
class BallLayer;
class EdgeLayer;
class NetworkView;
class Node;
class NodeList;
struct NodeRecord;
class QGraphicsScene;

// A node's ball and the edge from it to its parent's ball; the sink has none.
struct NodeItemEntry
{
    Node* node = nullptr;
    Edge* edge = nullptr;
};

// Keeps the scene's balls and edges in step with a node list, each found by
// its node's address. It notes what the list announces and makes the items
// when asked, so that a burst of reports costs one pass; the removals it is
// told of. Walked in the list's order, the sink first; the items of one pass
// go into the scene in that order too. Edges drawn by a layer are the
// keeper's own and stay out of the scene; balls drawn by a layer stay in it,
// to be pointed at and dragged, in groups the scene leaves to the layer.
class NodeItemKeeper : public QObject
{
    Q_OBJECT

public:
    // What the list announced for a node and has not been shown yet; a later
    // announcement only ever adds to it.
    enum Change {
        Values = 1,
        Moved = 2,
        Added = 4,
    };

    // The items go into this scene, their edges and balls to these layers
    // when there are; the balls belong to this view (nullptr for none). The
    // list must outlive the keeper.
    NodeItemKeeper(NodeList& nodes, QGraphicsScene& scene, NetworkView* view = nullptr,
                   EdgeLayer* edges = nullptr, BallLayer* balls = nullptr);
    // Deletes the edges the layer drew; the scene deletes what it holds.
    ~NodeItemKeeper() override;

    // Called on every new ball before it joins the scene, for what the
    // keeper does not know: alert marks, names.
    void setDresser(std::function<void(Node&)> dress) { dresser = std::move(dress); }

    Node* node(int address) const;
    Edge* edge(int address) const;
    Node* sink() const { return node(0); }
    int count() const { return int(byAddress.size()); }

    // Makes the balls, each with its edge, of these listed nodes, in the
    // list's order; addresses not listed, or already shown, are passed over.
    void add(const QList<int>& addresses);
    // The same for every listed node.
    void addListed();

    bool hasPendingChanges() const { return !pending.isEmpty(); }
    // Hands each node with news that has a ball to `changed`, with its record
    // and its Change flags, forgets the news and returns the addresses of the
    // newcomers, for add().
    QList<int> takeChanges(const std::function<void(Node&, const NodeRecord&, int)>& changed);

    // The list let a node go: its ball, and its edge, go too. The sink's stays.
    void take(int address);
    // Every ball and edge but the sink's.
    void removeAllButSink();

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = NodeItemEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = const NodeItemEntry*;
        using reference = const NodeItemEntry&;

        const NodeItemEntry& operator*() const { return current; }
        const NodeItemEntry* operator->() const { return &current; }
        const_iterator& operator++();
        bool operator==(const const_iterator& other) const { return index == other.index; }
        bool operator!=(const const_iterator& other) const { return index != other.index; }

    private:
        friend class NodeItemKeeper;
        const_iterator(const NodeItemKeeper* keeper, int index);
        // Moves on to the first listed node from `index` that has a ball.
        void settle();

        const NodeItemKeeper* keeper = nullptr;
        // Into the list; -1 past the end.
        int index = -1;
        NodeItemEntry current;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, -1); }
    // The same items in no particular order, for walks whose order changes
    // nothing: on a large network much cheaper, as nothing is looked up.
    const QHash<int, NodeItemEntry>& inAnyOrder() const { return byAddress; }

private:
    void note(int address, Change change);
    // The group the next ball joins: the latest, or a new one once it is full.
    QGraphicsItem* groupForNewBall();
    void addOne(const NodeRecord& record);

    NodeList& nodes;
    QGraphicsScene& scene;
    NetworkView* view = nullptr;
    EdgeLayer* edgeLayer = nullptr;
    BallLayer* ballLayer = nullptr;
    std::function<void(Node&)> dresser;
    QHash<int, NodeItemEntry> byAddress;
    // The balls' groups, in the order they went into the scene; the scene
    // owns them.
    QList<QGraphicsItem*> groups;
    // The sink's own, while a layer draws the balls; it stays with the sink.
    QGraphicsItem* sinkGroup = nullptr;
    // Change flags by address.
    QHash<int, int> pending;
};
