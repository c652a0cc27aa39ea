/*
 * Keeps a bounded series of samples for each node address, with report counts and recent parent
 * changes, fed by the model's signals. addReport reads the record as it stands when the signal
 * arrives, and m_pendingChange links it to a parent change signalled just before. addHistoric
 * merges stored samples into the same series without taking a report twice. m_sampleCount is the
 * total over the nodes, so code that adds or drops samples must adjust it as well.
 */
#include "nodehistory.h"

#include <algorithm>

NodeHistory::NodeHistory(const NetworkModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    connect(model, &NetworkModel::reportApplied, this, &NodeHistory::addReport);
    connect(model, &NetworkModel::parentChanged, this, &NodeHistory::addParentChange);
    // A swept node may come back and goes on with its history; a cleared graph starts anew.
    connect(model, &NetworkModel::nodeRemoved, this,
            [this](quint16 address, NetworkModel::RemovalReason reason) {
                if (reason == NetworkModel::RemovalReason::Cleared)
                    forget(address);
            });
}

// Looks the address up without creating an entry. The pointer leads into the hash, so do not hold
// it across a call that adds or removes nodes.
const NodeHistory::Node *NodeHistory::node(quint16 address) const
{
    const auto found = m_nodes.constFind(address);
    return found == m_nodes.constEnd() ? nullptr : &found.value();
}

void NodeHistory::clear()
{
    m_nodes.clear();
    m_sampleCount = 0;
    m_pendingChange = -1;
}

void NodeHistory::forget(quint16 address)
{
    const auto found = m_nodes.find(address);
    if (found == m_nodes.end())
        return;
    m_sampleCount -= qint64(found->samples.size());
    m_nodes.erase(found);
}

void NodeHistory::addReport(quint16 address, const QDateTime &stamp)
{
    const bool changedParent = m_pendingChange == address;
    // Reset before the early return, so that a change whose report finds no record cannot stamp a
    // later one. -1 lies outside the range of an address.
    m_pendingChange = -1;
    const NodeRecord *record = m_model->node(address);
    if (!record)
        return;
    Node &node = m_nodes[address];
    if (changedParent && !node.parentChanges.empty())
        node.parentChanges.back().at = stamp;
    if (node.reports == 0)
        node.firstReport = stamp;
    node.lastReport = stamp;
    ++node.reports;

    Sample sample;
    sample.msecsSinceEpoch = stamp.toMSecsSinceEpoch();
    sample.parent = quint16(record->parentAddress);
    // Temperature and voltage are copied either way, so check this flag before using them.
    sample.hasSensorData = !record->noSensorData;
    sample.temperature = record->temperature;
    sample.voltage = record->voltage;
    node.samples.push_back(sample);
    ++m_sampleCount;
    keepWithinBounds(node);
    emit reportAdded(address);
}

void NodeHistory::keepWithinBounds(Node &node)
{
    // The total is shared out evenly, with at least one sample per node. If the total were 1000
    // and the limit per node 400, two nodes could keep 400 each, ten nodes 100. Only the node
    // passed in is trimmed, oldest first.
    const qint64 share = std::max<qint64>(1, MaxSamplesInAll / std::max<qint64>(1, m_nodes.size()));
    const auto keep = size_t(std::min<qint64>(MaxSamplesPerNode, share));
    while (node.samples.size() > keep) {
        node.samples.pop_front();
        --m_sampleCount;
    }
}

qint64 NodeHistory::addHistoric(quint16 address, std::vector<Sample> samples)
{
    if (samples.empty())
        return 0;
    const auto earlier
        = [](const Sample &a, const Sample &b) { return a.msecsSinceEpoch < b.msecsSinceEpoch; };
    std::stable_sort(samples.begin(), samples.end(), earlier);
    const bool known = m_nodes.contains(address);
    Node &node = m_nodes[address];
    // Live stamps may carry milliseconds that a store's seconds do not: the same report is the
    // same second with the same readings, each kept sample standing for one at most.
    const auto second = [](const Sample &s) { return s.msecsSinceEpoch / 1000; };
    const auto same = [&second](const Sample &a, const Sample &b) {
        return second(a) == second(b) && a.parent == b.parent && a.temperature == b.temperature
            && a.voltage == b.voltage && a.hasSensorData == b.hasSensorData;
    };
    std::vector<Sample> merged;
    merged.reserve(node.samples.size() + samples.size());
    std::vector<bool> matched(node.samples.size(), false);
    qint64 taken = 0;
    auto kept = node.samples.cbegin();
    for (const Sample &sample : samples) {
        // With samples kept at 5.2 s and 8.0 s, and 5 s and 6 s coming in with equal readings, 5
        // matches 5.2 and is dropped; 5.2 then moves to merged, 6 follows, and 8.0 is added after
        // the loop.
        while (kept != node.samples.cend() && second(*kept) < second(sample))
            merged.push_back(*kept++);
        bool held = false;
        // The search runs ahead on its own iterator, since samples within one second may match in
        // another order.
        for (auto candidate = kept;
             candidate != node.samples.cend() && second(*candidate) == second(sample);
             ++candidate) {
            const size_t at = size_t(candidate - node.samples.cbegin());
            if (!matched[at] && same(*candidate, sample)) {
                matched[at] = true;
                held = true;
                break;
            }
        }
        if (held)
            continue;
        merged.push_back(sample);
        ++taken;
    }
    merged.insert(merged.end(), kept, node.samples.cend());
    // The merge compares whole seconds only; this puts samples within a second in order by their
    // milliseconds.
    std::stable_sort(merged.begin(), merged.end(), earlier);
    if (taken == 0) {
        if (!known)
            m_nodes.remove(address);
        return 0;
    }
    node.samples.assign(merged.begin(), merged.end());
    m_sampleCount += taken;
    // Counts reports taken in, not samples held: trimming leaves it alone.
    node.reports += taken;
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(samples.front().msecsSinceEpoch);
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(samples.back().msecsSinceEpoch);
    if (!node.firstReport.isValid() || first < node.firstReport)
        node.firstReport = first;
    if (!node.lastReport.isValid() || last > node.lastReport)
        node.lastReport = last;
    keepWithinBounds(node);
    emit historyMerged(address);
    return taken;
}

void NodeHistory::addParentChange(quint16 address, quint16 from, quint16 to)
{
    // The change comes before the report that carried it, which stamps it.
    Node &node = m_nodes[address];
    ++node.parentChangeCount;
    // The empty time is filled in by addReport. Old entries drop off the list, while
    // parentChangeCount keeps the full number.
    node.parentChanges.push_back({QDateTime(), from, to});
    if (node.parentChanges.size() > size_t(MaxParentChangesKept))
        node.parentChanges.pop_front();
    m_pendingChange = address;
}

NodeHistory::Checkpoint NodeHistory::checkpoint() const
{
    Checkpoint checkpoint;
    checkpoint.nodes.reserve(size_t(m_nodes.size()));
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
        const Node &node = it.value();
        checkpoint.nodes.push_back(
            {it.key(), node.firstReport, node.lastReport, node.reports, node.parentChangeCount});
    }
    return checkpoint;
}

void NodeHistory::restore(const Checkpoint &checkpoint)
{
    m_nodes.clear();
    m_nodes.reserve(qsizetype(checkpoint.nodes.size()));
    // Only stamps and counts come back; samples and the list of parent changes start empty, hence
    // the sample total of 0.
    for (const NodeMark &mark : checkpoint.nodes) {
        Node &node = m_nodes[mark.address];
        node.firstReport = mark.firstReport;
        node.lastReport = mark.lastReport;
        node.reports = mark.reports;
        node.parentChangeCount = mark.parentChangeCount;
    }
    m_sampleCount = 0;
    m_pendingChange = -1;
    emit restored();
}
