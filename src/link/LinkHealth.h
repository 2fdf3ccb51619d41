#pragma once

#include "link/LineCut.h"

#include <atomic>

// What the line brought since the last reset. The reader thread counts frames
// and dropped bytes while the GUI thread counts reports and reads it all:
// plain relaxed atomics, as each counter stands on its own.
class LinkHealth
{
public:
    struct Counts
    {
        qint64 reports = 0;
        qint64 goodFrames = 0;      // unknown commands included
        qint64 damagedFrames = 0;   // bad FCS
        qint64 unknownCommands = 0; // good frames the decoder could not read
        qint64 bytesDropped = 0;    // skipped or squeezed out of the receive buffer
        qint64 messagesDropped = 0; // from a broker, beyond what the inbox holds
    };

    Counts counts() const;
    void reset();

    // A cut as the reader makes it: Ok, BadFcs or Dropped.
    void countCut(LineCut::Status status, int bytes);
    void countReport() { add(reports); }
    void countUnknown() { add(unknownCommands); }
    void countMessagesDropped(qint64 count) { add(messagesDropped, count); }

private:
    static void add(std::atomic<qint64>& counter, qint64 by = 1)
    {
        counter.fetch_add(by, std::memory_order_relaxed);
    }

    std::atomic<qint64> reports{0};
    std::atomic<qint64> goodFrames{0};
    std::atomic<qint64> damagedFrames{0};
    std::atomic<qint64> unknownCommands{0};
    std::atomic<qint64> bytesDropped{0};
    std::atomic<qint64> messagesDropped{0};
};
