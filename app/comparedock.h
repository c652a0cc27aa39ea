#pragma once

#include "dongle/logcheck.h"
#include "seek/momentcomparison.h"

#include <QDockWidget>

#include <optional>

class ChangeTableModel;
class MonitorSession;
class NetworkView;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;

// "What changed": two moments of the played logs (or the capture's logs now against some hours
// ago) compared off the GUI thread, the changes in a sortable table with a summary and exports,
// and marked on the graph until the dock closes or another comparison replaces them. GUI thread.
class CompareDock : public QDockWidget
{
    Q_OBJECT
public:
    CompareDock(MonitorSession *session, NetworkView *view, QWidget *parent = nullptr);

    // From and To to the playback's span and the place played last; Live offered while a
    // capture writes a log.
    void prepare();
    void setMoments(const QDateTime &from, const QDateTime &to);
    QDateTime fromMoment() const;
    QDateTime toMoment() const;
    void setLive(bool live, int hoursAgo = 1);

    // Compares what the controls name; the result shows when it comes.
    void compare();
    bool isComparing() const { return m_comparison.isRunning(); }
    const NetworkDiff &diff() const;
    // The summary, the error, or "Comparing…".
    QString statusText() const;
    QTableView *table() const { return m_table; }
    QSortFilterProxyModel *sortedModel() const { return m_sorted; }
    MomentComparison &comparison() { return m_comparison; }

signals:
    // The user asked to export the comparison as contents, into a file the window asks for.
    void exportRequested(const QString &title, const QString &filter, const QString &suffix,
                         const QByteArray &contents);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showResult(const MomentComparisonResult &result);
    void showBusy(bool busy);
    void followCapture();
    void endComparison();
    void takeSpan(const LogSpan &span);
    // What an edit shows for a moment, and the moment an edit names, on the logs' clock.
    QDateTime shownAt(qint64 ms) const;
    QDateTime momentOf(const QDateTimeEdit *edit) const;

    MonitorSession *m_session;
    NetworkView *m_view;
    MomentComparison m_comparison;
    ChangeTableModel *m_changes = nullptr;
    QSortFilterProxyModel *m_sorted = nullptr;
    QDateTimeEdit *m_from = nullptr;
    QDateTimeEdit *m_to = nullptr;
    QCheckBox *m_live = nullptr;
    QSpinBox *m_hoursAgo = nullptr;
    QPushButton *m_compare = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_busy = nullptr;
    QTableView *m_table = nullptr;
    QPushButton *m_exportCsv = nullptr;
    QPushButton *m_exportJson = nullptr;
    // The played logs' offset from UTC: the moments are shown and compared in it, so that they
    // and the exports read in the logs' own time; unset before their span is known.
    std::optional<int> m_logOffset;
};
