/*
 * Lets the user pick two moments, has MomentComparison compare them, and shows the outcome as a
 * table, a status line and marks on the graph. compare() starts a run and shows it as busy; the
 * finished signal brings the result to showResult(), which fills the model, enables the exports
 * and marks the view. The session's signals keep the controls in step: followCapture() decides
 * whether Live is offered, and takeSpan() sets the range and clock of the two date edits.
 * endComparison() cancels a run and takes the marks and the status away.
 */
#include "comparedock.h"

#include "changetablemodel.h"

#include "graph/networkview.h"
#include "network/nodename.h"
#include "protocol/address.h"
#include "session/monitorsession.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// 31 days, which is 744 hours.
constexpr int LongestHoursAgo = 24 * 31;

// Reduces the diff to what the graph marks by address: joined nodes, gone nodes with their parent,
// and moved nodes with their old parent. Lost nodes are marked like other gone ones, and the
// counts of parent changes are left out.
ChangeMarks marksOf(const NetworkDiff &diff)
{
    ChangeMarks marks;
    for (const NetworkDiff::Joined &node : diff.joined)
        marks.joined.append(node.address);
    for (const NetworkDiff::Gone &node : diff.gone)
        marks.gone.insert(node.address, node.parent);
    for (const NetworkDiff::ParentChanged &node : diff.parentChanged)
        marks.moved.insert(node.address, node.from);
    return marks;
}
} // namespace

CompareDock::CompareDock(MonitorSession *session, NetworkView *view, QWidget *parent)
    : QDockWidget(tr("What changed"), parent)
    , m_session(session)
    , m_view(view)
{
    setObjectName(QStringLiteral("compareDock"));
    // The callback below keeps this pointer, so the session must outlive the model. It looks the
    // name up at each call and falls back to the address when the notes have none.
    const NetworkNotes *notes = &session->notes();
    m_changes = new ChangeTableModel(
        [notes](quint16 address) {
            const QString name = notes->name(address);
            return name.isEmpty() ? Protocol::addressText(address) : NodeName::shown(name);
        },
        this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_changes);
    // The proxy compares the model's sort values instead of the shown texts, which keeps counts
    // and times in numeric order.
    m_sorted->setSortRole(ChangeTableModel::SortRole);

    auto *contents = new QWidget(this);
    m_from = new QDateTimeEdit(contents);
    m_to = new QDateTimeEdit(contents);
    for (QDateTimeEdit *edit : {m_from, m_to}) {
        // The edits work in UTC so that no daylight saving step of the machine's zone can alter a
        // time; shownAt() and momentOf() convert to and from the logs' clock.
        edit->setTimeSpec(Qt::UTC);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
    }
    m_live = new QCheckBox(tr("Live against"), contents);
    m_hoursAgo = new QSpinBox(contents);
    m_hoursAgo->setRange(1, LongestHoursAgo);
    m_hoursAgo->setSuffix(tr(" hours ago"));
    m_compare = new QPushButton(tr("Compare"), contents);
    m_status = new QLabel(contents);
    m_status->setWordWrap(true);
    m_busy = new QProgressBar(contents);
    // An empty range makes the bar a moving busy indicator, as a run reports no progress here.
    m_busy->setRange(0, 0);
    // No taller than a line of the status text, so that the row does not grow when the bar
    // appears.
    m_busy->setMaximumHeight(m_status->sizeHint().height());
    m_busy->hide();
    m_table = new QTableView(contents);
    m_table->setModel(m_sorted);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(ChangeTableModel::ChangeColumn, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_exportCsv = new QPushButton(tr("Export CSV…"), contents);
    m_exportJson = new QPushButton(tr("Export JSON…"), contents);

    auto *moments = new QHBoxLayout;
    moments->addWidget(new QLabel(tr("From"), contents));
    moments->addWidget(m_from);
    moments->addWidget(new QLabel(tr("To"), contents));
    moments->addWidget(m_to);
    moments->addWidget(m_compare);
    moments->addStretch();
    auto *live = new QHBoxLayout;
    live->addWidget(m_live);
    live->addWidget(m_hoursAgo);
    live->addStretch();
    auto *status = new QHBoxLayout;
    status->addWidget(m_status, 1);
    status->addWidget(m_busy);
    auto *exports = new QHBoxLayout;
    exports->addStretch();
    exports->addWidget(m_exportCsv);
    exports->addWidget(m_exportJson);
    auto *layout = new QVBoxLayout(contents);
    layout->addLayout(moments);
    layout->addLayout(live);
    layout->addLayout(status);
    layout->addWidget(m_table, 1);
    layout->addLayout(exports);
    setWidget(contents);

    connect(m_compare, &QPushButton::clicked, this, &CompareDock::compare);
    // The two ways to name the moments exclude each other: Live uses the hours, otherwise From and
    // To count.
    connect(m_live, &QCheckBox::toggled, this, [this](bool live) {
        m_from->setEnabled(!live);
        m_to->setEnabled(!live);
        m_hoursAgo->setEnabled(live);
    });
    connect(&m_comparison, &MomentComparison::finished, this, &CompareDock::showResult);
    connect(m_session, &MonitorSession::stateChanged, this, &CompareDock::followCapture);
    connect(m_session, &MonitorSession::playbackSpanChanged, this, &CompareDock::takeSpan);
    // Another set of logs is another timeline: what was compared of the last one goes.
    connect(m_session, &MonitorSession::playbackFileChanged, this, [this] {
        endComparison();
        m_changes->clear();
        m_exportCsv->setEnabled(false);
        m_exportJson->setEnabled(false);
        m_logOffset.reset();
    });
    // Both exports are written from the diff itself, so the order the table is sorted in does not
    // affect them.
    connect(m_exportCsv, &QPushButton::clicked, this, [this] {
        emit exportRequested(tr("Export changes as CSV"), tr("CSV files (*.csv)"),
                             QStringLiteral("csv"), diffCsv(m_changes->diff()));
    });
    connect(m_exportJson, &QPushButton::clicked, this, [this] {
        emit exportRequested(tr("Export changes as JSON"), tr("JSON files (*.json)"),
                             QStringLiteral("json"), diffJson(m_changes->diff()));
    });
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        // A dock also becomes invisible when another tab covers it or the window is minimised;
        // isHidden() is true only when the dock itself was hidden, and only then does the
        // comparison end.
        if (!visible && isHidden())
            endComparison();
    });
    m_exportCsv->setEnabled(false);
    m_exportJson->setEnabled(false);
    // The box starts unchecked and so has sent no toggled signal yet; the state that signal would
    // set is set by hand.
    m_hoursAgo->setEnabled(false);
    followCapture();
}

void CompareDock::prepare()
{
    const PlaybackHandler &playback = m_session->playback().handler();
    const LogSpan span = playback.span();
    if (!span.isEmpty()) {
        // The span comes first: it sets the offset that setMoments() converts with, and the range
        // the edits would otherwise cut the new moments to.
        takeSpan(span);
        // Before anything has been played past the start, To is the end of the logs. For a span of
        // 1000 to 9000, a position of 1000 gives 9000, and one of 4000 gives 4000.
        const qint64 position = playback.position() > span.first ? playback.position() : span.last;
        setMoments(QDateTime::fromMSecsSinceEpoch(span.first),
                   QDateTime::fromMSecsSinceEpoch(position));
    }
    followCapture();
}

// Only the instants of the two arguments count; the zone they are given in is dropped. Live is
// switched off because compare() would ignore From and To while it is on.
void CompareDock::setMoments(const QDateTime &from, const QDateTime &to)
{
    m_live->setChecked(false);
    m_from->setDateTime(shownAt(from.toMSecsSinceEpoch()));
    m_to->setDateTime(shownAt(to.toMSecsSinceEpoch()));
}

QDateTime CompareDock::fromMoment() const
{
    return momentOf(m_from);
}

QDateTime CompareDock::toMoment() const
{
    return momentOf(m_to);
}

void CompareDock::setLive(bool live, int hoursAgo)
{
    m_live->setChecked(live);
    m_hoursAgo->setValue(hoursAgo);
}

void CompareDock::compare()
{
    const StackProfile &profile = m_session->model().profile();
    // -1 stands for no known profile.
    const int assumed = profile.isSet() ? int(profile.code) : -1;
    // The old marks go as soon as a new comparison is asked for, while the table keeps its rows
    // until the result replaces them.
    m_view->clearChanges();
    if (m_live->isChecked() && m_live->isEnabled()) {
        // The last packet's time is the later moment of a live comparison, so without one there is
        // nothing to count the hours back from. Returning here leaves the dock idle, as showBusy()
        // has not been called.
        if (!m_session->lastPacketTime().isValid()) {
            m_status->setText(tr("No report has come in yet."));
            return;
        }
        m_comparison.compareWithHoursAgo(m_session->logFileName(), assumed,
                                         m_session->lastPacketTime(), m_hoursAgo->value());
    } else {
        m_comparison.compare(m_session->playbackLogs(), assumed, fromMoment(), toMoment());
    }
    showBusy(true);
}

const NetworkDiff &CompareDock::diff() const
{
    return m_changes->diff();
}

QString CompareDock::statusText() const
{
    return m_status->text();
}

void CompareDock::closeEvent(QCloseEvent *event)
{
    endComparison();
    QDockWidget::closeEvent(event);
}

// Ends the busy state first, since both outcomes write their own status over "Comparing…". An
// error empties the table and disables the exports, so that no earlier result can be taken for
// this one.
void CompareDock::showResult(const MomentComparisonResult &result)
{
    showBusy(false);
    if (!result.ok()) {
        m_changes->clear();
        m_status->setText(result.error);
        m_exportCsv->setEnabled(false);
        m_exportJson->setEnabled(false);
        return;
    }
    m_changes->setDiff(result.diff);
    m_table->resizeColumnsToContents();
    QString text = m_changes->summary();
    if (result.logsEndBeforeTo)
        text += QLatin1Char(' ') + tr("(the logs end before To: compared with where they end)");
    m_status->setText(text);
    m_exportCsv->setEnabled(true);
    m_exportJson->setEnabled(true);
    m_view->showChanges(marksOf(result.diff));
}

// Compare stays disabled during a run, so the button cannot start a second one. Leaving the busy
// state does not touch the status text; the caller sets or clears it.
void CompareDock::showBusy(bool busy)
{
    m_busy->setVisible(busy);
    m_compare->setEnabled(!busy);
    if (busy)
        m_status->setText(tr("Comparing…"));
}

// Live needs a capture that is online and writing a log, as that log is what gets compared.
// Unchecking the box when either ends sends toggled, which gives From and To back to the user.
void CompareDock::followCapture()
{
    const bool liveWithLog
        = m_session->state() == MonitorSession::State::Online && m_session->isLogging();
    m_live->setEnabled(liveWithLog);
    if (!liveWithLog)
        m_live->setChecked(false);
}

void CompareDock::takeSpan(const LogSpan &span)
{
    if (span.isEmpty())
        return;
    // Must be set before the calls to shownAt() below, which read it. Both edits get the same
    // range, so neither can name a moment outside the logs.
    m_logOffset = span.utcOffset;
    m_from->setDateTimeRange(shownAt(span.first), shownAt(span.last));
    m_to->setDateTimeRange(m_from->minimumDateTime(), m_from->maximumDateTime());
}

// With an offset of 7200 s, the moment 00:00 UTC is 02:00 on the logs' clock, and the edit gets
// 02:00 labelled as UTC. Without a known offset, 0 is used and the time is plain UTC.
QDateTime CompareDock::shownAt(qint64 ms) const
{
    // The edits hold the logs' wall-clock time as UTC, so that they read as the playback bar
    // does whatever the machine's zone.
    const QDateTime logged
        = QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, m_logOffset.value_or(0));
    return QDateTime(logged.date(), logged.time(), Qt::UTC);
}

// The inverse of shownAt(): takes the date and time as they read and attaches the logs' offset, so
// 02:00 at 7200 s is 00:00 UTC again.
QDateTime CompareDock::momentOf(const QDateTimeEdit *edit) const
{
    return QDateTime(edit->date(), edit->time(), Qt::OffsetFromUTC, m_logOffset.value_or(0));
}

// Leaves the table and the exports as they are; a caller that wants them gone, as when the
// playback file changes, clears them itself.
void CompareDock::endComparison()
{
    m_comparison.cancel();
    m_view->clearChanges();
    showBusy(false);
    m_status->clear();
}
