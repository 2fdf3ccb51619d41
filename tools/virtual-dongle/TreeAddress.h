#pragma once

#include "model/TreeAddressing.h"

#include <QtGlobal>

// Forward side of the tree addressing: which addresses a parent hands to its
// children. The monitor only ever walks the other way (address to parent), so
// the simulated network is built from these rules on their own.
namespace TreeAddress {
using TreeAddressing::blockSize;
using TreeAddressing::maxChildren;
using TreeAddressing::maxDepth;
using TreeAddressing::maxEndDevices;
using TreeAddressing::maxRouters;

// Whether a router at this depth may have children of its own.
bool canHaveChildren(int depth);

// Address of router child k (0 .. maxRouters - 1) of a parent at the given depth.
quint16 routerChild(quint16 parent, int parentDepth, int k);

// Address of end device child n (0 .. maxEndDevices - 1) of a parent at the given depth.
quint16 endDeviceChild(quint16 parent, int parentDepth, int n);
} // namespace TreeAddress
