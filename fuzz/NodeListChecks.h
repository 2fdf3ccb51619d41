#pragma once

#include <QString>

class NetworkView;
class NodeItemKeeper;
class NodeList;
class QGraphicsScene;

// What the rest of the program relies on in the node list: the sink alone at
// index 0, depth groups in ascending order, parents ascending within a group,
// every parent present before its children one level up, addresses unique.
// Returns a description of the first fault found, or an empty string.
QString nodeListFault(const NodeList& nodes);

// The items mirror the node list: one ball per record, an edge from every
// ball but the sink's to its parent's ball, each edge known to both its ends,
// and no other ball or edge in the scene.
// Returns a description of the first fault found, or an empty string.
QString itemsFault(const NodeList& nodes, const NodeItemKeeper& items, const QGraphicsScene& scene);

// The view's items mirror its node list (itemsFault()), each where its record
// places it.
QString viewFault(const NetworkView& view);
