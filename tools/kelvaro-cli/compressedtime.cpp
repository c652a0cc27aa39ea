/*
 * Derives a sped-up clock and a wall clock that can be stepped from one elapsed timer.
 */
#include "compressedtime.h"

CompressedTime::CompressedTime(double scale, const QDateTime &start, QList<Step> steps)
    : m_scale(scale)
    , m_startMs(start.toMSecsSinceEpoch())
    , m_steps(std::move(steps))
{
    m_elapsed.start();
}

qint64 CompressedTime::now() const
{
    // At scale 168, one real second gives 168000 ms.
    return qint64(double(m_elapsed.elapsed()) * m_scale);
}

QDateTime CompressedTime::wallNow() const
{
    const qint64 monotonic = now();
    qint64 stepped = 0;
    for (const Step &step : m_steps) {
        // Steps add up whatever their order, and move the wall clock only.
        if (step.atMs <= monotonic)
            stepped += step.byMs;
    }
    return QDateTime::fromMSecsSinceEpoch(m_startMs + monotonic + stepped);
}
