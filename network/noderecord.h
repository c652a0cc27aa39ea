#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFlags>
#include <QString>

#include <memory>

struct StackProfile;

enum NodeType { NoType = 0, Sink = 1, Router = 2, Placeholder = 3, Source = 4 };
enum ChangeMark { NoChange = 0, Added = 1, Updated = 2, Moved = 3, Replaced = 4 };
enum SinkState { NotConnected = 1, Receiving = 2, Idle = 3, NoResponse = 4 };

// What a change touched in a node's record; Stamp means the node was heard.
enum class NodeField : quint16 {
    Temperature = 0x01,
    Voltage = 0x02,
    Type = 0x04,
    Position = 0x08,
    Stamp = 0x10,
    ReportedParent = 0x20,
    // The node turned lost, or reported again after it was lost.
    Lost = 0x40,
};
Q_DECLARE_FLAGS(NodeFields, NodeField)
Q_DECLARE_OPERATORS_FOR_FLAGS(NodeFields)

// The type's name as files and the metrics write it: Sink, Router, Placeholder, Source, or None
// for a record not yet classified.
[[nodiscard]] QByteArray nodeTypeName(int nodeType);

// One node of the network as the reports describe it. Owned by the node table; GUI thread only.
struct NodeRecord
{
    NodeRecord() = default;

    // Takes every field of a checkpoint's copy and keeps this record's identity, so that what
    // holds the sink's record from the start on holds it still after a restore.
    void restoreFrom(const NodeRecord &stored) { *this = stored; }

    // Every field as it stands, for a checkpoint of the table; the copy belongs to no table.
    [[nodiscard]] std::unique_ptr<NodeRecord> clone() const
    {
        return std::unique_ptr<NodeRecord>(new NodeRecord(*this));
    }

    qint32 depth = 0;
    qint32 parentAddress = 0;
    qint32 shortAddress = 0;
    qint32 nodeType = NoType;
    qint32 sinkState = 0;
    quint8 temperature = 0;
    quint8 voltage = 0;
    qint32 posX = 0;
    qint32 posY = 0;
    qint32 change = NoChange;
    // The local date and time of the last report: when it arrived, or when it was logged.
    QDateTime lastSeen;
    bool noSensorData = false;
    quint16 reportedParent = 0;
    // The table's stack profile, which decides the bytes read and the texts shown.
    const StackProfile *profile = nullptr;
    // The model's clock when the node was last heard, in milliseconds.
    qint64 heardAt = 0;
    // Silent past the removal interval while silent nodes are kept: it stays, with its last
    // parent, until it reports again or the user clears it.
    bool lost = false;
    // Place in the table's order of entry, kept by the table (negative: entered at the front).
    qint64 sequence = 0;

    // Fills the record from a data-indication packet (LEN, CMD0, CMD1, DATA...). Bytes the
    // packet does not hold read as 0.
    void parsePacket(const QByteArray &packet);

private:
    // Only clone() copies: a record is otherwise owned by one table and never duplicated.
    NodeRecord(const NodeRecord &) = default;
    NodeRecord &operator=(const NodeRecord &) = default;
};
