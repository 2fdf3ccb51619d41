#pragma once

#include <QtNumeric>
#include <limits>

// Times read from a file may sit anywhere in qint64: sums and differences of
// them stop at the ends instead of wrapping.
inline qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum;
    if (!qAddOverflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

inline qint64 saturatingSub(qint64 a, qint64 b)
{
    qint64 difference;
    if (!qSubOverflow(a, b, &difference))
        return difference;
    return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}
