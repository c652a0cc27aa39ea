#pragma once

#include <QByteArray>

class NodeTable;
class QDateTime;

// ISO 8601 with the UTC offset, "2026-12-16T10:15:02+01:00"; empty for an invalid stamp.
QByteArray isoWithOffset(const QDateTime &stamp);

// The node table as CSV: a header line, then one line per record in table order.
QByteArray nodeTableCsv(const NodeTable &table);
