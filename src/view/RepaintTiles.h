#pragma once

#include <QRect>
#include <QRegion>

#include <vector>

// The parts of a viewport to paint again, gathered in tiles: the thousands of
// areas a glide of many nodes sweeps in one frame cost a pass over them, and
// come out as a region of a few dozen rectangles.
class RepaintTiles
{
public:
    static constexpr int defaultTileSize = 64;

    explicit RepaintTiles(const QRect& viewport, int tileSize = defaultTileSize);

    // The tiles this area meets are painted again; none outside the viewport.
    void add(const QRect& area);
    // The tiles met, each row's neighbours joined; the whole viewport once
    // most of it is met, as it then paints faster in one piece.
    QRegion region() const;
    // Whether so much is met that the region is the whole viewport: more
    // areas change nothing.
    bool isWhole() const;

private:
    QRect viewport;
    int tileSize;
    int columns;
    int rows;
    int metCount = 0;
    std::vector<bool> met;
};
