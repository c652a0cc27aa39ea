#include "nodelistdock.h"

#include "graph/nameentry.h"
#include "inspect/nodehistory.h"
#include "inspect/nodelistmodel.h"
#include "inspect/recentlylost.h"
#include "network/nodename.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {
constexpr int AgeRefreshMilliseconds = 1000;

// The name cell's editor: a name too long to keep is refused where it was typed, with a word,
// and what is being typed is never overwritten by the reports that refresh the row meanwhile.
class NameDelegate : public QStyledItemDelegate
{
public:
    explicit NameDelegate(QTableView *table)
        : QStyledItemDelegate(table)
        , m_table(table)
    {
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The view hands every change of the cell to its open editor; a live capture changes
        // the row at each report, and the user's keystrokes would be lost to it.
        const auto *line = qobject_cast<QLineEdit *>(editor);
        if (line && line->isModified())
            return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        const auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line || NodeName::fits(line->text().trimmed())) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        // Once the editor has closed: a box opened while it commits takes its focus, and the
        // focus it loses would commit once more.
        QTableView *table = m_table;
        QTimer::singleShot(0, table, [table] { warnNameTooLong(table->window()); });
    }

private:
    QTableView *m_table;
};
} // namespace

NodeListDock::NodeListDock(NetworkModel *model, NodeHistory *history, NetworkNotes *notes,
                           QWidget *parent)
    : QDockWidget(tr("Nodes"), parent)
    , m_history(history)
    , m_list(new NodeListModel(model, m_history, notes, this))
    , m_lost(new RecentlyLostModel(model, m_history, notes, this))
{
    setObjectName(QStringLiteral("nodeListDock"));
    m_ageTimer = startTimer(AgeRefreshMilliseconds);
}

void NodeListDock::fillIn()
{
    if (m_table)
        return;
    // The tables' sorting and search filters go with them: hooking a filter to its model is
    // dear at start-up.
    m_filter = new NodeListFilter(this);
    m_filter->setSourceModel(m_list);
    m_lostFilter = new NodeListFilter(this);
    m_lostFilter->setSourceModel(m_lost);
    m_table = new QTableView;
    m_lostTable = new QTableView;
    m_tabs = new QTabWidget;
    m_search = new QLineEdit;
    m_search->setPlaceholderText(tr("Find by address or name"));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(tr("Find nodes"));
    connect(m_search, &QLineEdit::textChanged, m_filter, &NodeListFilter::setSearchText);
    connect(m_search, &QLineEdit::textChanged, m_lostFilter, &NodeListFilter::setSearchText);

    setUpTable(m_table, m_filter);
    m_table->sortByColumn(NodeListModel::Address, Qt::AscendingOrder);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->setItemDelegateForColumn(NodeListModel::Name, new NameDelegate(m_table));
    m_table->setAccessibleName(tr("Node list"));
    m_table->setAccessibleDescription(tr("Every node of the network, one per row; Ctrl+Up and "
                                         "Ctrl+Down sort by the current column"));
    setUpTable(m_lostTable, m_lostFilter);
    m_lostTable->sortByColumn(RecentlyLostModel::Went, Qt::DescendingOrder);
    m_lostTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lostTable->setAccessibleName(tr("Recently lost"));
    m_lostTable->setAccessibleDescription(
        tr("The nodes removed or lost in this session, the latest first"));
    // Sorting from the keyboard: by the column of the current cell.
    const auto addSortKey = [this](const QKeySequence &key, Qt::SortOrder order) {
        auto *sort = new QAction(this);
        sort->setShortcut(key);
        sort->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(sort, &QAction::triggered, this, [this, order] {
            const int column = m_table->currentIndex().isValid() ? m_table->currentIndex().column()
                                                                 : int(NodeListModel::Address);
            m_table->sortByColumn(column, order);
        });
        m_table->addAction(sort);
    };
    addSortKey(QKeySequence(Qt::CTRL | Qt::Key_Up), Qt::AscendingOrder);
    addSortKey(QKeySequence(Qt::CTRL | Qt::Key_Down), Qt::DescendingOrder);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_search);
    m_tabs->addTab(m_table, tr("All nodes"));
    m_tabs->addTab(m_lostTable, tr("Recently lost"));
    m_tabs->setDocumentMode(true);
    layout->addWidget(m_tabs);
    setWidget(body);
}

void NodeListDock::showNode(quint16 address)
{
    if (!m_table)
        return;
    const int row = m_list->rowOf(address);
    if (row < 0)
        return;
    const QModelIndex shown = m_filter->mapFromSource(m_list->index(row, NodeListModel::Address));
    if (!shown.isValid())
        return;
    m_showing = true;
    m_table->selectionModel()->setCurrentIndex(
        shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_table->scrollTo(shown);
    m_showing = false;
}

void NodeListDock::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_ageTimer) {
        QDockWidget::timerEvent(event);
        return;
    }
    // Ages are worth redrawing only where someone can see them.
    if (isVisible())
        m_list->refreshAges();
}

void NodeListDock::setUpTable(QTableView *table, NodeListFilter *filter)
{
    table->setModel(filter);
    table->setSortingEnabled(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    // A dozen rows at least, whatever the details below ask for.
    table->setMinimumHeight(table->verticalHeader()->defaultSectionSize() * 13);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, table] { pickCurrentRow(table); });
}

void NodeListDock::pickCurrentRow(QTableView *table)
{
    const QModelIndex current = table->currentIndex();
    if (m_showing || !current.isValid())
        return;
    emit nodePicked(quint16(current.data(NodeListModel::AddressRole).toUInt()));
}
