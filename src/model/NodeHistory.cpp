/*
 * Gathers each node's reports into running statistics and a ring of its latest readings. An added
 * report updates the statistics first and is then stored as a compact reading, timed from a base
 * that all nodes share. The statistics go on covering reports whose readings the ring has already
 * overwritten.
 */
#include "model/NodeHistory.h"

#include "model/NodeList.h"

#include <algorithm>
#include <limits>

namespace {
// A plain cast would wrap: 40000 is stored as 32767 instead of a negative number.
qint16 clamped16(int value)
{
    return qint16(std::clamp<int>(value, std::numeric_limits<qint16>::min(),
                                  std::numeric_limits<qint16>::max()));
}
} // namespace

// There is one interval fewer than reports: three reports over 10000 ms give 5000.
qint64 NodeStats::meanIntervalMs() const
{
    return reports > 1 ? (lastReportMs - firstSeenMs) / (reports - 1) : 0;
}

double NodeStats::meanTemperature() const
{
    return reports > 0 ? double(temperatureSum) / reports : 0.0;
}

double NodeStats::meanVoltageTenths() const
{
    return reports > 0 ? double(voltageSum) / reports : 0.0;
}

NodeHistory::NodeHistory(NodeList& list, QObject* parent) : QObject(parent)
{
    connect(&list, &NodeList::cleared, this, &NodeHistory::clear);
    connect(&list, &NodeList::nodeRemoved, this, &NodeHistory::remove);
}

void NodeHistory::add(int address, qint64 timeMs, int temperature, int voltageTenths)
{
    if (!haveBase) {
        baseMs = timeMs;
        haveBase = true;
    }
    Track& track = nodes[address];
    NodeStats& s = track.stats;
    // The first report sets the extremes, or the initial zeros would stay as a false minimum or
    // maximum.
    if (s.reports == 0) {
        s.firstSeenMs = timeMs;
        s.minTemperature = s.maxTemperature = temperature;
        s.minVoltageTenths = s.maxVoltageTenths = voltageTenths;
    }
    s.lastReportMs = timeMs;
    ++s.reports;
    s.minTemperature = std::min(s.minTemperature, temperature);
    s.maxTemperature = std::max(s.maxTemperature, temperature);
    s.minVoltageTenths = std::min(s.minVoltageTenths, voltageTenths);
    s.maxVoltageTenths = std::max(s.maxVoltageTenths, voltageTenths);
    // The sums take the values as given; only the stored reading is clamped.
    s.temperatureSum += temperature;
    s.voltageSum += voltageTenths;

    // 32 bits of milliseconds reach 24 days either side of the first reading.
    const qint64 offset = std::clamp<qint64>(timeMs - baseMs, std::numeric_limits<qint32>::min(),
                                             std::numeric_limits<qint32>::max());
    const NodeReading reading{qint32(offset), clamped16(temperature), clamped16(voltageTenths)};
    std::vector<NodeReading>& ring = track.ring;
    // Capacity doubles from 8 to 512 and then stops at 1000.
    if (int(ring.size()) < readingsKept) {
        // Grown by hand so that a full ring holds exactly what it keeps.
        if (ring.size() == ring.capacity())
            ring.reserve(std::min<size_t>(std::max<size_t>(8, ring.capacity() * 2), readingsKept));
        ring.push_back(reading);
    } else {
        // The 1001st reading replaces slot 0 and makes slot 1 the oldest.
        ring[size_t(track.oldest)] = reading;
        track.oldest = (track.oldest + 1) % readingsKept;
    }
}

// The pointer leads into the hash, so don't keep it across calls that add or remove nodes.
const NodeStats* NodeHistory::stats(int address) const
{
    const auto found = nodes.constFind(address);
    return found == nodes.cend() ? nullptr : &found->stats;
}

std::vector<NodeReading> NodeHistory::readings(int address) const
{
    std::vector<NodeReading> result;
    const auto found = nodes.constFind(address);
    if (found == nodes.cend())
        return result;
    const std::vector<NodeReading>& ring = found->ring;
    result.reserve(ring.size());
    // With oldest at 3, slots 3 to 999 come first, then 0 to 2. Until the ring is full oldest is 0
    // and the second part is empty.
    result.insert(result.end(), ring.begin() + found->oldest, ring.end());
    result.insert(result.end(), ring.begin(), ring.begin() + found->oldest);
    return result;
}

void NodeHistory::clear()
{
    nodes.clear();
    // The next report sets a new base, so readings copied out before this no longer give their
    // right time through timeOf.
    haveBase = false;
}

void NodeHistory::remove(int address)
{
    nodes.remove(address);
}
