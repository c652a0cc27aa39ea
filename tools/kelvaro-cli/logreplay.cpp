/*
 * Feeds packet logs through a dispatcher into a node table and turns that table into CSV.
 * lookAhead comes first: it settles the profile from the logs and rewinds them, and then replay
 * reads each one. The packet count grows over all logs, while the skipped-line count is that of
 * the last log alone.
 */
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
    // A type without a name is printed as its number, so the column is not left empty.
    default:
        return QByteArray::number(nodeType);
    }
}

LogReplay::LogReplay()
{
    // The look-ahead below sets the profile, or the caller assumes one.
    m_dispatcher.beginPlayback();
}

LogProfileScan LogReplay::lookAhead(const QList<QIODevice *> &logs)
{
    LogProfileScan scan;
    for (QIODevice *log : logs) {
        const qint64 start = log->pos();
        scan.takeAll(log);
        // Back to where the scan started, not to 0, so that replay meets the same lines again.
        log->seek(start);
        if (scan.responseFound())
            break;
    }
    scan.prepare(m_model, NetworkModel::Feed::Playback);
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
        m_dispatcher.dispatch(line.packet, line.time);
    }
    // Assigned, not added, unlike m_packetLines.
    m_skippedLines = reader.malformedLines();
}

QByteArray nodeTableCsv(const NodeTable &table)
{
    QByteArray csv = "index,shortAddress,parentAddress,reportedParent,depth,nodeType,temperature,"
                     "voltage,noSensorData,posX,posY,lastSeen\n";
    for (int i = 0; i < table.count(); ++i) {
        const NodeRecord *record = table.at(i);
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
        // No field needs quoting: each is a number, a fixed word, a time or empty, so none holds a
        // comma.
        csv += fields.join(',') + '\n';
    }
    return csv;
}
