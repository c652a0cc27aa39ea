/*
 * Draws one reading against time and lets the user steer the time axis with the mouse. The view
 * turns wheel and drag events into a new span and hands it to the chart, which stores it, refits
 * both axes and then tells its listener. New points, and spans set by the caller, go through the
 * same fitting without telling the listener. The time axis holds the range on show, and the view
 * reads it back from there when a wheel step or a drag begins. Marks sit at the lower end of the
 * value axis, so they are placed again after each fit.
 */
#include "readingchart.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QMouseEvent>
#include <QObject>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 Minute = 60 * 1000;
constexpr qint64 Day = 24 * 60 * Minute;
// The shortest span a zoom goes down to.
constexpr qint64 ShortestSpan = Minute;

// Zooms the time axis with the wheel about the time under the cursor and pans it by dragging;
// told spans go to the chart. GUI thread.
class TimeChartView : public QChartView
{
public:
    using Steer = std::function<void(qint64 from, qint64 to)>;

    TimeChartView(QChart *chart, Steer steer)
        : QChartView(chart)
        , m_steer(std::move(steer))
    {
        setCursor(Qt::OpenHandCursor);
    }

    // The time shown, read from the chart's axis.
    std::function<std::pair<qint64, qint64>()> span;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const auto [from, to] = span();
        const qint64 at = timeAt(event->position().x(), from, to);
        // A notch away from the user zooms in by a quarter, as maps do.
        const double factor = std::pow(0.75, event->angleDelta().y() / 120.0);
        // At the shortest span a further notch inwards leaves the length, and so the view, as it
        // is.
        const qint64 length = std::max<qint64>(ShortestSpan, qint64(double(to - from) * factor));
        // The time under the cursor keeps its share of the width. With 0 to 60 minutes shown and
        // the cursor at 15, one notch gives 45 minutes and a share of 0.25, so the new span runs
        // from 3.75 to 48.75.
        const double share = to > from ? double(at - from) / double(to - from) : 0.5;
        const qint64 start = at - qint64(share * double(length));
        m_steer(start, start + length);
        event->accept();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            QChartView::mousePressEvent(event);
            return;
        }
        m_dragFrom = event->position().x();
        // The drag works from the span at the press, not from the one each move sets, so rounding
        // does not add up over many moves.
        m_dragSpan = span();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A negative start means that no drag is on.
        if (m_dragFrom < 0) {
            QChartView::mouseMoveEvent(event);
            return;
        }
        const auto [from, to] = m_dragSpan;
        const qreal width = chart()->plotArea().width();
        if (width <= 0)
            return;
        // Dragging right shows earlier times: 100 pixels to the right on a plot 400 wide showing
        // 60 minutes shifts the span by -15 minutes.
        const qint64 shift
            = qint64((m_dragFrom - event->position().x()) / width * double(to - from));
        m_steer(from + shift, to + shift);
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_dragFrom < 0) {
            QChartView::mouseReleaseEvent(event);
            return;
        }
        m_dragFrom = -1;
        setCursor(Qt::OpenHandCursor);
        event->accept();
    }

private:
    qint64 timeAt(qreal x, qint64 from, qint64 to) const
    {
        const QRectF plot = chart()->plotArea();
        // Without a width there is no place to work out, so the middle of the span stands in and
        // the division is avoided.
        if (plot.width() <= 0)
            return (from + to) / 2;
        // A cursor beside the plot, over the axis labels for instance, counts as being at the
        // nearer edge.
        const double share = std::clamp((x - plot.left()) / plot.width(), 0.0, 1.0);
        return from + qint64(share * double(to - from));
    }

    Steer m_steer;
    qreal m_dragFrom = -1;
    std::pair<qint64, qint64> m_dragSpan;
};

// A line chart with a time axis below, a value axis on the left and marks under the time. GUI
// thread.
class LineReadingChart : public ReadingChart
{
public:
    LineReadingChart(const QString &title, const QString &unit)
    {
        // The chart takes ownership of the series and axes added to it, and the view of the chart;
        // the pointers kept in the members do not own them.
        auto *drawing = new QChart;
        drawing->setTitle(title);
        drawing->legend()->hide();
        m_series = new QLineSeries;
        drawing->addSeries(m_series);
        m_marks = new QScatterSeries;
        m_marks->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
        m_marks->setMarkerSize(9);
        m_marks->setColor(QColor(200, 90, 20));
        m_marks->setBorderColor(QColor(200, 90, 20));
        drawing->addSeries(m_marks);
        m_time = new QDateTimeAxis;
        m_time->setFormat(QStringLiteral("hh:mm:ss"));
        m_time->setTickCount(3);
        m_value = new QValueAxis;
        m_value->setTitleText(unit);
        m_value->setLabelFormat(QStringLiteral("%.1f"));
        drawing->addAxis(m_time, Qt::AlignBottom);
        drawing->addAxis(m_value, Qt::AlignLeft);
        // Both series share both axes, so a mark lines up with the readings of its time. They can
        // be attached only once the series and the axes are in the chart.
        for (QXYSeries *series :
             {static_cast<QXYSeries *>(m_series), static_cast<QXYSeries *>(m_marks)}) {
            series->attachAxis(m_time);
            series->attachAxis(m_value);
        }
        QObject::connect(m_marks, &QScatterSeries::hovered, m_marks,
                         [this](const QPointF &point, bool entered) { showMark(point, entered); });
        // The span is applied before the listener runs, so a listener that asks the chart for its
        // span already gets the new one. It may also call setSpan() itself without being called
        // again.
        auto *view = new TimeChartView(drawing, [this](qint64 from, qint64 to) {
            setSpan(from, to);
            if (m_listener)
                m_listener(from, to);
        });
        view->span = [this] { return std::make_pair(spanStart(), spanEnd()); };
        m_view = view;
        m_view->setRenderHint(QPainter::Antialiasing);
        m_view->setMinimumHeight(140);
        drawing->setMargins(QMargins(2, 2, 2, 2));
        m_view->setAccessibleName(QObject::tr("%1 over time").arg(title));
        m_view->setToolTip(QObject::tr("The wheel zooms the time, dragging moves it"));
    }

    QWidget *widget() const override { return m_view; }
    QLineSeries *series() const override { return m_series; }
    qsizetype pointCount() const override { return m_series->count(); }

    void setPoints(const QList<QPointF> &points) override
    {
        m_series->replace(points);
        fitAxes();
    }

    void addPoint(const QPointF &point) override
    {
        m_series->append(point);
        fitAxes();
    }

    void setSpan(qint64 from, qint64 to) override
    {
        // The span is kept even when empty: fitAxes() then takes the time from the points, and
        // goes on doing so as points are added.
        m_from = from;
        m_to = to;
        fitAxes();
    }

    // Read from the axis rather than from m_from, which says nothing of the time shown while the
    // axis follows the points.
    qint64 spanStart() const override { return m_time->min().toMSecsSinceEpoch(); }
    qint64 spanEnd() const override { return m_time->max().toMSecsSinceEpoch(); }
    void setSpanListener(SpanListener listener) override { m_listener = std::move(listener); }

    void setMarks(const QList<ChartMark> &marks) override
    {
        m_markList = marks;
        placeMarks();
    }

    qsizetype markCount() const override { return m_markList.size(); }

    int plotWidth() const override
    {
        const int plot = int(m_view->chart()->plotArea().width());
        // Before the first layout the plot has no width yet: the widget's is near enough.
        return std::max(plot > 0 ? plot : m_view->width(), 100);
    }

private:
    // Fits the values first, then the time, then the marks. It goes through all the points on each
    // call, so adding a single point costs more the longer the series is.
    void fitAxes()
    {
        const QList<QPointF> points = m_series->points();
        const bool spanSet = m_to > m_from;
        qreal low = 0;
        qreal high = 0;
        bool any = false;
        for (const QPointF &point : points) {
            // Points outside a set span do not count, so zooming in on a quiet stretch also
            // stretches its values.
            if (spanSet && (point.x() < qreal(m_from) || point.x() > qreal(m_to)))
                continue;
            low = any ? std::min(low, point.y()) : point.y();
            high = any ? std::max(high, point.y()) : point.y();
            any = true;
        }
        if (any) {
            // A tenth of the range is left free above and below, but at least 0.5: values from 20
            // to 30 give 19 to 31, and a flat 21 gives 20.5 to 21.5 instead of a range without
            // height.
            const qreal margin = std::max<qreal>(0.5, (high - low) / 10);
            m_value->setRange(low - margin, high + margin);
        } else {
            m_value->setRange(0, 1);
        }
        qint64 first = m_from;
        qint64 last = m_to;
        if (!spanSet) {
            if (points.isEmpty()) {
                last = QDateTime::currentMSecsSinceEpoch();
                first = last - Minute;
            } else {
                // The ends are taken from the first and last points without a search, so the
                // points must be in time order. A single point gets a second of width.
                first = qint64(points.first().x());
                last = std::max<qint64>(qint64(points.last().x()), first + 1000);
            }
        }
        const qint64 length = last - first;
        // The labels get coarser as the span grows: 24 hours still show clock times, three days
        // the date and time, eight days the date alone.
        m_time->setFormat(length <= Day           ? QStringLiteral("hh:mm:ss")
                              : length <= 7 * Day ? QStringLiteral("MM-dd hh:mm")
                                                  : QStringLiteral("yyyy-MM-dd"));
        m_time->setRange(QDateTime::fromMSecsSinceEpoch(first),
                         QDateTime::fromMSecsSinceEpoch(last));
        // Must follow the value range, whose lower end gives the marks their height.
        placeMarks();
    }

    // The marks sit on the bottom of the value axis.
    void placeMarks()
    {
        QList<QPointF> points;
        for (const ChartMark &mark : std::as_const(m_markList))
            points.append(QPointF(qreal(mark.msecsSinceEpoch), m_value->min()));
        m_marks->replace(points);
    }

    void showMark(const QPointF &point, bool entered)
    {
        if (!entered) {
            QToolTip::hideText();
            return;
        }
        QStringList texts;
        // The hovered point gives only a position, so the texts are looked up by time. Marks
        // within a 200th of the span, 18 seconds in an hour, share one tooltip, as they lie almost
        // on top of each other.
        const qint64 near = (spanEnd() - spanStart()) / 200;
        for (const ChartMark &mark : std::as_const(m_markList)) {
            if (std::abs(mark.msecsSinceEpoch - qint64(point.x())) <= near)
                texts << mark.text;
        }
        QToolTip::showText(QCursor::pos(), texts.join(QLatin1Char('\n')), m_view);
    }

    QChartView *m_view = nullptr;
    QLineSeries *m_series = nullptr;
    QScatterSeries *m_marks = nullptr;
    QDateTimeAxis *m_time = nullptr;
    QValueAxis *m_value = nullptr;
    // The span asked for, not the one shown; unless m_to is greater than m_from, the time follows
    // the points.
    qint64 m_from = 0;
    qint64 m_to = 0;
    SpanListener m_listener;
    QList<ChartMark> m_markList;
};

} // namespace

// The plugin's one object. GUI thread.
class ReadingChartPlugin : public QObject, public ReadingChartFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ReadingChartFactory_iid)
    Q_INTERFACES(ReadingChartFactory)
public:
    std::unique_ptr<ReadingChart> makeChart(const QString &title, const QString &unit) override
    {
        return std::make_unique<LineReadingChart>(title, unit);
    }
};

#include "readingchartplugin.moc"
