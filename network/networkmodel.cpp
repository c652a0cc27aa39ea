/*
 * Keeps the network's node table and tells of its changes by signals. A report is parsed into a
 * record and entered in the table, which marks what changed; publishChanges() then turns those
 * marks into removals, additions and changes. Capture and playback each have their own rules and
 * clock but share the one table, so ages are carried over when the clock changes. Silent nodes are
 * marked lost, removed or turned into placeholders, and a checkpoint can replace the whole state.
 */
#include "networkmodel.h"

#include <QSet>

#include <algorithm>

NetworkModel::NetworkModel(QObject *parent)
    : QObject(parent)
{
    NodeRecord *sink = m_table.enterSink();
    sink->heardAt = clock().now();
    sink->sinkState = NotConnected;
    // The sink is there from the start, so the first report must not announce it as new.
    m_table.clearChanges();
}

NetworkModel::~NetworkModel() = default;

int NetworkModel::sinkState() const
{
    // The sink stands at index 0; clear() and the sweep rely on that to leave it alone.
    const NodeRecord *sink = m_table.at(0);
    return sink ? sink->sinkState : 0;
}

ModelClock &NetworkModel::clock() const
{
    // The cast is needed because this const method hands out a mutable clock; the model's other
    // methods only read now() through it.
    if (m_clockFeed == Feed::Playback)
        return const_cast<LoggedTimeClock &>(m_loggedClock);
    return *m_captureClock;
}

void NetworkModel::setClock(ModelClock *clock)
{
    // Read before the switch, as the old clock cannot be reached through clock() afterwards. Only
    // the pointer to the new clock is kept, so that clock must outlive its use here; null goes
    // back to the monotonic one.
    const qint64 before = this->clock().now();
    m_captureClock = clock ? clock : &m_monotonicClock;
    carryAgesOver(before);
}

// Ages carry over to a new clock: every stamp moves by the difference of the two clocks' "now".
void NetworkModel::carryAgesOver(qint64 nowOnOldClock)
{
    // A record heard at 700 is 300 old when the old clock shows 1000. If the new clock shows 50,
    // the shift is -950 and the stamp becomes -250: still 300 old.
    const qint64 shift = clock().now() - nowOnOldClock;
    for (NodeRecord *record : m_table.records())
        record->heardAt += shift;
}

void NetworkModel::useFeedClock(Feed feed)
{
    if (feed == m_clockFeed)
        return;
    const qint64 before = clock().now();
    m_clockFeed = feed;
    carryAgesOver(before);
}

// An unknown address gives 0, the same as a node heard just now.
qint64 NetworkModel::idleTime(quint16 address) const
{
    const NodeRecord *record = m_table.find(address);
    return record ? clock().now() - record->heardAt : 0;
}

qint64 NetworkModel::clockNow() const
{
    return clock().now();
}

void NetworkModel::setProfile(quint16 code, Feed feed)
{
    m_table.profile().set(code);
    // The profile is the table's and so common to both feeds, while the rules follow it only for
    // the feed that named it.
    m_rules[int(feed)].follow(code);
    emit profileChanged(code);
}

const NodeRecord *NetworkModel::applyReport(const QByteArray &packet, const QDateTime &stamp,
                                            Feed feed, qint64 loggedAt)
{
    // Comes before the feed switch: on going from capture to playback, the step is then already in
    // the new clock's time and carryAgesOver() keeps it out of the nodes' ages. A negative
    // loggedAt means no place on the timeline; without a valid stamp either, the clock stands
    // still.
    if (feed == Feed::Playback && (loggedAt >= 0 || stamp.isValid()))
        m_loggedClock.follow(loggedAt >= 0 ? loggedAt : stamp.toMSecsSinceEpoch());
    useFeedClock(feed);
    auto *record = new NodeRecord;
    record->profile = &m_table.profile();
    record->parsePacket(packet);
    record->lastSeen = stamp;
    // From here on only the record the table returns is used, not the one passed in.
    const NodeRecord *standing = m_table.addOrUpdate(record, m_rules[int(feed)], true);
    // The record may have gone with the report: it is not looked at once it has.
    return publishChanges(standing, stamp) ? standing : nullptr;
}

// Works in three passes: stamp the records that were heard, remove the replaced ones, announce the
// rest. Returns false when standing was removed along the way, and the caller must then not touch
// it.
bool NetworkModel::publishChanges(const NodeRecord *standing, const QDateTime &stamp)
{
    // Read now, since standing may be gone by the time the last signals need the address.
    const quint16 address = quint16(standing->shortAddress);
    QList<TableChange> changes = m_table.changes();
    m_table.clearChanges();

    const qint64 now = clock().now();
    QList<const NodeRecord *> added;
    quint16 oldParent = 0;
    bool replaced = false;
    for (TableChange &change : changes) {
        NodeRecord *record = change.record;
        if (record->change == Added) {
            record->heardAt = now;
            added.append(record);
        } else if (record->change == Updated && record->nodeType != Placeholder
                   && record->nodeType != Sink) {
            // Placeholders and the sink are left out by the condition above, so an update to one
            // of them does not restart its age.
            record->heardAt = now;
            if (record->lost) {
                record->lost = false;
                // Being heard again is told in the same nodeChanged as the rest of the update.
                change.fields |= NodeField::Lost;
            }
        } else if (record->change == Replaced && record->shortAddress == address) {
            replaced = true;
            // Noted while the old record still exists; parentChanged needs it after the removal.
            oldParent = quint16(record->parentAddress);
        }
    }

    // Replaced records go first, in table order, each with what stands after it under it; the
    // new record of the same address is announced only after the old one has gone.
    QSet<const NodeRecord *> removed;
    // Searches afresh each round, because a removal takes a whole subtree and shifts the indexes
    // of what follows.
    for (;;) {
        NodeRecord *first = nullptr;
        int firstIndex = -1;
        for (const TableChange &change : changes) {
            // The test for removed comes first: a record that has gone may only be compared by its
            // pointer, not read.
            if (removed.contains(change.record) || change.record->change != Replaced)
                continue;
            const int index = m_table.indexOf(change.record);
            if (index >= 0 && (firstIndex < 0 || index < firstIndex)) {
                first = change.record;
                firstIndex = index;
            }
        }
        if (!first)
            break;
        m_table.removeSubtree(first, [&](NodeRecord *gone) {
            removed.insert(gone);
            // A record that came and went within this report was never announced.
            if (!added.contains(gone))
                emit nodeRemoved(quint16(gone->shortAddress), RemovalReason::Replaced);
        });
    }

    for (const TableChange &change : changes) {
        if (removed.contains(change.record))
            continue;
        NodeRecord *record = change.record;
        const int mark = record->change;
        // Reset before the signals go out, so that the mark is not taken for a new change later.
        record->change = NoChange;
        const quint16 changed = quint16(record->shortAddress);
        if (mark == Added)
            emit nodeAdded(changed);
        else if (mark == Moved)
            emit nodeChanged(changed, change.fields | NodeField::Position);
        else if (mark == Updated)
            emit nodeChanged(changed, change.fields);
    }
    const bool survived = !removed.contains(standing);
    // A replaced node that kept its parent is no parent change, though it was announced as removed
    // and added.
    if (replaced && survived && quint16(standing->parentAddress) != oldParent)
        emit parentChanged(address, oldParent, quint16(standing->parentAddress));
    // Sent last and for every report, even when its node did not survive; the report's own stamp
    // then stands in.
    emit reportApplied(address, survived ? standing->lastSeen : stamp);
    return survived;
}

void NetworkModel::setSinkState(int state)
{
    NodeRecord *sink = m_table.at(0);
    if (!sink)
        return;
    sink->sinkState = state;
    emit sinkStateChanged(state);
}

void NetworkModel::clear()
{
    // Goes from the end of the table and stops at the sink. The signal comes before the removal,
    // so a receiver can still look the node up.
    while (m_table.count() > 1) {
        NodeRecord *last = m_table.at(m_table.count() - 1);
        emit nodeRemoved(quint16(last->shortAddress), RemovalReason::Cleared);
        m_table.remove(last);
    }
}

void NetworkModel::setNodePosition(quint16 address, int x, int y)
{
    NodeRecord *record = m_table.find(address);
    // An unchanged position is not announced, so a view that writes back what it was told sets off
    // no further signal.
    if (!record || (record->posX == x && record->posY == y))
        return;
    record->posX = x;
    record->posY = y;
    emit nodeChanged(address, NodeField::Position);
}

void NetworkModel::removeSubtree(quint16 address, RemovalReason reason)
{
    NodeRecord *record = m_table.find(address);
    // The sink stays.
    if (!record || m_table.indexOf(record) < 1)
        return;
    removeRecordSubtree(record, reason);
}

void NetworkModel::removeRecordSubtree(NodeRecord *record, RemovalReason reason)
{
    m_table.removeSubtree(
        record, [&](NodeRecord *gone) { emit nodeRemoved(quint16(gone->shortAddress), reason); });
}

NetworkModel::Checkpoint NetworkModel::checkpoint() const
{
    Checkpoint checkpoint;
    checkpoint.table = m_table.snapshot();
    checkpoint.rules[0] = m_rules[0];
    checkpoint.rules[1] = m_rules[1];
    // Ages in playback are counted on this clock, so it has to be saved along with the table.
    checkpoint.loggedClock = m_loggedClock;
    checkpoint.clockFeed = m_clockFeed;
    return checkpoint;
}

void NetworkModel::beginRestore()
{
    // Pairs may nest, as restore() makes one of its own: only the outermost sends the signals, so
    // several restores can pass as one. Each beginRestore() needs its endRestore().
    if (m_restoreDepth++ == 0)
        emit aboutToRestore();
}

void NetworkModel::endRestore()
{
    if (--m_restoreDepth == 0)
        emit restored();
}

void NetworkModel::restore(const Checkpoint &checkpoint)
{
    beginRestore();
    // Announces the old nodes as removed while they are still in the table.
    clear();
    // Taken before the table is replaced, to tell below whether the profile changed.
    const qint32 oldCode = m_table.profile().code;
    // The sink's state is the dongle's connection, which no checkpoint of a log knows.
    const int state = sinkState();
    m_table.restore(checkpoint.table);
    if (NodeRecord *sink = m_table.at(0))
        sink->sinkState = state;
    // The nodes are announced below, so the next report must not announce them again.
    m_table.clearChanges();
    m_rules[0] = checkpoint.rules[0];
    m_rules[1] = checkpoint.rules[1];
    m_loggedClock = checkpoint.loggedClock;
    // Set directly, because useFeedClock() would shift the restored stamps by the difference
    // between the two clocks.
    m_clockFeed = checkpoint.clockFeed;

    if (m_table.profile().code != oldCode)
        emit profileChanged(quint16(m_table.profile().code));
    // The sink was neither removed nor added for the receivers, so its new values go out as a
    // change.
    if (const NodeRecord *sink = m_table.at(0)) {
        emit nodeChanged(quint16(sink->shortAddress),
                         NodeField::Temperature | NodeField::Voltage | NodeField::Type
                             | NodeField::Position | NodeField::Stamp | NodeField::ReportedParent);
    }
    for (int i = 1; i < m_table.count(); ++i)
        emit nodeAdded(quint16(m_table.at(i)->shortAddress));
    endRestore();
}

// Removes at most one node a call and returns whether it did, so a caller repeats it until it
// returns false. With silent nodes not kept, take a silent router ahead of its one silent child:
// the first call makes the router a placeholder and removes the child, the second removes the
// router, the third returns false.
bool NetworkModel::sweepOnce(qint64 silence)
{
    const qint64 now = clock().now();
    // Changing a type does not reorder the table, so the walk can go on past it.
    const QList<NodeRecord *> records = m_table.records();
    for (int i = 1; i < records.size(); ++i) {
        NodeRecord *record = records.at(i);
        // The limit itself still passes: with a silence of 1000, an age of 1000 stays and 1001
        // does not.
        if (now - record->heardAt <= silence)
            continue;
        // Only a node that was heard can be lost; a placeholder goes as it always did.
        if (m_keepSilentNodes && record->nodeType != Placeholder) {
            // Told once; later sweeps find the mark set and pass over the node quietly.
            if (!record->lost) {
                record->lost = true;
                emit nodeLost(quint16(record->shortAddress));
                emit nodeChanged(quint16(record->shortAddress), NodeField::Lost);
            }
            continue;
        }
        if (!m_table.hasChildren(record->shortAddress)) {
            removeRecordSubtree(record, RemovalReason::Swept);
            emit swept(silence);
            return true;
        }
        // Removing it would take its children along, and they may still be heard.
        settle(record);
    }
    emit swept(silence);
    return false;
}

// Acts on a decision already made, without looking at the clock or at m_keepSilentNodes. lost true
// marks the node; false does not mean it was heard again but that it goes, or is settled if it has
// children. Address 0, the sink, is ignored.
void NetworkModel::followSilence(quint16 address, bool lost)
{
    NodeRecord *record = address == 0 ? nullptr : m_table.find(address);
    if (!record)
        return;
    if (lost) {
        if (!record->lost && record->nodeType != Placeholder) {
            record->lost = true;
            emit nodeLost(address);
            emit nodeChanged(address, NodeField::Lost);
        }
        return;
    }
    if (!m_table.hasChildren(record->shortAddress))
        removeRecordSubtree(record, RemovalReason::Swept);
    else
        settle(record);
}

// No longer lost; a router with children stands on as a placeholder.
void NetworkModel::settle(NodeRecord *record)
{
    // Collects both changes into one signal, and sends none when nothing changed, as for a
    // placeholder swept again.
    NodeFields fields;
    if (record->nodeType == Router) {
        record->nodeType = Placeholder;
        fields |= NodeField::Type;
    }
    if (record->lost) {
        record->lost = false;
        fields |= NodeField::Lost;
    }
    if (fields)
        emit nodeChanged(quint16(record->shortAddress), fields);
}

bool NetworkModel::hasLostNodes() const
{
    const QList<NodeRecord *> &records = m_table.records();
    return std::any_of(records.cbegin(), records.cend(),
                       [](const NodeRecord *record) { return record->lost; });
}

void NetworkModel::clearLostNode(quint16 address)
{
    NodeRecord *record = m_table.find(address);
    if (!record || !record->lost)
        return;
    if (!m_table.hasChildren(record->shortAddress)) {
        removeRecordSubtree(record, RemovalReason::Swept);
        return;
    }
    settle(record);
}

void NetworkModel::clearLostNodes()
{
    // Leaves first, so that a lost router whose lost children go first goes with them.
    const QList<NodeRecord *> records = m_table.records();
    // Addresses rather than pointers, as one removal may take other records with it;
    // clearLostNode() looks each up anew and ignores those that are gone. With a lost router 5
    // ahead of its lost child 9 the list is 9, 5: once 9 is removed, 5 has no children and goes
    // too. The other way round, 5 would stay as a placeholder.
    QList<quint16> lost;
    for (const NodeRecord *record : records) {
        if (record->lost)
            lost.prepend(quint16(record->shortAddress));
    }
    for (const quint16 address : std::as_const(lost))
        clearLostNode(address);
}
