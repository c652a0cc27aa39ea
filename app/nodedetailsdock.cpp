/*
 * Shows one node's fields and two charts, joining the readings in memory with older ones from a
 * store on disk. showNode sets m_address and redraws; signals about other nodes are ignored.
 * fillIn makes the widgets and makeCharts the charts at the first picked node; until then the
 * other methods return early or give empty values. reloadCharts rebuilds both charts, while
 * addLatestReading appends one sample and falls back to a reload when that would not be enough.
 * The two share m_zoomed, m_storedPoints and m_marksOf, so they have to be changed together.
 */
#include "nodedetailsdock.h"

#include "inspect/nodehistory.h"
#include "inspect/nodelistmodel.h"
#include "network/networkmodel.h"
#include "protocol/address.h"
#include "store/readingstore.h"

#include "charts/readingchart.h"
#include "graph/programplugin.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {
// These English texts are also the keys of m_fields, whatever language is shown. refreshFields
// looks them up by the same literals and uses the result unchecked, so a label changed here has to
// be changed there too.
const char *const FieldLabels[] = {
    QT_TRANSLATE_NOOP("NodeDetailsDock", "Address"),
    QT_TRANSLATE_NOOP("NodeDetailsDock", "Name"),
    QT_TRANSLATE_NOOP("NodeDetailsDock", "Type"),
    QT_TRANSLATE_NOOP("NodeDetailsDock", "Parent"),
    QT_TRANSLATE_NOOP("NodeDetailsDock", "Depth"),
    QT_TRANSLATE_NOOP("NodeDetailsDock", "First report"),
    QT_TRANSLATE_NOOP("NodeDetailsDock", "Last report"),
    QT_TRANSLATE_NOOP("NodeDetailsDock", "Reports"),
    QT_TRANSLATE_NOOP("NodeDetailsDock", "Parent changes"),
};

// An invalid time gives an empty text, which leaves its field blank.
QString dateTimeText(const QDateTime &at)
{
    return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

// The 64-bit type matters: 30 * 24 * Hour is 2,592,000,000, more than a 32-bit int can hold.
constexpr qint64 Hour = 3600 * 1000;

struct SpanChoice
{
    // Kept in English and passed through tr only when fillIn fills the chooser.
    const char *text;
    qint64 length; // 0: everything kept
};
// In the order of NodeDetailsDock::Span.
constexpr SpanChoice SpanChoices[] = {
    {QT_TRANSLATE_NOOP("NodeDetailsDock", "Last hour"), Hour},
    {QT_TRANSLATE_NOOP("NodeDetailsDock", "Last 24 hours"), 24 * Hour},
    {QT_TRANSLATE_NOOP("NodeDetailsDock", "Last 7 days"), 7 * 24 * Hour},
    {QT_TRANSLATE_NOOP("NodeDetailsDock", "Last 30 days"), 30 * 24 * Hour},
    {QT_TRANSLATE_NOOP("NodeDetailsDock", "Everything kept"), 0},
};

} // namespace

// Only connects; the widgets wait for fillIn, and the slots find no form and return until then.
// The three sources are kept as plain pointers and not owned, so they have to stay alive while the
// dock uses them.
NodeDetailsDock::NodeDetailsDock(const NetworkModel *model, const NodeHistory *history,
                                 const NodeListModel *list, QWidget *parent)
    : QDockWidget(tr("Node details"), parent)
    , m_model(model)
    , m_history(history)
    , m_list(list)
{
    setObjectName(QStringLiteral("nodeDetailsDock"));
    setAccessibleName(tr("Node details"));
    connect(history, &NodeHistory::reportAdded, this, &NodeDetailsDock::addLatestReading);
    // Older readings a watched site sent afterwards: the picked node's fields and charts again.
    connect(history, &NodeHistory::historyMerged, this, [this](quint16 address) {
        if (m_address == address)
            showNode(address);
    });
    connect(model, &NetworkModel::nodeChanged, this, [this](quint16 address) {
        if (address == m_address)
            refreshFields();
    });
    // A removed node stays picked: its Type then reads "Gone from the network", and what the
    // history still keeps of it stays in view.
    connect(model, &NetworkModel::nodeRemoved, this, [this](quint16 address) {
        if (address == m_address)
            refreshFields();
    });
    // A rename reaches the list, not the network model.
    connect(list, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &first, const QModelIndex &last) {
                // The row is -1 when no node is picked or the list lacks it, and then no changed
                // range matches. With the node in row 4, a change of rows 2 to 6 that takes in the
                // Name column refreshes the fields. The sign is tested before the cast because
                // quint16(-1) would be 65535.
                const int row = m_address >= 0 ? m_list->rowOf(quint16(m_address)) : -1;
                if (first.column() <= NodeListModel::Name && last.column() >= NodeListModel::Name
                    && row >= first.row() && row <= last.row())
                    refreshFields();
            });
}

// m_form doubles as the mark that the dock is filled in, so a second call does nothing.
void NodeDetailsDock::fillIn()
{
    if (m_form)
        return;
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    m_form = new QFormLayout;
    for (const char *label : FieldLabels) {
        auto *value = new QLabel;
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setAccessibleName(tr(label));
        m_form->addRow(tr(label), value);
        m_fields.insert(QString::fromLatin1(label), value);
    }
    layout->addLayout(m_form);
    auto *spanRow = new QHBoxLayout;
    auto *spanLabel = new QLabel(tr("&Show:"));
    m_span = new QComboBox;
    for (const SpanChoice &choice : SpanChoices)
        m_span->addItem(tr(choice.text));
    m_span->setCurrentIndex(int(Span::Day));
    m_span->setAccessibleName(tr("Time shown in the charts"));
    spanLabel->setBuddy(m_span);
    spanRow->addWidget(spanLabel);
    spanRow->addWidget(m_span);
    spanRow->addStretch(1);
    layout->addLayout(spanRow);
    // activated fires only for the user's choice, so the setCurrentIndex in showSpan does not come
    // back here.
    connect(m_span, &QComboBox::activated, this, [this](int index) { showSpan(Span(index)); });
    // One chart at a time leaves the node list above its room.
    // The charts are made when the first node is picked: they cost the window's start more than
    // anything else in it.
    m_charts = new QTabWidget;
    auto *waiting = new QLabel(tr("Pick a node in the list or the graph to see its readings over "
                                  "time."));
    waiting->setWordWrap(true);
    waiting->setAlignment(Qt::AlignCenter);
    m_charts->addTab(waiting, tr("Readings"));
    layout->addWidget(m_charts, 1);
    // A short window or a large font scrolls the details rather than squeezing their texts.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of body, and the dock takes the scroll area.
    scroll->setWidget(body);
    scroll->setAccessibleName(tr("Node details"));
    setWidget(scroll);
    // A node picked before the dock was filled in was only remembered; it is shown now.
    showNode(m_address);
}

// The charts' widgets go with the tabs.
NodeDetailsDock::~NodeDetailsDock() = default;

// Stays null after a node is picked if the charts plugin could not be loaded.
QLineSeries *NodeDetailsDock::temperatureSeries() const
{
    return m_temperature ? m_temperature->series() : nullptr;
}

QLineSeries *NodeDetailsDock::voltageSeries() const
{
    return m_voltage ? m_voltage->series() : nullptr;
}

// Takes the English label, not the translated one; an unknown label gives an empty text.
QString NodeDetailsDock::field(const QString &label) const
{
    const QLabel *value = m_fields.value(label);
    return value ? value->text() : QString();
}

void NodeDetailsDock::showNode(int address)
{
    // Stored before the check for the form, so that fillIn can show the node later. A zoom is not
    // reset here and carries over to the next node.
    m_address = address;
    if (!m_form)
        return;
    refreshFields();
    // The charts have to exist before reloadCharts, which returns without them.
    if (address >= 0)
        makeCharts();
    reloadCharts();
}

// Tries once: after a failure m_chartsMissing keeps later picks from loading the plugin again, and
// the waiting label gives the reason.
void NodeDetailsDock::makeCharts()
{
    if (m_temperature || m_chartsMissing)
        return;
    QString error;
    auto *factory = programPlugin<ReadingChartFactory>(QStringLiteral("kelvaro_charts"), error);
    if (!factory) {
        m_chartsMissing = true;
        if (auto *waiting = qobject_cast<QLabel *>(m_charts->widget(0)))
            waiting->setText(tr("The readings cannot be drawn: %1").arg(error));
        return;
    }
    m_temperature = factory->makeChart(tr("Temperature"), tr("°C"));
    m_voltage = factory->makeChart(tr("Voltage"), tr("V"));
    // Both charts show the same time: a zoom or pan in one moves the other.
    for (ReadingChart *chart : {m_temperature.get(), m_voltage.get()})
        chart->setSpanListener([this](qint64 from, qint64 to) { followZoom(from, to); });
    // Deleting the waiting page removes its tab too, which leaves the two charts as the only tabs.
    delete m_charts->widget(0);
    m_charts->addTab(m_temperature->widget(), tr("&Temperature"));
    m_charts->addTab(m_voltage->widget(), tr("&Voltage"));
}

// Draws on three sources, each of which may lack the node on its own: the network model says
// whether it still exists, the list gives the texts, the history gives the times and counts.
void NodeDetailsDock::refreshFields()
{
    if (!m_form)
        return;
    const NodeRecord *record = m_address >= 0 ? m_model->node(quint16(m_address)) : nullptr;
    const int row = m_address >= 0 ? m_list->rowOf(quint16(m_address)) : -1;
    // Reads the list's own display text, so the dock and the list word a node alike.
    const auto listCell = [&](int column) {
        return row >= 0 ? m_list->index(row, column).data().toString() : QString();
    };
    const NodeHistory::Node *history
        = m_address >= 0 ? m_history->node(quint16(m_address)) : nullptr;
    m_fields.value(QStringLiteral("Address"))
        ->setText(m_address >= 0 ? Protocol::addressText(quint16(m_address))
                                 : tr("No node picked"));
    m_fields.value(QStringLiteral("Name"))->setText(listCell(NodeListModel::Name));
    m_fields.value(QStringLiteral("Type"))
        ->setText(record ? listCell(NodeListModel::Type)
                         : (m_address >= 0 ? tr("Gone from the network") : QString()));
    m_fields.value(QStringLiteral("Parent"))->setText(listCell(NodeListModel::Parent));
    m_fields.value(QStringLiteral("Depth"))->setText(listCell(NodeListModel::Depth));
    m_fields.value(QStringLiteral("First report"))
        ->setText(history ? dateTimeText(history->firstReport) : QString());
    m_fields.value(QStringLiteral("Last report"))
        ->setText(history ? dateTimeText(history->lastReport) : QString());
    m_fields.value(QStringLiteral("Reports"))
        ->setText(history ? QString::number(history->reports) : QString());
    QStringList changes;
    if (history) {
        // The full count comes first, then at most five changes: with 8 kept, the field reads "8"
        // and lists the latest five below.
        changes << QString::number(history->parentChangeCount);
        // The latest few, newest first.
        int shown = 0;
        for (auto change = history->parentChanges.rbegin();
             change != history->parentChanges.rend() && shown < 5; ++change, ++shown)
            changes << tr("%1: %2 → %3")
                           .arg(dateTimeText(change->at), Protocol::addressText(change->from),
                                Protocol::addressText(change->to));
    }
    m_fields.value(QStringLiteral("Parent changes"))->setText(changes.join(QLatin1Char('\n')));
}

void NodeDetailsDock::showSpan(Span span)
{
    if (m_span)
        m_span->setCurrentIndex(int(span));
    // The zoom has to go before the reload, since reloadCharts prefers it to the chosen span.
    m_zoomed = {};
    reloadCharts();
}

// Both charts are given the same span, so the temperature chart answers for the two.
qint64 NodeDetailsDock::shownFrom() const
{
    return m_temperature ? m_temperature->spanStart() : 0;
}

qint64 NodeDetailsDock::shownTo() const
{
    return m_temperature ? m_temperature->spanEnd() : 0;
}

// The span ends at the last report rather than at the present time, so a node that fell silent
// still shows its readings. With "Last hour" and a last report at 10,000,000 ms it is 6,400,000 to
// 10,000,000. Everything, or no report at all, gives {0, 0}, which callers recognise by an end
// that is not after the start.
std::pair<qint64, qint64> NodeDetailsDock::chosenSpan() const
{
    const qint64 length = SpanChoices[m_span ? m_span->currentIndex() : int(Span::Day)].length;
    const qint64 end = lastReportMs();
    if (length == 0 || end == 0)
        return {};
    return {end - length, end};
}

qint64 NodeDetailsDock::lastReportMs() const
{
    const NodeHistory::Node *history
        = m_address >= 0 ? m_history->node(quint16(m_address)) : nullptr;
    if (history && history->lastReport.isValid())
        return history->lastReport.toMSecsSinceEpoch();
    return m_storeLastMs;
}

// Only forgets the old store; the new one is opened by store() when the charts next need it. An
// unchanged path keeps the open store.
void NodeDetailsDock::setHistoryStore(const QString &path)
{
    if (path == m_storePath)
        return;
    m_storePath = path;
    m_store.reset();
    // This time belongs to the old store and has to go before the reload, where chosenSpan may
    // fall back on it.
    m_storeLastMs = 0;
    reloadCharts();
}

ReadingStore *NodeDetailsDock::store()
{
    if (m_storePath.isEmpty())
        return nullptr;
    if (!m_store) {
        auto store = std::make_unique<ReadingStore>();
        // Not there yet, or not readable: the charts show what memory holds and try again later.
        if (!store->open(m_storePath))
            return nullptr;
        // Kept only once it is open, so m_store is never a store that failed to open.
        m_store = std::move(store);
    }
    return m_store.get();
}

// A range whose end is not after its start counts as no zoom and brings the chosen span back.
void NodeDetailsDock::followZoom(qint64 from, qint64 to)
{
    m_zoomed = {from, to};
    reloadCharts();
}

// Settles the time range, takes from the store what lies before memory's first sample, adds
// memory's samples, then hands both charts the same span and marks. The store's points have to
// come first: the lists stay in time order and m_storedPoints counts their front part.
void NodeDetailsDock::reloadCharts()
{
    if (!m_temperature)
        return;
    // A zoom wins over the chosen span. If both are empty, spanned is false and nothing is cut off
    // by time.
    auto [from, to] = m_zoomed.second > m_zoomed.first ? m_zoomed : chosenSpan();
    const bool spanned = to > from;
    QList<QPointF> temperatures;
    QList<QPointF> voltages;
    QList<ChartMark> marks;
    const NodeHistory::Node *history
        = m_address >= 0 ? m_history->node(quint16(m_address)) : nullptr;
    // Remembered so that addLatestReading notices a new change of parent and reloads.
    m_marksOf = history ? history->parentChangeCount : 0;
    const auto markText = [](const QDateTime &at, quint16 from, quint16 to) {
        return tr("%1: parent %2 → %3")
            .arg(dateTimeText(at), Protocol::addressText(from), Protocol::addressText(to));
    };
    // Memory holds the node's latest readings as they came; what went before is the store's.
    const qint64 memoryFrom = history && !history->samples.empty()
        ? history->samples.front().msecsSinceEpoch
        : std::numeric_limits<qint64>::max();
    ReadingStore *stored = m_address >= 0 ? store() : nullptr;
    if (stored) {
        const auto held = stored->span();
        m_storeLastMs = held && held.value ? held.value->last * 1000 : 0;
        const qint64 firstSecond
            = spanned ? from / 1000 : (held && held.value ? held.value->first : 0);
        const qint64 end = spanned ? to : lastReportMs();
        // Stops the store one second before memory's first sample, so that no reading is drawn
        // twice. With memory from 50,000 ms and an end at 90,000, the store is asked up to second
        // 49; with no samples in memory it is asked up to second 90.
        const qint64 lastSecond = std::min(end, memoryFrom) / 1000 - (memoryFrom <= end ? 1 : 0);
        // Fails when memory covers the whole range: with a start at 60,000 ms and memory from
        // 50,000, the last second 49 lies before the first, 60.
        if (held && held.value && lastSecond >= firstSecond) {
            // As many buckets as the plot has points across for the stretch the store draws.
            const qint64 whole
                = std::max<qint64>(1, (spanned ? to - from : end - firstSecond * 1000));
            // For a plot 800 wide, a span of 3,600,000 ms and 900 seconds to be drawn from the
            // store, this gives 800 * 900 * 1000 / 3,600,000 = 200 buckets. The plot's width has
            // to be at least 1, as clamp needs its bounds in order.
            const int buckets = int(std::clamp<qint64>(
                m_temperature->plotWidth() * (lastSecond - firstSecond + 1) * 1000 / whole, 1,
                m_temperature->plotWidth()));
            const auto chart = stored->chart(quint16(m_address), firstSecond, lastSecond, buckets);
            const qint64 bucketMs = (lastSecond - firstSecond + 1) * 1000 / buckets;
            for (const ChartBucket &bucket : chart.value.buckets) {
                if (bucket.count == 0)
                    continue;
                // The point sits in the middle of its bucket: with 900 seconds in 200 buckets each
                // is 4500 ms wide, so one at second 1000 is drawn at 1,002,250 ms.
                const qreal x = qreal(bucket.second * 1000 + bucketMs / 2);
                // The least and greatest of the stretch: a spike stays a spike at any width.
                if (bucket.minCelsius) {
                    temperatures.append(QPointF(x, *bucket.minCelsius));
                    // The greatest value is read because the least is there, so the store has to
                    // give both or neither. Equal values make one point instead of two.
                    if (*bucket.maxCelsius != *bucket.minCelsius)
                        temperatures.append(QPointF(x, *bucket.maxCelsius));
                }
                if (bucket.minVolts) {
                    voltages.append(QPointF(x, *bucket.minVolts));
                    if (*bucket.maxVolts != *bucket.minVolts)
                        voltages.append(QPointF(x, *bucket.maxVolts));
                }
            }
            for (const ParentMark &change : chart.value.parentChanges)
                marks.append({change.second * 1000,
                              markText(QDateTime::fromSecsSinceEpoch(change.second),
                                       change.oldParent, change.newParent)});
        }
    }
    // Taken before memory's samples are added, so it counts the store's temperature points alone.
    m_storedPoints = temperatures.size();
    if (history) {
        for (const NodeHistory::Sample &sample : history->samples) {
            // Both ends count as inside, so the last report, where the chosen span ends, is kept.
            if (spanned && (sample.msecsSinceEpoch < from || sample.msecsSinceEpoch > to))
                continue;
            const NodeReading reading = sample.reading(m_model->profile()).measured();
            if (reading.celsius)
                temperatures.append(QPointF(qreal(sample.msecsSinceEpoch), *reading.celsius));
            if (reading.volts)
                voltages.append(QPointF(qreal(sample.msecsSinceEpoch), *reading.volts));
        }
        for (const NodeHistory::ParentChange &change : history->parentChanges) {
            const qint64 at = change.at.toMSecsSinceEpoch();
            // With a store open, changes before memory's first sample are left to the store's
            // marks, or they would be marked twice. With memory from 50,000 ms, a change at 51,000
            // is taken here and one at 49,000 is not.
            if ((!spanned || (at >= from && at <= to)) && (!stored || at >= memoryFrom))
                marks.append({at, markText(change.at, change.from, change.to)});
        }
    }
    // A node heard for less than the chosen span fills the chart rather than its right edge.
    if (spanned && m_zoomed.second <= m_zoomed.first) {
        qint64 earliest = std::numeric_limits<qint64>::max();
        for (const QList<QPointF> *points : {&temperatures, &voltages}) {
            // The first point is the earliest because the lists are in time order.
            if (!points->isEmpty())
                earliest = std::min(earliest, qint64(points->constFirst().x()));
        }
        // With "Last hour" chosen and a node heard for ten minutes, the earliest point lies after
        // the start, so the fixed span is dropped. A zoom is left alone.
        if (earliest > from)
            from = to = 0;
    }
    for (ReadingChart *chart : {m_temperature.get(), m_voltage.get()}) {
        chart->setSpan(from, to);
        chart->setMarks(marks);
    }
    m_temperature->setPoints(temperatures);
    m_voltage->setPoints(voltages);
}

// Runs for each report added to the history, and for the picked node refreshes the fields even
// while there are no charts. The charts get just the new sample where possible, which spares
// reading the store again.
void NodeDetailsDock::addLatestReading(quint16 address)
{
    if (address != m_address)
        return;
    refreshFields();
    const NodeHistory::Node *history = m_history->node(address);
    if (!history || history->samples.empty() || !m_temperature)
        return;
    // The history dropped its oldest readings, or another change of parent is to be marked:
    // start over from what it keeps.
    if (qsizetype(history->samples.size()) <= m_temperature->pointCount() - m_storedPoints
        || history->parentChangeCount != m_marksOf) {
        // With 500 points, 100 of them from the store, 400 are memory's. 401 samples then mean one
        // to append, while 400 mean that an old one was dropped as the new one came in, and its
        // point has to go.
        reloadCharts();
        return;
    }
    const NodeHistory::Sample &sample = history->samples.back();
    // A span the user zoomed or panned to stays where it was put; the chosen one moves on.
    if (m_zoomed.second <= m_zoomed.first) {
        // Worked out anew because the chosen span ends at the last report, which has just moved.
        const auto [from, to] = chosenSpan();
        for (ReadingChart *chart : {m_temperature.get(), m_voltage.get()})
            chart->setSpan(from, to);
    }
    const NodeReading reading = sample.reading(m_model->profile()).measured();
    if (reading.celsius)
        m_temperature->addPoint(QPointF(qreal(sample.msecsSinceEpoch), *reading.celsius));
    // Tested apart from the temperature, as a reading may hold one value without the other.
    if (reading.volts)
        m_voltage->addPoint(QPointF(qreal(sample.msecsSinceEpoch), *reading.volts));
}
