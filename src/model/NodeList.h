#pragma once

#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <cstddef>
#include <memory>
#include <vector>

#include "model/TreeLayout.h"

Q_DECLARE_LOGGING_CATEGORY(lsmModel)

// Role of a node in the tree, derived from its address.
enum class NodeRole {
    Unclassified = 0,
    Sink = 1,
    Router = 2,
    Placeholder = 3,
    EndDevice = 4,
};

struct NodeRecord
{
    int depth = 0;
    int parentAddress = 0;
    int address = 0;
    NodeRole role = NodeRole::Unclassified;
    int temperature = 0;
    int voltageTenths = 0;
    int x = 0;
    int y = 0;
    // ReportClock time of the last report; a placeholder has none.
    qint64 reportedMs = 0;

    // Records come from one pool, side by side: placing a newcomer walks its
    // siblings, and scattered over the heap among the items they would each
    // cost a cache miss.
    static void* operator new(std::size_t size);
    static void operator delete(void* record, std::size_t size) noexcept;
};

// The nodes heard from, ordered by depth, then parent, then arrival; index 0
// is the sink. One owner hands it to whoever shows or reads it; they learn of
// changes from its signals, which name a node by its address (indices shift as
// nodes come and go).
class NodeList : public QObject
{
    Q_OBJECT

public:
    explicit NodeList(QObject* parent = nullptr);
    ~NodeList() override;

    // Takes ownership of the record in every case; returns its index, or -1
    // when the record was not listed.
    int insertOrUpdate(NodeRecord* record, bool addAncestors);
    // One report as decoded off the line, with the missing ancestors added.
    void applyReport(quint16 address, int temperature, int voltageTenths);
    static bool deriveAncestry(quint16 address, NodeRole& role, int& depth, QList<int>& ancestors);
    void addPlaceholders(const QList<int>& ancestors);
    void placeNode(NodeRecord* record);

    bool nodeAt(int index, NodeRecord*& record) const;
    // The listed record with this address, or nullptr.
    NodeRecord* recordOf(int address) const;
    bool setPosition(int index, int x, int y);
    // A silent router kept for its children: a placeholder without values.
    bool emptyRouter(int index);
    bool removeNode(int index);
    // One tick of the removal timer: routers silent for longer than timeoutMs
    // that still have children are emptied; the first other silent node is
    // removed (one a tick). Returns the address of the node removed, or -1.
    int ageNodes(int timeoutMs);
    bool clearNodes();
    // -1 when there is none.
    int indexOfChild(int from, int parentAddress) const;
    int indexOfAddress(int address) const;
    int count() const { return int(records.size()); }

    // Arranged, the tree is laid out tidily (see TreeLayout): every join or
    // leave places the nodes that must move, and they are announced as moved.
    // Otherwise each newcomer's siblings are spread under their parent. Off
    // until turned on; turning it on arranges the whole tree around the pins.
    void setArranged(bool on);
    bool isArranged() const { return arranged; }
    // Lays the whole tree out afresh, whichever placement is in force; the
    // arranged tree is laid out around the pinned nodes if they are kept.
    void arrange(bool keepPins = false);
    // A node the user placed keeps its place where it now stands, also after
    // it left and came back, until it is unpinned or the tree is arranged
    // without pins; arranged, the others make room around it.
    void pin(int address);
    void unpin(int address);
    bool isPinned(int address) const { return pins.contains(address); }
    // Address -> place of every pin, also of nodes not listed now.
    const QHash<int, QPoint>& pinnedPlaces() const { return pins; }
    // Pins as they were kept: listed nodes go to their places at once.
    void setPins(const QHash<int, QPoint>& places);
    // Width over height of the shape the arranged tree aims for.
    void setLayoutAspect(qreal ratio);

signals:
    void nodeAdded(int address);
    void valuesChanged(int address);
    // Placement moved an already listed record to make room for a sibling.
    void nodeMoved(int address);
    void nodeRemoved(int address);
    // A silent router became a placeholder kept for its children.
    void nodeSilenced(int address);
    void pinned(int address, QPoint place);
    void unpinned(int address);
    // Every node but the sink is gone.
    void cleared();

private:
    int indexOfRecord(const NodeRecord* record) const;
    void forgetAddress(const NodeRecord* record);
    int insertionIndex(int depth, int parentAddress) const;
    // Moves the records the layout placed anew, but not the pinned ones, and
    // announces each move but the newcomer's.
    void takeLayout(const QVector<quint16>& placed, int newcomer);
    // Nudges a newly placed record off any spot another record holds.
    void keepOffOthers(NodeRecord* record) const;

    std::vector<std::unique_ptr<NodeRecord>> records;
    // Each listed record by its address, which never changes once it is
    // listed. A report has to find its node among thousands; a hash finds it
    // at once, and only its index is then looked for, among plain pointers.
    QHash<int, NodeRecord*> recordsByAddress;
    // Kept current while arranged; arrange() builds it anew from the list.
    TreeLayout layout;
    QHash<int, QPoint> pins;
    bool arranged = false;
};
