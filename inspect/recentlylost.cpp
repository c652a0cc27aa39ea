/*
 * Records each node that drops out as an entry copied from the model and the history, so the row
 * outlives the node's record. Nodes marked lost and nodes swept both go through nodeWent(), which
 * puts the entry at row 0; later reports go through nodeReported(), which stamps the first return.
 * An address has at most one entry. Names are not copied but read from the notes when a cell is
 * drawn.
 */
#include "recentlylost.h"

#include "nodehistory.h"
#include "nodelistmodel.h"

#include "network/networknotes.h"
#include "network/nodename.h"
#include "protocol/address.h"

namespace {
QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(QStringLiteral("hh:mm:ss")) : QString();
}
} // namespace

RecentlyLostModel::RecentlyLostModel(const NetworkModel *model, const NodeHistory *history,
                                     const NetworkNotes *notes, QObject *parent)
    : QAbstractTableModel(parent)
    , m_model(model)
    , m_history(history)
    , m_notes(notes)
{
    connect(model, &NetworkModel::nodeLost, this,
            [this](quint16 address) { nodeWent(address, true); });
    // A lost node the user clears is swept as well; it went when it was lost.
    connect(model, &NetworkModel::nodeRemoved, this,
            [this](quint16 address, NetworkModel::RemovalReason reason) {
                // A node lost at 10:00 and cleared at 10:30 keeps its 10:00 entry. Had it reported
                // at 10:15, returned would be valid and the sweep would count as a new going.
                // Removals for other reasons leave the list alone.
                const Entry *known = entry(address);
                if (reason == NetworkModel::RemovalReason::Swept
                    && !(known && known->kept && !known->returned.isValid()))
                    nodeWent(address, false);
            });
    connect(model, &NetworkModel::reportApplied, this, &RecentlyLostModel::nodeReported);
    if (notes)
        connect(notes, &NetworkNotes::namesChanged, this, [this] {
            if (!m_entries.isEmpty())
                emit dataChanged(index(0, Name), index(rowCount() - 1, Name));
        });
}

const RecentlyLostModel::Entry *RecentlyLostModel::entry(quint16 address) const
{
    const int row = rowOf(address);
    // Points into m_entries, so it holds only until the list next changes.
    return row < 0 ? nullptr : &m_entries.at(row);
}

int RecentlyLostModel::rowOf(quint16 address) const
{
    // A plain scan, bounded by MaxEntries; each new entry at the front shifts the others, so a
    // stored row number would soon be out of date.
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).address == address)
            return row;
    }
    return -1;
}

// The record still stands while its going is told.
void RecentlyLostModel::nodeWent(quint16 address, bool kept)
{
    const NodeRecord *record = m_model->node(address);
    const NodeHistory::Node *history = m_history ? m_history->node(address) : nullptr;
    // Only what was heard can go missing; a placeholder never was.
    if (!record || !history || history->reports == 0)
        return;
    Entry entry;
    entry.address = address;
    entry.kept = kept;
    entry.lastReport = history->lastReport;
    entry.lastParent = quint16(record->parentAddress);
    // A last report at 12:00:00 followed by 90,000 ms of silence gives 12:01:30, whatever the wall
    // clock says during a playback.
    entry.went = history->lastReport.addMSecs(m_model->idleTime(address));

    // The node's earlier entry goes before the size is checked, so in a full list it frees its own
    // place and the oldest entry stays.
    const int old = rowOf(address);
    if (old >= 0) {
        beginRemoveRows(QModelIndex(), old, old);
        m_entries.removeAt(old);
        endRemoveRows();
    }
    if (m_entries.size() >= MaxEntries) {
        // Trims to one below the bound to leave room for the new entry: at 1000 entries row 999
        // goes, and the prepend makes 1000 again.
        beginRemoveRows(QModelIndex(), MaxEntries - 1, int(m_entries.size()) - 1);
        m_entries.resize(MaxEntries - 1);
        endRemoveRows();
    }
    beginInsertRows(QModelIndex(), 0, 0);
    m_entries.prepend(entry);
    endInsertRows();
}

void RecentlyLostModel::nodeReported(quint16 address, const QDateTime &stamp)
{
    const int row = rowOf(address);
    // Only the first report after the going is stamped; later ones must not move the time.
    if (row < 0 || m_entries.at(row).returned.isValid())
        return;
    const NodeRecord *record = m_model->node(address);
    // A report that leaves the record lost or a placeholder does not count as a return.
    if (!record || record->lost || record->nodeType == Placeholder)
        return;
    m_entries[row].returned = stamp;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int RecentlyLostModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int RecentlyLostModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecentlyLostModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &entry = m_entries.at(index.row());
    if (role == NodeListModel::AddressRole)
        return entry.address;
    // Times and addresses sort as numbers, since a clock text would put 00:05 of the next day
    // before 23:50. Name and How break out and sort by the text below.
    if (role == NodeListModel::SortRole) {
        switch (index.column()) {
        case Address:
            return entry.address;
        case Went:
            return entry.went.toMSecsSinceEpoch();
        case LastReport:
            return entry.lastReport.toMSecsSinceEpoch();
        case LastParent:
            return entry.lastParent;
        case Returned:
            // Nodes still away sort as 0, apart from those that came back.
            return entry.returned.isValid() ? entry.returned.toMSecsSinceEpoch() : qint64(0);
        default:
            break;
        }
    }
    if (role != Qt::DisplayRole && role != NodeListModel::SortRole)
        return {};
    switch (index.column()) {
    case Name:
        return m_notes ? NodeName::shown(m_notes->name(entry.address)) : QString();
    case Address:
        return Protocol::addressText(entry.address);
    case Went:
        return timeText(entry.went);
    case How:
        return entry.kept ? tr("Lost") : tr("Removed");
    case LastReport:
        return timeText(entry.lastReport);
    case LastParent:
        return Protocol::addressText(entry.lastParent);
    case Returned:
        return entry.returned.isValid() ? tr("back at %1").arg(timeText(entry.returned))
                                        : QString();
    default:
        return {};
    }
}

QVariant RecentlyLostModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Name:
        return tr("Name");
    case Address:
        return tr("Address");
    case Went:
        return tr("Went");
    case How:
        return tr("How");
    case LastReport:
        return tr("Last report");
    case LastParent:
        return tr("Last parent");
    case Returned:
        return tr("Returned");
    default:
        return {};
    }
}
