#include "nodedb.h"

#include "noderecord.h"

NodeDb::NodeDb() = default;

NodeDb::~NodeDb() = default;

NodeTable &NodeDb::table()
{
    static NodeTable nodes;
    return nodes;
}

void NodeDb::setProfile(quint16 code)
{
    stackProfile().set(code);
    rules.follow(code);
}

StackProfile &NodeDb::stackProfile()
{
    return table().profile();
}

int NodeDb::addOrUpdateNode(NodeRecord *record, bool addMissingParents)
{
    return qMax(0, table().indexOf(table().addOrUpdate(record, rules, addMissingParents)));
}

bool NodeDb::getNode(int index, NodeRecord *&record)
{
    NodeRecord *found = table().at(index);
    if (!found)
        return false;
    record = found;
    return true;
}

bool NodeDb::setNodePosition(int index, int x, int y)
{
    NodeRecord *record = table().at(index);
    if (!record)
        return false;
    record->posX = x;
    record->posY = y;
    return true;
}

bool NodeDb::removeNode(int index)
{
    if (index < 1 || index >= table().count())
        return false;
    table().remove(table().at(index));
    return true;
}

bool NodeDb::clearNodes()
{
    table().clear();
    return true;
}

void NodeDb::resetNodes()
{
    table().reset();
}

int NodeDb::enterSink()
{
    return qMax(0, table().indexOf(table().enterSink()));
}

int NodeDb::findChildIndex(int from, int parentAddress)
{
    int first = -1;
    for (const NodeRecord *child : table().children(parentAddress)) {
        const int index = table().indexOf(child);
        if (index >= qMax(from, 0) && (first < 0 || index < first))
            first = index;
    }
    return qMax(first, 0);
}

int NodeDb::indexOfAddress(int address)
{
    return qMax(0, table().indexOf(table().find(address)));
}

int NodeDb::nodeCount()
{
    return table().count();
}
