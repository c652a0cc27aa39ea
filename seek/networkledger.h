#pragma once

#include "network/networkmodel.h"

#include <QHash>
#include <QObject>

#include <vector>

// What happened to each node as a log was entered, counted from the log's start: how often its
// parent changed, and when it last joined, went and changed parent. Two moments of one log
// compare through their ledgers: the counts between them are the differences. Follows one
// network model's events; a restore of the model is left to restore() here. The model's thread.
class NetworkLedger : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        qint64 parentChanges = 0;
        // Milliseconds since the epoch of the report that did it; -1 for never.
        qint64 joinedMs = -1;
        qint64 goneMs = -1;
        qint64 parentChangedMs = -1;
        // The parent it had before its last change of parent.
        quint16 previousParent = 0;
    };
    using Entries = QHash<quint16, Entry>;

    explicit NetworkLedger(const NetworkModel *model, QObject *parent = nullptr);

    const Entries &entries() const { return m_entries; }
    // The node's entry, or an empty one for a node never heard.
    Entry entry(quint16 address) const { return m_entries.value(address); }

    // Puts the ledger back to what a checkpoint kept of it (its entries()). Within a restore of
    // the model, call it once the model is restored: the events after it are new ones, as the
    // reports a seek enters after its checkpoint.
    void restore(const Entries &entries, qint64 lastStampMs);
    qint64 lastStampMs() const { return m_lastStampMs; }
    void clear();

private:
    enum class Event { Joined, Gone, ParentChanged };
    void note(quint16 address, Event event);
    void stampPending(const QDateTime &stamp);

    Entries m_entries;
    // Events of the report being applied, stamped once it has been.
    std::vector<std::pair<quint16, Event>> m_pending;
    bool m_restoring = false;
    qint64 m_lastStampMs = -1;
};
