/*
 * Finds an axis' ticks by trying ever larger steps until the range, rounded outwards to whole
 * steps, needs no more intervals than allowed. readings and times supply a range and a function
 * for the next step, and fit does the search for both.
 */
#include "view/TrendScale.h"

#include <algorithm>
#include <array>

namespace {
// Division rounds towards zero, which lifts a negative value: -7 by 5 gives -5, so one more step
// down makes -10.
qint64 floorTo(qint64 value, qint64 step)
{
    const qint64 down = value / step * step;
    return down > value ? down - step : down;
}

qint64 ceilTo(qint64 value, qint64 step)
{
    const qint64 up = value / step * step;
    return up < value ? up + step : up;
}

// The first step of the ladder that spans low..high in at most maxIntervals.
template <typename Ladder>
TrendTicks fit(qint64 low, qint64 high, int maxIntervals, Ladder nextStep)
{
    maxIntervals = std::max(1, maxIntervals);
    // A ladder answers 0 with its first step and must keep growing, or this loop would not end.
    for (qint64 step = nextStep(0);; step = nextStep(step)) {
        const qint64 first = floorTo(low, step);
        // A single value still gets a step to stand in.
        const qint64 last = std::max(ceilTo(high, step), first + step);
        const qint64 intervals = (last - first) / step;
        if (intervals <= maxIntervals)
            return {first, step, int(intervals) + 1};
    }
}
} // namespace

namespace TrendScale {

// For 20 to 23 the range is 19 to 24: five intervals of 1, or, when only four are allowed, three
// of 2 from 18 to 24.
TrendTicks readings(int low, int high, int maxIntervals)
{
    // 1, 2, 5, 10, 20, 50, ...
    return fit(qint64(low) - 1, qint64(high) + 1, maxIntervals, [](qint64 step) -> qint64 {
        if (step == 0)
            return 1;
        // The largest power of ten within the step: 50 gives 10 and mantissa 5, so 100 follows.
        qint64 decade = 1;
        while (decade * 10 <= step)
            decade *= 10;
        const qint64 mantissa = step / decade;
        return mantissa == 1 ? 2 * decade : mantissa == 2 ? 5 * decade : 10 * decade;
    });
}

TrendTicks times(qint64 lowMs, qint64 highMs, int maxIntervals)
{
    constexpr qint64 second = 1000;
    constexpr qint64 minute = 60 * second;
    constexpr qint64 hour = 60 * minute;
    static constexpr std::array<qint64, 21> clockSteps = {
        second,      2 * second, 5 * second, 10 * second, 15 * second, 20 * second, 30 * second,
        minute,      2 * minute, 3 * minute, 5 * minute,  10 * minute, 15 * minute, 20 * minute,
        30 * minute, hour,       2 * hour,   3 * hour,    4 * hour,    6 * hour,    12 * hour};
    return fit(lowMs, std::max(lowMs, highMs), maxIntervals, [](qint64 step) -> qint64 {
        const auto* next = std::upper_bound(clockSteps.begin(), clockSteps.end(), step);
        // Past half a day, whole multiples of half a day.
        return next != clockSteps.end() ? *next : step + clockSteps.back();
    });
}

} // namespace TrendScale
