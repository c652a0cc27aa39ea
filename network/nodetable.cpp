#include "nodetable.h"

#include "protocol/messages.h"
#include "protocol/treeaddress.h"

#include <algorithm>
#include <utility>

namespace {
constexpr int rowSpacing = 300; // between siblings, and from a parent down to its children
constexpr int maxReportedHops = 5;

bool isSink(const NodeRecord *record)
{
    return record->shortAddress == 0 && record->nodeType == Sink;
}

bool atFront(const NodeRecord *record)
{
    return record->sequence < 0;
}
} // namespace

void PlacementRules::follow(quint16 code)
{
    if (!StackProfile::usesTreeAddressing(code))
        treeAddressing = false;
    if (StackProfile::keepsRouterFields(code))
        keepRouterFields = true;
}

void PlacementRules::followShared(const StackProfile &profile)
{
    treeAddressing = !profile.isSet() || profile.usesTreeAddressing();
    keepRouterFields = profile.isSet() && profile.keepsRouterFields();
}

NodeTable::NodeTable() = default;

NodeTable::~NodeTable()
{
    reset();
}

// Table order: records entered at the front first (the latest first), then depth groups in the
// order their depth occurred, parents ascending within a group, siblings in order of entry.
bool NodeTable::before(const NodeRecord *a, const NodeRecord *b) const
{
    if (atFront(a) || atFront(b))
        return atFront(a) && (!atFront(b) || a->sequence < b->sequence);
    if (a->depth != b->depth)
        return m_depthRank.value(a->depth) < m_depthRank.value(b->depth);
    if (a->parentAddress != b->parentAddress)
        return a->parentAddress < b->parentAddress;
    return a->sequence < b->sequence;
}

NodeRecord *NodeTable::at(int index) const
{
    return index >= 0 && index < m_order.size() ? m_order.at(index) : nullptr;
}

int NodeTable::indexOf(const NodeRecord *record) const
{
    if (!record)
        return -1;
    const auto found = std::lower_bound(
        m_order.cbegin(), m_order.cend(), record,
        [this](const NodeRecord *entry, const NodeRecord *key) { return before(entry, key); });
    return found != m_order.cend() && *found == record ? int(found - m_order.cbegin()) : -1;
}

NodeRecord *NodeTable::find(int address) const
{
    return firstWithAddressAfter(address, nullptr);
}

// The first record in table order with that address that stands after `after` (null: anywhere).
NodeRecord *NodeTable::firstWithAddressAfter(int address, const NodeRecord *after) const
{
    NodeRecord *first = nullptr;
    for (auto it = m_byAddress.constFind(address); it != m_byAddress.cend() && it.key() == address;
         ++it) {
        NodeRecord *candidate = it.value();
        if ((!after || before(after, candidate)) && (!first || before(candidate, first)))
            first = candidate;
    }
    return first;
}

void NodeTable::mark(NodeRecord *record, ChangeMark change, NodeFields fields)
{
    for (TableChange &entry : m_changes) {
        if (entry.record == record) {
            entry.fields |= fields;
            record->change = change;
            return;
        }
    }
    record->change = change;
    m_changes.append({record, fields});
}

NodeRecord *NodeTable::addOrUpdate(NodeRecord *record, const PlacementRules &rules,
                                   bool addMissingParents)
{
    if (record->shortAddress == 0)
        return enterAddressZero(record);

    // Usually one record per address; a replaced one stands beside the new one until it goes.
    QList<NodeRecord *> known = m_byAddress.values(record->shortAddress);
    if (known.size() > 1)
        std::sort(known.begin(), known.end(),
                  [this](const NodeRecord *a, const NodeRecord *b) { return before(a, b); });
    for (NodeRecord *existing : std::as_const(known)) {
        if (existing->reportedParent == record->reportedParent)
            return mergeInto(existing, record, rules);
        if (record->nodeType == Placeholder) {
            delete record;
            return existing;
        }
        mark(existing, Replaced);
    }

    QList<int> path;
    if (rules.treeAddressing)
        treePath(record, path);
    else
        reportedPath(record, path, rules);

    if (addMissingParents)
        addMissingParentsOf(record->shortAddress, path, rules);

    record->parentAddress = path.last();
    placeSiblings(record);
    insert(record);
    mark(record, Added);
    return record;
}

// The sink's record is the only one that may stand at the front; the dongle's own address in a
// report must not push a second record in front of it.
NodeRecord *NodeTable::enterAddressZero(NodeRecord *record)
{
    if (m_order.isEmpty() || !isSink(m_order.first())) {
        record->sequence = --m_frontSequence;
        insert(record);
        return record;
    }
    NodeRecord *sink = m_order.first();
    if (record->nodeType != Sink && record->nodeType != Placeholder) {
        sink->temperature = record->temperature;
        sink->voltage = record->voltage;
        sink->lastSeen = record->lastSeen;
        mark(sink, Updated, NodeField::Temperature | NodeField::Voltage | NodeField::Stamp);
    }
    delete record;
    return sink;
}

NodeRecord *NodeTable::mergeInto(NodeRecord *existing, NodeRecord *record,
                                 const PlacementRules &rules)
{
    if (record->nodeType != Placeholder) {
        NodeFields fields = NodeField::Stamp;
        if (existing->temperature != record->temperature)
            fields |= NodeField::Temperature;
        if (existing->voltage != record->voltage)
            fields |= NodeField::Voltage;
        if (existing->reportedParent != record->reportedParent)
            fields |= NodeField::ReportedParent;
        existing->voltage = record->voltage;
        existing->temperature = record->temperature;
        existing->reportedParent = record->reportedParent;
        // Every report is the node's latest word: a playback or replay has no other clock to
        // tell when a node last spoke.
        existing->lastSeen = record->lastSeen;
        if (existing->nodeType == Placeholder && record->temperature != 0) {
            existing->nodeType = Router;
            if (!rules.treeAddressing && !rules.keepRouterFields)
                existing->noSensorData = true;
            fields |= NodeField::Type;
        }
        mark(existing, Updated, fields);
    }
    delete record;
    return existing;
}

void NodeTable::treePath(NodeRecord *record, QList<int> &path) const
{
    Protocol::TreePosition position = Protocol::treePosition(quint16(record->shortAddress));
    if (record->nodeType != Placeholder)
        record->nodeType = position.router ? Router : Source;
    record->depth = position.depth;
    path = std::move(position.path);
}

namespace {
void classifyByReport(NodeRecord *record, const PlacementRules &rules)
{
    if (record->temperature == Protocol::NoReading && record->voltage == Protocol::NoReading) {
        record->nodeType = Router;
        if (!rules.keepRouterFields)
            record->noSensorData = true;
    } else {
        record->nodeType = Source;
    }
}
} // namespace

// Follows the reported parents in passes over the table order: within one pass an ancestor is
// found only when it stands after the record matched before it, as a walk down the list would.
void NodeTable::reportedPath(NodeRecord *record, QList<int> &path,
                             const PlacementRules &rules) const
{
    int current = record->reportedParent;
    int hops = 0;
    bool found = false;
    bool done = false;
    path.clear();
    for (;;) {
        bool matched = false;
        const NodeRecord *position = nullptr;
        while (!done) {
            const NodeRecord *entry = firstWithAddressAfter(current, position);
            if (!entry)
                break;
            position = entry;
            found = true;
            matched = true;
            path.prepend(current);
            if (hops == 0 && record->nodeType != Placeholder)
                classifyByReport(record, rules);
            if (current == 0) {
                done = true;
            } else {
                current = entry->reportedParent;
                ++hops;
            }
        }
        if (!found) {
            path = {0, record->reportedParent};
            if (record->nodeType != Placeholder)
                classifyByReport(record, rules);
            record->depth = 2;
            return;
        }
        // A chain of reported parents may loop; the hop limit ends it.
        if (done || hops >= maxReportedHops || !matched) {
            record->depth = hops + 1;
            return;
        }
    }
}

void NodeTable::addMissingParentsOf(int self, const QList<int> &path, const PlacementRules &rules)
{
    for (int i = 1; i < path.size(); ++i) {
        // A node that names itself as its parent gets no placeholder of its own address.
        if (path.at(i) == self)
            continue;
        auto *placeholder = new NodeRecord;
        placeholder->profile = &m_profile;
        placeholder->shortAddress = path.at(i);
        placeholder->nodeType = Placeholder;
        addOrUpdate(placeholder, rules, false);
    }
}

void NodeTable::placeSiblings(NodeRecord *record)
{
    const NodeRecord *parent = find(record->parentAddress);
    if (!parent && !m_order.isEmpty())
        parent = m_order.first();
    const int parentX = parent ? parent->posX : 0;
    const int parentY = parent ? parent->posY : 0;

    const QList<NodeRecord *> siblings = m_rows.value(rowKey(record->depth, record->parentAddress));
    int x = parentX;
    if (!siblings.isEmpty()) {
        x = (rowSpacing - rowSpacing * int(siblings.size() + 1)) / 2 + parentX;
        for (NodeRecord *entry : siblings) {
            entry->posX = x;
            x += rowSpacing;
            // A replaced record must keep its mark, or it would never leave the graph.
            if (entry->change != Added && entry->change != Replaced)
                mark(entry, Moved, NodeField::Position);
        }
    }
    record->posX = x;
    record->posY = parentY + rowSpacing;
}

void NodeTable::insert(NodeRecord *record)
{
    if (!atFront(record)) {
        record->sequence = ++m_nextSequence;
        if (m_depthCount[record->depth]++ == 0)
            m_depthRank.insert(record->depth, ++m_nextRank);
    }
    const auto place = std::upper_bound(
        m_order.begin(), m_order.end(), record,
        [this](const NodeRecord *key, const NodeRecord *entry) { return before(key, entry); });
    m_order.insert(place, record);
    m_byAddress.insert(record->shortAddress, record);
    // Rows keep their order of entry, which is the table order within a row.
    m_children[record->parentAddress].append(record);
    m_rows[rowKey(record->depth, record->parentAddress)].append(record);
}

void NodeTable::forget(NodeRecord *record)
{
    const int index = indexOf(record);
    if (index >= 0)
        m_order.remove(index);
    m_byAddress.remove(record->shortAddress, record);
    const auto dropFrom = [record](auto &hash, auto key) {
        auto it = hash.find(key);
        if (it == hash.end())
            return;
        it->removeOne(record);
        if (it->isEmpty())
            hash.erase(it);
    };
    dropFrom(m_children, record->parentAddress);
    dropFrom(m_rows, rowKey(record->depth, record->parentAddress));
    if (!atFront(record) && --m_depthCount[record->depth] == 0) {
        m_depthCount.remove(record->depth);
        m_depthRank.remove(record->depth);
    }
    m_changes.removeIf([record](const TableChange &entry) { return entry.record == record; });
}

void NodeTable::remove(NodeRecord *record)
{
    forget(record);
    delete record;
}

void NodeTable::removeSubtree(NodeRecord *record,
                              const std::function<void(NodeRecord *)> &beforeDelete)
{
    // Only children standing after the record go with it, so a loop of parents ends.
    for (;;) {
        NodeRecord *first = nullptr;
        for (NodeRecord *child : m_children.value(record->shortAddress)) {
            if (child != record && before(record, child) && (!first || before(child, first)))
                first = child;
        }
        if (!first)
            break;
        removeSubtree(first, beforeDelete);
    }
    if (beforeDelete)
        beforeDelete(record);
    remove(record);
}

void NodeTable::clear()
{
    while (m_order.size() > 1)
        remove(m_order.last());
}

void NodeTable::reset()
{
    m_changes.clear();
    qDeleteAll(m_order);
    m_order.clear();
    m_byAddress.clear();
    m_children.clear();
    m_rows.clear();
    m_depthRank.clear();
    m_depthCount.clear();
}

NodeRecord *NodeTable::enterSink()
{
    auto *sink = new NodeRecord;
    sink->profile = &m_profile;
    sink->shortAddress = 0;
    sink->nodeType = Sink;
    sink->depth = 0;
    sink->parentAddress = 0;
    sink->posX = 0;
    sink->posY = -200;
    return addOrUpdate(sink, PlacementRules(), true);
}

NodeTable::Snapshot NodeTable::snapshot() const
{
    Snapshot snapshot;
    snapshot.records.reserve(m_order.size());
    for (const NodeRecord *record : m_order) {
        snapshot.records.push_back(record->clone());
        snapshot.records.back()->profile = nullptr;
    }
    snapshot.profile = m_profile;
    snapshot.depthRank = m_depthRank;
    snapshot.nextRank = m_nextRank;
    snapshot.nextSequence = m_nextSequence;
    snapshot.frontSequence = m_frontSequence;
    return snapshot;
}

void NodeTable::restore(const Snapshot &snapshot)
{
    // The sink's record outlives a restore: its item holds it from the window's start on.
    NodeRecord *sink = m_order.isEmpty() ? nullptr : m_order.takeFirst();
    reset();
    m_profile = snapshot.profile;
    m_depthRank = snapshot.depthRank;
    m_nextRank = snapshot.nextRank;
    m_nextSequence = snapshot.nextSequence;
    m_frontSequence = snapshot.frontSequence;
    m_order.reserve(qsizetype(snapshot.records.size()));
    for (const auto &stored : snapshot.records) {
        std::unique_ptr<NodeRecord> record;
        if (sink && m_order.isEmpty()) {
            sink->restoreFrom(*stored);
            record.reset(std::exchange(sink, nullptr));
        } else {
            record = stored->clone();
        }
        record->profile = &m_profile;
        m_byAddress.insert(record->shortAddress, record.get());
        if (!atFront(record.get()))
            ++m_depthCount[record->depth];
        m_order.append(record.release());
    }
    // Rows and children lists keep the order of entry: records at the front came first (the
    // earliest last in sequence), then the others in sequence.
    QList<NodeRecord *> entered = m_order;
    std::sort(entered.begin(), entered.end(), [](const NodeRecord *a, const NodeRecord *b) {
        if (atFront(a) != atFront(b))
            return atFront(a);
        return atFront(a) ? a->sequence > b->sequence : a->sequence < b->sequence;
    });
    for (NodeRecord *record : std::as_const(entered)) {
        m_children[record->parentAddress].append(record);
        m_rows[rowKey(record->depth, record->parentAddress)].append(record);
    }
    delete sink;
}
