/*
 * Turns the node list, the user's names and the network tree into UTF-8 text as CSV, JSON or
 * Graphviz, and reads a names file back. Writing a CSV cell goes through csvField, which marks
 * text a spreadsheet would run and then quotes it. Reading undoes this in the opposite order:
 * CsvReader takes off the quotes, cellText the mark, so the two sides must change together.
 * parseNamesCsv pulls one record at a time from the reader and stops at the first bad one.
 */
#include "nodeexport.h"

#include "nodehistory.h"
#include "nodelistmodel.h"

#include "network/isotime.h"
#include "network/networkmodel.h"
#include "network/nodename.h"
#include "protocol/address.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace {

// What a spreadsheet runs as a formula when a cell starts with it.
bool startsLikeAFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-')
        || first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r');
}

// A number as the lists write one ("-4", "-0.5"): a spreadsheet takes it as the number it is.
bool isPlainNumber(const QString &text)
{
    bool isNumber = false;
    text.toDouble(&isNumber);
    return isNumber && !text.front().isSpace() && !text.back().isSpace();
}

QString dotString(const QString &text)
{
    QString quoted = text;
    // Backslashes go first: done later, this step would double the ones added for quotes and line
    // breaks, and a quote in the text would end the DOT string early.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Reads a CSV file record by record: fields in quotes may hold commas, doubled quotes and line
// breaks of any kind; outside quotes a record ends at LF, CRLF or a bare CR.
class CsvReader
{
public:
    explicit CsvReader(const QString &text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_at >= m_text.size(); }
    // The line the last record read began on, from 1.
    int recordLine() const { return m_recordLine; }

    // The next record's fields; false when a quote is left open or text follows a closing one.
    bool next(QStringList *fields)
    {
        fields->clear();
        m_recordLine = m_line;
        while (true) {
            QString field;
            skipBlanks();
            if (m_at < m_text.size() && m_text.at(m_at) == QLatin1Char('"')) {
                if (!readQuoted(&field))
                    return false;
                skipBlanks();
                // Blanks may follow a closing quote, but then only a comma, a line break or the
                // end: "ab"c is refused.
                if (m_at < m_text.size() && m_text.at(m_at) != QLatin1Char(',')
                    && !isLineBreak(m_text.at(m_at)))
                    return false;
            } else {
                const qsizetype start = m_at;
                while (m_at < m_text.size() && m_text.at(m_at) != QLatin1Char(',')
                       && !isLineBreak(m_text.at(m_at)))
                    ++m_at;
                field = m_text.mid(start, m_at - start).trimmed();
            }
            *fields << field;
            // A comma promises another field, even at the end of the text: 0x1A2B, gives two
            // fields, the second empty.
            if (m_at < m_text.size() && m_text.at(m_at) == QLatin1Char(',')) {
                ++m_at;
                continue;
            }
            skipLineBreak();
            return true;
        }
    }

private:
    static bool isLineBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

    void skipBlanks()
    {
        while (m_at < m_text.size() && m_text.at(m_at).isSpace() && !isLineBreak(m_text.at(m_at)))
            ++m_at;
    }

    void skipLineBreak()
    {
        if (m_at >= m_text.size())
            return;
        // Taking an optional CR and then an optional LF makes CRLF one line end, counted once.
        if (m_text.at(m_at) == QLatin1Char('\r'))
            ++m_at;
        if (m_at < m_text.size() && m_text.at(m_at) == QLatin1Char('\n'))
            ++m_at;
        ++m_line;
    }

    // Starts on the opening quote and leaves m_at just past the closing one; false means the text
    // ran out first. A doubled quote yields one, so "a""b" reads as a"b. CRLF counts as one line,
    // at its LF, because a CR followed by LF is passed over in the count.
    bool readQuoted(QString *field)
    {
        ++m_at;
        while (m_at < m_text.size()) {
            const QChar c = m_text.at(m_at);
            if (c == QLatin1Char('"')) {
                if (m_at + 1 < m_text.size() && m_text.at(m_at + 1) == QLatin1Char('"')) {
                    *field += c;
                    m_at += 2;
                    continue;
                }
                ++m_at;
                return true;
            }
            // A line break inside quotes belongs to the field, and still counts as a line.
            if (c == QLatin1Char('\n')
                || (c == QLatin1Char('\r')
                    && (m_at + 1 >= m_text.size() || m_text.at(m_at + 1) != QLatin1Char('\n'))))
                ++m_line;
            *field += c;
            ++m_at;
        }
        return false;
    }

    // A reference, not a copy: the string must outlive the reader and stay unchanged while it
    // reads.
    const QString &m_text;
    qsizetype m_at = 0;
    int m_line = 1;
    int m_recordLine = 1;
};

// A cell as csvField wrote it: the apostrophe it put before a formula's first character, or
// before one of its own, is taken away again.
QString cellText(const QString &field)
{
    // '=1 becomes =1 and ''tis becomes 'tis, but a hand-typed 'tis stays whole, because its second
    // character is neither a formula start nor an apostrophe.
    if (field.size() >= 2 && field.front() == QLatin1Char('\'')
        && (startsLikeAFormula(field.mid(1, 1)) || field.at(1) == QLatin1Char('\'')))
        return field.mid(1);
    return field;
}

// The cell as kept: a name as given, not as the list shows it.
QString cell(const NodeListModel &list, int row, int column)
{
    return list.index(row, column).data(Qt::EditRole).toString();
}

} // namespace

// The apostrophe is added before the test for quoting, so it lands inside the quotes: =A,B is
// written as "'=A,B", while -4 stays as it is.
QString csvField(const QString &text)
{
    QString cell = text;
    // The apostrophe makes a spreadsheet show the cell as text; one that really begins the
    // text is doubled, so that reading takes exactly one away.
    if ((startsLikeAFormula(text) && !isPlainNumber(text)) || text.startsWith(QLatin1Char('\'')))
        cell.prepend(QLatin1Char('\''));
    if (!cell.contains(QLatin1Char(',')) && !cell.contains(QLatin1Char('"'))
        && !cell.contains(QLatin1Char('\n')) && !cell.contains(QLatin1Char('\r')))
        return cell;
    return QLatin1Char('"') + cell.replace(QLatin1Char('"'), QStringLiteral("\"\""))
        + QLatin1Char('"');
}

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
    // A hash has no fixed order; sorting gives the same file for the same names.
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
    // Drops the names gathered so far, so that a caller cannot apply half a file. The line must
    // not be 0, since ok() takes 0 for success.
    const auto fail = [&result](int line, const QString &why) {
        result.names.clear();
        result.errorLine = line;
        result.error = why;
        return result;
    };
    QString text = QString::fromUtf8(contents);
    // A byte order mark left in front would become part of the first field and hide the header
    // from the test below. It must go before the reader is set up on text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    CsvReader reader(text);
    bool first = true;
    QStringList fields;
    while (!reader.atEnd()) {
        const bool read = reader.next(&fields);
        const int number = reader.recordLine();
        if (!read)
            return fail(number,
                        QCoreApplication::translate("NamesImport",
                                                    "a quoted field is not closed properly"));
        // A blank line reads as one empty field. Skipping it before first is cleared lets blank
        // lines precede the header.
        if (fields.size() == 1 && fields.at(0).isEmpty())
            continue;
        // Only the first record that is not blank can be the header, and only its first field is
        // compared; further down, the word is parsed as an address.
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
        const std::optional<quint16> parsed = Protocol::parseAddress(fields.at(0));
        if (!parsed)
            return fail(number,
                        QCoreApplication::translate("NamesImport", "\"%1\" is not a short address")
                            .arg(fields.at(0)));
        const quint16 address = *parsed;
        // Compared as numbers, so 0x1A2B and 6699 count as the same node.
        if (result.names.contains(address))
            return fail(number,
                        QCoreApplication::translate("NamesImport", "%1 is named twice")
                            .arg(Protocol::addressText(address)));
        // A quoted field arrives with its outer blanks, so it is trimmed here. The length check
        // comes after, so neither those blanks nor the apostrophe added by csvField count towards
        // the limit.
        const QString name = cellText(fields.at(1)).trimmed();
        if (!NodeName::fits(name))
            return fail(number,
                        QCoreApplication::translate("NamesImport",
                                                    "the name of %1 has %2 characters; names are "
                                                    "at most %3")
                            .arg(Protocol::addressText(address))
                            .arg(name.size())
                            .arg(NodeName::MaxLength));
        // An empty name is stored too: that is how a caller tells a name to clear from an address
        // the file does not mention.
        result.names.insert(address, name);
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
        // Depth, age and the counts come from the display role, which has to hold numbers for
        // them: toInt and toLongLong give 0 for a value that does not convert.
        node.insert(QStringLiteral("depth"), list.index(row, NodeListModel::Depth).data().toInt());
        // A missing reading becomes null, so that it cannot be mistaken for a measured 0.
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
    // Edges run from child to parent, so ranking from bottom to top puts the parents above.
    QByteArray dot = "digraph network {\n    rankdir=BT;\n    node [style=filled];\n";
    const QList<NodeRecord *> records = model.table().records();
    QHash<quint16, bool> written;
    for (const NodeRecord *record : records) {
        const quint16 address = quint16(record->shortAddress);
        // Where records share an address, the first one decides how the node looks.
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
        // The address text is the node's id, and the edges below use the same text; a name only
        // changes the label.
        dot += "    " + dotString(Protocol::addressText(address)).toUtf8()
            + " [label=" + dotString(label).toUtf8() + ", " + look + "];\n";
    }
    written.clear();
    for (const NodeRecord *record : records) {
        const quint16 address = quint16(record->shortAddress);
        // The sink is the root and gets no edge. A parent that has no record still appears in the
        // drawing, as Graphviz creates a node for an id it meets in an edge.
        if (record->nodeType == Sink || written.contains(address))
            continue;
        written.insert(address, true);
        dot += "    " + dotString(Protocol::addressText(address)).toUtf8() + " -> "
            + dotString(Protocol::addressText(quint16(record->parentAddress))).toUtf8() + ";\n";
    }
    dot += "}\n";
    return dot;
}
