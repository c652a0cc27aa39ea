#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class NetworkModel;
class NodeListModel;

// A CSV cell: in quotes, its quotes doubled, where it holds a comma, a quote or a line break.
QString csvField(const QString &text);

// The node list as the user sees it, one row per line after a header; every cell quoted where it
// must be.
QByteArray nodeListCsv(const NodeListModel &list);

// The node list as a JSON array of objects: the same columns, readings as numbers (degrees
// Celsius, volts) or null, the last report as an ISO 8601 time.
QByteArray nodeListJson(const NodeListModel &list);

// The network tree as a Graphviz digraph: a node per record, labelled with its name, address
// and type, and an edge from each node to its parent.
QByteArray networkDot(const NetworkModel &model, const QHash<quint16, QString> &names = {});
