#include "readingchart.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QObject>
#include <QValueAxis>

#include <algorithm>

namespace {

// A line chart with a time axis below and a value axis on the left. GUI thread.
class LineReadingChart : public ReadingChart
{
public:
    LineReadingChart(const QString &title, const QString &unit)
    {
        auto *drawing = new QChart;
        drawing->setTitle(title);
        drawing->legend()->hide();
        m_series = new QLineSeries;
        drawing->addSeries(m_series);
        m_time = new QDateTimeAxis;
        m_time->setFormat(QStringLiteral("hh:mm:ss"));
        m_time->setTickCount(3);
        m_value = new QValueAxis;
        m_value->setTitleText(unit);
        m_value->setLabelFormat(QStringLiteral("%.1f"));
        drawing->addAxis(m_time, Qt::AlignBottom);
        drawing->addAxis(m_value, Qt::AlignLeft);
        m_series->attachAxis(m_time);
        m_series->attachAxis(m_value);
        m_view = new QChartView(drawing);
        m_view->setRenderHint(QPainter::Antialiasing);
        m_view->setMinimumHeight(140);
        drawing->setMargins(QMargins(2, 2, 2, 2));
        m_view->setAccessibleName(QObject::tr("%1 over time").arg(title));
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

private:
    void fitAxes()
    {
        const QList<QPointF> points = m_series->points();
        if (points.isEmpty()) {
            m_time->setRange(QDateTime::currentDateTime().addSecs(-60),
                             QDateTime::currentDateTime());
            m_value->setRange(0, 1);
            return;
        }
        qreal low = points.first().y();
        qreal high = low;
        for (const QPointF &point : points) {
            low = std::min(low, point.y());
            high = std::max(high, point.y());
        }
        const qreal margin = std::max<qreal>(0.5, (high - low) / 10);
        m_value->setRange(low - margin, high + margin);
        const qint64 first = qint64(points.first().x());
        const qint64 last = std::max<qint64>(qint64(points.last().x()), first + 1000);
        m_time->setRange(QDateTime::fromMSecsSinceEpoch(first),
                         QDateTime::fromMSecsSinceEpoch(last));
    }

    QChartView *m_view = nullptr;
    QLineSeries *m_series = nullptr;
    QDateTimeAxis *m_time = nullptr;
    QValueAxis *m_value = nullptr;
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
