/*
 * Joins a port's description and name into one entry, cuts the name back out, and orders names by
 * walking both strings in step, number against number.
 */
#include "link/PortEntry.h"

QString portEntry(const QString& description, const QString& portName)
{
    return description + QStringLiteral(" (") + portName + u')';
}

QString portNameFromEntry(const QString& entry)
{
    // Searching from the end passes over parentheses in the description: "Dongle (v2) (ttyACM0)"
    // gives ttyACM0.
    const qsizetype close = entry.lastIndexOf(u')');
    if (close < 0)
        return QString();
    const qsizetype open = entry.lastIndexOf(u'(', close);
    if (open < 0)
        return QString();
    return entry.mid(open + 1, close - open - 1);
}

namespace {
// Skips leading zeros so that runs compare by value without overflowing.
qsizetype digitRunEnd(const QString& s, qsizetype& i)
{
    // The last digit stays, so 000 still leaves one 0 to compare.
    while (i < s.size() - 1 && s[i] == u'0' && s[i + 1].isDigit())
        ++i;
    qsizetype end = i;
    while (end < s.size() && s[end].isDigit())
        ++end;
    return end;
}
} // namespace

bool naturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype endA = digitRunEnd(a, i);
            const qsizetype endB = digitRunEnd(b, j);
            // Without leading zeros the longer run is the larger number; runs of equal length
            // compare digit by digit.
            if (endA - i != endB - j)
                return endA - i < endB - j;
            const int order =
                QStringView(a).mid(i, endA - i).compare(QStringView(b).mid(j, endB - j));
            if (order != 0)
                return order < 0;
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name is used up, and the one with less left comes first; a01 and a1 count as equal.
    return a.size() - i < b.size() - j;
}
