#include "nodedb.h"

#include "noderecord.h"

#include "protocol/treeaddress.h"

QList<NodeRecord *> NodeDb::nodes;

namespace {
constexpr int rowSpacing = 300; // between siblings, and from a parent down to its children
constexpr int maxReportedHops = 5;

// Deletes the records still listed at exit, before the list itself goes.
struct NodeListRelease
{
    ~NodeListRelease() { NodeDb::resetNodes(); }
} nodeListRelease;

bool isSink(const NodeRecord *record)
{
    return record->shortAddress == 0 && record->nodeType == Sink;
}
} // namespace

NodeDb::NodeDb() = default;

NodeDb::~NodeDb() = default;

void NodeDb::setProfile(quint16 code)
{
    stackProfile().set(code);
    if (code != 57)
        treeAddressing = false;
    if (code == 66)
        keepRouterFields = true;
}

void NodeDb::followSharedProfile()
{
    const StackProfile &profile = stackProfile();
    treeAddressing = !profile.isSet() || profile.code == 57;
    keepRouterFields = profile.isSet() && profile.code == 66;
}

StackProfile &NodeDb::stackProfile()
{
    static StackProfile profile;
    return profile;
}

int NodeDb::addOrUpdateNode(NodeRecord *record, bool addMissingParents)
{
    if (record->shortAddress == 0)
        return enterAddressZero(record);

    for (int i = 0; i < nodes.size(); ++i) {
        NodeRecord *existing = nodes.at(i);
        if (existing->shortAddress != record->shortAddress)
            continue;
        if (existing->reportedParent == record->reportedParent)
            return mergeIntoNode(i, record);
        if (record->nodeType == Placeholder) {
            delete record;
            return i;
        }
        existing->change = Replaced;
    }

    QList<int> path;
    if (treeAddressing)
        treePath(record, path);
    else
        reportedPath(record, path);

    if (addMissingParents)
        addMissingParentsOf(path);

    record->change = Added;
    record->parentAddress = path.last();
    placeSiblings(record);

    const int index = insertionIndex(record);
    nodes.insert(index, record);
    return index;
}

// The sink's record is the only one that may stand at index 0; the dongle's own address in a
// report must not push a second record in front of it and shift every index after it.
int NodeDb::enterAddressZero(NodeRecord *record)
{
    if (nodes.isEmpty() || !isSink(nodes.first())) {
        nodes.prepend(record);
        return 0;
    }
    if (record->nodeType != Sink && record->nodeType != Placeholder) {
        NodeRecord *sink = nodes.first();
        sink->temperature = record->temperature;
        sink->voltage = record->voltage;
        sink->lastSeen = record->lastSeen;
        sink->change = Updated;
    }
    delete record;
    return 0;
}

int NodeDb::mergeIntoNode(int index, NodeRecord *record)
{
    NodeRecord *existing = nodes.at(index);
    if (record->nodeType != Placeholder) {
        existing->voltage = record->voltage;
        existing->temperature = record->temperature;
        existing->reportedParent = record->reportedParent;
        // Every report is the node's latest word: a playback or replay has no other clock to
        // tell when a node last spoke.
        existing->lastSeen = record->lastSeen;
        if (existing->nodeType == Placeholder && record->temperature != 0) {
            existing->nodeType = Router;
            if (!treeAddressing && !keepRouterFields)
                existing->noSensorData = true;
        }
        existing->change = Updated;
    }
    delete record;
    return index;
}

void NodeDb::treePath(NodeRecord *record, QList<int> &path) const
{
    Protocol::TreePosition position = Protocol::treePosition(quint16(record->shortAddress));
    if (record->nodeType != Placeholder)
        record->nodeType = position.router ? Router : Source;
    record->depth = position.depth;
    path = std::move(position.path);
}

void NodeDb::reportedPath(NodeRecord *record, QList<int> &path) const
{
    int current = record->reportedParent;
    int hops = 0;
    bool found = false;
    bool done = false;
    path.clear();
    for (;;) {
        bool matched = false;
        for (int i = 0; i < nodes.size() && !done; ++i) {
            const NodeRecord *entry = nodes.at(i);
            if (entry->shortAddress != current)
                continue;
            found = true;
            matched = true;
            path.prepend(current);
            if (hops == 0 && record->nodeType != Placeholder)
                classifyByReport(record);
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
                classifyByReport(record);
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

void NodeDb::classifyByReport(NodeRecord *record) const
{
    if (record->temperature == 0xFF && record->voltage == 0xFF) {
        record->nodeType = Router;
        if (!keepRouterFields)
            record->noSensorData = true;
    } else {
        record->nodeType = Source;
    }
}

void NodeDb::addMissingParentsOf(const QList<int> &path)
{
    for (int i = 1; i < path.size(); ++i) {
        auto *placeholder = new NodeRecord;
        placeholder->shortAddress = path.at(i);
        placeholder->nodeType = Placeholder;
        addOrUpdateNode(placeholder, false);
    }
}

void NodeDb::placeSiblings(NodeRecord *record)
{
    const int parentIndex = indexOfAddress(record->parentAddress);
    const NodeRecord *parent = parentIndex < nodes.size() ? nodes.at(parentIndex) : nullptr;
    const int parentX = parent ? parent->posX : 0;
    const int parentY = parent ? parent->posY : 0;

    int siblings = 0;
    for (const NodeRecord *entry : std::as_const(nodes)) {
        if (entry->depth == record->depth && entry->parentAddress == record->parentAddress)
            ++siblings;
    }

    int x = parentX;
    if (siblings > 0) {
        x = (rowSpacing - rowSpacing * (siblings + 1)) / 2 + parentX;
        for (NodeRecord *entry : std::as_const(nodes)) {
            if (entry->depth != record->depth || entry->parentAddress != record->parentAddress)
                continue;
            entry->posX = x;
            x += rowSpacing;
            // A replaced record must keep its mark, or it would never leave the graph.
            if (entry->change != Added && entry->change != Replaced)
                entry->change = Moved;
        }
    }
    record->posX = x;
    record->posY = parentY + rowSpacing;
}

int NodeDb::insertionIndex(const NodeRecord *record)
{
    int index = 0;
    while (index < nodes.size() && nodes.at(index)->depth != record->depth)
        ++index;
    while (index < nodes.size() && nodes.at(index)->depth == record->depth
           && nodes.at(index)->parentAddress <= record->parentAddress)
        ++index;
    return index;
}

bool NodeDb::getNode(int index, NodeRecord *&record)
{
    if (index < 0 || index >= nodes.size())
        return false;
    record = nodes.at(index);
    return true;
}

bool NodeDb::setNodePosition(int index, int x, int y)
{
    NodeRecord *record = nullptr;
    if (!getNode(index, record))
        return false;
    record->posX = x;
    record->posY = y;
    return true;
}

bool NodeDb::removeNode(int index)
{
    if (index < 1 || index >= nodes.size())
        return false;
    delete nodes.takeAt(index);
    return true;
}

bool NodeDb::clearNodes()
{
    while (nodes.size() > 1)
        delete nodes.takeAt(1);
    return true;
}

void NodeDb::resetNodes()
{
    while (!nodes.isEmpty())
        delete nodes.takeLast();
}

int NodeDb::enterSink()
{
    auto *sink = new NodeRecord;
    sink->shortAddress = 0;
    sink->nodeType = Sink;
    sink->depth = 0;
    sink->parentAddress = 0;
    sink->posX = 0;
    sink->posY = -200;
    return addOrUpdateNode(sink, true);
}

int NodeDb::findChildIndex(int from, int parentAddress)
{
    for (int i = qMax(from, 0); i < nodes.size(); ++i) {
        if (nodes.at(i)->parentAddress == parentAddress)
            return i;
    }
    return 0;
}

int NodeDb::indexOfAddress(int address)
{
    for (int i = 0; i < nodes.size(); ++i) {
        if (nodes.at(i)->shortAddress == address)
            return i;
    }
    return 0;
}

int NodeDb::nodeCount()
{
    return int(nodes.size());
}
