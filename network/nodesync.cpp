#include "nodesync.h"

#include "nodedb.h"
#include "noderecord.h"

#include <algorithm>

namespace {
// The records the table changed since the last synchronisation that still carry one of marks,
// with their indexes, in table order.
QList<QPair<int, NodeRecord *>> markedRecords(std::initializer_list<int> marks)
{
    QList<QPair<int, NodeRecord *>> marked;
    const NodeTable &table = NodeDb::table();
    for (const TableChange &change : table.changes()) {
        if (std::find(marks.begin(), marks.end(), change.record->change) != marks.end())
            marked.append({table.indexOf(change.record), change.record});
    }
    std::sort(marked.begin(), marked.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    return marked;
}
} // namespace

QTime synchroniseAfterReport(NodeItemOperations &items)
{
    const NodeRecord *updated = nullptr;
    const NodeRecord *added = nullptr;
    // In index order, so that every new item goes in where its record stands.
    for (const auto &[index, record] : markedRecords({Added, Updated, Moved})) {
        switch (record->change) {
        case Added:
            items.addNodeItem(index);
            items.addEdgeItem(index, NodeDb::indexOfAddress(record->parentAddress));
            if (!added && record->nodeType != Placeholder)
                added = record;
            break;
        case Updated:
            if (!updated)
                updated = record;
            items.updateNodeItem(index);
            break;
        default:
            items.updateNodeItem(index);
            break;
        }
        record->change = NoChange;
    }

    // Read only now: refreshing an item online restarts its record's stamp.
    const NodeRecord *reporting = updated ? updated : added;
    const QTime reportTime = reporting ? reporting->lastSeen : QTime();

    for (;;) {
        const QList<QPair<int, NodeRecord *>> replaced = markedRecords({Replaced});
        if (replaced.isEmpty())
            break;
        const auto [index, record] = replaced.first();
        const int before = NodeDb::nodeCount();
        items.removeNodeItem(index);
        // Whatever did not go must not be offered again, or the pass would never end.
        if (NodeDb::nodeCount() >= before && NodeDb::table().indexOf(record) >= 0)
            record->change = NoChange;
    }
    NodeDb::table().clearChanges();
    return reportTime;
}

void removeSubtree(int index, const std::function<void(int)> &removeOne)
{
    NodeRecord *record = nullptr;
    if (!NodeDb::getNode(index, record))
        return;
    const int address = record->shortAddress;
    // A removal that leaves the table as it was would find the same child forever.
    for (int child = NodeDb::findChildIndex(index + 1, address); child > index;
         child = NodeDb::findChildIndex(index + 1, address)) {
        const int before = NodeDb::nodeCount();
        removeSubtree(child, removeOne);
        if (NodeDb::nodeCount() >= before)
            break;
    }
    removeOne(index);
}

void TableOnlyItems::removeNodeItem(int index)
{
    if (index < 1 || index >= NodeDb::nodeCount())
        return;
    removeSubtree(index, [](int i) { NodeDb::removeNode(i); });
}
