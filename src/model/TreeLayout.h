#pragma once

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QVector>
#include <QtGlobal>
#include <map>
#include <tuple>
#include <vector>

// A tidy layered layout of the network tree, in scene units.
//
// Every node's subtree gets a rectangle that no other subtree enters: the node
// sits at the top; its children stand in rows below it. The block of end
// devices without children comes first, right under the node, in one row
// where the shape allows, else in two rows or a grid about twice as wide as
// deep (which the edges to its lower rows count against), so that their
// many edges stay short. The router subtrees follow in address order, the
// first row's split about evenly to the block's left and right, and wrap
// into further rows, each centred under the node or starting or ending where
// the first row does, where that needs a smaller rectangle of the target
// aspect ratio around the subtree. A subtree in a wrapped row hangs just
// below those of the rows above that it overlaps, so a short one leaves room
// under it. Each edge to a wrapped row makes a shape count as larger, as it
// may run over the rows above, and more so one that does pass over a ball.
// A wide row hangs lower, so that the parent's slanting edges clear the
// balls next to their ends. The block leaves gaps where the edges to the
// rows below it pass, and its lower rows take the cells whose edges pass
// between the end devices above (filled from the top, or else from the
// bottom); it takes a grid up to two columns wider or a few rows deeper for
// that, and stays a plain grid when none has room. So edges keep off other
// balls in one row and through a block; those to a wrapped row mostly find
// a way between the subtrees above them, but may still run under a ball.
//
// The picture is a function of the tree alone: the same nodes give the same
// positions whatever the order they came in, and update() after any number of
// changes gives what arrangeAll() would. Only the subtrees on the path of a
// change are measured again, and only nodes whose place changed are reported:
// a join moves the siblings in its row and the rows below it, and parents
// whose rows widened, unless it makes a subtree wrap differently or its end
// devices take another shape.
//
// The sink (address 0) is always there and is the root. The layout's top-left
// corner stays put; everything else hangs from it.
//
// A pinned node stands where it was pinned, whatever its parent, and its
// subtree is laid out tidily under it, apart from the rest. Then every node
// that is not pinned, parents before children, moves down from its tidy place
// as far as it must to keep off the balls placed before it, taking its
// subtree with it: no two balls meet, and a child stays below its parent
// unless one of them is pinned. With pins, each update lays out the whole
// tree again.
class TreeLayout
{
public:
    struct Metrics
    {
        qreal diameter = 100; // of a node's ball
        qreal spacing = 20;   // least gap between two balls
        qreal layerGap = 100; // between a parent's ball and its children's, room for the edges
    };

    TreeLayout();

    // Adds a node under a parent that is already there. A node already there
    // takes the new parent and kind, its subtree with it. False, changing
    // nothing, for the sink, an unknown parent, or a parent inside the node's
    // own subtree.
    bool insert(quint16 address, quint16 parent, bool endDevice);
    // Removes a node without children; false for the sink, an unknown node or
    // one that still has children.
    bool remove(quint16 address);
    // Leaves only the sink; the pins stay.
    void clear();

    // Lays out what changed since the last call; returns the nodes placed anew
    // or moved, in address order.
    QVector<quint16> update();
    // Measures the whole tree again; returns the same as update().
    QVector<quint16> arrangeAll();

    // Where a node's centre goes, as of the last update(); a null point for an
    // unknown node.
    QPointF position(quint16 address) const;
    bool contains(quint16 address) const;
    int count() const { return int(nodes.size() - freeSlots.size()); }
    // The rectangle around every ball, as of the last update().
    QRectF bounds() const;

    // Keeps a node's centre at this place from the next update() on, also a
    // node that is not there yet, which takes it when it joins.
    void pin(quint16 address, QPointF centre);
    void unpin(quint16 address);
    bool isPinned(quint16 address) const { return pins.contains(address); }
    const QHash<quint16, QPointF>& pinned() const { return pins; }

    const Metrics& metrics() const { return sizes; }
    void setMetrics(const Metrics& metrics);
    // Width over height of the shape to aim for, usually the view's.
    qreal aspectRatio() const { return aspect; }
    void setAspectRatio(qreal ratio);

private:
    struct Node
    {
        quint16 address = 0;
        int parent = -1; // slot
        bool endDevice = false;
        bool dirty = true;         // its subtree must be measured again
        bool measured = true;      // measured in the running pass
        bool placed = false;       // has a position
        std::vector<int> children; // slots, in address order
        // Subtree rectangle: size, the node's centre x inside it, and its
        // top-left corner inside the parent's rectangle.
        qreal width = 0;
        qreal height = 0;
        qreal centreX = 0;
        QPointF offset;
        QPointF corner; // top-left corner in the scene
        QPointF centre; // in the scene
        QRectF block;   // around its block of end devices, inside its rectangle
    };

    // A row item: one child's subtree, or the block of end devices.
    struct Item
    {
        int slot; // -1: the block
        qreal width;
        qreal height;
    };

    // A way to lay the row items out that measure() weighs.
    struct Shape
    {
        qreal score;  // the least it can score, then its score before crossings
        qreal factor; // how much larger its size counts, then what a crossing adds
        qreal limit;
        int columns;
        int lean;
        int wrapped; // edges to wrapped subtrees
        int order;
        qreal parentX = 0;
        int placed = 0; // where its items' rectangles start in placedRects
    };

    int slotOf(quint16 address) const { return index[address]; }
    int newSlot();
    void markDirty(int slot);
    void markAllDirty();
    void measure(int slot);
    void measureDirty();
    QVector<quint16> place();
    bool isPinnedSlot(int slot) const
    {
        return !pins.isEmpty() && pins.contains(nodes[slot].address);
    }
    // place() with pins: every node placed again, around the pinned ones.
    QVector<quint16> placeAroundPins();
    // The balls placed so far, by grid cell a pitch wide: each cell's latest
    // ball, and each ball's predecessor in its cell (-1 ends).
    struct Taken
    {
        QHash<QPoint, int> latest;
        std::vector<QPointF> centres;
        std::vector<int> before;
    };
    void take(Taken& taken, QPointF at) const;
    // How far below `at` a ball must stand to keep off every ball taken.
    QPointF clearOf(QPointF at, const Taken& taken) const;
    bool inBlock(int slot) const;
    // Lays the row items out with rows no wider than limit (at least one item
    // each) around the parent; gives the parent's centre x.
    // lean: the wrapped rows centred under the parent (0), or starting (-1)
    // or ending (1) where the first row does.
    qreal wrap(const std::vector<Item>& row, qreal limit, int lean, qreal& width, qreal& height,
               bool write);
    // Moves the block's end devices, as wrap() wrote it with this many rows,
    // into the cells the edges to the lower rows keep clear of; false,
    // moving nothing, when they do not fit.
    bool fillBlockAround(qreal parentX, int columns, int rows);
    // The cells, row by row, that the block's end devices take in such a grid
    // under the parent, keeping off the edges to these ends below; none when
    // they do not fit.
    std::vector<int> holesAround(qreal parentX, int columns, int rows,
                                 const std::vector<QPointF>& ends);
    // How many edges to the shape's wrapped subtrees run over a ball of
    // another item, counted no further than one more than most.
    int wrappedCrossings(const Shape& shape, int most) const;
    // Whether the segment runs closer than clear to a ball of the subtree
    // whose rectangle has its top-left corner there.
    bool runsOver(int slot, QPointF corner, QPointF from, QPointF to, qreal clear) const;
    // How far below the parent a row of children with their centres at xs
    // must stand to keep the parent's edges off their balls.
    qreal steepDrop(const std::vector<qreal>& xs, qreal parentX) const;
    qreal pitch() const { return sizes.diameter + sizes.spacing; }

    Metrics sizes;
    qreal aspect = 16.0 / 9.0;
    std::vector<Node> nodes;
    std::vector<int> freeSlots;
    std::vector<int> index; // slot by address, -1 when absent
    std::vector<Item> items;
    std::vector<int> blockSlots;
    QPointF blockCorner; // where wrap() last put the block, in the parent's rectangle
    std::vector<int> rowEnds;
    std::vector<qreal> anchors; // per row: the parent's x from the row's left end
    std::vector<qreal> roots;
    std::vector<QRectF> above;   // the items wrap() placed so far, in the parent's rectangle
    std::vector<int> aboveItems; // their indexes in the row
    std::vector<Shape> shapes;
    std::vector<QRectF> placedRects; // each laid out shape's `above`
    std::vector<int> placedItems;    // and `aboveItems`
    // For each cell of a block's grid, where the edge to it starts and ends
    // in `over`: the cells it passes over.
    struct Shadows
    {
        std::vector<int> first;
        std::vector<int> over;
    };
    // By the grid's columns and rows and the parent's place over its top-left
    // corner.
    using GridKey = std::tuple<int, int, qreal, qreal>;
    std::map<GridKey, Shadows> shadows;
    std::vector<char> openCells; // holesAround(): off the edges to the lower rows
    std::vector<char> markedCells;
    std::vector<int> openInRow;
    std::vector<int> stack;
    QHash<quint16, QPointF> pins;
    QRectF pinnedBounds; // bounds() while there are pins
};
