#pragma once

#include <QtGlobal>
#include <optional>

// Monotonic milliseconds for node report ages. The wall clock may jump or
// wrap at midnight; this one does not. Tests pin it to age nodes at will.
// A replay drives it with the recorded time, so nodes age as they did then.
namespace ReportClock {
qint64 nowMs();
void pin(std::optional<qint64> ms);
// From now on the clock reads `epochMs`, a recorded time, until release().
void follow(qint64 epochMs);
void release();
bool isFollowing();
// The wall-clock time shown beside a report: the recorded one during a replay.
qint64 wallMs();
} // namespace ReportClock
