#pragma once

#include <QDockWidget>

#include <memory>

class NetworkModel;
class NodeHistory;
class NodeListModel;
class QFormLayout;
class QLabel;
class QLineSeries;
class QTabWidget;
class ReadingChart;

// What is known about the node picked in the list or the graph: its place in the tree, its
// reports and changes of parent, and its temperature and voltage over time, filled as reports
// come in. GUI thread.
class NodeDetailsDock : public QDockWidget
{
    Q_OBJECT
public:
    NodeDetailsDock(const NetworkModel *model, const NodeHistory *history,
                    const NodeListModel *list, QWidget *parent = nullptr);
    ~NodeDetailsDock() override;
    // Makes the fields and the charts' tab; until then the dock is an empty frame.
    void fillIn();
    bool filledIn() const { return m_form != nullptr; }

    // Shows the node; -1 shows nothing.
    void showNode(int address);
    int shownNode() const { return m_address; }
    // Null until the first node is picked.
    QLineSeries *temperatureSeries() const;
    QLineSeries *voltageSeries() const;
    // The field's shown text, by its label ("Type", "Parent changes", ...).
    QString field(const QString &label) const;

private:
    void refreshFields();
    void makeCharts();
    void reloadCharts();
    void addLatestReading(quint16 address);

    const NetworkModel *m_model;
    const NodeHistory *m_history;
    const NodeListModel *m_list;
    int m_address = -1;
    QFormLayout *m_form = nullptr;
    QHash<QString, QLabel *> m_fields;
    QTabWidget *m_charts = nullptr;
    // Made when the first node is picked; their widgets belong to the tabs.
    std::unique_ptr<ReadingChart> m_temperature;
    std::unique_ptr<ReadingChart> m_voltage;
    // The charts plugin could not be loaded; the tab says why.
    bool m_chartsMissing = false;
};
