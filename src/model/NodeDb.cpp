#include "NodeDb.h"

#include <memory>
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

bool inList(int index)
{
    return index >= 0 && index < static_cast<int>(nodeList().size());
}

} // namespace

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
        if (list.empty() || list.front()->address != 0)
            list.insert(list.begin(), std::move(incoming));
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
    const int parentIndex = indexOfAddress(record->parentAddress);
    if (inList(parentIndex)) {
        parentX = list[parentIndex]->x;
        parentY = list[parentIndex]->y;
    }

    auto isSibling = [record](const std::unique_ptr<NodeRecord>& other) {
        return other.get() != record && other->depth == record->depth &&
               other->parentAddress == record->parentAddress;
    };
    int siblings = 0;
    for (const auto& other : list) {
        if (isSibling(other))
            ++siblings;
    }

    // Siblings and the newcomer are spread symmetrically, one grid step apart.
    int slotX = parentX - gridStep / 2 * siblings;
    for (const auto& other : list) {
        if (!isSibling(other))
            continue;
        other->x = slotX;
        slotX += gridStep;
        if (other->change != ChangeNew)
            other->change = ChangeMoved;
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
    list.erase(list.begin() + index);
    return true;
}

bool NodeDb::clearNodes()
{
    RecordList& list = nodeList();
    if (list.size() > 1)
        list.erase(list.begin() + 1, list.end());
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

void NodeDb::resetForTesting()
{
    nodeList().clear();
}

int NodeDb::findAddress(int address)
{
    const RecordList& list = nodeList();
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        if (list[i]->address == address)
            return i;
    }
    return -1;
}

// Before the first record of a deeper level or with a greater parent at the same level, so
// that siblings keep their arrival order.
int NodeDb::insertionIndex(int depth, int parentAddress)
{
    const RecordList& list = nodeList();
    int index = 0;
    while (index < static_cast<int>(list.size())) {
        const NodeRecord& other = *list[index];
        if (other.depth > depth || (other.depth == depth && other.parentAddress > parentAddress))
            break;
        ++index;
    }
    return index;
}
