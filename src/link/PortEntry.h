#pragma once

#include <QString>

// The port chooser shows "description (name)"; these build and read back
// such entries.
QString portEntry(const QString& description, const QString& portName);

// The text inside the entry's last pair of parentheses, or "" when it has none.
QString portNameFromEntry(const QString& entry);

// Orders names with runs of digits compared by value: ttyACM2 before ttyACM10.
bool naturalLess(const QString& a, const QString& b);
