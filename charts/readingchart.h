#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QtPlugin>

#include <memory>

class QLineSeries;
class QWidget;

// One reading of a node drawn against the time of day, both axes fitted to its points (x in
// milliseconds since the epoch). Made by the charts plugin. GUI thread.
class ReadingChart
{
public:
    virtual ~ReadingChart() = default;
    // The chart's widget, without a parent until the caller gives it one.
    virtual QWidget *widget() const = 0;
    virtual QLineSeries *series() const = 0;
    virtual void setPoints(const QList<QPointF> &points) = 0;
    virtual void addPoint(const QPointF &point) = 0;
    virtual qsizetype pointCount() const = 0;
};

// The charts plugin's face: Qt Charts and the libraries it pulls in are loaded with it, when the
// first node is picked, not with the window. GUI thread.
class ReadingChartFactory
{
public:
    virtual ~ReadingChartFactory() = default;
    virtual std::unique_ptr<ReadingChart> makeChart(const QString &title, const QString &unit) = 0;
};

#define ReadingChartFactory_iid "org.orvitek.Kelvaro.ReadingChartFactory/1"
Q_DECLARE_INTERFACE(ReadingChartFactory, ReadingChartFactory_iid)
