#pragma once

#include <QtGlobal>

// The ticks of one axis of a node's trend, worked out in whole units of the
// data (degrees, tenths of a volt, milliseconds), so that every label names
// a value the data can take and no two labels read the same.
struct TrendTicks
{
    qint64 first = 0; // the lowest tick, which is also the axis' low end
    qint64 step = 1;
    int count = 2; // ticks from the low end to the high end, both included

    qint64 last() const { return first + step * (count - 1); }
};

namespace TrendScale {
// Readings from low to high (in units), a unit of room above and below, the
// ends on whole steps of 1, 2 or 5 times a power of ten, at most maxIntervals
// steps between them.
TrendTicks readings(int low, int high, int maxIntervals);
// Milliseconds from low to high as the clock shows them (the time zone's
// offset added), the ends on whole seconds, minutes or hours that a clock
// reads well.
TrendTicks times(qint64 lowMs, qint64 highMs, int maxIntervals);
} // namespace TrendScale
