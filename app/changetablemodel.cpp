/*
 * Flattens a NetworkDiff into one list of rows and serves it as a table. setDiff() is the only way
 * in: it keeps the diff and rebuilds the rows from it, and the views learn of both through one
 * model reset. data() then answers from a row, by display() for the text and by sortKey() for the
 * value a sorting proxy compares. Names are asked of the callback at each call and not stored in
 * the rows.
 */
#include "changetablemodel.h"

#include <QDateTime>

ChangeTableModel::ChangeTableModel(std::function<QString(quint16)> nameOf, QObject *parent)
    : QAbstractTableModel(parent)
    , m_nameOf(std::move(nameOf))
{
}

void ChangeTableModel::setDiff(const NetworkDiff &diff)
{
    // The rows are replaced wholesale, so the change is made between the begin and end of a reset;
    // views and proxies drop their old indexes and read afresh.
    beginResetModel();
    m_diff = diff;
    m_rows.clear();
    for (const NetworkDiff::Joined &node : diff.joined)
        m_rows.append({Change::Joined, node.address, node.parent, 0, -1, node.timeMs});
    for (const NetworkDiff::Gone &node : diff.gone)
        m_rows.append({node.lost ? Change::Lost : Change::Gone, node.address, node.parent, 0, -1,
                       node.timeMs});
    for (const NetworkDiff::ParentChanged &node : diff.parentChanged)
        m_rows.append({Change::ParentChanged, node.address, node.from, node.to, -1, node.timeMs});
    // These rows sum up a node's changes over the whole span, so they have a count but no single
    // time or parent; -1 marks the missing time, as it marks the missing count in the rows above.
    for (const NetworkDiff::ParentChanges &node : diff.parentChanges)
        m_rows.append({Change::ParentChanges, node.address, 0, 0, node.count, -1});
    endResetModel();
}

// Counts from the diff and not from the rows. Lost nodes are included in the gone ones, and two
// nodes with 3 and 6 changes read as "2 nodes changed parent 9 times".
QString ChangeTableModel::summary() const
{
    qint64 times = 0;
    for (const NetworkDiff::ParentChanges &node : m_diff.parentChanges)
        times += node.count;
    return tr("%1 joined, %2 gone, %3 moved; %4 nodes changed parent %5 times")
        .arg(m_diff.joined.size())
        .arg(m_diff.gone.size())
        .arg(m_diff.parentChanged.size())
        .arg(m_diff.parentChanges.size())
        .arg(times);
}

int ChangeTableModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children, so a valid parent must report 0 rows; columnCount() follows the
    // same rule.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ChangeTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChangeTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = m_rows[index.row()];
    if (role == Qt::DisplayRole)
        return display(row, index.column());
    if (role == SortRole)
        return sortKey(row, index.column());
    if (role == Qt::TextAlignmentRole && index.column() == CountColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ChangeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ChangeColumn:
        return tr("Change");
    case NodeColumn:
        return tr("Node");
    case ParentColumn:
        return tr("Parent");
    case CountColumn:
        return tr("Changes");
    case TimeColumn:
        return tr("Time");
    }
    return {};
}

QString ChangeTableModel::changeText(Change change) const
{
    switch (change) {
    case Change::Joined:
        return tr("Joined");
    case Change::Gone:
        return tr("Gone");
    case Change::Lost:
        return tr("Lost");
    case Change::ParentChanged:
        return tr("Parent changed");
    case Change::ParentChanges:
        return tr("Parent changes");
    }
    return {};
}

QVariant ChangeTableModel::display(const Row &row, int column) const
{
    switch (column) {
    case ChangeColumn:
        return changeText(row.change);
    case NodeColumn:
        return m_nameOf(row.address);
    case ParentColumn:
        if (row.change == Change::ParentChanges)
            return QString();
        if (row.change == Change::ParentChanged)
            return tr("%1 → %2").arg(m_nameOf(row.parent), m_nameOf(row.newParent));
        return m_nameOf(row.parent);
    case CountColumn:
        // A count of 0 would be shown; only the -1 of rows without a count leaves the cell blank.
        return row.count >= 0 ? QVariant(row.count) : QVariant(QString());
    case TimeColumn:
        // On the clock of the later moment, as the exports have it.
        return row.timeMs >= 0 ? QDateTime::fromMSecsSinceEpoch(row.timeMs, Qt::OffsetFromUTC,
                                                                m_diff.to.offsetFromUtc())
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                               : QString();
    }
    return {};
}

// Counts and times stay numbers, so that 9 sorts before 10, which as text would come after it.
// Rows without a count or time hold -1 and come first in ascending order.
QVariant ChangeTableModel::sortKey(const Row &row, int column) const
{
    switch (column) {
    case ChangeColumn:
        return int(row.change);
    case NodeColumn:
        return m_nameOf(row.address);
    case ParentColumn:
        // Sorts by the shown text, so a moved node is placed by its old parent's name and then by
        // the new one's.
        return display(row, column);
    case CountColumn:
        return row.count;
    case TimeColumn:
        return row.timeMs;
    }
    return {};
}
