#pragma once

#include "noderecord.h"
#include "stackprofile.h"

#include <QHash>
#include <QList>
#include <QMultiHash>

#include <functional>
#include <memory>
#include <vector>

// How one feed of reports places new nodes: by tree addressing, or through the parents the
// reports carry. Follows the ping responses of that feed; neither flag is ever set back.
struct PlacementRules
{
    bool treeAddressing = true;
    bool keepRouterFields = false;

    void follow(quint16 code);
    // Places as new rules would after a ping response with profile's code (tree addressing
    // while none was seen), whatever these rules saw before: a log without a ping response is
    // read under the profile the program last saw, for placement as for parsing.
    void followShared(const StackProfile &profile);
};

// One record that a call changed, with the fields a merge touched; the mark is in the record.
struct TableChange
{
    NodeRecord *record = nullptr;
    NodeFields fields;
};

// The node table: owns the records, keeps them in the drawing order (depth groups, parents
// ascending), finds a node by its address and a row of siblings by its parent in constant time,
// and lists what each report changed. GUI thread.
class NodeTable
{
public:
    NodeTable();
    ~NodeTable();
    NodeTable(const NodeTable &) = delete;
    NodeTable &operator=(const NodeTable &) = delete;

    StackProfile &profile() { return m_profile; }
    const StackProfile &profile() const { return m_profile; }

    // Takes ownership of record in every case; returns the record that now stands for the node.
    // An address-0 record goes in at the front only while no sink stands there; otherwise a
    // report from address 0 lends the sink its temperature and voltage, and a second sink is
    // dropped.
    NodeRecord *addOrUpdate(NodeRecord *record, const PlacementRules &rules,
                            bool addMissingParents);

    int count() const { return int(m_order.size()); }
    // The records in table order: index 0 the sink.
    const QList<NodeRecord *> &records() const { return m_order; }
    NodeRecord *at(int index) const;
    // Position of record in table order, -1 when it is not in the table; O(log n).
    int indexOf(const NodeRecord *record) const;
    // The first record in table order with that address, or null.
    NodeRecord *find(int address) const;
    // The records that name address as their parent, in table order within each row.
    QList<NodeRecord *> children(int address) const { return m_children.value(address); }
    bool hasChildren(int address) const { return !m_children.value(address).isEmpty(); }

    // Deletes record and takes it out of the table.
    void remove(NodeRecord *record);
    // Deletes record with every record after it that names it as parent, descendants first;
    // beforeDelete sees each one just before it goes.
    void removeSubtree(NodeRecord *record,
                       const std::function<void(NodeRecord *)> &beforeDelete = {});
    // Deletes every record but the one at index 0.
    void clear();
    // Deletes every record, the sink included.
    void reset();
    // Enters the sink record (address 0, at (0, -200)); returns it.
    NodeRecord *enterSink();

    // The table as it stands, every record copied whole, for a checkpoint.
    struct Snapshot
    {
        std::vector<std::unique_ptr<NodeRecord>> records;
        StackProfile profile;
        QHash<int, qint64> depthRank;
        qint64 nextRank = 0;
        qint64 nextSequence = 0;
        qint64 frontSequence = 0;
    };
    [[nodiscard]] Snapshot snapshot() const;
    // Replaces every record with copies of the snapshot's; the table then places new records as
    // it did when the snapshot was taken.
    void restore(const Snapshot &snapshot);

    // What the calls since the last clearChanges() changed, in the order they changed it.
    const QList<TableChange> &changes() const { return m_changes; }
    void clearChanges() { m_changes.clear(); }

private:
    void mark(NodeRecord *record, ChangeMark change, NodeFields fields = {});
    NodeRecord *enterAddressZero(NodeRecord *record);
    NodeRecord *mergeInto(NodeRecord *existing, NodeRecord *record, const PlacementRules &rules);
    void treePath(NodeRecord *record, QList<int> &path) const;
    void reportedPath(NodeRecord *record, QList<int> &path, const PlacementRules &rules) const;
    NodeRecord *firstWithAddressAfter(int address, const NodeRecord *after) const;
    void addMissingParentsOf(int self, const QList<int> &path, const PlacementRules &rules);
    void placeSiblings(NodeRecord *record);
    void insert(NodeRecord *record);
    void forget(NodeRecord *record);
    bool before(const NodeRecord *a, const NodeRecord *b) const;

    static quint64 rowKey(int depth, int parent)
    {
        return quint64(quint32(depth)) << 32 | quint32(parent);
    }

    StackProfile m_profile;
    QList<NodeRecord *> m_order;
    QMultiHash<int, NodeRecord *> m_byAddress;
    QHash<int, QList<NodeRecord *>> m_children;
    QHash<quint64, QList<NodeRecord *>> m_rows;
    // Depth groups stand in the order each depth first occurred; an emptied depth starts anew
    // at the end.
    QHash<int, qint64> m_depthRank;
    QHash<int, int> m_depthCount;
    qint64 m_nextRank = 0;
    qint64 m_nextSequence = 0;
    qint64 m_frontSequence = 0;
    QList<TableChange> m_changes;
};
