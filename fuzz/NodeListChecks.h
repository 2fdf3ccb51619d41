#pragma once

#include <QString>

class NetworkView;
class NodeList;

// What the rest of the program relies on in the node list: the sink alone at
// index 0, depth groups in ascending order, parents ascending within a group,
// every parent present before its children one level up, addresses unique.
// Returns a description of the first fault found, or an empty string.
QString nodeListFault(const NodeList& nodes);

// The view's entries mirror its node list index by index: one node item per
// record, where the record places it, an edge from every node but the sink to
// its parent's item, each edge known to both its ends, and nothing else left
// in the scene.
// Returns a description of the first fault found, or an empty string.
QString viewFault(const NetworkView& view);
