#pragma once

#include <QHash>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

// The items of a layer by the square cells of the scene that their boxes
// cover, so that a paint of a few small areas looks at the items there, not
// at all of them. A moved item is only noted: many nodes gliding move on
// every frame, and those frames paint the whole view; the grid follows when
// a paint looks in it.
template <typename Item> class SceneGrid
{
public:
    // Cells `cellSize` scene units a side; an item whose box covers more
    // than `mostCells` of them is looked at in every lookup instead.
    SceneGrid(qreal cellSize, qint64 mostCells) : cellSize(cellSize), mostCells(mostCells) {}

    // The item is new, or its box changed.
    void moved(Item* item) { stale.insert(item); }
    void remove(Item* item)
    {
        stale.remove(item);
        const auto found = cellsOfItem.constFind(item);
        if (found == cellsOfItem.cend())
            return;
        place(item, *found, false);
        cellsOfItem.erase(found);
    }

    // The cells these areas of the scene cover, and how many those are.
    QList<QRect> cellsOf(const QList<QRectF>& areas, qint64* count) const
    {
        QList<QRect> cells;
        cells.reserve(areas.size());
        *count = 0;
        for (const QRectF& area : areas) {
            cells.append(cellsOf(area));
            *count += qint64(cells.constLast().width()) * cells.constLast().height();
        }
        return cells;
    }

    // Hands `visit` each item in these cells (one in several, as often),
    // and each too large for cells; `boxOf` tells the box of an item that
    // moved.
    template <typename BoxOf, typename Visit>
    void forEachIn(const QRect& cells, const BoxOf& boxOf, const Visit& visit)
    {
        regrid(boxOf);
        for (int row = cells.top(); row <= cells.bottom(); ++row) {
            for (int column = cells.left(); column <= cells.right(); ++column) {
                const auto found = byCell.constFind(cellKey(column, row));
                if (found == byCell.cend())
                    continue;
                for (Item* item : *found)
                    visit(item);
            }
        }
        for (Item* item : std::as_const(large))
            visit(item);
    }

    // Where the items in these cells, and those too large for cells, stand
    // in a layer's order of drawing, in that order.
    template <typename BoxOf>
    std::vector<qsizetype> orderedIn(const QList<QRect>& cells, const BoxOf& boxOf,
                                     const QHash<Item*, qsizetype>& order)
    {
        std::vector<qsizetype> places;
        for (const QRect& each : cells)
            forEachIn(each, boxOf, [&](Item* item) { places.push_back(order.value(item)); });
        inDrawingOrder(places);
        return places;
    }

    // Sorted, each once: an item in several cells met is drawn once.
    static void inDrawingOrder(std::vector<qsizetype>& places)
    {
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
    }

    // Where these items stand in a layer's order of drawing, in that order.
    static std::vector<qsizetype> ordered(const QSet<Item*>& items,
                                          const QHash<Item*, qsizetype>& order)
    {
        std::vector<qsizetype> places;
        places.reserve(items.size());
        for (Item* item : items)
            places.push_back(order.value(item));
        std::sort(places.begin(), places.end());
        return places;
    }

private:
    static qint64 cellKey(int column, int row)
    {
        // Shifted unsigned: cells left of or above the origin have negative numbers.
        return qint64((quint64(quint32(column)) << 32) | quint32(row));
    }

    QRect cellsOf(const QRectF& area) const
    {
        if (area.isEmpty())
            return QRect();
        const auto cell = [this](qreal at) { return int(std::floor(at / cellSize)); };
        return QRect(QPoint(cell(area.left()), cell(area.top())),
                     QPoint(cell(area.right()), cell(area.bottom())));
    }

    void place(Item* item, const QRect& cells, bool add)
    {
        // An item across the network would take hundreds of cells, and move
        // in each whenever it does.
        if (qint64(cells.width()) * cells.height() > mostCells) {
            if (add)
                large.insert(item);
            else
                large.remove(item);
            return;
        }
        for (int row = cells.top(); row <= cells.bottom(); ++row) {
            for (int column = cells.left(); column <= cells.right(); ++column) {
                const qint64 key = cellKey(column, row);
                if (add) {
                    byCell[key].insert(item);
                    continue;
                }
                const auto found = byCell.find(key);
                if (found == byCell.end())
                    continue;
                found->remove(item);
                if (found->isEmpty())
                    byCell.erase(found);
            }
        }
    }

    template <typename BoxOf> void regrid(const BoxOf& boxOf)
    {
        for (Item* item : std::as_const(stale)) {
            const QRect cells = cellsOf(boxOf(item));
            QRect& was = cellsOfItem[item];
            if (cells == was)
                continue;
            place(item, was, false);
            place(item, cells, true);
            was = cells;
        }
        stale.clear();
    }

    qreal cellSize;
    qint64 mostCells;
    QHash<Item*, QRect> cellsOfItem;
    QHash<qint64, QSet<Item*>> byCell;
    QSet<Item*> large;
    QSet<Item*> stale;
};
