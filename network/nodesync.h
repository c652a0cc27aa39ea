#pragma once

#include <QTime>

#include <functional>

// What the synchronisation asks of whoever draws the node table: the view, or a table-only
// stand-in for headless use.
class NodeItemOperations
{
public:
    virtual ~NodeItemOperations() = default;
    virtual void addNodeItem(int index) = 0;
    virtual void addEdgeItem(int childIndex, int parentIndex) = 0;
    virtual void updateNodeItem(int index) = 0;
    // Removes the item at index together with the items of its descendants, and their records.
    virtual void removeNodeItem(int index) = 0;
};

// Consumes the table's change marks after one report: adds and refreshes items in index order,
// then removes replaced records with their descendants. Returns the time of the report (the
// last-seen stamp of the reporting node's record), or a null time when none was found.
QTime synchroniseAfterReport(NodeItemOperations &items);

// Walks the subtree of the record at index, descendants first: as long as a record after index
// names this node as its parent, its own subtree goes; then removeOne(index) runs, which must
// remove the record at index (and whatever item shows it). The view and the headless table
// remove subtrees through this one walk.
void removeSubtree(int index, const std::function<void(int)> &removeOne);

// Table-only item operations for headless runs: no items, the same record removals.
class TableOnlyItems : public NodeItemOperations
{
public:
    void addNodeItem(int) override { }
    void addEdgeItem(int, int) override { }
    void updateNodeItem(int) override { }
    void removeNodeItem(int index) override;
};
