#include "model/NodeList.h"

#include "model/ReportClock.h"
#include "model/TreeAddressing.h"

#include <QPoint>

#include <algorithm>
#include <cstdlib>
#include <mutex>

Q_LOGGING_CATEGORY(lsmModel, "lsm.model", QtInfoMsg)

namespace {

// A walk from the sink descends through parents at these levels at most.
constexpr int deepestParentLevel = TreeAddressing::maxDepth - 1;

constexpr int gridStep = 300;
constexpr int sinkHomeX = 0;
constexpr int sinkHomeY = -200;

using Listed = std::unique_ptr<NodeRecord>;

// The list is ordered by depth, then by parent address (see insertionIndex),
// so the records of one depth and parent stand together and are found by
// halving.
bool before(const Listed& listed, std::pair<int, int> depthAndParent)
{
    return std::make_pair(listed->depth, listed->parentAddress) < depthAndParent;
}

bool after(std::pair<int, int> depthAndParent, const Listed& listed)
{
    return depthAndParent < std::make_pair(listed->depth, listed->parentAddress);
}

} // namespace

namespace {

// Fixed-size slots in blocks that are never given back; freed slots are
// reused first. Never destroyed, so that records freed during static
// destruction still have somewhere to go.
class RecordPool
{
public:
    void* take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!freeSlots) {
            blocks.push_back(std::make_unique<Slot[]>(slotsPerBlock));
            Slot* block = blocks.back().get();
            for (int i = 0; i < slotsPerBlock; ++i) {
                block[i].next = freeSlots;
                freeSlots = &block[i];
            }
        }
        Slot* slot = freeSlots;
        freeSlots = slot->next;
        return slot;
    }

    void give(void* memory)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto* slot = static_cast<Slot*>(memory);
        slot->next = freeSlots;
        freeSlots = slot;
    }

private:
    union Slot {
        Slot* next;
        alignas(NodeRecord) unsigned char record[sizeof(NodeRecord)];
    };
    static constexpr int slotsPerBlock = 512;

    std::mutex mutex;
    std::vector<std::unique_ptr<Slot[]>> blocks;
    Slot* freeSlots = nullptr;
};

RecordPool& recordPool()
{
    static auto* pool = new RecordPool;
    return *pool;
}

// AddressSanitizer only sees records that come from the heap one by one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool pooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool pooled = false;
#else
constexpr bool pooled = true;
#endif
#else
constexpr bool pooled = true;
#endif

} // namespace

void* NodeRecord::operator new(std::size_t size)
{
    if (!pooled || size != sizeof(NodeRecord))
        return ::operator new(size);
    return recordPool().take();
}

void NodeRecord::operator delete(void* record, std::size_t size) noexcept
{
    if (!record)
        return;
    if (!pooled || size != sizeof(NodeRecord))
        ::operator delete(record);
    else
        recordPool().give(record);
}

NodeList::NodeList(QObject* parent) : QObject(parent) {}

NodeList::~NodeList() = default;

int NodeList::insertOrUpdate(NodeRecord* record, bool addAncestors)
{
    std::unique_ptr<NodeRecord> incoming(record);
    if (!incoming)
        return -1;

    if (incoming->address == 0) {
        // Only the first sink record is kept: a second one would displace the view's sink item.
        if (!records.empty() && records.front()->address == 0)
            return 0;
        recordsByAddress.insert(0, incoming.get());
        records.insert(records.begin(), std::move(incoming));
        emit nodeAdded(0);
        return 0;
    }
    // Addresses are 16 bits on the air; anything else would be derived from a truncated value.
    if (incoming->address < 0 || incoming->address > 0xFFFF)
        return -1;

    if (NodeRecord* known = recordsByAddress.value(incoming->address)) {
        if (incoming->role != NodeRole::Placeholder) {
            known->temperature = incoming->temperature;
            known->voltageTenths = incoming->voltageTenths;
            if (known->role == NodeRole::Placeholder && incoming->voltageTenths > 0)
                known->role = NodeRole::Router;
            // A placeholder that reports no voltage still has not been heard from.
            if (known->role != NodeRole::Placeholder)
                known->reportedMs = ReportClock::nowMs();
            emit valuesChanged(known->address);
        }
        return indexOfRecord(known);
    }

    QList<int> ancestors;
    deriveAncestry(static_cast<quint16>(incoming->address), incoming->role, incoming->depth,
                   ancestors);
    if (addAncestors)
        addPlaceholders(ancestors);
    incoming->parentAddress = ancestors.last();
    if (!arranged)
        placeNode(incoming.get());

    // A placeholder ages from its arrival too, to go with its last child.
    incoming->reportedMs = ReportClock::nowMs();
    const int address = incoming->address;
    if (arranged)
        layout.insert(quint16(address), quint16(incoming->parentAddress),
                      incoming->role == NodeRole::EndDevice);
    const int index = insertionIndex(incoming->depth, incoming->parentAddress);
    recordsByAddress.insert(address, incoming.get());
    records.insert(records.begin() + index, std::move(incoming));
    if (arranged)
        takeLayout(layout.update(), address);
    qCDebug(lsmModel, "node 0x%04X added under 0x%04X", unsigned(address),
            unsigned(records[index]->parentAddress));
    emit nodeAdded(address);
    return index;
}

void NodeList::applyReport(quint16 address, int temperature, int voltageTenths)
{
    auto* record = new NodeRecord;
    record->address = address;
    record->temperature = temperature;
    record->voltageTenths = voltageTenths;
    insertOrUpdate(record, true);
}

bool NodeList::deriveAncestry(quint16 address, NodeRole& role, int& depth, QList<int>& ancestors)
{
    const int target = address;
    int parent = 0;
    ancestors.append(parent);

    for (int level = 0; level <= deepestParentLevel; ++level) {
        const int block = TreeAddressing::blockSize(level);
        const int endDeviceStart = parent + TreeAddressing::maxRouters * block + 1;
        if (target >= endDeviceStart) {
            depth = level + 1;
            if (role != NodeRole::Placeholder)
                role = NodeRole::EndDevice;
            return true;
        }
        // Only address 0 can lie at or below the parent; it has no place in the tree.
        if (target <= parent)
            return false;
        const int blockStart = parent + 1 + (target - parent - 1) / block * block;
        if (target == blockStart) {
            depth = level + 1;
            if (role != NodeRole::Placeholder)
                role = NodeRole::Router;
            return true;
        }
        ancestors.append(blockStart);
        parent = blockStart;
    }
    return false;
}

void NodeList::addPlaceholders(const QList<int>& ancestors)
{
    for (int i = 1; i < ancestors.size(); ++i) {
        auto placeholder = std::make_unique<NodeRecord>();
        placeholder->address = ancestors[i];
        placeholder->role = NodeRole::Placeholder;
        insertOrUpdate(placeholder.release(), false);
    }
}

void NodeList::placeNode(NodeRecord* record)
{
    int parentX = sinkHomeX;
    int parentY = sinkHomeY;
    // A parent that is not listed counts as the first record, the sink.
    const NodeRecord* parent = recordsByAddress.value(record->parentAddress);
    if (!parent && !records.empty())
        parent = records.front().get();
    if (parent) {
        parentX = parent->x;
        parentY = parent->y;
    }
    if (const auto pin = pins.constFind(record->address); pin != pins.constEnd()) {
        record->x = pin->x();
        record->y = pin->y();
        keepOffOthers(record);
        return;
    }

    const auto key = std::make_pair(record->depth, record->parentAddress);
    const auto first = std::lower_bound(records.begin(), records.end(), key, before);
    const auto last = std::upper_bound(first, records.end(), key, after);
    const int siblings = int(
        std::count_if(first, last, [record](const auto& other) { return other.get() != record; }));

    // Siblings and the newcomer are spread symmetrically, one grid step apart.
    // A sibling's new slot can lie on a cousin as much as the newcomer's can;
    // left to right, each keeps off the others as they then stand.
    int slotX = parentX - gridStep / 2 * siblings;
    for (auto other = first; other != last; ++other) {
        NodeRecord* sibling = other->get();
        if (sibling == record || pins.contains(sibling->address))
            continue;
        const QPoint was(sibling->x, sibling->y);
        sibling->x = slotX;
        slotX += gridStep;
        keepOffOthers(sibling);
        if (QPoint(sibling->x, sibling->y) != was)
            emit nodeMoved(sibling->address);
    }
    record->x = slotX;
    record->y = parentY + gridStep;
    keepOffOthers(record);
}

void NodeList::keepOffOthers(NodeRecord* record) const
{
    // Closer than this in both directions, two balls may touch or overlap.
    constexpr int apart = 110;
    // The places taken in the newcomer's band, left to right; then the first
    // free one at or right of its own. One pass over the list, whatever the
    // number of nodes stacked there.
    std::vector<int> taken;
    for (const auto& other : records) {
        if (other.get() != record && std::abs(other->y - record->y) < apart)
            taken.push_back(other->x);
    }
    std::sort(taken.begin(), taken.end());
    for (auto x = std::lower_bound(taken.cbegin(), taken.cend(), record->x - apart + 1);
         x != taken.cend() && *x < record->x + apart; ++x)
        record->x = *x + apart;
}

void NodeList::takeLayout(const QVector<quint16>& placed, int newcomer)
{
    for (quint16 address : placed) {
        NodeRecord* record = recordsByAddress.value(address);
        // A pinned newcomer goes to its pin; the others stay where the user
        // has them, also while a drag has not ended.
        if (!record || (pins.contains(address) && address != newcomer))
            continue;
        const QPoint at = layout.position(address).toPoint();
        if (record->x == at.x() && record->y == at.y())
            continue;
        record->x = at.x();
        record->y = at.y();
        if (address != newcomer)
            emit nodeMoved(address);
    }
}

void NodeList::setArranged(bool on)
{
    if (on == arranged)
        return;
    arranged = on;
    if (arranged)
        arrange(true);
}

void NodeList::arrange(bool keepPins)
{
    if (!keepPins) {
        const QList<int> forgotten = pins.keys();
        pins.clear();
        for (int address : forgotten) {
            layout.unpin(quint16(address));
            emit unpinned(address);
        }
    }
    // Built anew from the list, which is ordered parents first: whatever was
    // taken out of the list behind the layout's back is forgotten too.
    layout.clear();
    for (const auto& record : records) {
        if (record->address != 0)
            layout.insert(quint16(record->address), quint16(record->parentAddress),
                          record->role == NodeRole::EndDevice);
    }
    layout.arrangeAll();
    QVector<quint16> all;
    all.reserve(count());
    for (const auto& record : records)
        all.append(quint16(record->address));
    takeLayout(all, -1);
}

void NodeList::pin(int address)
{
    const NodeRecord* record = recordsByAddress.value(address);
    if (!record)
        return;
    const QPoint place(record->x, record->y);
    pins.insert(address, place);
    layout.pin(quint16(address), place);
    if (arranged)
        takeLayout(layout.update(), -1);
    emit pinned(address, place);
}

void NodeList::unpin(int address)
{
    if (!pins.remove(address))
        return;
    layout.unpin(quint16(address));
    // Back where the tidy tree has it.
    if (arranged)
        takeLayout(layout.update(), -1);
    emit unpinned(address);
}

void NodeList::setPins(const QHash<int, QPoint>& places)
{
    for (auto pin = places.begin(); pin != places.end(); ++pin) {
        if (pin.key() < 0 || pin.key() > 0xFFFF)
            continue;
        pins.insert(pin.key(), pin.value());
        layout.pin(quint16(pin.key()), pin.value());
        emit pinned(pin.key(), pin.value());
        NodeRecord* record = recordsByAddress.value(pin.key());
        if (!record || arranged || QPoint(record->x, record->y) == pin.value())
            continue;
        record->x = pin->x();
        record->y = pin->y();
        keepOffOthers(record);
        emit nodeMoved(record->address);
    }
    if (arranged)
        takeLayout(layout.update(), -1);
}

void NodeList::setLayoutAspect(qreal ratio)
{
    if (ratio > 0)
        layout.setAspectRatio(ratio);
}

bool NodeList::nodeAt(int index, NodeRecord*& record) const
{
    if (index < 0 || index >= count())
        return false;
    record = records[index].get();
    return true;
}

NodeRecord* NodeList::recordOf(int address) const
{
    return recordsByAddress.value(address);
}

bool NodeList::setPosition(int index, int x, int y)
{
    NodeRecord* record = nullptr;
    if (!nodeAt(index, record))
        return false;
    record->x = x;
    record->y = y;
    return true;
}

bool NodeList::emptyRouter(int index)
{
    NodeRecord* record = nullptr;
    if (index < 1 || !nodeAt(index, record))
        return false;
    // Every tick finds it silent again; only the first empties it.
    if (record->role == NodeRole::Placeholder && record->temperature == 0 &&
        record->voltageTenths == 0)
        return true;
    record->role = NodeRole::Placeholder;
    record->temperature = 0;
    record->voltageTenths = 0;
    emit valuesChanged(record->address);
    emit nodeSilenced(record->address);
    return true;
}

int NodeList::ageNodes(int timeoutMs)
{
    const qint64 now = ReportClock::nowMs();
    for (int i = 1; i < count(); ++i) {
        const NodeRecord& record = *records[i];
        if (now - record.reportedMs <= timeoutMs)
            continue;
        if (indexOfChild(0, record.address) < 0) {
            qCDebug(lsmModel, "node 0x%04X silent for %lld ms", unsigned(record.address),
                    now - record.reportedMs);
            const int address = record.address;
            removeNode(i);
            return address;
        }
        // Kept for its children, shown as an empty router.
        if (record.role == NodeRole::Router || record.role == NodeRole::Placeholder)
            emptyRouter(i);
    }
    return -1;
}

bool NodeList::removeNode(int index)
{
    if (index < 1 || index >= count())
        return false;
    const int address = records[index]->address;
    forgetAddress(records[index].get());
    records.erase(records.begin() + index);
    // Refused while the node still has children in the layout; arrange()
    // builds the layout anew from the list.
    if (arranged && layout.remove(quint16(address)))
        takeLayout(layout.update(), -1);
    qCDebug(lsmModel, "node 0x%04X removed", unsigned(address));
    emit nodeRemoved(address);
    return true;
}

bool NodeList::clearNodes()
{
    if (records.size() > 1) {
        for (auto record = records.begin() + 1; record != records.end(); ++record)
            forgetAddress(record->get());
        records.erase(records.begin() + 1, records.end());
    }
    layout.clear();
    layout.update();
    qCDebug(lsmModel, "all nodes but the sink removed");
    emit cleared();
    return true;
}

int NodeList::indexOfChild(int from, int parentAddress) const
{
    // The node timer asks this of every silent node: a tight walk over the pointers.
    const int size = count();
    for (int i = qMax(from, 0); i < size; ++i) {
        const NodeRecord& record = *records[size_t(i)];
        // The sink's own parent field is 0, yet it is nobody's child.
        if (record.parentAddress == parentAddress && record.address != 0)
            return i;
    }
    return -1;
}

int NodeList::indexOfAddress(int address) const
{
    const NodeRecord* record = recordsByAddress.value(address);
    return record ? indexOfRecord(record) : -1;
}

int NodeList::indexOfRecord(const NodeRecord* record) const
{
    const auto found = std::find_if(records.cbegin(), records.cend(), [record](const auto& listed) {
        return listed.get() == record;
    });
    return found == records.cend() ? -1 : int(found - records.cbegin());
}

void NodeList::forgetAddress(const NodeRecord* record)
{
    const auto found = recordsByAddress.constFind(record->address);
    if (found != recordsByAddress.constEnd() && found.value() == record)
        recordsByAddress.erase(found);
}

// Before the first record of a deeper level or with a greater parent at the same level, so
// that siblings keep their arrival order.
int NodeList::insertionIndex(int depth, int parentAddress) const
{
    const auto at = std::upper_bound(records.begin(), records.end(),
                                     std::make_pair(depth, parentAddress), after);
    return int(at - records.begin());
}
