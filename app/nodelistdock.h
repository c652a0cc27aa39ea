#pragma once

#include <QDockWidget>

class NetworkModel;
class NodeHistory;
class NodeListFilter;
class NodeListModel;
class QLineEdit;
class QTableView;

// The node list beside the graph: a sortable table of every node with a search box; it tells
// which node the user picked and shows the node picked in the graph. GUI thread.
class NodeListDock : public QDockWidget
{
    Q_OBJECT
public:
    NodeListDock(NetworkModel *model, QWidget *parent = nullptr);

    NodeListModel *listModel() const { return m_list; }
    NodeHistory *history() const { return m_history; }
    QTableView *table() const { return m_table; }
    QLineEdit *searchBox() const { return m_search; }
    // Selects and shows the node's row (a click in the graph); no signal comes back.
    void showNode(quint16 address);
    // Takes the temperature unit from the settings.
    void refreshTempUnit();

signals:
    // The user picked the node's row.
    void nodePicked(quint16 address);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void pickCurrentRow();

    NodeHistory *m_history;
    NodeListModel *m_list;
    NodeListFilter *m_filter;
    QTableView *m_table;
    QLineEdit *m_search;
    int m_ageTimer = 0;
    bool m_showing = false;
};
