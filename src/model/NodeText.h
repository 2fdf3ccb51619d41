#pragma once

#include "model/NodeList.h"

#include <QString>
#include <optional>

// How a node's values read, the same on the map, in the table and in the
// tooltips.
namespace NodeText {

// In hex, as the map shows it: 0x287C.
QString address(int address);
// Cut towards zero, not rounded: 21 C is 69 F and -1 C is 30 F.
int fahrenheit(int celsius);
// "25°C" or "77°F"; a placeholder, which has no reading, shows zero in either.
QString temperature(int celsius, NodeRole role, bool inCelsius);
QString voltage(int voltageTenths);
// "live", "silent" (heard from, now kept only for its children) or
// "placeholder" (an ancestor never heard from).
QString state(NodeRole role, bool reported);
QString role(NodeRole role);
// "12 s ago", "3 min ago", "2 h ago".
QString age(qint64 ageMs);

} // namespace NodeText

// A node address as typed: hex with or without 0x (0x287C, 287c) or decimal
// (10364). Empty text, anything else and values above 0xFFFF give nothing.
std::optional<int> parseNodeAddress(const QString& text);
