/*
 * Serves a node table by index, handing each call to the table and translating between record
 * pointers and positions. A position the table cannot find comes back as -1 and is raised to 0,
 * which is also the sink's index, so a caller cannot tell the two apart by the number alone.
 */
#include "nodedb.h"

#include "noderecord.h"

NodeDb::NodeDb(NodeTable &table)
    : m_table(table)
{
}

NodeDb::~NodeDb() = default;

void NodeDb::setProfile(quint16 code)
{
    m_table.profile().set(code);
    m_rules.follow(code);
}

int NodeDb::addOrUpdateNode(NodeRecord *record, bool addMissingParents)
{
    // The table may merge the record into an existing one and delete it, so the index is looked up
    // from the pointer it returns.
    return qMax(0, m_table.indexOf(m_table.addOrUpdate(record, m_rules, addMissingParents)));
}

bool NodeDb::getNode(int index, NodeRecord *&record) const
{
    NodeRecord *found = m_table.at(index);
    if (!found)
        return false;
    record = found;
    return true;
}

bool NodeDb::setNodePosition(int index, int x, int y)
{
    NodeRecord *record = m_table.at(index);
    if (!record)
        return false;
    record->posX = x;
    record->posY = y;
    return true;
}

bool NodeDb::removeNode(int index)
{
    if (index < 1 || index >= m_table.count())
        return false;
    m_table.remove(m_table.at(index));
    return true;
}

bool NodeDb::clearNodes()
{
    m_table.clear();
    return true;
}

void NodeDb::resetNodes()
{
    m_table.reset();
}

int NodeDb::enterSink()
{
    return qMax(0, m_table.indexOf(m_table.enterSink()));
}

int NodeDb::findChildIndex(int from, int parentAddress) const
{
    int first = -1;
    // Children come in order of entry, not of index, so all are compared: at indexes 5 and 3, from
    // = 2 gives 3 and from = 4 gives 5.
    for (const NodeRecord *child : m_table.children(parentAddress)) {
        const int index = m_table.indexOf(child);
        if (index >= qMax(from, 0) && (first < 0 || index < first))
            first = index;
    }
    return qMax(first, 0);
}

int NodeDb::indexOfAddress(int address) const
{
    return qMax(0, m_table.indexOf(m_table.find(address)));
}
