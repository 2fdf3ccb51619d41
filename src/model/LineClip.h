/*
 * Narrows a range of the line's parameter, 0 at its start and 1 at its end, against the
 * rectangle's four edges.
 */
#pragma once

#include <QLineF>
#include <QRectF>
#include <QtGlobal>
#include <algorithm>

// Cuts the line to the part inside the rectangle (Liang-Barsky); false when
// no part is inside.
inline bool clipLine(QLineF& line, const QRectF& area)
{
    const qreal dx = line.dx(), dy = line.dy();
    qreal enter = 0, leave = 1;
    const qreal towards[4] = {-dx, dx, -dy, dy};
    const qreal room[4] = {line.x1() - area.left(), area.right() - line.x1(),
                           line.y1() - area.top(), area.bottom() - line.y1()};
    for (int side = 0; side < 4; ++side) {
        // Parallel to this edge, so there is no crossing to divide for.
        if (qFuzzyIsNull(towards[side])) {
            if (room[side] < 0)
                return false;
            continue;
        }
        // From x = -10 to 10 with left at 0, t = -10 / -20 = 0.5 raises enter.
        const qreal t = room[side] / towards[side];
        if (towards[side] < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
    }
    // Equal values pass: a line touching a corner becomes a single point.
    if (enter > leave)
        return false;
    line = QLineF(line.pointAt(enter), line.pointAt(leave));
    return true;
}
