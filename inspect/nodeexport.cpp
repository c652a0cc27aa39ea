#include "nodeexport.h"

#include "nodehistory.h"
#include "nodelistmodel.h"

#include "network/isotime.h"
#include "network/networkmodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\""))
        + QLatin1Char('"');
}

namespace {

QString dotString(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString cell(const NodeListModel &list, int row, int column)
{
    return list.index(row, column).data().toString();
}

} // namespace

QByteArray nodeListCsv(const NodeListModel &list)
{
    QStringList lines;
    QStringList header;
    for (int column = 0; column < NodeListModel::ColumnCount; ++column)
        header << csvField(list.headerData(column, Qt::Horizontal).toString());
    lines << header.join(QLatin1Char(','));
    for (int row = 0; row < list.rowCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < NodeListModel::ColumnCount; ++column)
            fields << csvField(cell(list, row, column));
        lines << fields.join(QLatin1Char(','));
    }
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

QByteArray nodeListJson(const NodeListModel &list)
{
    QJsonArray nodes;
    for (int row = 0; row < list.rowCount(); ++row) {
        const quint16 address = list.addressAt(row);
        const NodeListModel::Reading reading = list.reading(address);
        QJsonObject node;
        node.insert(QStringLiteral("name"), cell(list, row, NodeListModel::Name));
        node.insert(QStringLiteral("address"), cell(list, row, NodeListModel::Address));
        node.insert(QStringLiteral("type"), cell(list, row, NodeListModel::Type));
        const QString parent = cell(list, row, NodeListModel::Parent);
        node.insert(QStringLiteral("parent"), parent.isEmpty() ? QJsonValue() : QJsonValue(parent));
        node.insert(QStringLiteral("depth"), list.index(row, NodeListModel::Depth).data().toInt());
        node.insert(QStringLiteral("temperature"),
                    reading.hasTemperature ? QJsonValue(reading.celsius) : QJsonValue());
        node.insert(QStringLiteral("voltage"),
                    reading.hasVoltage ? QJsonValue(reading.volts) : QJsonValue());
        node.insert(QStringLiteral("lastReport"),
                    reading.lastReport.isValid() ? QJsonValue(isoTimeWithOffset(reading.lastReport))
                                                 : QJsonValue());
        node.insert(QStringLiteral("ageSeconds"),
                    list.index(row, NodeListModel::Age).data().toLongLong());
        node.insert(QStringLiteral("reports"),
                    list.index(row, NodeListModel::Reports).data().toLongLong());
        node.insert(QStringLiteral("parentChanges"),
                    list.index(row, NodeListModel::ParentChanges).data().toLongLong());
        nodes.append(node);
    }
    return QJsonDocument(nodes).toJson(QJsonDocument::Indented);
}

QByteArray networkDot(const NetworkModel &model, const QHash<quint16, QString> &names)
{
    QByteArray dot = "digraph network {\n    rankdir=BT;\n    node [style=filled];\n";
    const QList<NodeRecord *> records = model.table().records();
    QHash<quint16, bool> written;
    for (const NodeRecord *record : records) {
        const quint16 address = quint16(record->shortAddress);
        if (written.contains(address))
            continue;
        written.insert(address, true);
        QString label = nodeAddressText(address);
        const QString name = names.value(address);
        if (!name.isEmpty())
            label = name + QLatin1Char('\n') + label;
        QByteArray look;
        switch (record->nodeType) {
        case Sink:
            look = "shape=doublecircle, fillcolor=\"#c0392b\", fontcolor=white, type=sink";
            label = QStringLiteral("SINK\n") + label;
            break;
        case Router:
            look = "shape=circle, fillcolor=\"#2e86c1\", fontcolor=white, type=router";
            break;
        case Placeholder:
            look = "shape=circle, fillcolor=\"#aab7b8\", type=placeholder";
            break;
        default:
            look = "shape=circle, fillcolor=\"#d4ac0d\", type=sensor";
            break;
        }
        dot += "    " + dotString(nodeAddressText(address)).toUtf8()
            + " [label=" + dotString(label).toUtf8() + ", " + look + "];\n";
    }
    written.clear();
    for (const NodeRecord *record : records) {
        const quint16 address = quint16(record->shortAddress);
        if (record->nodeType == Sink || written.contains(address))
            continue;
        written.insert(address, true);
        dot += "    " + dotString(nodeAddressText(address)).toUtf8() + " -> "
            + dotString(nodeAddressText(record->parentAddress)).toUtf8() + ";\n";
    }
    dot += "}\n";
    return dot;
}
