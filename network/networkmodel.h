#pragma once

#include "modelclock.h"
#include "noderecord.h"
#include "nodetable.h"

#include <QDateTime>
#include <QObject>

// The network as the reports describe it: owns the node table, the stack profile, the sink's
// state and the clocks that age the nodes, and tells by address what each operation changed.
// Views, lists and publishers follow its signals; none writes into a record. GUI thread.
class NetworkModel : public QObject
{
    Q_OBJECT
public:
    // Where reports come from; each feed places nodes by the profiles it has seen, and a
    // playback ages nodes on its logged time.
    enum class Feed { Live, Playback };
    enum class RemovalReason { Replaced, Swept, Cleared };
    Q_ENUM(RemovalReason)

    explicit NetworkModel(QObject *parent = nullptr);
    ~NetworkModel() override;

    const NodeTable &table() const { return m_table; }
    const StackProfile &profile() const { return m_table.profile(); }
    // The node's record (the first in table order for an address that stands twice), or null.
    const NodeRecord *node(quint16 address) const { return m_table.find(address); }
    int nodeCount() const { return m_table.count(); }
    int sinkState() const;

    void setProfile(quint16 code, Feed feed = Feed::Live);
    // The feed places as new rules would under the profile seen last (tree addressing while
    // none was seen): a log without a ping response is read under the program's last profile.
    void followSharedProfile(Feed feed) { m_rules[int(feed)].followShared(m_table.profile()); }
    // Enters one data indication stamped with stamp; returns the record that now stands for
    // the node, or null when the report removed it again. A played report ages the nodes on
    // loggedAt, its place on its log's timeline in milliseconds, or on its stamp without one (-1).
    const NodeRecord *applyReport(const QByteArray &packet, const QDateTime &stamp,
                                  Feed feed = Feed::Live, qint64 loggedAt = -1);
    void setSinkState(int state);
    // Removes every node but the sink.
    void clear();
    // The user placed the node's item here.
    void setNodePosition(quint16 address, int x, int y);
    // Removes the node with every node that stands after it and names it as parent.
    void removeSubtree(quint16 address, RemovalReason reason);

    // After a playback: nodes age on the capture clock again, keeping the ages they have.
    void useCaptureClock() { useFeedClock(Feed::Live); }
    // Replaces the capture clock (tests); null restores the monotonic one. Not owned.
    void setClock(ModelClock *clock);
    // Milliseconds since the node was last heard, on the clock of the current feed.
    qint64 idleTime(quint16 address) const;
    // The current feed's clock, in milliseconds: what ages and cooldowns are measured on.
    qint64 clockNow() const;
    // The whole state a playback can reach: every record as it stands, the profile, each feed's
    // placement rules and the clock the nodes age on. Holds no pointer into the model.
    struct Checkpoint
    {
        NodeTable::Snapshot table;
        PlacementRules rules[2];
        LoggedTimeClock loggedClock;
        Feed clockFeed = Feed::Live;
    };
    [[nodiscard]] Checkpoint checkpoint() const;
    // Puts the model back to checkpoint, keeping the sink's state (the dongle's connection).
    // Followers resync from the events: every node but the sink is removed (Cleared), the
    // profile (when it differs) and the sink's record are told as changed, every other node is
    // added in table order, then restored().
    void restore(const Checkpoint &checkpoint);
    // Tells a restore and the reports entered after it as one change: aboutToRestore() at the
    // first begin, restored() at the last end; restore() alone makes a pair of its own.
    void beginRestore();
    void endRestore();

    // One tick of the silence sweep: the first leaf silent longer than silence goes, silent
    // routers with children turn into placeholders. While silent nodes are kept, every node
    // heard and silent that long turns lost instead, children and all. True when a node went.
    bool sweepOnce(qint64 silence);

    // Silent nodes are kept as lost rather than removed.
    void setKeepSilentNodes(bool keep) { m_keepSilentNodes = keep; }
    bool keepsSilentNodes() const { return m_keepSilentNodes; }
    bool hasLostNodes() const;
    // The node's own monitor says it fell silent, for a network watched from afar that never
    // sweeps: it turns lost when lost is set, else it goes as the sweep would have it go (a
    // router with children stands on as a placeholder). No-op for the sink or an unknown node.
    void followSilence(quint16 address, bool lost);

    // The user is done with a lost node: as the sweep would have done, it goes when it has no
    // children and stands on as a placeholder while it has; either way it is no longer lost.
    void clearLostNode(quint16 address);
    void clearLostNodes();

signals:
    void nodeAdded(quint16 address);
    void nodeChanged(quint16 address, NodeFields fields);
    void nodeRemoved(quint16 address, NetworkModel::RemovalReason reason);
    void parentChanged(quint16 address, quint16 oldParent, quint16 newParent);
    // The node fell silent past the interval while silent nodes are kept; nodeChanged with
    // NodeField::Lost follows, as it does when the node reports again.
    void nodeLost(quint16 address);
    void sinkStateChanged(int state);
    void profileChanged(quint16 code);
    // After every report, once the signals above have told what it changed.
    void reportApplied(quint16 address, const QDateTime &stamp);
    // A checkpoint is about to replace the whole state (and a seek to enter the reports after it):
    // the events up to restored() tell it node by node, and a follower may take them as one change.
    void aboutToRestore();
    // A checkpoint replaced the whole state; the events above have already told it node by node.
    void restored();
    // A tick of the silence sweep ran with this silence, after the events of what it changed:
    // followers age what they show of silent nodes.
    void swept(qint64 silence);

private:
    ModelClock &clock() const;
    void useFeedClock(Feed feed);
    void carryAgesOver(qint64 nowOnOldClock);
    // Tells what the report changed; false when standing went with it.
    bool publishChanges(const NodeRecord *standing, const QDateTime &stamp);
    void removeRecordSubtree(NodeRecord *record, RemovalReason reason);
    void settle(NodeRecord *record);

    NodeTable m_table;
    PlacementRules m_rules[2];
    MonotonicClock m_monotonicClock;
    LoggedTimeClock m_loggedClock;
    ModelClock *m_captureClock = &m_monotonicClock;
    Feed m_clockFeed = Feed::Live;
    bool m_keepSilentNodes = false;
    int m_restoreDepth = 0;
};
