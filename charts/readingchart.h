#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>

class QLineSeries;
class QWidget;

// A time on the chart's axis with a text: a node's change of parent, say.
struct ChartMark
{
    qint64 msecsSinceEpoch = 0;
    QString text;
};

// One reading of a node drawn against time (x in milliseconds since the epoch): the value axis
// fitted to the points shown, the time axis fitted to the points or set to a span. The user zooms
// the time with the wheel and pans it by dragging; the chart then tells the span it shows. Made
// by the charts plugin. GUI thread.
class ReadingChart
{
public:
    using SpanListener = std::function<void(qint64 from, qint64 to)>;

    virtual ~ReadingChart() = default;
    // The chart's widget, without a parent until the caller gives it one.
    virtual QWidget *widget() const = 0;
    virtual QLineSeries *series() const = 0;
    virtual void setPoints(const QList<QPointF> &points) = 0;
    virtual void addPoint(const QPointF &point) = 0;
    virtual qsizetype pointCount() const = 0;

    // The time shown, in milliseconds since the epoch; an empty span (from >= to) fits the time
    // to the points again.
    virtual void setSpan(qint64 from, qint64 to) = 0;
    virtual qint64 spanStart() const = 0;
    virtual qint64 spanEnd() const = 0;
    // Told after the user zoomed or panned, with the span now shown.
    virtual void setSpanListener(SpanListener listener) = 0;
    // Marks under the time axis, each with its text as a tooltip.
    virtual void setMarks(const QList<ChartMark> &marks) = 0;
    virtual qsizetype markCount() const = 0;
    // How many points across the plot are worth drawing: what a reduced series needs at most.
    virtual int plotWidth() const = 0;
};

// The charts plugin's face: Qt Charts and the libraries it pulls in are loaded with it, when the
// first node is picked, not with the window. GUI thread.
class ReadingChartFactory
{
public:
    virtual ~ReadingChartFactory() = default;
    virtual std::unique_ptr<ReadingChart> makeChart(const QString &title, const QString &unit) = 0;
};

#define ReadingChartFactory_iid "org.orvitek.Kelvaro.ReadingChartFactory/2"
Q_DECLARE_INTERFACE(ReadingChartFactory, ReadingChartFactory_iid)
