/*
 * Collects areas to repaint as marks on a grid of square tiles and turns the marks into a region
 * with few rectangles. add() marks tiles and counts each once; region() joins the marked ones
 * along a row, then joins equal rows downwards, unless isWhole() finds that the count has reached
 * the share at which the whole viewport is returned. Marks are not cleared, so one object serves
 * one round of gathering.
 */
#include "view/RepaintTiles.h"

#include <QList>

#include <algorithm>

namespace {
// Met past this share, the viewport is painted whole.
constexpr int wholeShareNumerator = 3;
// Of 100 tiles, 75 met are enough.
constexpr int wholeShareDenominator = 4;
} // namespace

// Counts round up, so a partial tile covers the rest: 1000 pixels in tiles of 64 make 16 columns,
// the last 40 wide. `this->tileSize` is the member, at least 1, not the raw parameter.
RepaintTiles::RepaintTiles(const QRect& viewport, int tileSize)
    : viewport(viewport), tileSize(std::max(1, tileSize)),
      columns(viewport.isEmpty() ? 0 : (viewport.width() + this->tileSize - 1) / this->tileSize),
      rows(viewport.isEmpty() ? 0 : (viewport.height() + this->tileSize - 1) / this->tileSize),
      met(std::size_t(columns) * std::size_t(rows), false)
{
}

void RepaintTiles::add(const QRect& area)
{
    // Clipping keeps the tile numbers below within the grid. right() and bottom() are the last
    // pixels inside, so an area from 0 and 64 wide ends at 63 and meets one tile.
    const QRect seen = area & viewport;
    if (seen.isEmpty())
        return;
    const int left = (seen.left() - viewport.left()) / tileSize;
    const int right = (seen.right() - viewport.left()) / tileSize;
    const int top = (seen.top() - viewport.top()) / tileSize;
    const int bottom = (seen.bottom() - viewport.top()) / tileSize;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            const std::size_t at = std::size_t(row) * std::size_t(columns) + std::size_t(column);
            if (!met[at]) {
                met[at] = true;
                ++metCount;
            }
        }
    }
}

bool RepaintTiles::isWhole() const
{
    // Without the first test an empty viewport, with 0 tiles of 0 met, would count as whole.
    return metCount > 0 &&
           qint64(metCount) * wholeShareDenominator >= qint64(columns) * rows * wholeShareNumerator;
}

QRegion RepaintTiles::region() const
{
    if (metCount == 0)
        return QRegion();
    if (isWhole())
        return QRegion(viewport);
    // Rows of tiles as bands sorted top to bottom, left to right, none
    // touching its neighbour: the form a region is built from directly. A
    // row met as the one above it widens that band instead.
    QList<QRect> rects;
    // Index of the first rectangle in the band that the next row may widen.
    qsizetype bandStart = 0;
    for (int row = 0; row < rows; ++row) {
        const int y = viewport.top() + row * tileSize;
        const int height = std::min(tileSize, viewport.bottom() + 1 - y);
        const std::size_t rowStart = std::size_t(row) * std::size_t(columns);
        const qsizetype rowFirst = rects.size();
        int column = 0;
        while (column < columns) {
            if (!met[rowStart + std::size_t(column)]) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < columns && met[rowStart + std::size_t(column)])
                ++column;
            const int x = viewport.left() + first * tileSize;
            const int width = std::min((column - first) * tileSize, viewport.right() + 1 - x);
            rects.append(QRect(x, y, width, height));
        }
        const qsizetype count = rects.size() - rowFirst;
        // The bottom edge is compared too, as a blank row in between must keep bands apart. In the
        // first row met the counts differ, so rects.at(-1) is never reached.
        const bool sameAsAbove =
            count > 0 && count == rowFirst - bandStart &&
            rects.at(rowFirst - 1).bottom() == y - 1 &&
            std::equal(rects.cbegin() + bandStart, rects.cbegin() + rowFirst,
                       rects.cbegin() + rowFirst, [](const QRect& above, const QRect& here) {
                           return above.left() == here.left() && above.width() == here.width();
                       });
        if (sameAsAbove) {
            for (qsizetype i = bandStart; i < rowFirst; ++i)
                rects[i].setBottom(y + height - 1);
            // `bandStart` stays, so a third equal row widens the same band: three rows of 64 end
            // at 191.
            rects.resize(rowFirst);
        } else if (count > 0) {
            bandStart = rowFirst;
        }
    }
    QRegion region;
    region.setRects(rects.constData(), int(rects.size()));
    return region;
}
