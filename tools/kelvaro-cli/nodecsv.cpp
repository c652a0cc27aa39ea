#include "nodecsv.h"

#include "network/noderecord.h"
#include "network/nodetable.h"

#include <QDateTime>
#include <QList>

#include <cstdlib>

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

QByteArray isoWithOffset(const QDateTime &stamp)
{
    if (!stamp.isValid())
        return {};
    // Written out rather than Qt::ISODate, which leaves a local time's offset out and writes a
    // zero offset as "Z": every row carries its offset in the same form.
    const int offset = stamp.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return stamp.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1()
        + QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60)
              .toLatin1();
}

QByteArray nodeTableCsv(const NodeTable &table)
{
    QByteArray csv = "index,shortAddress,parentAddress,reportedParent,depth,nodeType,temperature,"
                     "voltage,noSensorData,posX,posY,lastSeen,lastSeenIso\n";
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
            record->lastSeen.isValid() ? record->lastSeen.toString("hh:mm:ss").toLatin1()
                                       : QByteArray(),
            isoWithOffset(record->lastSeen),
        };
        csv += fields.join(',') + '\n';
    }
    return csv;
}
