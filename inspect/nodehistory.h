#pragma once

#include "network/networkmodel.h"
#include "network/nodereading.h"
#include "protocol/messages.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>

#include <deque>
#include <vector>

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
        quint8 temperature = Protocol::NoReading; // as the record holds it
        quint8 voltage = 0; // tenths of a volt
        bool hasSensorData = false;

        // Under profile: the model's as it stands, whatever it was when the report came.
        [[nodiscard]] NodeReading reading(const StackProfile &profile) const
        {
            return NodeReading::fromBytes(temperature, voltage, hasSensorData,
                                          profile.reportsVoltage());
        }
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

    // One node at a checkpoint: its counts and times, without its samples and changes of parent,
    // which a month of checkpoints could not hold (charts read the network's reading store).
    struct NodeMark
    {
        quint16 address = 0;
        QDateTime firstReport;
        QDateTime lastReport;
        qint64 reports = 0;
        qint64 parentChangeCount = 0;
    };
    struct Checkpoint
    {
        std::vector<NodeMark> nodes;
    };

    explicit NodeHistory(const NetworkModel *model, QObject *parent = nullptr);

    // The node's history, or null for an address never heard since the last clear.
    const Node *node(quint16 address) const;
    qint64 sampleCount() const { return m_sampleCount; }
    // Forgets everything (a new capture or playback, or the user cleared the graph).
    void clear();

    // Readings from before the node was heard here (a site's store, back-filled): merged with
    // what the node keeps in order of time, within the bounds, keeping the latest. A sample
    // that one kept already stands for (the same second and readings) is not taken again. Not
    // for a history that is checkpointed. Returns how many were taken; then historyMerged().
    qint64 addHistoric(quint16 address, std::vector<Sample> samples);

    // Each node's counts and times as they stand.
    [[nodiscard]] Checkpoint checkpoint() const;
    // Puts each node's counts and times back to checkpoint, with no samples and no changes of
    // parent: those of the reports entered after it are kept as usual. Then restored(). Restore
    // the model first: its restore clears the nodes' histories.
    void restore(const Checkpoint &checkpoint);

signals:
    void reportAdded(quint16 address);
    // A checkpoint replaced every node's history.
    void restored();
    // Older samples were merged into the node's history.
    void historyMerged(quint16 address);

private:
    void addReport(quint16 address, const QDateTime &stamp);
    void forget(quint16 address);
    void addParentChange(quint16 address, quint16 from, quint16 to);
    // Drops the node's oldest samples past its share of the bounds.
    void keepWithinBounds(Node &node);

    const NetworkModel *m_model;
    QHash<quint16, Node> m_nodes;
    qint64 m_sampleCount = 0;
    // The node whose change of parent waits for the stamp of the report that carried it.
    int m_pendingChange = -1;
};
