#pragma once

#include <QList>
#include <QString>

#include <optional>

class NetworkModel;
class NetworkNotes;

// The running totals of one monitor that its owner gathers from where each is counted: the
// session's packets, the reader's damaged frames, the log writer's gaps, the MQTT link's drops,
// the history store's failed writes. A counter that does not apply (no publishing, no store) is
// left unset and is not exposed. A plain value; any thread.
struct MonitorCounters
{
    qint64 packets = 0;
    qint64 damagedFrames = 0;
    qint64 logGapPackets = 0;
    std::optional<qint64> mqttDroppedEvents;
    std::optional<qint64> storeWriteErrors;
};

// One node as the endpoint exposes it; a reading the node did not give is unset, so that its
// series has no sample rather than a zero. A plain value; any thread.
struct NodeSample
{
    quint16 address = 0;
    QString name;
    // Sink, Router, Placeholder, Source.
    QString type;
    // Unset for the sink, which has none.
    std::optional<quint16> parent;
    int depth = 0;
    bool lost = false;
    std::optional<int> celsius;
    std::optional<double> volts;
    // Unix time of the last report, in seconds.
    std::optional<double> lastReport;
};

// What one scrape shows of a monitor. Nodes are listed only while a live capture runs: a played
// log or a capture ended leaves a model that is not the network as it stands. A plain value;
// any thread.
struct MetricsSnapshot
{
    // The site (monitor) label of every series.
    QString site;
    bool live = false;
    MonitorCounters counters;
    QList<NodeSample> nodes;
};

// The model and its notes as they stand, in table order; no nodes unless live. GUI thread (the
// model's).
[[nodiscard]] MetricsSnapshot takeSnapshot(const NetworkModel &model, const NetworkNotes &notes,
                                           const QString &site, bool live,
                                           const MonitorCounters &counters);
