#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class NetworkModel;
class NodeListModel;

// A CSV cell, the one way every CSV file of the program writes one: in quotes, its quotes
// doubled, where it holds a comma, a quote or a line break (LF or CR); behind an apostrophe where
// a spreadsheet would take it for a formula (it starts with =, +, -, @, a tab or a CR, and is no
// plain number) or where it starts with an apostrophe itself. parseNamesCsv reads it back.
QString csvField(const QString &text);

// The node list as the user sees it, one row per line after a header; every cell quoted where it
// must be.
QByteArray nodeListCsv(const NodeListModel &list);

// The node list as a JSON array of objects: the same columns, readings as numbers (degrees
// Celsius, volts) or null, the last report as an ISO 8601 time.
QByteArray nodeListJson(const NodeListModel &list);

// The names the user gave, as a CSV file: a header line "address,name", then a line per named
// node in address order, the address as 0x1A2B.
QByteArray namesCsv(const QHash<quint16, QString> &names);

// A names file read back: every line's name by address (an empty name clears one), or the first
// malformed line's number (from 1) and why; on an error no names are given.
struct NamesImport
{
    QHash<quint16, QString> names;
    int errorLine = 0;
    QString error;
    [[nodiscard]] bool ok() const { return errorLine == 0; }
};
// Takes addresses in hex with 0x (0x1A2B) or in decimal, fields quoted as in CSV (across lines
// too), blank lines, LF, CRLF or CR line ends, an optional header line, and names as csvField
// writes them; a name longer than NodeName::MaxLength is an error.
[[nodiscard]] NamesImport parseNamesCsv(const QByteArray &contents);

// The network tree as a Graphviz digraph: a node per record, labelled with its name, address
// and type, and an edge from each node to its parent.
QByteArray networkDot(const NetworkModel &model, const QHash<quint16, QString> &names = {});
