/*
 * Counts line events with one atomic per counter. counts() and reset() go through the counters one
 * by one, so an event counted meanwhile may or may not be included.
 */
#include "link/LinkHealth.h"

LinkHealth::Counts LinkHealth::counts() const
{
    constexpr auto relaxed = std::memory_order_relaxed;
    Counts c;
    c.reports = reports.load(relaxed);
    c.goodFrames = goodFrames.load(relaxed);
    c.damagedFrames = damagedFrames.load(relaxed);
    c.unknownCommands = unknownCommands.load(relaxed);
    c.bytesDropped = bytesDropped.load(relaxed);
    c.messagesDropped = messagesDropped.load(relaxed);
    return c;
}

void LinkHealth::reset()
{
    for (auto* counter :
         {&reports, &goodFrames, &damagedFrames, &unknownCommands, &bytesDropped, &messagesDropped})
        counter->store(0, std::memory_order_relaxed);
}

void LinkHealth::countCut(LineCut::Status status, int bytes)
{
    switch (status) {
    case LineCut::Ok:
        add(goodFrames);
        break;
    case LineCut::BadFcs:
        add(damagedFrames);
        break;
    case LineCut::Dropped:
        // Only dropped runs count by size; a frame adds one whatever its length.
        add(bytesDropped, bytes);
        break;
    // Already counted as Ok when it was cut; countUnknown() adds the verdict.
    case LineCut::Unknown:
        break;
    }
}
