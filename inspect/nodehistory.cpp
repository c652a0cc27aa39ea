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
        while (kept != node.samples.cend() && second(*kept) < second(sample))
            merged.push_back(*kept++);
        bool held = false;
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
    std::stable_sort(merged.begin(), merged.end(), earlier);
    if (taken == 0) {
        if (!known)
            m_nodes.remove(address);
        return 0;
    }
    node.samples.assign(merged.begin(), merged.end());
    m_sampleCount += taken;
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
    node.parentChanges.push_back({QDateTime(), from, to});
    if (node.parentChanges.size() > size_t(MaxParentChangesKept))
        node.parentChanges.pop_front();
    m_pendingChange = address;
}

namespace {
// Appends the last `fresh` of kept (at most all of them) to stream.
template<typename Kept, typename Stream>
void journalLatest(const Kept &kept, qint64 fresh, Stream &stream)
{
    const auto take = qint64(std::min<qint64>(qint64(kept.size()), std::max<qint64>(0, fresh)));
    stream.insert(stream.end(), kept.end() - take, kept.end());
}
} // namespace

qint64 NodeHistory::Journal::bytes() const
{
    qint64 total = 0;
    for (const Stream &stream : nodes) {
        total += qint64(sizeof(Stream)) + qint64(stream.samples.capacity() * sizeof(Sample))
            + qint64(stream.parentChanges.capacity() * sizeof(ParentChange));
    }
    return total;
}

NodeHistory::Checkpoint NodeHistory::checkpoint(Journal &journal) const
{
    Checkpoint checkpoint;
    checkpoint.sampleCount = m_sampleCount;
    checkpoint.nodes.reserve(size_t(m_nodes.size()));
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
        const Node &node = it.value();
        Journal::Stream &stream = journal.nodes[it.key()];
        // Fewer reports than journaled: the node was cleared and came back, all it keeps is new.
        const qint64 freshReports = node.reports >= stream.reportsJournaled
            ? node.reports - stream.reportsJournaled
            : qint64(node.samples.size());
        const qint64 freshChanges = node.parentChangeCount >= stream.changesJournaled
            ? node.parentChangeCount - stream.changesJournaled
            : qint64(node.parentChanges.size());
        journalLatest(node.samples, freshReports, stream.samples);
        journalLatest(node.parentChanges, freshChanges, stream.parentChanges);
        stream.reportsJournaled = node.reports;
        stream.changesJournaled = node.parentChangeCount;

        NodeMark mark;
        mark.address = it.key();
        mark.firstReport = node.firstReport;
        mark.lastReport = node.lastReport;
        mark.reports = node.reports;
        mark.parentChangeCount = node.parentChangeCount;
        mark.samplesEnd = quint32(stream.samples.size());
        mark.samplesKept = quint32(node.samples.size());
        mark.changesEnd = quint32(stream.parentChanges.size());
        mark.changesKept = quint32(node.parentChanges.size());
        checkpoint.nodes.push_back(mark);
    }
    return checkpoint;
}

void NodeHistory::restore(const Checkpoint &checkpoint, const Journal &journal)
{
    m_nodes.clear();
    m_nodes.reserve(qsizetype(checkpoint.nodes.size()));
    for (const NodeMark &mark : checkpoint.nodes) {
        const auto found = journal.nodes.constFind(mark.address);
        if (found == journal.nodes.cend())
            continue;
        const Journal::Stream &stream = found.value();
        Node &node = m_nodes[mark.address];
        node.firstReport = mark.firstReport;
        node.lastReport = mark.lastReport;
        node.reports = mark.reports;
        node.parentChangeCount = mark.parentChangeCount;
        const auto samples = stream.samples.begin() + mark.samplesEnd;
        node.samples.assign(samples - mark.samplesKept, samples);
        const auto changes = stream.parentChanges.begin() + mark.changesEnd;
        node.parentChanges.assign(changes - mark.changesKept, changes);
    }
    m_sampleCount = checkpoint.sampleCount;
    m_pendingChange = -1;
    emit restored();
}
