#pragma once

#include "NetworkView.h"
#include "Node.h"
#include "NodeDb.h"

// Merges one report into the node list, as the decoder does.
inline int report(int address, int temperature = 20, int voltageTenths = 33)
{
    auto* record = new NodeRecord;
    record->address = address;
    record->temperature = temperature;
    record->voltageTenths = voltageTenths;
    return NodeDb().insertOrUpdate(record, true);
}

inline NodeRecord* recordOf(int address)
{
    NodeRecord* record = nullptr;
    NodeDb db;
    const int index = db.indexOfAddress(address);
    return db.nodeAt(index, record) && record->address == address ? record : nullptr;
}

inline Node* itemOf(const NetworkView& view, int address)
{
    for (const NodeItemEntry& entry : view.entries()) {
        if (entry.node->address() == address)
            return entry.node;
    }
    return nullptr;
}
