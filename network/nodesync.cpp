/*
 * Carries the table's change marks over to the items in two passes, then answers with the report's
 * time. The first pass adds and refreshes, clearing each mark it handles; the second removes
 * replaced records, whose subtrees go through removeSubtree when the table-only items are used.
 * The time is read between the passes, because a removal shifts indexes and may delete the record.
 */
#include "nodesync.h"

#include "nodedb.h"
#include "noderecord.h"

QTime synchroniseAfterReport(NodeItemOperations &items)
{
    int updatedIndex = -1;
    int addedIndex = -1;
    NodeRecord *record = nullptr;
    for (int i = 0; NodeDb::getNode(i, record); ++i) {
        switch (record->change) {
        case Added:
            items.addNodeItem(i);
            // A parent that is not found gives index 0, so the edge then leads to the sink.
            items.addEdgeItem(i, NodeDb::indexOfAddress(record->parentAddress));
            record->change = NoChange;
            // Placeholders are entered on behalf of a report and are not its sender, so they
            // cannot supply the time.
            if (addedIndex < 0 && record->nodeType != Placeholder)
                addedIndex = i;
            break;
        case Updated:
        case Moved:
            if (record->change == Updated && updatedIndex < 0)
                updatedIndex = i;
            items.updateNodeItem(i);
            record->change = NoChange;
            break;
        default:
            break;
        }
    }

    // The reporting node's record carries the report's own stamp: handled or logged time.
    QTime reportTime;
    const int reportIndex = updatedIndex >= 0 ? updatedIndex : addedIndex;
    if (reportIndex >= 0 && NodeDb::getNode(reportIndex, record))
        reportTime = record->lastSeen;

    // The index stays put after a removal, since the next record slides into its place.
    for (int i = 0; NodeDb::getNode(i, record);) {
        if (record->change != Replaced) {
            ++i;
            continue;
        }
        const int before = NodeDb::nodeCount();
        items.removeNodeItem(i);
        // Whatever did not go must not be offered again, or the pass would never end.
        if (NodeDb::nodeCount() >= before && NodeDb::getNode(i, record)
            && record->change == Replaced) {
            record->change = NoChange;
            ++i;
        }
    }
    return reportTime;
}

void removeSubtree(int index, const std::function<void(int)> &removeOne)
{
    NodeRecord *record = nullptr;
    if (!NodeDb::getNode(index, record))
        return;
    // findChildIndex gives 0 when no child is left, which is never above index and so ends the
    // loop.
    const int address = record->shortAddress;
    // A removal that leaves the table as it was would find the same child forever.
    for (int child = NodeDb::findChildIndex(index + 1, address); child > index;
         child = NodeDb::findChildIndex(index + 1, address)) {
        const int before = NodeDb::nodeCount();
        removeSubtree(child, removeOne);
        if (NodeDb::nodeCount() >= before)
            break;
    }
    // Only records after index have gone by now, so index still names this one.
    removeOne(index);
}

void TableOnlyItems::removeNodeItem(int index)
{
    if (index < 1 || index >= NodeDb::nodeCount())
        return;
    removeSubtree(index, [](int i) { NodeDb::removeNode(i); });
}
