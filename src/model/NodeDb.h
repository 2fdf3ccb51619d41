#pragma once

#include <QList>
#include <cstddef>
#include <cstdint>

// Role of a node in the tree, derived from its address.
enum NodeRole {
    RoleUnclassified = 0,
    RoleSink = 1,
    RoleRouter = 2,
    RolePlaceholder = 3,
    RoleEndDevice = 4,
};

// What the view still has to apply for a record.
enum RecordChange {
    ChangeNone = 0,
    ChangeNew = 1,
    ChangeValues = 2,
    ChangeMoved = 3,
};

struct NodeRecord
{
    int depth = 0;
    int parentAddress = 0;
    int address = 0;
    int role = RoleUnclassified;
    int temperature = 0;
    int voltageTenths = 0;
    int x = 0;
    int y = 0;
    int change = ChangeNone;

    // Records come from one pool, side by side: the update pass reads every
    // record's change after each report, and scattered over the heap among
    // the items they would each cost a cache miss.
    static void* operator new(std::size_t size);
    static void operator delete(void* record, std::size_t size) noexcept;
};

// Cheap handle on the one process-wide node list. Index 0 is the sink.
class NodeDb
{
public:
    NodeDb();
    virtual ~NodeDb();

    // Takes ownership of the record in every case; returns its index.
    int insertOrUpdate(NodeRecord* record, bool addAncestors);
    bool deriveAncestry(quint16 address, int& role, int& depth, QList<int>& ancestors) const;
    void addPlaceholders(const QList<int>& ancestors);
    void placeNode(NodeRecord* record);

    bool nodeAt(int index, NodeRecord*& record) const;
    bool setPosition(int index, int x, int y);
    bool removeNode(int index);
    bool clearNodes();
    int indexOfChild(int from, int parentAddress) const;
    int indexOfAddress(int address) const;
    int count() const;
    // The first index at or after `from` whose record has a change to apply;
    // count() when there is none.
    int indexOfChange(int from) const;

    // Empties the whole list, the sink's record included, so each test starts from nothing.
    static void resetForTesting();

private:
    static int findAddress(int address);
    static void forgetAddress(const NodeRecord* record);
    static int insertionIndex(int depth, int parentAddress);

    static const quint16 blockSize[6];
};
