/*
 * Keeps one table row per node address in step with the network model's events. A row stores
 * nothing but its address: cell values are looked up in the model, the history and the notes when
 * a view asks, so a changed node needs only a dataChanged signal. m_addresses, m_rowOf and
 * m_standing change together and must agree after each event. From aboutToRestore to restored the
 * table is inside one open reset and ignores node events. The proxy at the end orders rows by
 * SortRole and filters them on their displayed text.
 */
#include "nodelistmodel.h"

#include "nodehistory.h"

#include "network/networknotes.h"
#include "network/nodename.h"
#include "protocol/address.h"

namespace {

// In English, as files name the type; the list shows it translated.
const char *typeName(int type)
{
    // The context named here must match the class whose tr() typeText() calls; under another
    // context the lookup would miss and the English text would show.
    switch (type) {
    case Sink:
        return QT_TRANSLATE_NOOP("NodeListModel", "Sink");
    case Router:
        return QT_TRANSLATE_NOOP("NodeListModel", "Router");
    case Placeholder:
        return QT_TRANSLATE_NOOP("NodeListModel", "Router (not heard)");
    case Source:
        return QT_TRANSLATE_NOOP("NodeListModel", "Sensor");
    default:
        return "";
    }
}

QString typeText(int type)
{
    return NodeListModel::tr(typeName(type));
}

// The list shows what sensors measured: the sink and a router never heard have no readings of
// their own, whatever their records hold.
NodeReading listedReading(const NodeRecord &record)
{
    if (record.nodeType == Sink || record.nodeType == Placeholder)
        return NodeReading();
    return NodeReading::of(record).measured();
}

} // namespace

NodeListModel::NodeListModel(const NetworkModel *model, const NodeHistory *history,
                             NetworkNotes *notes, QObject *parent)
    : QAbstractTableModel(parent)
    , m_model(model)
    , m_history(history)
    , m_notes(notes)
{
    connect(notes, &NetworkNotes::namesChanged, this, &NodeListModel::showNames);
    // Records already in the table go through addNode() too, so that m_standing counts them before
    // later nodeAdded and nodeRemoved signals change the counts.
    const QList<NodeRecord *> records = model->table().records();
    for (const NodeRecord *record : records)
        addNode(quint16(record->shortAddress));
    connect(model, &NetworkModel::nodeAdded, this, &NodeListModel::addNode);
    // A seek replaces the whole network: one reset rather than a row at a time.
    connect(model, &NetworkModel::aboutToRestore, this, [this] {
        // The reset stays open until the restored handler below closes it, so the two signals must
        // come in pairs.
        beginResetModel();
        m_restoring = true;
    });
    connect(model, &NetworkModel::restored, this, [this] {
        // The counts are rebuilt along with the rows, because adds and removals signalled during
        // the restore were ignored.
        m_addresses.clear();
        m_rowOf.clear();
        m_standing.clear();
        const QList<NodeRecord *> &standing = m_model->table().records();
        for (const NodeRecord *record : standing) {
            const auto address = quint16(record->shortAddress);
            // Two records with one address make one row: the first finds 0 and appends, the second
            // finds 1 and only raises the count to 2.
            if (m_standing[address]++ == 0)
                appendRow(address);
        }
        m_restoring = false;
        endResetModel();
    });
    connect(model, &NetworkModel::nodeChanged, this,
            [this](quint16 address, NodeFields) { changeNode(address); });
    connect(model, &NetworkModel::nodeRemoved, this,
            [this](quint16 address, NetworkModel::RemovalReason) { removeNode(address); });
    connect(model, &NetworkModel::profileChanged, this, [this] {
        // With no rows the last index would be row -1, which is not valid, so an empty table
        // signals nothing. The other whole-column signals keep the same guard.
        if (!m_restoring && !m_addresses.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_addresses.size()) - 1, ColumnCount - 1));
    });
    // The counts and the last report change with every report, also when nothing else did.
    if (history) {
        connect(history, &NodeHistory::reportAdded, this, &NodeListModel::changeNode);
        connect(history, &NodeHistory::historyMerged, this, &NodeListModel::changeNode);
    }
}

int NodeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_addresses.size());
}

int NodeListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant NodeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_addresses.size())
        return {};
    const quint16 address = m_addresses.at(index.row());
    // The record is looked up afresh on each call, since a pointer kept here could outlive it;
    // without a record the cell is blank.
    const NodeRecord *record = m_model->node(address);
    if (!record)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return display(*record, index.column());
    case Qt::EditRole:
        // The editor starts from the name as the notes hold it, not from the form that display()
        // makes of it.
        return index.column() == Name ? m_notes->name(address) : display(*record, index.column());
    case SortRole:
        return sortValue(*record, index.column());
    case AddressRole:
        return address;
    case TypeNameRole:
        return QString::fromLatin1(typeName(record->nodeType));
    case Qt::TextAlignmentRole:
        // Relies on the order of Column: Depth and what follows are right-aligned, apart from the
        // clock time. A text column added after Depth needs its own exception.
        return index.column() >= Depth && index.column() != LastReport
            ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
            : QVariant();
    default:
        return {};
    }
}

QVariant NodeListModel::display(const NodeRecord &record, int column) const
{
    const quint16 address = quint16(record.shortAddress);
    // Null both when the model was built without a history and when the node has not been heard;
    // the time cells are then blank and the two counts show 0.
    const NodeHistory::Node *history = m_history ? m_history->node(address) : nullptr;
    switch (column) {
    case Name:
        return NodeName::shown(m_notes->name(address));
    case Address:
        return Protocol::addressText(address);
    case Type:
        return record.lost ? tr("%1 (lost)").arg(typeText(record.nodeType))
                           : typeText(record.nodeType);
    case Parent:
        return record.nodeType == Sink ? QString()
                                       : Protocol::addressText(quint16(record.parentAddress));
    case Depth:
        return record.depth;
    case Temperature:
        return listedReading(record).temperatureText(m_fahrenheit ? TemperatureUnit::Fahrenheit
                                                                  : TemperatureUnit::Celsius);
    case Voltage:
        return listedReading(record).voltageText();
    case LastReport:
        return history ? history->lastReport.toString(QStringLiteral("hh:mm:ss")) : QString();
    case Age:
        // idleTime() is in milliseconds and the column in seconds: 5000 shows as 5.
        return history ? QVariant(m_model->idleTime(address) / 1000) : QVariant();
    case Reports:
        return history ? QVariant(history->reports) : QVariant(0);
    case ParentChanges:
        return history ? QVariant(history->parentChangeCount) : QVariant(0);
    default:
        return {};
    }
}

NodeReading NodeListModel::reading(quint16 address) const
{
    const NodeRecord *record = m_model->node(address);
    return record ? listedReading(*record) : NodeReading();
}

QDateTime NodeListModel::lastReport(quint16 address) const
{
    // The model is asked first, so an address it does not hold gives an invalid time even if the
    // history still has an entry for it.
    const NodeHistory::Node *history
        = m_history && m_model->node(address) ? m_history->node(address) : nullptr;
    return history ? history->lastReport : QDateTime();
}

QVariant NodeListModel::sortValue(const NodeRecord &record, int column) const
{
    const quint16 address = quint16(record.shortAddress);
    // Columns whose text would sort wrongly give a number here, and the rest fall through to
    // display(). Missing values get a number below the real ones, so they gather at one end.
    switch (column) {
    case Address:
        return address;
    case Parent:
        return record.nodeType == Sink ? -1 : record.parentAddress;
    case Temperature: {
        const NodeReading reading = listedReading(record);
        // -1000 lies below absolute zero, so no real temperature can sort under a node without a
        // reading.
        return reading.celsius ? *reading.celsius : -1000;
    }
    case Voltage:
        // The decoded reading only decides whether there is a voltage; the order comes from the
        // record's own integer.
        return listedReading(record).volts ? int(record.voltage) : -1;
    case LastReport: {
        const NodeHistory::Node *history = m_history ? m_history->node(address) : nullptr;
        return history ? history->lastReport.toMSecsSinceEpoch() : qint64(0);
    }
    case Age:
        // Milliseconds rather than the seconds shown, so nodes that display the same age still
        // sort by which was heard last.
        return m_model->idleTime(address);
    default:
        return display(record, column);
    }
}

QVariant NodeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and other roles go to the base class, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Name:
        return tr("Name");
    case Address:
        return tr("Address");
    case Type:
        return tr("Type");
    case Parent:
        return tr("Parent");
    case Depth:
        return tr("Depth");
    case Temperature:
        return tr("Temperature");
    case Voltage:
        return tr("Voltage");
    case LastReport:
        return tr("Last report");
    case Age:
        return tr("Age (s)");
    case Reports:
        return tr("Reports");
    case ParentChanges:
        return tr("Parent changes");
    default:
        return {};
    }
}

Qt::ItemFlags NodeListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == Name)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool NodeListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != Name || role != Qt::EditRole)
        return false;
    // Emits no dataChanged itself: the Name cells are refreshed by showNames() when the notes
    // signal namesChanged.
    return m_notes->rename(m_addresses.at(index.row()), value.toString());
}

void NodeListModel::showNames()
{
    if (!m_addresses.isEmpty())
        emit dataChanged(index(0, Name), index(int(m_addresses.size()) - 1, Name));
}

void NodeListModel::setFahrenheit(bool fahrenheit)
{
    if (m_fahrenheit == fahrenheit)
        return;
    m_fahrenheit = fahrenheit;
    // Only the text changes with the unit. sortValue() compares in Celsius either way, so the
    // order of the rows stays.
    if (!m_addresses.isEmpty())
        emit dataChanged(index(0, Temperature), index(int(m_addresses.size()) - 1, Temperature));
}

void NodeListModel::refreshAges()
{
    if (!m_addresses.isEmpty())
        emit dataChanged(index(0, Age), index(int(m_addresses.size()) - 1, Age));
}

void NodeListModel::appendRow(quint16 address)
{
    // Must come before the append, while size() is still the new row's number: with three rows
    // present the new address gets row 3.
    m_rowOf.insert(address, int(m_addresses.size()));
    m_addresses.append(address);
}

void NodeListModel::addNode(quint16 address)
{
    if (m_restoring)
        return;
    // A missing key starts at 0, so the first record makes a row. A second one for the same
    // address raises the count from 1 to 2 and only refreshes the row, which may now show another
    // record.
    if (m_standing[address]++ > 0) {
        changeNode(address);
        return;
    }
    const int row = int(m_addresses.size());
    beginInsertRows(QModelIndex(), row, row);
    appendRow(address);
    endInsertRows();
}

void NodeListModel::changeNode(quint16 address)
{
    if (m_restoring)
        return;
    // The history also signals here and may name an address that has no row; rowOf() gives -1 and
    // nothing is sent.
    const int row = rowOf(address);
    if (row >= 0)
        changeColumns(row, 0, ColumnCount - 1);
}

void NodeListModel::changeColumns(int row, int first, int last)
{
    emit dataChanged(index(row, first), index(row, last));
}

void NodeListModel::removeNode(quint16 address)
{
    if (m_restoring)
        return;
    // find() rather than operator[], which would insert a zero count for an unknown address.
    auto standing = m_standing.find(address);
    if (standing == m_standing.end())
        return;
    // While another record stands for the address the row stays: 2 goes to 1 and the views are
    // told nothing.
    if (--standing.value() > 0)
        return;
    m_standing.erase(standing);
    const int row = rowOf(address);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_addresses.removeAt(row);
    m_rowOf.remove(address);
    // The rows below have moved up by one: removing row 1 of three leaves the last address at 1,
    // though m_rowOf still says 2. This must be put right before endRemoveRows(), when views may
    // call back in.
    for (int i = row; i < m_addresses.size(); ++i)
        m_rowOf[m_addresses.at(i)] = i;
    endRemoveRows();
}

NodeListFilter::NodeListFilter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(NodeListModel::SortRole);
    // Rows follow their new values as reports come in.
    setDynamicSortFilter(true);
}

void NodeListFilter::setSearchText(const QString &text)
{
    m_search = text.trimmed();
    // Only the filter is run again; the sort order does not depend on the search text.
    invalidateRowsFilter();
}

bool NodeListFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_search.isEmpty())
        return true;
    const QAbstractItemModel *source = sourceModel();
    // Columns are taken by number, so a source model must keep its name and address where
    // NodeListModel has them. data() without a role gives the displayed text, so the search
    // matches what the user sees.
    for (const int column : {NodeListModel::Address, NodeListModel::Name}) {
        const QString text = source->index(sourceRow, column, sourceParent).data().toString();
        if (text.contains(m_search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
