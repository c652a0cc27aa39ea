#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

class NodeDb;

enum NodeType { NoType = 0, Sink = 1, Router = 2, Placeholder = 3, Source = 4 };
enum ChangeMark { NoChange = 0, Added = 1, Updated = 2, Moved = 3, Replaced = 4 };
enum SinkState { NotConnected = 1, Receiving = 2, Idle = 3, NoResponse = 4 };

// One node of the network as the reports describe it. Owned by the node table; GUI thread only.
struct NodeRecord
{
    NodeRecord();
    ~NodeRecord();
    NodeRecord(const NodeRecord &) = delete;
    NodeRecord &operator=(const NodeRecord &) = delete;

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
    QTime lastSeen;
    bool noSensorData = false;
    quint16 reportedParent = 0;
    NodeDb *nodeDb = nullptr;

    // Fills the record from a data-indication packet (LEN, CMD0, CMD1, DATA...). Bytes the
    // packet does not hold read as 0.
    void parsePacket(const QByteArray &packet);

    // Field 0 address, 1 nothing, 2 Celsius, 3 Fahrenheit, 4 voltage. Returns 0 when the field
    // has a text (written to text, or text left as it was) and -1 when it has none.
    int fieldText(int field, QString &text) const;
};
