#pragma once

#include <QDockWidget>

#include <memory>

class NetworkModel;
class NodeHistory;
class NodeListModel;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineSeries;
class QTabWidget;
class ReadingChart;
class ReadingStore;

// What is known about the node picked in the list or the graph: its place in the tree, its
// reports and changes of parent, and its temperature and voltage over a span of time the user
// chooses (the last hour to everything kept), zoomed and panned on the time axis; a span that
// ends at the node's last report follows the new ones. The readings held in memory are drawn as
// they came; older ones come from the network's history store, reduced to the chart's width
// with each stretch's least and greatest value. GUI thread.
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

    // The spans the chooser offers, in its order.
    enum class Span { Hour, Day, Week, Month, Everything };
    void showSpan(Span span);
    // The chooser of spans; null until the dock is filled in.
    QComboBox *spanChooser() const { return m_span; }
    // The charts' time span shown, in milliseconds since the epoch; 0 while no chart is made.
    qint64 shownFrom() const;
    qint64 shownTo() const;

    // The history store of the network shown, read for what memory no longer holds; empty for
    // none (a played log is its own history).
    void setHistoryStore(const QString &path);
    const QString &historyStore() const { return m_storePath; }

private:
    void refreshFields();
    void makeCharts();
    // Reads the picked node's readings for the time shown (the whole chosen span, or what the
    // user zoomed or panned to) into both charts.
    void reloadCharts();
    void addLatestReading(quint16 address);
    // The chosen span ending at the node's last report; empty for everything.
    std::pair<qint64, qint64> chosenSpan() const;
    void followZoom(qint64 from, qint64 to);
    // The store, opened when first read; null while there is none or it cannot be read.
    ReadingStore *store();
    // The node's last report: memory's, else the store's last second; 0 for none.
    qint64 lastReportMs() const;

    const NetworkModel *m_model;
    const NodeHistory *m_history;
    const NodeListModel *m_list;
    int m_address = -1;
    QFormLayout *m_form = nullptr;
    QHash<QString, QLabel *> m_fields;
    QTabWidget *m_charts = nullptr;
    QComboBox *m_span = nullptr;
    // The span the user zoomed or panned to; empty while the chosen span is shown.
    std::pair<qint64, qint64> m_zoomed;
    // The node's count of parent changes when the marks were made.
    qint64 m_marksOf = 0;
    // Made when the first node is picked; their widgets belong to the tabs.
    std::unique_ptr<ReadingChart> m_temperature;
    std::unique_ptr<ReadingChart> m_voltage;
    // The charts plugin could not be loaded; the tab says why.
    bool m_chartsMissing = false;
    QString m_storePath;
    std::unique_ptr<ReadingStore> m_store;
    // The store's last second and the node's, as read when the charts were last loaded.
    qint64 m_storeLastMs = 0;
    // The temperature points the store gave, ahead of memory's.
    qsizetype m_storedPoints = 0;
};
