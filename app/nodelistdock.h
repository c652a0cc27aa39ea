#pragma once

#include <QDockWidget>

class NetworkModel;
class NetworkNotes;
class NodeHistory;
class NodeListFilter;
class NodeListModel;
class QLineEdit;
class QTabWidget;
class QTableView;
class RecentlyLostModel;

// The node list beside the graph: a sortable table of every node with a search box, and beside
// it the nodes recently lost; it tells which node the user picked and shows the node picked in
// the graph. GUI thread.
class NodeListDock : public QDockWidget
{
    Q_OBJECT
public:
    // Lists model's nodes with what history kept of them and the names notes give them.
    NodeListDock(NetworkModel *model, NodeHistory *history, NetworkNotes *notes,
                 QWidget *parent = nullptr);
    // Makes the search box, the tables and their tabs; until then the dock is an empty frame
    // and the widgets' accessors return null.
    void fillIn();
    bool filledIn() const { return m_table != nullptr; }

    NodeListModel *listModel() const { return m_list; }
    NodeHistory *history() const { return m_history; }
    QTableView *table() const { return m_table; }
    RecentlyLostModel *lostModel() const { return m_lost; }
    QTableView *lostTable() const { return m_lostTable; }
    // The tabs "All nodes" and "Recently lost".
    QTabWidget *tabs() const { return m_tabs; }
    QLineEdit *searchBox() const { return m_search; }
    // Selects and shows the node's row (a click in the graph); no signal comes back.
    void showNode(quint16 address);

signals:
    // The user picked the node's row.
    void nodePicked(quint16 address);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void pickCurrentRow(QTableView *table);
    void setUpTable(QTableView *table, NodeListFilter *filter);

    NodeHistory *m_history;
    NodeListModel *m_list;
    NodeListFilter *m_filter = nullptr;
    QTableView *m_table = nullptr;
    RecentlyLostModel *m_lost;
    NodeListFilter *m_lostFilter = nullptr;
    QTableView *m_lostTable = nullptr;
    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_search = nullptr;
    int m_ageTimer = 0;
    bool m_showing = false;
};
