#pragma once

#include "stackprofile.h"

#include <QList>

struct NodeRecord;

// A handle on the process-wide node table: tree arithmetic, placement and change marks.
// Every holder has its own handle; the list behind them is shared. GUI thread only.
class NodeDb
{
public:
    NodeDb();
    virtual ~NodeDb();

    void setProfile(quint16 code);
    // Places as a new handle would after a ping response with the shared profile's code (tree
    // addressing while none was seen), whatever this handle saw before: a log without a ping
    // response is read under the profile the program last saw, for placement as for parsing.
    void followSharedProfile();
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

    bool usesTreeAddressing() const { return treeAddressing; }
    bool keepsRouterFields() const { return keepRouterFields; }

private:
    void treePath(NodeRecord *record, QList<int> &path) const;
    void reportedPath(NodeRecord *record, QList<int> &path) const;
    void classifyByReport(NodeRecord *record) const;
    void addMissingParentsOf(const QList<int> &path);
    void placeSiblings(NodeRecord *record);
    int mergeIntoNode(int index, NodeRecord *record);
    int enterAddressZero(NodeRecord *record);
    static int insertionIndex(const NodeRecord *record);

    bool treeAddressing = true;
    bool keepRouterFields = false;

    static QList<NodeRecord *> nodes;
};
