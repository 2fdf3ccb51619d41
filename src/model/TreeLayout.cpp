#include "model/TreeLayout.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int addressCount = 0x10000;
// How much larger a shape counts for its share of edges that run over the
// balls above them: to a wrapped row of subtrees, and to an end device below
// the block's first row. More keeps more edges clear but makes the whole
// picture wider or deeper and its zoom smaller; an end device's edge is the
// cheaper to keep clear, as a wider block costs less room than a wider row.
constexpr qreal wrapCost = 0.5;
constexpr qreal blockCost = 0.9;
} // namespace

TreeLayout::TreeLayout()
{
    clear();
}

void TreeLayout::clear()
{
    nodes.clear();
    freeSlots.clear();
    index.assign(addressCount, -1);
    index[0] = newSlot();
}

int TreeLayout::newSlot()
{
    int slot;
    if (freeSlots.empty()) {
        slot = int(nodes.size());
        nodes.emplace_back();
    } else {
        slot = freeSlots.back();
        freeSlots.pop_back();
        nodes[slot] = Node();
    }
    return slot;
}

void TreeLayout::markDirty(int slot)
{
    // A dirty node's ancestors are dirty already, so the walk can stop there.
    while (slot >= 0 && !nodes[slot].dirty) {
        nodes[slot].dirty = true;
        slot = nodes[slot].parent;
    }
}

void TreeLayout::markAllDirty()
{
    for (Node& node : nodes)
        node.dirty = true;
}

bool TreeLayout::insert(quint16 address, quint16 parent, bool endDevice)
{
    const int parentSlot = slotOf(parent);
    if (address == 0 || parentSlot < 0)
        return false;
    int slot = slotOf(address);
    if (slot >= 0) {
        for (int up = parentSlot; up >= 0; up = nodes[up].parent) {
            if (up == slot)
                return false;
        }
        const int oldParent = nodes[slot].parent;
        std::vector<int>& siblings = nodes[oldParent].children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), slot));
        markDirty(oldParent);
    } else {
        slot = newSlot();
        index[address] = slot;
    }
    Node& node = nodes[slot];
    node.address = address;
    node.parent = parentSlot;
    node.endDevice = endDevice;
    node.dirty = true;
    std::vector<int>& children = nodes[parentSlot].children;
    const auto at =
        std::lower_bound(children.begin(), children.end(), address,
                         [this](int child, quint16 a) { return nodes[child].address < a; });
    children.insert(at, slot);
    markDirty(parentSlot);
    return true;
}

bool TreeLayout::remove(quint16 address)
{
    const int slot = slotOf(address);
    if (address == 0 || slot < 0 || !nodes[slot].children.empty())
        return false;
    const int parent = nodes[slot].parent;
    std::vector<int>& siblings = nodes[parent].children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), slot));
    markDirty(parent);
    index[address] = -1;
    nodes[slot] = Node();
    freeSlots.push_back(slot);
    return true;
}

bool TreeLayout::contains(quint16 address) const
{
    return slotOf(address) >= 0;
}

QPointF TreeLayout::position(quint16 address) const
{
    const int slot = slotOf(address);
    return slot < 0 ? QPointF() : nodes[slot].centre;
}

QRectF TreeLayout::bounds() const
{
    if (!pins.isEmpty())
        return pinnedBounds;
    const Node& root = nodes[slotOf(0)];
    const qreal half = sizes.spacing / 2;
    return QRectF(root.corner, QSizeF(root.width, root.height)).adjusted(half, half, -half, -half);
}

void TreeLayout::pin(quint16 address, QPointF centre)
{
    pins.insert(address, centre);
    markAllDirty();
}

void TreeLayout::unpin(quint16 address)
{
    // Without pins, place() again walks only into what changed, so every
    // subtree must count as changed once.
    if (pins.remove(address))
        markAllDirty();
}

void TreeLayout::setMetrics(const Metrics& metrics)
{
    sizes = metrics;
    markAllDirty();
}

void TreeLayout::setAspectRatio(qreal ratio)
{
    if (ratio > 0)
        aspect = ratio;
    markAllDirty();
}

bool TreeLayout::inBlock(int slot) const
{
    return nodes[slot].endDevice && nodes[slot].children.empty();
}

qreal TreeLayout::wrap(const std::vector<Item>& row, qreal limit, qreal& width, qreal& height,
                       bool write)
{
    // The end devices' block, first in the row, stands right under the
    // parent, with the first row's subtrees split about evenly to its left
    // and right; every other row is centred under the parent, so that the
    // edges to it fan out both ways and stay short. Each row's rectangles
    // hang from the same top line.
    const qreal p = pitch();
    rowEnds.clear();
    anchors.clear();
    qreal x = 0;
    for (int i = 0; i < int(row.size()); ++i) {
        if (x > 0 && x + row[i].width > limit) {
            rowEnds.push_back(i);
            anchors.push_back(x / 2);
            x = 0;
        }
        x += row[i].width;
    }
    rowEnds.push_back(int(row.size()));
    anchors.push_back(x / 2);

    // Where the first row's subtrees pass from the block's left to its right.
    const bool block = row.front().slot < 0;
    int split = block ? 1 : 0;
    if (block) {
        const qreal others = 2 * anchors.front() - row.front().width;
        qreal left = 0;
        qreal bestLeft = 0;
        for (int i = 1; i < rowEnds.front(); ++i) {
            left += row[i].width;
            if (std::abs(others - 2 * left) >= std::abs(others - 2 * bestLeft))
                break;
            bestLeft = left;
            split = i + 1;
        }
        anchors.front() = bestLeft + row.front().width / 2;
    }

    // The rows' reach to the left and right of the parent.
    qreal before = 0;
    qreal after = 0;
    for (std::size_t r = 0; r < rowEnds.size(); ++r) {
        qreal rowWidth = 0;
        for (int i = r == 0 ? 0 : rowEnds[r - 1]; i < rowEnds[r]; ++i)
            rowWidth += row[i].width;
        before = std::max(before, anchors[r]);
        after = std::max(after, rowWidth - anchors[r]);
    }
    width = before + after;

    const qreal parentX = before;
    qreal top = sizes.diameter + sizes.layerGap;
    int begin = 0;
    for (std::size_t r = 0; r < rowEnds.size(); ++r) {
        const int end = rowEnds[r];
        // The row's items from left to right: in the first, the subtrees
        // before the split come ahead of the block.
        order.clear();
        for (int i = begin; i < end; ++i)
            order.push_back(i);
        if (r == 0 && block)
            std::rotate(order.begin(), order.begin() + 1, order.begin() + split);
        const qreal left = parentX - anchors[r];
        roots.clear();
        x = left;
        qreal rowHeight = 0;
        for (int i : order) {
            const Item& item = row[i];
            if (item.slot >= 0) {
                roots.push_back(x + nodes[item.slot].centreX);
            } else {
                const int columns = int(std::lround(item.width / p));
                for (int c = 0; c < columns; ++c)
                    roots.push_back(x + c * p + p / 2);
            }
            x += item.width;
            rowHeight = std::max(rowHeight, item.height);
        }
        top = std::max(top, steepDrop(roots, parentX));
        if (write) {
            x = left;
            for (int i : order) {
                const Item& item = row[i];
                if (item.slot >= 0) {
                    nodes[item.slot].offset = QPointF(x, top);
                } else {
                    blockCorner = QPointF(x, top);
                    const int columns = int(std::lround(item.width / p));
                    for (int b = 0; b < int(blockSlots.size()); ++b)
                        nodes[blockSlots[b]].offset =
                            QPointF(x + (b % columns) * p, top + (b / columns) * p);
                }
                x += item.width;
            }
        }
        height = top + rowHeight;
        top = height + sizes.layerGap - sizes.spacing;
        begin = end;
    }
    return parentX;
}

qreal TreeLayout::steepDrop(const std::vector<qreal>& xs, qreal parentX) const
{
    // The edge to a child must pass its neighbour on the parent's side at
    // least half a pitch from its centre, however far out the child stands:
    // a wide row needs more height.
    const qreal clear = pitch() / 2;
    qreal drop = 0;
    for (int i = 0; i < int(xs.size()); ++i) {
        const int towards = xs[i] > parentX ? i - 1 : i + 1;
        if (xs[i] == parentX || towards < 0 || towards >= int(xs.size()))
            continue;
        const qreal apart = std::abs(xs[i] - xs[towards]);
        drop = std::max(drop, clear * std::abs(xs[i] - parentX) /
                                  std::sqrt(apart * apart - clear * clear));
    }
    // Whole units keep the grid exact.
    return std::ceil(drop);
}

void TreeLayout::measure(int slot)
{
    const qreal p = pitch();
    items.clear();
    blockSlots.clear();
    for (int child : nodes[slot].children) {
        // A pinned child stands elsewhere: it takes no room in the rows.
        if (isPinnedSlot(child))
            continue;
        if (inBlock(child)) {
            blockSlots.push_back(child);
            nodes[child].width = p;
            nodes[child].height = p;
            nodes[child].centreX = p / 2;
        } else {
            items.push_back({child, nodes[child].width, nodes[child].height});
        }
    }
    const int count = int(blockSlots.size());
    // The end devices come first, right under the parent: their edges are the
    // most and stay short, and a wrapped row never takes them far away.
    if (count > 0)
        items.insert(items.begin(), {-1, 0, 0});
    Node& node = nodes[slot];
    if (items.empty()) {
        node.width = p;
        node.height = p;
        node.centreX = p / 2;
        return;
    }

    // Try the end devices in a grid about twice as wide as deep, in two rows
    // and in one row, and wrap after each possible first row. An edge to a
    // child below the first row runs over the subtrees above it, and one to
    // an end device below the block's first row over the end devices above
    // it, so each such edge makes the shape count as a little larger than its
    // rectangle; keep the shape that then needs the smallest rectangle of the
    // target aspect, the widest on a tie.
    const int edges = int(items.size()) - (count > 0 ? 1 : 0) + count;
    const int compact = std::min(count, int(std::ceil(std::sqrt(2.0 * count))));
    qreal best = -1;
    qreal bestLimit = 0;
    int bestColumns = compact;
    int tried = -1;
    for (int columns : {compact, (count + 1) / 2, count}) {
        if (columns <= tried)
            continue;
        tried = columns;
        if (count > 0)
            items.front() = {-1, columns * p, ((count + columns - 1) / columns) * p};
        qreal limit = 0;
        for (const Item& item : items) {
            limit += item.width;
            qreal width = 0;
            qreal height = 0;
            wrap(items, limit, width, height, false);
            const int underBlock = count - std::min(count, columns);
            int wrapped = 0;
            for (int i = rowEnds.front(); i < int(items.size()); ++i)
                wrapped += items[i].slot >= 0 ? 1 : count;
            const qreal score = std::max(width, height * aspect) *
                                (1 + (blockCost * underBlock + wrapCost * wrapped) / edges);
            if (best < 0 || score <= best) {
                best = score;
                bestLimit = limit;
                bestColumns = columns;
            }
        }
    }
    if (count > 0)
        items.front() = {-1, bestColumns * p, ((count + bestColumns - 1) / bestColumns) * p};
    qreal width = 0;
    qreal height = 0;
    qreal parentX = wrap(items, bestLimit, width, height, true);
    // The edges to the rows below the first run down through the end
    // devices' block right under the parent: the block leaves holes where
    // they pass, a row deeper at a time while it must; else it stays whole.
    const int rows = count > 0 ? (count + bestColumns - 1) / bestColumns : 0;
    if (count > 0 && (rowEnds.size() > 1 || rows > 1)) {
        bool holed = false;
        for (int more = 0; more < 6 && !holed; ++more) {
            items.front().height = (rows + more) * p;
            parentX = wrap(items, bestLimit, width, height, true);
            holed = fillBlockAround(parentX, bestColumns, rows + more);
        }
        if (!holed) {
            items.front().height = rows * p;
            parentX = wrap(items, bestLimit, width, height, true);
        }
    }
    node.width = width;
    node.height = height;
    node.centreX = parentX;
}

bool TreeLayout::fillBlockAround(qreal parentX, int columns, int rows)
{
    const qreal p = pitch();
    const qreal clear = sizes.diameter / 2 + 1;
    const QPointF parent(parentX, p / 2);
    std::vector<QPointF> ends;
    for (const Item& item : items) {
        if (item.slot >= 0 && nodes[item.slot].offset.y() > blockCorner.y())
            ends.push_back(nodes[item.slot].offset + QPointF(nodes[item.slot].centreX, p / 2));
    }
    const auto meets = [&](QPointF end, QPointF centre) {
        const QPointF along = end - parent;
        const qreal t = std::clamp(QPointF::dotProduct(centre - parent, along) /
                                       QPointF::dotProduct(along, along),
                                   0.0, 1.0);
        const QPointF gap = parent + t * along - centre;
        return QPointF::dotProduct(gap, gap) < clear * clear;
    };
    // A cell is free when no edge to a lower row passes over it and its own
    // edge passes over no end device placed in a row above.
    std::vector<QPointF> placed;
    const auto free = [&](QPointF centre) {
        return std::none_of(ends.begin(), ends.end(),
                            [&](const QPointF& end) { return meets(end, centre); }) &&
               std::none_of(placed.begin(), placed.end(),
                            [&](const QPointF& other) { return meets(centre, other); });
    };
    std::vector<QPointF> cells;
    bool left = false;
    bool right = false;
    for (int r = 0; r < rows && cells.size() < blockSlots.size(); ++r) {
        for (int c = 0; c < columns && cells.size() < blockSlots.size(); ++c) {
            const QPointF corner = blockCorner + QPointF(c * p, r * p);
            if (!free(corner + QPointF(p / 2, p / 2)))
                continue;
            cells.push_back(corner);
            placed.push_back(corner + QPointF(p / 2, p / 2));
            left = left || c == 0;
            right = right || c == columns - 1;
        }
    }
    // An empty outer column would leave the subtree's rectangle wider than
    // its balls.
    if (cells.size() < blockSlots.size() || !left || !right)
        return false;
    for (std::size_t b = 0; b < blockSlots.size(); ++b)
        nodes[blockSlots[b]].offset = cells[b];
    return true;
}

void TreeLayout::measureDirty()
{
    // Dirty nodes form a tree hanging from the root; listed parents first,
    // they are measured children first.
    std::vector<int>& order = stack;
    order.clear();
    const int root = slotOf(0);
    if (nodes[root].dirty)
        order.push_back(root);
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (int child : nodes[order[i]].children) {
            if (nodes[child].dirty)
                order.push_back(child);
        }
    }
    for (auto slot = order.rbegin(); slot != order.rend(); ++slot) {
        measure(*slot);
        nodes[*slot].dirty = false;
        nodes[*slot].measured = true;
    }
}

QVector<quint16> TreeLayout::placeAroundPins()
{
    // Parents first: the sink's tree, in which each pinned node heads its own.
    const qreal half = pitch() / 2;
    const int root = slotOf(0);
    std::vector<int>& order = stack;
    order.clear();
    order.push_back(root);
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (int child : nodes[order[i]].children)
            order.push_back(child);
    }

    // The tidy places: a pinned node's subtree hangs from its pin.
    std::vector<QPointF> corners(nodes.size());
    std::vector<QPointF> places(nodes.size());
    for (int slot : order) {
        const Node& node = nodes[slot];
        const auto pin = pins.constFind(node.address);
        if (pin != pins.constEnd())
            corners[slot] = *pin - QPointF(node.centreX, half);
        else
            corners[slot] = slot == root ? node.corner : corners[node.parent] + node.offset;
        places[slot] = corners[slot] + QPointF(node.centreX, half);
    }

    // The pinned balls first; then each other ball, parents first, goes down
    // as far as its parent went and on until it keeps off those placed.
    Taken taken;
    taken.latest.reserve(qsizetype(order.size()));
    taken.centres.reserve(order.size());
    taken.before.reserve(order.size());
    for (int slot : order) {
        if (isPinnedSlot(slot))
            take(taken, places[slot]);
    }
    std::vector<qreal> drops(nodes.size(), 0);
    for (int slot : order) {
        if (isPinnedSlot(slot))
            continue;
        const int parent = nodes[slot].parent;
        const qreal inherited = parent < 0 || isPinnedSlot(parent) ? 0 : drops[parent];
        const QPointF at = clearOf(places[slot] + QPointF(0, inherited), taken);
        drops[slot] = at.y() - places[slot].y();
        places[slot] = at;
        take(taken, at);
    }

    QVector<quint16> moved;
    const qreal radius = sizes.diameter / 2;
    pinnedBounds = QRectF();
    for (int slot : order) {
        Node& node = nodes[slot];
        node.measured = false;
        if (!node.placed || node.centre != places[slot]) {
            node.centre = places[slot];
            node.placed = true;
            moved.append(node.address);
        }
        pinnedBounds |=
            QRectF(node.centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    }
    std::sort(moved.begin(), moved.end());
    return moved;
}

void TreeLayout::take(Taken& taken, QPointF at) const
{
    const QPoint cell(int(std::floor(at.x() / pitch())), int(std::floor(at.y() / pitch())));
    auto latest = taken.latest.find(cell);
    if (latest == taken.latest.end())
        latest = taken.latest.insert(cell, -1);
    taken.before.push_back(*latest);
    *latest = int(taken.centres.size());
    taken.centres.push_back(at);
}

QPointF TreeLayout::clearOf(QPointF at, const Taken& taken) const
{
    // Each step clears one ball it meets and only goes down, so it ends.
    const qreal p = pitch();
    bool met = true;
    while (met) {
        met = false;
        const int column = int(std::floor(at.x() / p));
        const int row = int(std::floor(at.y() / p));
        for (int c = column - 1; c <= column + 1; ++c) {
            for (int r = row - 1; r <= row + 1; ++r) {
                for (int i = taken.latest.value(QPoint(c, r), -1); i >= 0; i = taken.before[i]) {
                    const QPointF& other = taken.centres[i];
                    const qreal dx = other.x() - at.x();
                    const qreal dy = other.y() - at.y();
                    if (dx * dx + dy * dy < p * p) {
                        // Whole units, so that the gap is never a rounding short.
                        at.setY(std::ceil(other.y() + std::sqrt(p * p - dx * dx)));
                        met = true;
                    }
                }
            }
        }
    }
    return at;
}

QVector<quint16> TreeLayout::place()
{
    if (!pins.isEmpty())
        return placeAroundPins();
    // A subtree whose corner stayed and that was not measured again keeps
    // every position: the walk does not go into it.
    QVector<quint16> moved;
    const qreal half = pitch() / 2;
    std::vector<int>& todo = stack;
    todo.clear();
    todo.push_back(slotOf(0));
    while (!todo.empty()) {
        Node& node = nodes[todo.back()];
        todo.pop_back();
        node.measured = false;
        const QPointF centre = node.corner + QPointF(node.centreX, half);
        if (!node.placed || centre != node.centre) {
            node.centre = centre;
            node.placed = true;
            moved.append(node.address);
        }
        for (int slot : node.children) {
            Node& child = nodes[slot];
            const QPointF corner = node.corner + child.offset;
            if (child.measured || !child.placed || corner != child.corner) {
                child.corner = corner;
                todo.push_back(slot);
            }
        }
    }
    std::sort(moved.begin(), moved.end());
    return moved;
}

QVector<quint16> TreeLayout::update()
{
    measureDirty();
    return place();
}

QVector<quint16> TreeLayout::arrangeAll()
{
    markAllDirty();
    return update();
}
