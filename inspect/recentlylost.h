#pragma once

#include "network/networkmodel.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>

class NetworkNotes;
class NodeHistory;

// The nodes that went in this session, newest first: removed for their silence, or kept as
// lost, each with its last report, its last parent and when it went, and marked once it
// reports again. Follows one network model's events; reads the reports from the node history
// and the names from the network's notes. GUI thread.
class RecentlyLostModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Name and Address stand where the node list has them, so that one search filters both.
    enum Column { Name, Address, Went, How, Returned, LastReport, LastParent, ColumnCount };
    Q_ENUM(Column)

    struct Entry
    {
        quint16 address = 0;
        // Kept as lost rather than removed.
        bool kept = false;
        // The last report's time moved on by the silence since: on the reports' own timeline.
        QDateTime went;
        QDateTime lastReport;
        quint16 lastParent = 0;
        // The stamp of the first report after it went; invalid while it stays away.
        QDateTime returned;
    };

    // One entry per node, the latest going; the oldest entries give way past this many.
    static constexpr int MaxEntries = 1000;

    RecentlyLostModel(const NetworkModel *model, const NodeHistory *history,
                      const NetworkNotes *notes, QObject *parent = nullptr);

    const QList<Entry> &entries() const { return m_entries; }
    // The node's entry, or null.
    const Entry *entry(quint16 address) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void nodeWent(quint16 address, bool kept);
    void nodeReported(quint16 address, const QDateTime &stamp);
    int rowOf(quint16 address) const;

    const NetworkModel *m_model;
    const NodeHistory *m_history;
    const NetworkNotes *m_notes;
    QList<Entry> m_entries;
};
