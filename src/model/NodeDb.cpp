#include "NodeDb.h"

#include <QHash>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Tree addressing parameters: routers per parent and the deepest level a walk descends from.
constexpr int routersPerParent = 6;
constexpr int deepestParentLevel = 4;

constexpr int gridStep = 300;
constexpr int sinkHomeX = 0;
constexpr int sinkHomeY = -200;

using RecordList = std::vector<std::unique_ptr<NodeRecord>>;

// The one list every handle works on. Function-local so it exists before any static handle.
RecordList& nodeList()
{
    static RecordList list;
    return list;
}

// Each listed record by its address, which never changes once it is listed. A
// report has to find its node among thousands; a hash finds it at once, and
// only its index is then looked for, among plain pointers.
QHash<int, NodeRecord*>& recordsByAddress()
{
    static QHash<int, NodeRecord*> records;
    return records;
}

int indexOfRecord(const NodeRecord* record)
{
    const RecordList& list = nodeList();
    const auto found = std::find_if(list.cbegin(), list.cend(), [record](const auto& listed) {
        return listed.get() == record;
    });
    return found == list.cend() ? -1 : int(found - list.cbegin());
}

// The list is ordered by depth, then by parent address (see insertionIndex),
// so the records of one depth and parent stand together and are found by
// halving.
bool before(const std::unique_ptr<NodeRecord>& listed, std::pair<int, int> depthAndParent)
{
    return std::make_pair(listed->depth, listed->parentAddress) < depthAndParent;
}

bool after(std::pair<int, int> depthAndParent, const std::unique_ptr<NodeRecord>& listed)
{
    return depthAndParent < std::make_pair(listed->depth, listed->parentAddress);
}

bool inList(int index)
{
    return index >= 0 && index < static_cast<int>(nodeList().size());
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

// Cskip(d) for 20 children per parent, 6 of them routers, depth at most 5.
const quint16 NodeDb::blockSize[6] = {5181, 861, 141, 21, 1, 0};

NodeDb::NodeDb() = default;

NodeDb::~NodeDb() = default;

int NodeDb::insertOrUpdate(NodeRecord* record, bool addAncestors)
{
    std::unique_ptr<NodeRecord> incoming(record);
    if (!incoming)
        return 0;
    RecordList& list = nodeList();

    if (incoming->address == 0) {
        // Only the first sink record is kept: a second one would displace the view's sink item.
        if (list.empty() || list.front()->address != 0) {
            recordsByAddress().insert(0, incoming.get());
            list.insert(list.begin(), std::move(incoming));
        }
        return 0;
    }
    // Addresses are 16 bits on the air; anything else would be derived from a truncated value.
    if (incoming->address < 0 || incoming->address > 0xFFFF)
        return 0;

    const int existing = findAddress(incoming->address);
    if (existing >= 0) {
        if (incoming->role != RolePlaceholder) {
            NodeRecord& known = *list[existing];
            known.temperature = incoming->temperature;
            known.voltageTenths = incoming->voltageTenths;
            known.change = ChangeValues;
            if (known.role == RolePlaceholder && incoming->voltageTenths > 0)
                known.role = RoleRouter;
        }
        return existing;
    }

    QList<int> ancestors;
    deriveAncestry(static_cast<quint16>(incoming->address), incoming->role, incoming->depth,
                   ancestors);
    if (addAncestors)
        addPlaceholders(ancestors);
    incoming->change = ChangeNew;
    incoming->parentAddress = ancestors.last();
    placeNode(incoming.get());

    const int index = insertionIndex(incoming->depth, incoming->parentAddress);
    recordsByAddress().insert(incoming->address, incoming.get());
    list.insert(list.begin() + index, std::move(incoming));
    return index;
}

bool NodeDb::deriveAncestry(quint16 address, int& role, int& depth, QList<int>& ancestors) const
{
    const int target = address;
    int parent = 0;
    ancestors.append(parent);

    for (int level = 0; level <= deepestParentLevel; ++level) {
        const int block = blockSize[level];
        const int endDeviceStart = parent + routersPerParent * block + 1;
        if (target >= endDeviceStart) {
            depth = level + 1;
            if (role != RolePlaceholder)
                role = RoleEndDevice;
            return true;
        }
        // Only address 0 can lie at or below the parent; it has no place in the tree.
        if (target <= parent)
            return false;
        const int blockStart = parent + 1 + (target - parent - 1) / block * block;
        if (target == blockStart) {
            depth = level + 1;
            if (role != RolePlaceholder)
                role = RoleRouter;
            return true;
        }
        ancestors.append(blockStart);
        parent = blockStart;
    }
    return false;
}

void NodeDb::addPlaceholders(const QList<int>& ancestors)
{
    for (int i = 1; i < ancestors.size(); ++i) {
        auto placeholder = std::make_unique<NodeRecord>();
        placeholder->address = ancestors[i];
        placeholder->role = RolePlaceholder;
        insertOrUpdate(placeholder.release(), false);
    }
}

void NodeDb::placeNode(NodeRecord* record)
{
    const RecordList& list = nodeList();
    int parentX = sinkHomeX;
    int parentY = sinkHomeY;
    // A parent that is not listed counts as the first record, the sink.
    const NodeRecord* parent = recordsByAddress().value(record->parentAddress);
    if (!parent && !list.empty())
        parent = list.front().get();
    if (parent) {
        parentX = parent->x;
        parentY = parent->y;
    }

    const auto key = std::make_pair(record->depth, record->parentAddress);
    const auto first = std::lower_bound(list.begin(), list.end(), key, before);
    const auto last = std::upper_bound(first, list.end(), key, after);
    const int siblings = int(
        std::count_if(first, last, [record](const auto& other) { return other.get() != record; }));

    // Siblings and the newcomer are spread symmetrically, one grid step apart.
    int slotX = parentX - gridStep / 2 * siblings;
    for (auto other = first; other != last; ++other) {
        if (other->get() == record)
            continue;
        (*other)->x = slotX;
        slotX += gridStep;
        if ((*other)->change != ChangeNew)
            (*other)->change = ChangeMoved;
    }
    record->x = slotX;
    record->y = parentY + gridStep;
}

bool NodeDb::nodeAt(int index, NodeRecord*& record) const
{
    if (!inList(index))
        return false;
    record = nodeList()[index].get();
    return true;
}

bool NodeDb::setPosition(int index, int x, int y)
{
    if (!inList(index))
        return false;
    NodeRecord& node = *nodeList()[index];
    node.x = x;
    node.y = y;
    return true;
}

bool NodeDb::removeNode(int index)
{
    if (index < 1 || !inList(index))
        return false;
    RecordList& list = nodeList();
    forgetAddress(list[index].get());
    list.erase(list.begin() + index);
    return true;
}

bool NodeDb::clearNodes()
{
    RecordList& list = nodeList();
    if (list.size() > 1) {
        for (auto record = list.begin() + 1; record != list.end(); ++record)
            forgetAddress(record->get());
        list.erase(list.begin() + 1, list.end());
    }
    return true;
}

int NodeDb::indexOfChild(int from, int parentAddress) const
{
    const RecordList& list = nodeList();
    for (int i = qMax(from, 0); i < static_cast<int>(list.size()); ++i) {
        // The sink's own parent field is 0, yet it is nobody's child.
        if (list[i]->parentAddress == parentAddress && list[i]->address != 0)
            return i;
    }
    return 0;
}

int NodeDb::indexOfAddress(int address) const
{
    return qMax(findAddress(address), 0);
}

int NodeDb::count() const
{
    return static_cast<int>(nodeList().size());
}

int NodeDb::indexOfChange(int from) const
{
    const RecordList& list = nodeList();
    const auto found =
        std::find_if(list.cbegin() + qBound(0, from, count()), list.cend(),
                     [](const auto& record) { return record->change != ChangeNone; });
    return int(found - list.cbegin());
}

void NodeDb::resetForTesting()
{
    nodeList().clear();
    recordsByAddress().clear();
}

int NodeDb::findAddress(int address)
{
    const NodeRecord* record = recordsByAddress().value(address);
    return record ? indexOfRecord(record) : -1;
}

void NodeDb::forgetAddress(const NodeRecord* record)
{
    QHash<int, NodeRecord*>& records = recordsByAddress();
    const auto found = records.constFind(record->address);
    if (found != records.constEnd() && found.value() == record)
        records.erase(found);
}

// Before the first record of a deeper level or with a greater parent at the same level, so
// that siblings keep their arrival order.
int NodeDb::insertionIndex(int depth, int parentAddress)
{
    const RecordList& list = nodeList();
    const auto at =
        std::upper_bound(list.begin(), list.end(), std::make_pair(depth, parentAddress), after);
    return int(at - list.begin());
}
