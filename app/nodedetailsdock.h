#pragma once

#include <QDockWidget>

class NetworkModel;
class NodeHistory;
class NodeListModel;
class QChartView;
class QFormLayout;
class QLabel;
class QLineSeries;
class QTabWidget;
class QDateTimeAxis;
class QValueAxis;

// What is known about the node picked in the list or the graph: its place in the tree, its
// reports and changes of parent, and its temperature and voltage over time, filled as reports
// come in. GUI thread.
class NodeDetailsDock : public QDockWidget
{
    Q_OBJECT
public:
    NodeDetailsDock(const NetworkModel *model, const NodeHistory *history,
                    const NodeListModel *list, QWidget *parent = nullptr);

    // Shows the node; -1 shows nothing.
    void showNode(int address);
    int shownNode() const { return m_address; }
    QLineSeries *temperatureSeries() const { return m_temperature; }
    QLineSeries *voltageSeries() const { return m_voltage; }
    // The field's shown text, by its label ("Type", "Parent changes", ...).
    QString field(const QString &label) const;

private:
    struct Chart
    {
        QChartView *view = nullptr;
        QLineSeries *series = nullptr;
        QDateTimeAxis *time = nullptr;
        QValueAxis *value = nullptr;
    };
    Chart makeChart(const QString &title, const QString &unit);
    void refreshFields();
    void makeCharts();
    void reloadCharts();
    void addLatestReading(quint16 address);
    void fitAxes();

    const NetworkModel *m_model;
    const NodeHistory *m_history;
    const NodeListModel *m_list;
    int m_address = -1;
    QFormLayout *m_form = nullptr;
    QHash<QString, QLabel *> m_fields;
    QTabWidget *m_charts = nullptr;
    QLineSeries *m_temperature = nullptr;
    QLineSeries *m_voltage = nullptr;
    Chart m_temperatureChart;
    Chart m_voltageChart;
};
