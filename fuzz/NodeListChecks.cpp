/*
 * Checks a node list, the items drawn for it and their positions against one another, and
 * describes the first mismatch as text. An empty string means that nothing was found. The list
 * check stands alone, while the view check runs the item check first and compares positions only
 * if that passes. The item check looks up each record's ball and edge by address, then compares
 * totals to catch leftovers that no record leads to. All of them only read the state they are
 * given.
 */
#include "NodeListChecks.h"

#include "model/NodeList.h"
#include "model/TreeAddressing.h"
#include "support/SceneItems.h"
#include "view/Edge.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QGraphicsScene>
#include <QSet>

namespace {
// Null when nodeAt() refuses the index, which is how nodeListFault() notices an empty list. The
// loops ask only for indexes below count() and dereference the result unchecked.
const NodeRecord* recordAt(const NodeList& nodes, int index)
{
    NodeRecord* record = nullptr;
    return nodes.nodeAt(index, record) ? record : nullptr;
}

QString where(int index, const NodeRecord& record)
{
    return QStringLiteral("index %1 (address %2, depth %3, parent %4)")
        .arg(index)
        .arg(record.address)
        .arg(record.depth)
        .arg(record.parentAddress);
}

// Index of the record with this address among the first `before` records, or -1.
int indexBefore(const NodeList& nodes, int address, int before)
{
    for (int i = 0; i < before; ++i) {
        if (recordAt(nodes, i)->address == address)
            return i;
    }
    return -1;
}
} // namespace

QString nodeListFault(const NodeList& nodes)
{
    const int count = nodes.count();
    const NodeRecord* sink = recordAt(nodes, 0);
    if (!sink)
        return QStringLiteral("the list is empty");
    if (sink->address != 0 || sink->role != NodeRole::Sink)
        return QStringLiteral("index 0 is not the sink: ") + where(0, *sink);

    // Starts with the sink's address, as the loop begins at index 1 and never inserts it.
    QSet<int> seen{0};
    for (int i = 1; i < count; ++i) {
        const NodeRecord& record = *recordAt(nodes, i);
        const NodeRecord& previous = *recordAt(nodes, i - 1);
        if (record.address < 1 || record.address > 0xFFFF)
            return QStringLiteral("address out of range at ") + where(i, record);
        if (seen.contains(record.address))
            return QStringLiteral("address listed twice at ") + where(i, record);
        seen.insert(record.address);
        if (record.depth < 1 || record.depth > TreeAddressing::maxDepth)
            return QStringLiteral("depth out of range at ") + where(i, record);
        if (record.role != NodeRole::Router && record.role != NodeRole::Placeholder &&
            record.role != NodeRole::EndDevice)
            return QStringLiteral("role %1 at ").arg(int(record.role)) + where(i, record);
        if (record.depth < previous.depth)
            return QStringLiteral("depth groups out of order at ") + where(i, record);
        // Equal parents pass, so siblings may stand in any order: at one depth, parents 1, 1, 5
        // are accepted, but 5 followed by 3 is not.
        if (record.depth == previous.depth && record.parentAddress < previous.parentAddress)
            return QStringLiteral("parents out of order at ") + where(i, record);
        // Only the records before i are searched, so a parent listed later counts as missing.
        // Following parents therefore always leads to a lower index and ends at the sink, without
        // cycles.
        const int parent = indexBefore(nodes, record.parentAddress, i);
        if (parent < 0)
            return QStringLiteral("parent missing or after its child at ") + where(i, record);
        if (recordAt(nodes, parent)->depth != record.depth - 1)
            return QStringLiteral("parent not one level up at ") + where(i, record);
    }
    return {};
}

QString itemsFault(const NodeList& db, const NodeItemKeeper& items, const QGraphicsScene& scene)
{
    // With equal counts and a different ball found for every record, no entry can be left over
    // without a record.
    if (items.count() != db.count())
        return QStringLiteral("%1 entries for %2 records").arg(items.count()).arg(db.count());

    int edgeEnds = 0;
    QSet<const Node*> shown;
    for (int i = 0; i < db.count(); ++i) {
        const NodeRecord& record = *recordAt(db, i);
        const Node* node = items.node(record.address);
        if (!node || node->address() != record.address || shown.contains(node))
            return QStringLiteral("entry does not show ") + where(i, record);
        shown.insert(node);
        // An edge is looked up by the address of its child end, so the sink, which has no parent,
        // must have none.
        const Edge* edge = items.edge(record.address);
        // For a sink with two children the lists hold 2 + 1 + 1 = 4 ends, which matches 2 * (3 -
        // 1) below.
        edgeEnds += int(node->edges().size());
        if (i == 0) {
            if (edge)
                return QStringLiteral("the sink has an edge");
            continue;
        }
        const Node* parent = items.node(record.parentAddress);
        if (!parent)
            continue; // a fault of the list, which nodeListFault() reports
        if (!edge || edge->sourceNode() != node || edge->destNode() != parent)
            return QStringLiteral("edge does not lead to the parent at ") + where(i, record);
        if (!node->edges().contains(edge) || !parent->edges().contains(edge))
            return QStringLiteral("edge unknown to one of its ends at ") + where(i, record);
    }
    // Each edge sits in the lists of its two ends; more means a deleted edge is still listed.
    if (edgeEnds != 2 * (items.count() - 1))
        return QStringLiteral("%1 edge ends listed for %2 edges")
            .arg(edgeEnds)
            .arg(items.count() - 1);
    // The overlays (selection, veil, the sink's state) are items too; only
    // balls and edges stand for nodes.
    const int drawn = shownItems(scene, Node::Type) + shownItems(scene, Edge::Type);
    // One ball per node and one edge per node but the sink: 3 nodes give 3 + 2 = 5 items. A
    // removed item still in the scene raises the total.
    if (drawn != 2 * items.count() - 1)
        return QStringLiteral("%1 items in the scene for %2 nodes").arg(drawn).arg(items.count());
    return {};
}

QString viewFault(const NetworkView& view)
{
    const NodeList& db = view.nodeList();
    // Has to come first: once it passes, every record has a ball, so the loop below can use node()
    // without a null check.
    if (const QString fault = itemsFault(db, view.items(), *view.scene()); !fault.isEmpty())
        return fault;
    // Items are placed from their records, and a drag is written back.
    for (int i = 0; i < db.count(); ++i) {
        const NodeRecord& record = *recordAt(db, i);
        const Node* node = view.items().node(record.address);
        // The conversion drops the fraction, so a ball at 12.7 matches a record at 12.
        const QPoint at(int(node->pos().x()), int(node->pos().y()));
        if (at != QPoint(record.x, record.y))
            return QStringLiteral("item at (%1, %2) for ").arg(at.x()).arg(at.y()) +
                   where(i, record) + QStringLiteral(" at (%1, %2)").arg(record.x).arg(record.y);
    }
    return {};
}
