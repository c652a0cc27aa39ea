#pragma once

#include "network/networkmodel.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>

#include <deque>

// What each node said over time: its reports, their readings and its changes of parent, kept in
// memory within a bound so a capture of weeks cannot grow without end. Follows one network
// model's events. GUI thread.
class NodeHistory : public QObject
{
    Q_OBJECT
public:
    // One report as the node's record stood after it.
    struct Sample
    {
        qint64 msecsSinceEpoch = 0;
        quint16 parent = 0;
        quint8 temperature = 0xFF; // as the record holds it; 0xFF: none
        quint8 voltage = 0; // tenths of a volt
        bool hasSensorData = false;
    };
    struct ParentChange
    {
        QDateTime at;
        quint16 from = 0;
        quint16 to = 0;
    };
    struct Node
    {
        QDateTime firstReport;
        QDateTime lastReport;
        qint64 reports = 0;
        std::deque<Sample> samples;
        std::deque<ParentChange> parentChanges;
        qint64 parentChangeCount = 0;
    };

    // Readings kept per node at most, and over all nodes together: past the total, each node
    // keeps its share.
    static constexpr int MaxSamplesPerNode = 10000;
    static constexpr qint64 MaxSamplesInAll = 2000000;
    static constexpr int MaxParentChangesKept = 100;

    explicit NodeHistory(const NetworkModel *model, QObject *parent = nullptr);

    // The node's history, or null for an address never heard since the last clear.
    const Node *node(quint16 address) const;
    qint64 sampleCount() const { return m_sampleCount; }
    // Forgets everything (a new capture or playback, or the user cleared the graph).
    void clear();

signals:
    void reportAdded(quint16 address);

private:
    void addReport(quint16 address, const QDateTime &stamp);
    void forget(quint16 address);
    void addParentChange(quint16 address, quint16 from, quint16 to);

    const NetworkModel *m_model;
    QHash<quint16, Node> m_nodes;
    qint64 m_sampleCount = 0;
    // The node whose change of parent waits for the stamp of the report that carried it.
    int m_pendingChange = -1;
};
