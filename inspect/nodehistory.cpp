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

    const qint64 share = std::max<qint64>(1, MaxSamplesInAll / std::max<qint64>(1, m_nodes.size()));
    const auto keep = size_t(std::min<qint64>(MaxSamplesPerNode, share));
    while (node.samples.size() > keep) {
        node.samples.pop_front();
        --m_sampleCount;
    }
    emit reportAdded(address);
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
