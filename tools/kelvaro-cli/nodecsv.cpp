/*
 * Builds the CSV text for a node table, one joined row per record, and formats timestamps with
 * their UTC offset for this table and for the site listing of the remote command.
 */
#include "nodecsv.h"

#include "network/isotime.h"
#include "network/noderecord.h"
#include "network/nodetable.h"

#include <QDateTime>
#include <QList>

QByteArray isoWithOffset(const QDateTime &stamp)
{
    return isoTimeWithOffset(stamp).toLatin1();
}

QByteArray nodeTableCsv(const NodeTable &table)
{
    QByteArray csv = "index,shortAddress,parentAddress,reportedParent,depth,nodeType,temperature,"
                     "voltage,noSensorData,posX,posY,lastSeen,lastSeenIso\n";
    for (int i = 0; i < table.count(); ++i) {
        const NodeRecord *record = table.at(i);
        // The cells stand in the same order as the names in the header string, so a new column has
        // to be added to both at the same place. They are joined without quoting; a cell that
        // could hold a comma would split its row. A record with an invalid lastSeen still gets its
        // last two cells, both empty, which keeps the column count the same.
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
