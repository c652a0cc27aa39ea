#pragma once

#include "seek/networkledger.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>

class NetworkModel;

// What a comparison needs of the network at one moment: the nodes present (in the table and not
// lost; the sink left out) with their parents, the nodes the table keeps as lost, and the
// ledger's entries. A copy: the model and ledger go on without it. Any thread.
struct NetworkMoment
{
    QDateTime time;
    QMap<quint16, quint16> parents;
    QSet<quint16> lost;
    NetworkLedger::Entries ledger;

    // An address that stands twice counts once, as its first record in table order that is not
    // lost.
    [[nodiscard]] static NetworkMoment take(const NetworkModel &model, const NetworkLedger &ledger,
                                            const QDateTime &time);
};

// What changed between two moments of one network, each list in address order. Times are
// milliseconds since the epoch of the report that did it, as the later moment's ledger has
// them; -1 where it has none.
struct NetworkDiff
{
    struct Joined
    {
        quint16 address = 0;
        quint16 parent = 0;
        qint64 timeMs = -1;
    };
    struct Gone
    {
        quint16 address = 0;
        // Its parent at the earlier moment.
        quint16 parent = 0;
        qint64 timeMs = -1;
        // Still in the table as lost at the later moment, rather than removed.
        bool lost = false;
    };
    struct ParentChanged
    {
        quint16 address = 0;
        quint16 from = 0;
        quint16 to = 0;
        qint64 timeMs = -1;
    };
    struct ParentChanges
    {
        quint16 address = 0;
        qint64 count = 0;
    };

    QDateTime from;
    QDateTime to;
    QList<Joined> joined;
    QList<Gone> gone;
    // Present at both moments under different parents.
    QList<ParentChanged> parentChanged;
    // Every node whose parent changed at least once in between, present or not: a node that
    // moved and moved back is here and not in parentChanged.
    QList<ParentChanges> parentChanges;
};

[[nodiscard]] NetworkDiff compareMoments(const NetworkMoment &from, const NetworkMoment &to);

// {"from": ISO, "to": ISO, "joined": [{"address", "parent", "time"}], "gone": [{"address",
// "parent", "time"}], "parentChanged": [{"address", "from", "to", "time"}], "parentChanges":
// [{"address", "count"}]}, in that order, an entry a line. Addresses as 0x1A2B; times in ISO
// 8601 with the later moment's UTC offset, null where the ledger has none.
[[nodiscard]] QByteArray diffJson(const NetworkDiff &diff);

// A header "change,address,parent,from,to,count,time,lost", then a row per change in the order
// of diffJson's lists; change is joined, gone, parentChanged or parentChanges, and each row fills
// the columns its change has (lost: 1 or 0 for a gone node).
[[nodiscard]] QByteArray diffCsv(const NetworkDiff &diff);
