/*
 * Feeds made-up reports into a node database and checks the order of the table that results.
 * dataIndication() builds the packet, and report() parses it into a record and hands that to the
 * database. tableProblem() walks the table and returns the first broken rule as text, so a test
 * can compare with an empty string and see the reason when it fails.
 */
#include "tablefixture.h"

#include "network/nodedb.h"
#include "network/noderecord.h"
#include "network/nodetable.h"
#include "protocol/messages.h"

#include <QSet>

namespace TableFixture {

QByteArray dataIndication(int address, int temperature, int voltage, int parent)
{
    Protocol::DataIndication report;
    report.shortAddress = quint16(address);
    report.unread = 0x5A5A5A5A; // bytes the table never reads
    report.temperature = quint8(temperature);
    report.voltage = quint8(voltage);
    report.parent = quint16(parent);
    report.hasParent = true;
    return Protocol::dataIndicationPacket(report);
}

int report(NodeDb &db, int address, int temperature, int voltage, int parent, const QTime &stamp,
           bool addMissingParents)
{
    auto *record = new NodeRecord;
    record->profile = &db.stackProfile();
    record->parsePacket(dataIndication(address, temperature, voltage, parent));
    record->lastSeen = stamp;
    return db.addOrUpdateNode(record, addMissingParents);
}

QString tableProblem(const NodeTable &table, bool parentsPresent)
{
    const NodeRecord *record = table.at(0);
    if (!record || record->shortAddress != 0 || record->nodeType != Sink)
        return QStringLiteral("no sink at index 0");
    QSet<int> present;
    // Depths whose run has ended. With depths 0, 1, 2, 1 the set holds 0, 1 and 2 at index 3, so
    // the second 1 is reported as split.
    QSet<int> closedDepths;
    int depth = 0;
    int parent = 0;
    for (int i = 0; i < table.count(); ++i) {
        record = table.at(i);
        present.insert(record->shortAddress);
        if (i > 0 && (record->shortAddress == 0 || record->nodeType == Sink))
            return QStringLiteral("a second sink at index %1").arg(i);
        if (record->depth != depth) {
            closedDepths.insert(depth);
            if (closedDepths.contains(record->depth))
                return QStringLiteral("depth %1 split at index %2").arg(record->depth).arg(i);
            // The first row of a new depth skips the parent check, so parents may start low again
            // there.
            depth = record->depth;
        } else if (record->parentAddress < parent) {
            return QStringLiteral("parents descend at index %1").arg(i);
        }
        parent = record->parentAddress;
        if (table.indexOf(record) != i)
            return QStringLiteral("index %1 not found where it stands").arg(i);
        if (table.find(record->shortAddress) == nullptr)
            return QStringLiteral("address of index %1 not found").arg(i);
    }
    // Runs after the walk, when the set holds the addresses of the whole table, so a parent may
    // stand at any index.
    if (parentsPresent) {
        for (int i = 1; i < table.count(); ++i) {
            if (!present.contains(table.at(i)->parentAddress))
                return QStringLiteral("parent of index %1 missing").arg(i);
        }
    }
    return QString();
}

QList<int> addresses(const NodeTable &table)
{
    QList<int> result;
    for (const NodeRecord *record : table.records())
        result.append(record->shortAddress);
    return result;
}

} // namespace TableFixture
