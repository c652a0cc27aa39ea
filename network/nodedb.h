#pragma once

#include "nodetable.h"
#include "stackprofile.h"

struct NodeRecord;

// The index-based face of the node table: insertion index by depth then parent, index 0 the
// sink, lookups that find nothing returning 0. Each holder keeps its own placement rules; the
// table behind the faces is one. GUI thread only.
class NodeDb
{
public:
    NodeDb();
    virtual ~NodeDb();

    void setProfile(quint16 code);
    static StackProfile &stackProfile();

    // Takes ownership of record in every case; returns the index that now stands for the node.
    // An address-0 record goes in at index 0 only while no sink stands there; otherwise a report
    // from address 0 lends the sink its temperature and voltage, and a second sink is dropped.
    int addOrUpdateNode(NodeRecord *record, bool addMissingParents);

    static bool getNode(int index, NodeRecord *&record);
    static bool setNodePosition(int index, int x, int y);
    static bool removeNode(int index);
    static bool clearNodes();
    static int findChildIndex(int from, int parentAddress);
    static int indexOfAddress(int address);
    static int nodeCount();
    // Deletes every record, the sink included, for a fresh start before a new sink is entered.
    static void resetNodes();
    // Enters the sink record (address 0, at (0, -200)) as the view does at construction;
    // returns its index, 0.
    int enterSink();

    static NodeTable &table();

    bool usesTreeAddressing() const { return rules.treeAddressing; }
    bool keepsRouterFields() const { return rules.keepRouterFields; }

private:
    PlacementRules rules;
};
