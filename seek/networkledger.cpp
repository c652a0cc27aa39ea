/*
 * Turns a network model's signals into per-node counts and times. The signals for a change carry
 * no time, so events queue in m_pending until reportApplied or swept arrives, and stampPending()
 * then gives them all one time. While the model restores itself its signals are ignored, since
 * they replay state rather than report changes.
 */
#include "networkledger.h"

NetworkLedger::NetworkLedger(const NetworkModel *model, QObject *parent)
    : QObject(parent)
{
    connect(model, &NetworkModel::nodeAdded, this,
            [this](quint16 address) { note(address, Event::Joined); });
    connect(model, &NetworkModel::nodeRemoved, this,
            [this](quint16 address, NetworkModel::RemovalReason reason) {
                // A clear is the table emptied, not the network changed.
                if (reason != NetworkModel::RemovalReason::Cleared)
                    note(address, Event::Gone);
            });
    connect(model, &NetworkModel::nodeLost, this,
            [this](quint16 address) { note(address, Event::Gone); });
    connect(model, &NetworkModel::parentChanged, this,
            [this](quint16 address, quint16 oldParent, quint16) {
                if (m_restoring)
                    return;
                Entry &entry = m_entries[address];
                // The count and old parent are recorded at once; only the time waits for the
                // stamp.
                ++entry.parentChanges;
                entry.previousParent = oldParent;
                m_pending.emplace_back(address, Event::ParentChanged);
            });
    connect(model, &NetworkModel::reportApplied, this,
            [this](quint16, const QDateTime &stamp) { stampPending(stamp); });
    connect(model, &NetworkModel::swept, this, [this] {
        // A sweep is no report: its removals and losses happen at the model's latest report.
        stampPending(QDateTime());
    });
    connect(model, &NetworkModel::aboutToRestore, this, [this] { m_restoring = true; });
    connect(model, &NetworkModel::restored, this, [this] { m_restoring = false; });
}

void NetworkLedger::note(quint16 address, Event event)
{
    if (m_restoring || address == 0)
        return;
    // Indexing creates a default entry, so the node is listed even before its event is stamped.
    m_entries[address];
    m_pending.emplace_back(address, event);
}

void NetworkLedger::stampPending(const QDateTime &stamp)
{
    // An invalid stamp keeps the previous time, or -1 when no report has come yet.
    if (stamp.isValid())
        m_lastStampMs = stamp.toMSecsSinceEpoch();
    for (const auto &[address, event] : m_pending) {
        Entry &entry = m_entries[address];
        switch (event) {
        case Event::Joined:
            entry.joinedMs = m_lastStampMs;
            break;
        case Event::Gone:
            entry.goneMs = m_lastStampMs;
            break;
        case Event::ParentChanged:
            entry.parentChangedMs = m_lastStampMs;
            break;
        }
    }
    m_pending.clear();
}

void NetworkLedger::restore(const Entries &entries, qint64 lastStampMs)
{
    m_entries = entries;
    m_lastStampMs = lastStampMs;
    // Events still queued belong to the state being replaced; left here, the next report would
    // stamp them onto the restored entries.
    m_pending.clear();
    m_restoring = false;
}

void NetworkLedger::clear()
{
    m_entries.clear();
    m_lastStampMs = -1;
    m_pending.clear();
}
