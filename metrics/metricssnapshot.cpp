/*
 * Copies the network model into a plain value, one sample per record, so that the result can be
 * read without going back to the model or its thread. What a node lacks stays unset instead of
 * becoming zero.
 */
#include "metricssnapshot.h"

#include "network/networkmodel.h"
#include "network/networknotes.h"
#include "network/nodereading.h"
#include "network/noderecord.h"

MetricsSnapshot takeSnapshot(const NetworkModel &model, const NetworkNotes &notes,
                             const QString &site, bool live, const MonitorCounters &counters)
{
    MetricsSnapshot snapshot;
    snapshot.site = site;
    snapshot.live = live;
    snapshot.counters = counters;
    // The site and the counters are already filled in, so a monitor that is not live still reports
    // them, with an empty node list.
    if (!live)
        return snapshot;
    const QList<NodeRecord *> &records = model.table().records();
    snapshot.nodes.reserve(records.size());
    for (const NodeRecord *record : records) {
        NodeSample node;
        node.address = quint16(record->shortAddress);
        node.name = notes.name(node.address);
        node.type = QString::fromLatin1(nodeTypeName(record->nodeType));
        if (record->nodeType != Sink)
            node.parent = quint16(record->parentAddress);
        node.depth = record->depth;
        node.lost = record->lost;
        // As the node list has it: the sink and a router never heard measured nothing of their
        // own, whatever their records hold.
        if (record->nodeType != Sink && record->nodeType != Placeholder) {
            const NodeReading reading = NodeReading::of(*record).measured();
            node.celsius = reading.celsius;
            node.volts = reading.volts;
        }
        if (record->lastSeen.isValid())
            node.lastReport = double(record->lastSeen.toMSecsSinceEpoch()) / 1000.0;
        snapshot.nodes.append(node);
    }
    return snapshot;
}
