#pragma once

#include "model/NodeList.h"
#include "view/NetworkView.h"
#include "view/Node.h"

// Merges one report into the node list, as the decoder does.
inline int report(NodeList& nodes, int address, int temperature = 20, int voltageTenths = 33)
{
    auto* record = new NodeRecord;
    record->address = address;
    record->temperature = temperature;
    record->voltageTenths = voltageTenths;
    return nodes.insertOrUpdate(record, true);
}

inline NodeRecord* recordOf(const NodeList& nodes, int address)
{
    return nodes.recordOf(address);
}

inline Node* itemOf(const NetworkView& view, int address)
{
    for (const NodeItemEntry& entry : view.entries()) {
        if (entry.node->address() == address)
            return entry.node;
    }
    return nullptr;
}
