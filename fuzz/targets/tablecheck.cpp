/*
 * Checks a network model by setting its table against a second record of the same nodes, kept up
 * to date by the model's signals. The mirror must be connected before the model changes, since a
 * signal it misses surfaces later as a difference. modelProblem only reads, and returns the first
 * problem it meets.
 */
#include "tablecheck.h"

#include "network/networkmodel.h"
#include "network/noderecord.h"
#include "fixtures/tablefixture.h"

namespace TableCheck {

EventMirror::EventMirror(NetworkModel &model)
{
    for (const NodeRecord *record : model.table().records())
        addresses.insert(quint16(record->shortAddress));
    connect(&model, &NetworkModel::nodeAdded, this,
            [this](quint16 address) { addresses.insert(address); });
    connect(&model, &NetworkModel::nodeRemoved, this,
            [this](quint16 address) { addresses.remove(address); });
}

QString modelProblem(const NetworkModel &model, const EventMirror &mirror)
{
    const NodeTable &table = model.table();
    // The order is what the table promises; whether every parent is present is not asked.
    const QString problem = TableFixture::tableProblem(table, false);
    if (!problem.isEmpty())
        return problem;
    QSet<quint16> present;
    for (int i = 0; i < table.count(); ++i) {
        const NodeRecord *record = table.at(i);
        if (record->change != NoChange)
            return QStringLiteral("change mark %1 left at index %2").arg(record->change).arg(i);
        // A set swallows repeats, so without this test a doubled address would pass the comparison
        // with the mirror.
        if (present.contains(quint16(record->shortAddress)))
            return QStringLiteral("address %1 stands twice").arg(record->shortAddress);
        present.insert(quint16(record->shortAddress));
    }
    if (!table.changes().isEmpty())
        return QStringLiteral("%1 changes left unpublished").arg(table.changes().size());
    // Compares contents, not sizes: {0, 1} against {0, 2} fails although the message then gives 2
    // for both.
    if (present != mirror.addresses)
        return QStringLiteral("the signals tell of %1 nodes, the table holds %2")
            .arg(mirror.addresses.size())
            .arg(present.size());
    return {};
}

} // namespace TableCheck
