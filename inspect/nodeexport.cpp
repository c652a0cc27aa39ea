#include "nodeexport.h"

#include "nodehistory.h"
#include "nodelistmodel.h"

#include "network/isotime.h"
#include "network/networkmodel.h"
#include "protocol/address.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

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

// Splits one line into CSV fields; false when a quote is left open or text follows a closing one.
bool splitCsvLine(const QString &line, QStringList *fields)
{
    fields->clear();
    qsizetype at = 0;
    while (true) {
        QString field;
        while (at < line.size() && line.at(at).isSpace())
            ++at;
        if (at < line.size() && line.at(at) == QLatin1Char('"')) {
            ++at;
            while (true) {
                if (at >= line.size())
                    return false;
                if (line.at(at) == QLatin1Char('"')) {
                    if (at + 1 < line.size() && line.at(at + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line.at(at++);
            }
            while (at < line.size() && line.at(at).isSpace())
                ++at;
            if (at < line.size() && line.at(at) != QLatin1Char(','))
                return false;
        } else {
            const qsizetype comma = line.indexOf(QLatin1Char(','), at);
            const qsizetype end = comma < 0 ? line.size() : comma;
            field = line.mid(at, end - at).trimmed();
            at = end;
        }
        *fields << field;
        if (at >= line.size())
            return true;
        ++at; // the comma
    }
}

bool parseAddress(const QString &text, quint16 *address)
{
    bool isNumber = false;
    uint value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toUInt(&isNumber, 16);
    else
        value = text.toUInt(&isNumber, 10);
    if (!isNumber || value > 0xFFFF)
        return false;
    *address = quint16(value);
    return true;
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

QByteArray namesCsv(const QHash<quint16, QString> &names)
{
    QList<quint16> addresses = names.keys();
    std::sort(addresses.begin(), addresses.end());
    QString text = QStringLiteral("address,name\n");
    for (const quint16 address : std::as_const(addresses))
        text += Protocol::addressText(address) + QLatin1Char(',') + csvField(names.value(address))
            + QLatin1Char('\n');
    return text.toUtf8();
}

NamesImport parseNamesCsv(const QByteArray &contents)
{
    NamesImport result;
    const auto fail = [&result](int line, const QString &why) {
        result.names.clear();
        result.errorLine = line;
        result.error = why;
        return result;
    };
    QString text = QString::fromUtf8(contents);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool first = true;
    QStringList fields;
    for (int number = 1; number <= lines.size(); ++number) {
        QString line = lines.at(number - 1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        if (!splitCsvLine(line, &fields))
            return fail(number,
                        QCoreApplication::translate("NamesImport",
                                                    "a quoted field is not closed properly"));
        const bool header
            = first && fields.value(0).compare(QLatin1String("address"), Qt::CaseInsensitive) == 0;
        first = false;
        if (header)
            continue;
        if (fields.size() != 2)
            return fail(number,
                        QCoreApplication::translate("NamesImport",
                                                    "%1 fields where an address and a name belong")
                            .arg(fields.size()));
        quint16 address = 0;
        if (!parseAddress(fields.at(0), &address))
            return fail(number,
                        QCoreApplication::translate("NamesImport", "\"%1\" is not a short address")
                            .arg(fields.at(0)));
        if (result.names.contains(address))
            return fail(number,
                        QCoreApplication::translate("NamesImport", "%1 is named twice")
                            .arg(Protocol::addressText(address)));
        result.names.insert(address, fields.at(1).trimmed());
    }
    return result;
}

QByteArray nodeListJson(const NodeListModel &list)
{
    QJsonArray nodes;
    for (int row = 0; row < list.rowCount(); ++row) {
        const quint16 address = list.addressAt(row);
        const NodeReading reading = list.reading(address);
        const QDateTime lastReport = list.lastReport(address);
        QJsonObject node;
        node.insert(QStringLiteral("name"), cell(list, row, NodeListModel::Name));
        node.insert(QStringLiteral("address"), cell(list, row, NodeListModel::Address));
        node.insert(
            QStringLiteral("type"),
            list.index(row, NodeListModel::Type).data(NodeListModel::TypeNameRole).toString());
        const QString parent = cell(list, row, NodeListModel::Parent);
        node.insert(QStringLiteral("parent"), parent.isEmpty() ? QJsonValue() : QJsonValue(parent));
        node.insert(QStringLiteral("depth"), list.index(row, NodeListModel::Depth).data().toInt());
        node.insert(QStringLiteral("temperature"),
                    reading.celsius ? QJsonValue(double(*reading.celsius)) : QJsonValue());
        node.insert(QStringLiteral("voltage"),
                    reading.volts ? QJsonValue(*reading.volts) : QJsonValue());
        node.insert(QStringLiteral("lastReport"),
                    lastReport.isValid() ? QJsonValue(isoTimeWithOffset(lastReport))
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
        QString label = Protocol::addressText(address);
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
        dot += "    " + dotString(Protocol::addressText(address)).toUtf8()
            + " [label=" + dotString(label).toUtf8() + ", " + look + "];\n";
    }
    written.clear();
    for (const NodeRecord *record : records) {
        const quint16 address = quint16(record->shortAddress);
        if (record->nodeType == Sink || written.contains(address))
            continue;
        written.insert(address, true);
        dot += "    " + dotString(Protocol::addressText(address)).toUtf8() + " -> "
            + dotString(Protocol::addressText(quint16(record->parentAddress))).toUtf8() + ";\n";
    }
    dot += "}\n";
    return dot;
}
