#include "logreplay.h"

#include "dongle/logline.h"
#include "network/noderecord.h"

#include <QIODevice>

QByteArray nodeTypeName(int nodeType)
{
    switch (nodeType) {
    case NoType:
        return "None";
    case Sink:
        return "Sink";
    case Router:
        return "Router";
    case Placeholder:
        return "Placeholder";
    case Source:
        return "Source";
    default:
        return QByteArray::number(nodeType);
    }
}

void enterSinkRecord()
{
    NodeDb::resetNodes();
    NodeDb().enterSink();
}

LogReplay::LogReplay()
{
    enterSinkRecord();
}

LogProfileScan LogReplay::lookAhead(const QList<QIODevice *> &logs)
{
    LogProfileScan scan;
    for (QIODevice *log : logs) {
        const qint64 start = log->pos();
        scan.takeAll(log);
        log->seek(start);
        if (scan.responseFound())
            break;
    }
    scan.prepare(m_nodeDb);
    return scan;
}

void LogReplay::replay(QIODevice *log)
{
    LogReader reader(log);
    LogLine line;
    while (reader.next(line)) {
        if (line.kind != LogLineKind::Packet)
            continue;
        ++m_packetLines;
        if (applyPacket(line.packet, m_nodeDb, line.time) == PacketKind::DataIndication)
            synchroniseAfterReport(m_items);
    }
    m_skippedLines = reader.malformedLines();
}

QByteArray nodeTableCsv()
{
    QByteArray csv = "index,shortAddress,parentAddress,reportedParent,depth,nodeType,temperature,"
                     "voltage,noSensorData,posX,posY,lastSeen\n";
    NodeRecord *record = nullptr;
    for (int i = 0; NodeDb::getNode(i, record); ++i) {
        const QList<QByteArray> fields {
            QByteArray::number(i),
            QByteArray::number(record->shortAddress),
            QByteArray::number(record->parentAddress),
            QByteArray::number(record->reportedParent),
            QByteArray::number(record->depth),
            nodeTypeName(record->nodeType),
            QByteArray::number(record->temperature),
            QByteArray::number(record->voltage),
            record->noSensorData ? "1" : "0",
            QByteArray::number(record->posX),
            QByteArray::number(record->posY),
            record->lastSeen.isNull() ? QByteArray()
                                      : record->lastSeen.toString("hh:mm:ss").toLatin1(),
        };
        csv += fields.join(',') + '\n';
    }
    return csv;
}
