#pragma once

#include <QByteArray>

class NodeTable;

// Sink, Router, Placeholder, Source, or None for a record not yet classified.
QByteArray nodeTypeName(int nodeType);

// The node table as CSV: a header line, then one line per record in table order.
QByteArray nodeTableCsv(const NodeTable &table);
