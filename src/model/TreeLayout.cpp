#include "model/TreeLayout.h"

#include "model/LineClip.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr int addressCount = 0x10000;
// How much larger a shape counts for its share of edges that may run over
// the balls above them: to a wrapped row of subtrees, to an end device below
// the block's first row, and, more, to a wrapped subtree whose edge does run
// over a ball of another. More keeps more edges clear but makes the whole
// picture wider or deeper and its zoom smaller; an end device's edge is the
// cheaper to keep clear, as a wider block costs less room than a wider row.
constexpr qreal wrapCost = 0.5;
constexpr qreal blockCost = 0.9;
constexpr qreal crossCost = 1.25;

// Whether the segment from `from` to `to` passes closer than `clear` to `centre`.
bool passesNear(QPointF from, QPointF to, QPointF centre, qreal clear)
{
    if (centre.x() + clear < std::min(from.x(), to.x()) ||
        centre.x() - clear > std::max(from.x(), to.x()) ||
        centre.y() + clear < std::min(from.y(), to.y()) ||
        centre.y() - clear > std::max(from.y(), to.y()))
        return false;
    const QPointF along = to - from;
    const qreal t = std::clamp(
        QPointF::dotProduct(centre - from, along) / QPointF::dotProduct(along, along), 0.0, 1.0);
    const QPointF gap = from + t * along - centre;
    return QPointF::dotProduct(gap, gap) < clear * clear;
}

// Whether the segment from `from` to `to` enters the rectangle.
bool entersRect(QPointF from, QPointF to, const QRectF& rect)
{
    QLineF line(from, to);
    return clipLine(line, rect);
}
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
    shadows.clear();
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

qreal TreeLayout::wrap(const std::vector<Item>& row, qreal limit, int lean, qreal& width,
                       qreal& height, bool write)
{
    // The end devices' block, first in the row, stands right under the
    // parent, with the first row's subtrees split about evenly to its left
    // and right; every other row is centred under the parent, so that the
    // edges to it fan out both ways and stay short, or leans as asked.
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

    const qreal firstHalf = anchors.front();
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
    // A wrapped row may instead start or end where the first one does, to
    // tuck under a shorter subtree at that side.
    const qreal firstRight = 2 * firstHalf - anchors.front();
    for (std::size_t r = 1; lean != 0 && r < anchors.size(); ++r)
        anchors[r] = lean < 0 ? anchors.front() : 2 * anchors[r] - firstRight;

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
    const qreal firstTop = sizes.diameter + sizes.layerGap;
    const qreal gap = sizes.layerGap - sizes.spacing;
    above.clear();
    aboveItems.clear();
    height = 0;
    int begin = 0;
    for (std::size_t r = 0; r < rowEnds.size(); ++r) {
        const int end = rowEnds[r];
        // The row's items from left to right: in the first, the subtrees
        // before the split come ahead of the block.
        const bool rotated = r == 0 && block;
        const auto at = [&](int k) {
            return !rotated || k >= split ? k : k + 1 < split ? k + 1 : 0;
        };
        const qreal left = parentX - anchors[r];
        roots.clear();
        x = left;
        for (int k = begin; k < end; ++k) {
            const Item& item = row[at(k)];
            if (item.slot >= 0) {
                roots.push_back(x + nodes[item.slot].centreX);
            } else {
                // The block's inner columns, a pitch apart like its outer
                // two but nearer the parent, never need the deeper drop.
                const int columns = int(std::lround(item.width / p));
                for (int c = 0; c < columns; ++c) {
                    if (c < 2 || c >= columns - 2)
                        roots.push_back(x + c * p + p / 2);
                }
            }
            x += item.width;
        }
        // Each item hangs just below the items of the rows above it that it
        // overlaps, so that a short subtree leaves room for one below it.
        const qreal drop = std::max(firstTop, steepDrop(roots, parentX));
        const std::size_t stacked = above.size();
        x = left;
        for (int k = begin; k < end; ++k) {
            const int i = at(k);
            const Item& item = row[i];
            qreal top = drop;
            for (std::size_t a = 0; a < stacked; ++a) {
                if (above[a].left() < x + item.width - 0.5 && above[a].right() > x + 0.5)
                    top = std::max(top, above[a].bottom() + gap);
            }
            above.emplace_back(x, top, item.width, item.height);
            aboveItems.push_back(i);
            height = std::max(height, top + item.height);
            if (write) {
                if (item.slot >= 0) {
                    nodes[item.slot].offset = QPointF(x, top);
                } else {
                    blockCorner = QPointF(x, top);
                    const int columns = int(std::lround(item.width / p));
                    for (int b = 0; b < int(blockSlots.size()); ++b)
                        nodes[blockSlots[b]].offset =
                            QPointF(x + (b % columns) * p, top + (b / columns) * p);
                }
            }
            x += item.width;
        }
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
    qreal squared = 0; // of the drop over clear, the root taken once at the end
    for (int i = 0; i < int(xs.size()); ++i) {
        const int towards = xs[i] > parentX ? i - 1 : i + 1;
        if (xs[i] == parentX || towards < 0 || towards >= int(xs.size()))
            continue;
        const qreal apart = xs[i] - xs[towards];
        const qreal out = xs[i] - parentX;
        squared = std::max(squared, out * out / (apart * apart - clear * clear));
    }
    // Whole units keep the grid exact.
    return std::ceil(clear * std::sqrt(squared));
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
        node.block = QRectF();
        return;
    }

    // Try the end devices in a grid about twice as wide as deep, in two rows
    // and in one row, and wrap after each possible first row, the wrapped
    // rows centred or leaning either way. An edge to a child below the first
    // row may run over the subtrees above it, and one to an end device below
    // the block's first row over the end devices above it, so each such edge
    // makes the shape count as a little larger than its rectangle, and a
    // wrapped subtree's edge that does run over a ball more; keep the shape
    // that then needs the smallest rectangle of the target aspect, the widest
    // on a tie.
    const int edges = int(items.size()) - (count > 0 ? 1 : 0) + count;
    const int compact = std::min(count, int(std::ceil(std::sqrt(2.0 * count))));
    const auto blockOf = [&](int columns) {
        return Item{-1, columns * p, ((count + columns - 1) / columns) * p};
    };
    // Laying a shape out and counting its crossings is dear, so both stop
    // once no shape left can win: a shape is at least as wide as its first
    // row and as tall as its tallest item, and its crossings only add.
    const qreal firstTop = sizes.diameter + sizes.layerGap;
    shapes.clear();
    int tried = -1;
    for (int columns : {compact, (count + 1) / 2, count}) {
        if (columns <= tried)
            continue;
        tried = columns;
        const Item block = count > 0 ? blockOf(columns) : Item{-1, 0, 0};
        qreal tallest = block.height;
        for (const Item& item : items)
            tallest = std::max(tallest, item.slot >= 0 ? item.height : 0);
        const int underBlock = count - std::min(count, columns);
        qreal limit = 0;
        qreal shortest = 0;
        qreal tallestFirst = 0;
        for (int i = 0; i < int(items.size()); ++i) {
            const Item& item = items[i].slot >= 0 ? items[i] : block;
            limit += item.width;
            shortest = i == 0 ? item.height : std::min(shortest, item.height);
            tallestFirst = std::max(tallestFirst, item.height);
            const int wrapped = int(items.size()) - 1 - i;
            const qreal factor = 1 + (blockCost * underBlock + wrapCost * wrapped) / edges;
            const qreal bound = std::max(limit, (firstTop + tallest) * aspect) * factor;
            for (int lean : {0, -1, 1}) {
                shapes.push_back(
                    {bound, factor, limit, columns, lean, wrapped, int(shapes.size())});
                // One row has nothing to lean, and a first row all of one
                // height nothing to lean under.
                if (wrapped == 0 || shortest == tallestFirst)
                    break;
            }
        }
    }
    std::sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& b) {
        return a.score < b.score || (a.score == b.score && a.order > b.order);
    });
    qreal beaten = -1;
    std::size_t laid = 0;
    placedRects.clear();
    placedItems.clear();
    for (; laid < shapes.size() && (beaten < 0 || shapes[laid].score <= beaten); ++laid) {
        Shape& shape = shapes[laid];
        if (count > 0)
            items.front() = blockOf(shape.columns);
        qreal width = 0;
        qreal height = 0;
        shape.parentX = wrap(items, shape.limit, shape.lean, width, height, false);
        // Kept for counting the crossings later.
        shape.placed = int(placedRects.size());
        placedRects.insert(placedRects.end(), above.begin(), above.end());
        placedItems.insert(placedItems.end(), aboveItems.begin(), aboveItems.end());
        const qreal size = std::max(width, height * aspect);
        shape.score = size * shape.factor;
        shape.factor = size * crossCost / edges; // now what each crossing adds
        const qreal worst = shape.score + shape.factor * shape.wrapped;
        beaten = beaten < 0 ? worst : std::min(beaten, worst);
    }
    std::sort(shapes.begin(), shapes.begin() + laid, [](const Shape& a, const Shape& b) {
        return a.score < b.score || (a.score == b.score && a.order > b.order);
    });
    const Shape* chosen = nullptr;
    qreal best = 0;
    for (std::size_t s = 0; s < laid; ++s) {
        const Shape& shape = shapes[s];
        if (chosen && shape.score > best)
            break;
        qreal score = shape.score;
        // Counting stops where the shape would lose.
        if (shape.wrapped > 0) {
            const int most =
                chosen ? int(std::floor((best - score) / shape.factor)) : shape.wrapped;
            score += shape.factor * wrappedCrossings(shape, most);
        }
        if (!chosen || score < best || (score == best && shape.order > chosen->order)) {
            chosen = &shape;
            best = score;
        }
    }
    const qreal bestLimit = chosen->limit;
    const int bestColumns = chosen->columns;
    const int bestLean = chosen->lean;
    if (count > 0)
        items.front() = blockOf(bestColumns);
    qreal width = 0;
    qreal height = 0;
    qreal parentX = wrap(items, bestLimit, bestLean, width, height, true);
    // The edges to the rows below the first run down through the end
    // devices' block right under the parent, and those to its own lower rows
    // through its upper ones: the block leaves holes where they pass, in the
    // smallest of a few grids up to two columns wider or a few rows deeper
    // that has room for that; else it stays whole.
    const int rows = count > 0 ? (count + bestColumns - 1) / bestColumns : 0;
    if (count > 0 && (rowEnds.size() > 1 || rows > 1)) {
        // The grids a few columns wider or rows deeper, the smallest first.
        std::array<std::pair<int, int>, 18> grids;
        std::size_t tries = 0;
        for (int columns = bestColumns; columns < bestColumns + 3 && columns <= count; ++columns) {
            const int least = (count + columns - 1) / columns;
            // A full grid of more than one row has no hole to see through.
            for (int more = least > 1 && least * columns == count ? 1 : 0; more < 6; ++more)
                grids[tries++] = {columns, least + more};
        }
        std::sort(grids.begin(), grids.begin() + tries, [](const auto& a, const auto& b) {
            return a.first * a.second < b.first * b.second ||
                   (a.first * a.second == b.first * b.second && a.second < b.second);
        });
        bool holed = false;
        for (std::size_t g = 0; g < tries && !holed; ++g) {
            items.front() = {-1, grids[g].first * p, grids[g].second * p};
            parentX = wrap(items, bestLimit, bestLean, width, height, true);
            holed = fillBlockAround(parentX, grids[g].first, grids[g].second);
        }
        if (!holed) {
            items.front() = {-1, bestColumns * p, rows * p};
            parentX = wrap(items, bestLimit, bestLean, width, height, true);
        }
    }
    node.width = width;
    node.height = height;
    node.centreX = parentX;
    node.block = QRectF();
    for (int b : blockSlots)
        node.block |= QRectF(nodes[b].offset, QSizeF(p, p));
}

int TreeLayout::wrappedCrossings(const Shape& shape, int most) const
{
    const qreal p = pitch();
    const qreal clear = sizes.diameter / 2 + 1;
    const QPointF from(shape.parentX, p / 2);
    const QRectF* rects = placedRects.data() + shape.placed;
    const int* which = placedItems.data() + shape.placed;
    const int laid = int(items.size());
    int crossed = 0;
    for (int k = laid - shape.wrapped; k < laid; ++k) {
        const int slot = items[which[k]].slot;
        const QPointF to = rects[k].topLeft() + QPointF(nodes[slot].centreX, p / 2);
        for (int other = 0; other < laid; ++other) {
            if (other == k || !entersRect(from, to, rects[other]))
                continue;
            const int item = items[which[other]].slot;
            bool over = false;
            if (item >= 0) {
                over = runsOver(item, rects[other].topLeft(), from, to, clear);
            } else {
                for (int b = 0; b < int(blockSlots.size()) && !over; ++b) {
                    const QPointF cell(p * (b % shape.columns) + p / 2,
                                       p * (b / shape.columns) + p / 2);
                    over = passesNear(from, to, rects[other].topLeft() + cell, clear);
                }
            }
            if (over) {
                ++crossed;
                break;
            }
        }
        if (crossed > most)
            return crossed;
    }
    return crossed;
}

bool TreeLayout::runsOver(int slot, QPointF corner, QPointF from, QPointF to, qreal clear) const
{
    const Node& node = nodes[slot];
    if (!entersRect(from, to, QRectF(corner, QSizeF(node.width, node.height))))
        return false;
    if (passesNear(from, to, corner + QPointF(node.centreX, pitch() / 2), clear))
        return true;
    // The end devices only where the segment crosses their block.
    const bool block = !node.block.isNull() && entersRect(from, to, node.block.translated(corner));
    return std::any_of(node.children.begin(), node.children.end(), [&](int child) {
        if (isPinnedSlot(child) || (!block && inBlock(child)))
            return false;
        return runsOver(child, corner + nodes[child].offset, from, to, clear);
    });
}

bool TreeLayout::fillBlockAround(qreal parentX, int columns, int rows)
{
    const qreal p = pitch();
    std::vector<QPointF> ends;
    for (const Item& item : items) {
        if (item.slot >= 0 && nodes[item.slot].offset.y() > blockCorner.y())
            ends.push_back(nodes[item.slot].offset + QPointF(nodes[item.slot].centreX, p / 2));
    }
    const std::vector<int> cells = holesAround(parentX, columns, rows, ends);
    if (cells.empty())
        return false;
    for (std::size_t b = 0; b < blockSlots.size(); ++b)
        nodes[blockSlots[b]].offset =
            blockCorner + QPointF(cells[b] % columns * p, cells[b] / columns * p);
    return true;
}

std::vector<int> TreeLayout::holesAround(qreal parentX, int columns, int rows,
                                         const std::vector<QPointF>& ends)
{
    const qreal p = pitch();
    const qreal clear = sizes.diameter / 2 + 1;
    // Calls visit with each cell of a grid with its top-left corner there
    // that the edge from `from` to `to` passes over: in each row above the
    // end only the few cells around where the edge crosses it can.
    const auto eachOver = [&](QPointF corner, QPointF from, QPointF to, auto&& visit) {
        const QPointF along = to - from;
        const qreal reach = clear * std::sqrt(QPointF::dotProduct(along, along)) / along.y();
        for (int r = 0; r < rows; ++r) {
            const qreal y = corner.y() + r * p + p / 2;
            if (y > to.y() + clear)
                break;
            const qreal x = from.x() + along.x() * (y - from.y()) / along.y() - corner.x();
            const int first = std::max(0, int(std::ceil((x - reach) / p - 0.5)));
            const int last = std::min(columns - 1, int(std::floor((x + reach) / p - 0.5)));
            for (int c = first; c <= last; ++c) {
                if (passesNear(from, to, corner + QPointF(c * p + p / 2, y - corner.y()), clear))
                    visit(r * columns + c);
            }
        }
    };
    // Which cells the edge to each cell passes over depends only on the grid
    // and where the parent stands over it, which many blocks share.
    const qreal dx = parentX - blockCorner.x();
    const qreal dy = blockCorner.y();
    auto known = shadows.find({columns, rows, dx, dy});
    if (known == shadows.end()) {
        if (shadows.size() > 4096)
            shadows.clear();
        Shadows made;
        const QPointF parent(dx, p / 2 - dy);
        for (int cell = 0; cell < rows * columns; ++cell) {
            made.first.push_back(int(made.over.size()));
            const QPointF centre(cell % columns * p + p / 2, cell / columns * p + p / 2);
            eachOver(QPointF(), parent, centre, [&](int over) {
                if (over != cell)
                    made.over.push_back(over);
            });
        }
        made.first.push_back(int(made.over.size()));
        known = shadows.emplace(GridKey{columns, rows, dx, dy}, std::move(made)).first;
    }
    const Shadows& shade = known->second;
    const auto eachShaded = [&](int cell, auto&& visit) {
        for (int i = shade.first[cell]; i < shade.first[cell + 1]; ++i)
            visit(shade.over[i]);
    };
    // A cell is free when no edge to a lower row passes over it and, filling
    // from the top, its own edge passes over no end device placed above.
    // Failing that, filling from the bottom keeps the cells off the edges to
    // the end devices placed below, and the upper ones of those stay.
    const std::size_t needed = blockSlots.size();
    std::vector<char>& open = openCells;
    open.assign(std::size_t(rows * columns), 1);
    const QPointF parent(parentX, p / 2);
    for (const QPointF& end : ends)
        eachOver(blockCorner, parent, end, [&](int cell) { open[cell] = 0; });
    // The open cells in each row, to give up once the rest cannot do.
    std::vector<int>& inRow = openInRow;
    inRow.assign(std::size_t(rows), 0);
    std::size_t left = 0;
    for (int cell = 0; cell < rows * columns; ++cell) {
        inRow[cell / columns] += open[cell];
        left += open[cell];
    }
    if (left < needed)
        return {};
    std::vector<char>& marked = markedCells;
    std::vector<int> cells;
    for (bool upward : {false, true}) {
        // Taken cells from the top; from the bottom, the cells under an edge
        // to one taken.
        marked.assign(open.size(), 0);
        cells.clear();
        std::size_t ahead = left;
        for (int k = 0; k < rows && (upward || cells.size() < needed); ++k) {
            const int r = upward ? rows - 1 - k : k;
            if (cells.size() + ahead < needed)
                break;
            ahead -= std::size_t(inRow[r]);
            for (int cell = r * columns;
                 cell < (r + 1) * columns && (upward || cells.size() < needed); ++cell) {
                if (!open[cell] || marked[cell])
                    continue;
                if (upward) {
                    cells.push_back(cell);
                    eachShaded(cell, [&](int under) { marked[under] = 1; });
                    continue;
                }
                bool hides = false;
                eachShaded(cell, [&](int over) { hides = hides || marked[over]; });
                if (hides)
                    continue;
                cells.push_back(cell);
                marked[cell] = 1;
            }
        }
        if (cells.size() < needed)
            continue;
        if (upward) {
            std::sort(cells.begin(), cells.end());
            cells.resize(needed);
        }
        // An empty outer column would leave the subtree's rectangle wider
        // than its balls.
        if (std::none_of(cells.begin(), cells.end(),
                         [&](int cell) { return cell % columns == 0; }) ||
            std::none_of(cells.begin(), cells.end(),
                         [&](int cell) { return cell % columns == columns - 1; }))
            continue;
        return cells;
    }
    return {};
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
