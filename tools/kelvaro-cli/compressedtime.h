#pragma once

#include "network/modelclock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>

// Time that runs faster than the machine's, for runs that put a week through an hour: a
// monotonic clock scale times as fast as the real one, and a wall clock that starts at a chosen
// moment, runs as fast, and is stepped by set amounts at set moments as an administrator or NTP
// would step it. The capture's model, dispatcher and log take their time from it. Main thread.
class CompressedTime : public ModelClock
{
public:
    struct Step
    {
        qint64 atMs = 0; // on the compressed monotonic clock
        qint64 byMs = 0;
    };

    CompressedTime(double scale, const QDateTime &start, QList<Step> steps);

    // Milliseconds of compressed time since the start.
    qint64 now() const override;
    // The local date and time the wall clock shows now.
    QDateTime wallNow() const;
    double scale() const { return m_scale; }

private:
    QElapsedTimer m_elapsed;
    double m_scale;
    qint64 m_startMs;
    QList<Step> m_steps;
};
