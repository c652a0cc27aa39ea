#pragma once

#include "network/nodereading.h"
#include "protocol/messages.h"

#include <QList>
#include <QString>

#include <optional>

// One report of one node as the store keeps it: the bytes the report carried and where it stands
// in time. A report is known by its node, its second (its logged or arrival time, in seconds
// since the epoch) and its order among that node's reports within that second, so a report
// written twice, live or imported, is kept once. A plain value; any thread.
struct StoredReading
{
    qint64 second = 0;
    quint16 order = 0;
    quint16 address = 0;
    quint8 temperature = Protocol::NoReading;
    quint8 voltage = Protocol::NoReading;
    quint16 parent = 0;
    bool hasSensorData = false;

    // Its readings under the stack profile the store was made for.
    [[nodiscard]] NodeReading reading(int profileCode) const;

    friend bool operator==(const StoredReading &a, const StoredReading &b)
    {
        return a.second == b.second && a.order == b.order && a.address == b.address
            && a.temperature == b.temperature && a.voltage == b.voltage && a.parent == b.parent
            && a.hasSensorData == b.hasSensorData;
    }
    friend bool operator!=(const StoredReading &a, const StoredReading &b) { return !(a == b); }
};

// What happened to the network, besides its reports. The values are those the store's file holds.
enum class StoreEventKind : quint8 {
    Joined = 1,
    Removed = 2,
    Lost = 3,
    Back = 4,
    ParentChanged = 5,
    Alert = 6,
    CaptureStarted = 7,
    CaptureStopped = 8,
    LogGap = 9,
    StoreGap = 10,
};

// "joined", "parent-changed", ...; empty for a value the store does not know.
[[nodiscard]] QString storeEventKindName(StoreEventKind kind);

// One event: its second, its node (-1 for the network or the monitor), a detail for the programs
// that read it (an alert's rule name, the new parent's address) and a line of text. A plain
// value; any thread.
struct StoredEvent
{
    qint64 second = 0;
    StoreEventKind kind = StoreEventKind::Joined;
    int address = -1;
    QString detail;
    QString text;

    friend bool operator==(const StoredEvent &a, const StoredEvent &b)
    {
        return a.second == b.second && a.kind == b.kind && a.address == b.address
            && a.detail == b.detail && a.text == b.text;
    }
};

// A stretch of a chart: the readings whose seconds fall in [second, the next bucket's second),
// their count and their least and greatest temperature and voltage (absent where none measured
// one), so that no spike is lost however many readings a bucket holds.
struct ChartBucket
{
    qint64 second = 0;
    int count = 0;
    std::optional<int> minCelsius;
    std::optional<int> maxCelsius;
    std::optional<double> minVolts;
    std::optional<double> maxVolts;
};

// A report that named another parent than the node's report before it.
struct ParentMark
{
    qint64 second = 0;
    quint16 oldParent = 0;
    quint16 newParent = 0;
};

// One node's readings over a span reduced to a chart's width, with its parent changes.
struct ChartSeries
{
    QList<ChartBucket> buckets;
    QList<ParentMark> parentChanges;
    // Readings in the span.
    qint64 readings = 0;
};

// The first and last second that a store holds anything of.
struct StoreSpan
{
    qint64 first = 0;
    qint64 last = 0;
};
