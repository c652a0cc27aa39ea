#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTime>

class NodeDb;
class NodeTable;
struct NodeRecord;

// Helpers for tests of the node table: report packets, reports entered through the index face,
// and a check of the table's ordering rules. GUI thread.
namespace TableFixture {

// A data indication (LEN, CMD0, CMD1, DATA) from address with the given sensor bytes and
// reported parent.
QByteArray dataIndication(int address, int temperature, int voltage, int parent = 0);

// Parses a report into a new record, stamps it and hands it to db; returns the index it gives.
int report(NodeDb &db, int address, int temperature, int voltage, int parent = 0,
           const QTime &stamp = QTime(10, 0), bool addMissingParents = true);

// Empty when the sink stands alone at index 0, every depth stands together, parents ascend
// within a depth and (when asked) every parent is in the table; else what is wrong.
QString tableProblem(const NodeTable &table, bool parentsPresent = true);

// The short addresses of the table in table order, for readable failures.
QList<int> addresses(const NodeTable &table);

} // namespace TableFixture
