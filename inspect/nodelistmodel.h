#pragma once

#include "network/networkmodel.h"
#include "network/nodereading.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>

class NetworkNotes;
class NodeHistory;

// The nodes of one network model as rows of a table, in the order they joined: the node list's
// source. Follows the model's events row by row and never resets on a report, so a list of
// 10,000 nodes stays responsive. GUI thread.
class NodeListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        Name,
        Address,
        Type,
        Parent,
        Depth,
        Temperature,
        Voltage,
        LastReport,
        Age,
        Reports,
        ParentChanges,
        ColumnCount
    };
    Q_ENUM(Column)
    // The role that sorts a column by value rather than by its text.
    static constexpr int SortRole = Qt::UserRole;
    // The node's short address, on every cell.
    static constexpr int AddressRole = Qt::UserRole + 1;
    // The node's type in English whatever the window's language, on every cell.
    static constexpr int TypeNameRole = Qt::UserRole + 2;

    // Shows model's nodes with their history and the names notes keep; the list edits names
    // in place through notes.
    NodeListModel(const NetworkModel *model, const NodeHistory *history, NetworkNotes *notes,
                  QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // A node's readings as the list shows them, for exports.
    [[nodiscard]] NodeReading reading(quint16 address) const;
    // When the node last reported; invalid before its first report and once it is gone.
    [[nodiscard]] QDateTime lastReport(quint16 address) const;

    // The row of the node, or -1.
    int rowOf(quint16 address) const { return m_rowOf.value(address, -1); }
    quint16 addressAt(int row) const { return m_addresses.at(row); }
    void setFahrenheit(bool fahrenheit);
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Tells the views that every age has moved on; the window calls it once a second.
    void refreshAges();

private:
    void addNode(quint16 address);
    // Adds the address's row at the end, without telling the views.
    void appendRow(quint16 address);
    void changeNode(quint16 address);
    void removeNode(quint16 address);
    void changeColumns(int row, int first, int last);
    void showNames();
    QVariant display(const NodeRecord &record, int column) const;
    QVariant sortValue(const NodeRecord &record, int column) const;

    const NetworkModel *m_model;
    const NodeHistory *m_history;
    NetworkNotes *m_notes;
    QList<quint16> m_addresses;
    // A checkpoint is being restored: the rows are made again once it is in.
    bool m_restoring = false;
    QHash<quint16, int> m_rowOf;
    // Records standing for each address: an address can stand twice for the moment a
    // placeholder is replaced, and its row goes only with the last.
    QHash<quint16, int> m_standing;
    bool m_fahrenheit = false;
};

// The node list as shown: sorted by value, filtered by a text found in the address or the name.
class NodeListFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit NodeListFilter(QObject *parent = nullptr);
    void setSearchText(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_search;
};
