/*
 * Boils a network down to two copied snapshots, lists what differs between them, and writes that
 * list as JSON or CSV. The live model and ledger are read only while a snapshot is taken;
 * comparing and writing work on the copies alone. Who is present, and under which parent, comes
 * from the snapshots' parent maps, while change counts and event times come from their ledgers.
 * Both ledgers must therefore count from the same start for the counts to subtract meaningfully.
 */
#include "networkdiff.h"

#include "network/isotime.h"
#include "network/networkmodel.h"
#include "protocol/address.h"

#include <algorithm>

NetworkMoment NetworkMoment::take(const NetworkModel &model, const NetworkLedger &ledger,
                                  const QDateTime &time)
{
    NetworkMoment moment;
    moment.time = time;
    moment.ledger = ledger.entries();
    for (const NodeRecord *record : model.table().records()) {
        const quint16 address = quint16(record->shortAddress);
        // Address 0 is the sink, which has no parent to compare, so it enters neither parents nor
        // lost.
        if (address == 0)
            continue;
        if (record->lost)
            moment.lost.insert(address);
        else if (!moment.parents.contains(address))
            moment.parents.insert(address, quint16(record->parentAddress));
    }
    // This has to wait until the table has been walked: a lost record may stand before a present
    // one with the same address. With records lost 5, then present 5, the loop puts 5 in both
    // containers, and this pass leaves it in parents alone.
    for (auto it = moment.parents.cbegin(); it != moment.parents.cend(); ++it)
        moment.lost.remove(it.key());
    return moment;
}

NetworkDiff compareMoments(const NetworkMoment &from, const NetworkMoment &to)
{
    NetworkDiff diff;
    diff.from = from.time;
    diff.to = to.time;
    // An address the ledger lacks gives a default entry, with count 0 and times -1, so the callers
    // below need no check for a missing node.
    const auto entryAt
        = [](const NetworkMoment &moment, quint16 address) { return moment.ledger.value(address); };
    // QMap iterates in key order, which is what puts joined and parentChanged, and gone further
    // down, in address order without a sort.
    for (auto it = to.parents.cbegin(); it != to.parents.cend(); ++it) {
        const auto before = from.parents.constFind(it.key());
        if (before == from.parents.cend())
            diff.joined.append({it.key(), it.value(), entryAt(to, it.key()).joinedMs});
        else if (before.value() != it.value())
            diff.parentChanged.append(
                {it.key(), before.value(), it.value(), entryAt(to, it.key()).parentChangedMs});
    }
    // The node has no parent at the later moment, so the earlier one is reported, but the time is
    // still read from the later ledger, which has seen the departure.
    for (auto it = from.parents.cbegin(); it != from.parents.cend(); ++it) {
        if (!to.parents.contains(it.key()))
            diff.gone.append(
                {it.key(), it.value(), entryAt(to, it.key()).goneMs, to.lost.contains(it.key())});
    }
    for (auto it = to.ledger.cbegin(); it != to.ledger.cend(); ++it) {
        // Counts run from the start of the log, so subtracting leaves the changes in between: 5 at
        // the later moment and 2 at the earlier give 3. A node first heard in between counts from
        // 0.
        const qint64 count = it->parentChanges - entryAt(from, it.key()).parentChanges;
        if (count >= 1)
            diff.parentChanges.append({it.key(), count});
    }
    // The ledger is a QHash, whose iteration order is arbitrary; sorting keeps the output the same
    // from run to run.
    std::sort(diff.parentChanges.begin(), diff.parentChanges.end(),
              [](const auto &a, const auto &b) { return a.address < b.address; });
    return diff;
}

namespace {

QByteArray addressOf(quint16 address)
{
    return Protocol::addressText(address).toLatin1();
}

// A ledger's time in the offset of the moment it is compared at, so that a diff of a log
// reads in the log's own offset.
QByteArray timeOf(qint64 ms, const QDateTime &moment)
{
    // The ledger marks an event that never happened with -1. The empty text becomes null in JSON
    // and an empty column in CSV.
    if (ms < 0)
        return {};
    // With a moment at +02:00, ms 0 reads as 02:00 on 1 January 1970; without a valid moment the
    // machine's local time is used.
    const QDateTime time = moment.isValid()
        ? QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, moment.offsetFromUtc())
        : QDateTime::fromMSecsSinceEpoch(ms);
    return isoTimeWithOffset(time).toLatin1();
}

QByteArray jsonString(const QByteArray &text)
{
    // Only addresses and times are written: nothing in them needs escaping.
    return text.isEmpty() ? QByteArray("null") : '"' + text + '"';
}

// A list's entries, one a line; each entry is the fields' text between the braces.
QByteArray jsonList(const char *name, const QList<QByteArray> &entries, bool last)
{
    // An empty list closes on the same line, as in "gone": [], and the comma after the bracket is
    // left out for the last list, since JSON allows none there.
    QByteArray json = QByteArray("    \"") + name + "\": [";
    for (int i = 0; i < entries.size(); ++i)
        json += (i == 0 ? "\n        {" : ",\n        {") + entries[i] + '}';
    json += entries.isEmpty() ? "]" : "\n    ]";
    return json + (last ? "\n" : ",\n");
}

} // namespace

QByteArray diffJson(const NetworkDiff &diff)
{
    // Joined and gone entries share this text; the lost flag of a gone node is written in the CSV
    // alone.
    const auto placed = [&diff](quint16 address, quint16 parent, qint64 timeMs) {
        return "\"address\": " + jsonString(addressOf(address)) + ", \"parent\": "
            + jsonString(addressOf(parent)) + ", \"time\": " + jsonString(timeOf(timeMs, diff.to));
    };
    QList<QByteArray> joined;
    for (const NetworkDiff::Joined &node : diff.joined)
        joined << placed(node.address, node.parent, node.timeMs);
    QList<QByteArray> gone;
    for (const NetworkDiff::Gone &node : diff.gone)
        gone << placed(node.address, node.parent, node.timeMs);
    QList<QByteArray> parentChanged;
    for (const NetworkDiff::ParentChanged &node : diff.parentChanged)
        parentChanged << "\"address\": " + jsonString(addressOf(node.address)) + ", \"from\": "
                + jsonString(addressOf(node.from)) + ", \"to\": " + jsonString(addressOf(node.to))
                + ", \"time\": " + jsonString(timeOf(node.timeMs, diff.to));
    QList<QByteArray> parentChanges;
    for (const NetworkDiff::ParentChanges &node : diff.parentChanges)
        parentChanges << "\"address\": " + jsonString(addressOf(node.address))
                + ", \"count\": " + QByteArray::number(node.count);
    return "{\n    \"from\": " + jsonString(isoTimeWithOffset(diff.from).toLatin1())
        + ",\n    \"to\": " + jsonString(isoTimeWithOffset(diff.to).toLatin1()) + ",\n"
        + jsonList("joined", joined, false) + jsonList("gone", gone, false)
        + jsonList("parentChanged", parentChanged, false)
        + jsonList("parentChanges", parentChanges, true) + "}\n";
}

QByteArray diffCsv(const NetworkDiff &diff)
{
    // Each row leaves empty the columns its change has nothing for.
    QByteArray csv = "change,address,parent,from,to,count,time,lost\n";
    // The runs of commas stand for empty columns and must match the header: the four after parent
    // skip from, to and count to reach time, and the last one leaves lost empty.
    for (const NetworkDiff::Joined &node : diff.joined)
        csv += "joined," + addressOf(node.address) + ',' + addressOf(node.parent) + ",,,,"
            + timeOf(node.timeMs, diff.to) + ",\n";
    for (const NetworkDiff::Gone &node : diff.gone)
        csv += "gone," + addressOf(node.address) + ',' + addressOf(node.parent) + ",,,,"
            + timeOf(node.timeMs, diff.to) + (node.lost ? ",1\n" : ",0\n");
    for (const NetworkDiff::ParentChanged &node : diff.parentChanged)
        csv += "parentChanged," + addressOf(node.address) + ",," + addressOf(node.from) + ','
            + addressOf(node.to) + ",," + timeOf(node.timeMs, diff.to) + ",\n";
    for (const NetworkDiff::ParentChanges &node : diff.parentChanges)
        csv += "parentChanges," + addressOf(node.address) + ",,,," + QByteArray::number(node.count)
            + ",,\n";
    return csv;
}
