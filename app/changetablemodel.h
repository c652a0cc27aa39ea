#pragma once

#include "seek/networkdiff.h"

#include <QAbstractTableModel>

#include <functional>

// The rows of a comparison of two moments, a change a row: Change, Node, Parent, Changes, Time.
// The sort role gives each column's value to sort by (numbers and times as numbers). GUI thread.
class ChangeTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ChangeColumn, NodeColumn, ParentColumn, CountColumn, TimeColumn, ColumnCount };
    // The order the Change column sorts in.
    enum class Change { Joined, Gone, Lost, ParentChanged, ParentChanges };
    static constexpr int SortRole = Qt::UserRole;

    // nameOf names a node: the name the notes give it, else its address.
    explicit ChangeTableModel(std::function<QString(quint16)> nameOf, QObject *parent = nullptr);

    void setDiff(const NetworkDiff &diff);
    void clear() { setDiff({}); }
    const NetworkDiff &diff() const { return m_diff; }
    // "3 joined, 1 gone, 2 moved; 5 nodes changed parent 9 times"
    QString summary() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        Change change = Change::Joined;
        quint16 address = 0;
        // The parent, or the old one of a node that moved.
        quint16 parent = 0;
        quint16 newParent = 0;
        qint64 count = -1;
        qint64 timeMs = -1;
    };
    QString changeText(Change change) const;
    QVariant display(const Row &row, int column) const;
    QVariant sortKey(const Row &row, int column) const;

    std::function<QString(quint16)> m_nameOf;
    NetworkDiff m_diff;
    QList<Row> m_rows;
};
