#pragma once

#include <QtGlobal>
#include <optional>

// Monotonic milliseconds for node report ages. The wall clock may jump or
// wrap at midnight; this one does not. Tests pin it to age nodes at will.
namespace ReportClock {
qint64 nowMs();
void pin(std::optional<qint64> ms);
} // namespace ReportClock
