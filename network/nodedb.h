#pragma once

#include "nodetable.h"
#include "stackprofile.h"

struct NodeRecord;

// The index face of a node table: insertion index by depth then parent, index 0 the sink,
// lookups that find nothing returning 0. Each face keeps its own placement rules. Indexes cost
// a binary search; the model and the views go by address instead. GUI thread only.
class NodeDb
{
public:
    explicit NodeDb(NodeTable &table);
    virtual ~NodeDb();

    void setProfile(quint16 code);
    // Places as a new face would after a ping response with the table's profile code (tree
    // addressing while none was seen), whatever this face saw before.
    void followSharedProfile() { m_rules.followShared(m_table.profile()); }
    StackProfile &stackProfile() { return m_table.profile(); }

    // Takes ownership of record in every case; returns the index that now stands for the node.
    // An address-0 record goes in at index 0 only while no sink stands there; otherwise a report
    // from address 0 lends the sink its temperature and voltage, and a second sink is dropped.
    int addOrUpdateNode(NodeRecord *record, bool addMissingParents);

    bool getNode(int index, NodeRecord *&record) const;
    bool setNodePosition(int index, int x, int y);
    bool removeNode(int index);
    bool clearNodes();
    int findChildIndex(int from, int parentAddress) const;
    int indexOfAddress(int address) const;
    int nodeCount() const { return m_table.count(); }
    // Deletes every record, the sink included, for a fresh start before a new sink is entered.
    void resetNodes();
    // Enters the sink record (address 0, at (0, -200)); returns its index, 0.
    int enterSink();

    bool usesTreeAddressing() const { return m_rules.treeAddressing; }
    bool keepsRouterFields() const { return m_rules.keepRouterFields; }

private:
    NodeTable &m_table;
    PlacementRules m_rules;
};
