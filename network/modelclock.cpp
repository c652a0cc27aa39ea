#include "modelclock.h"

namespace {
constexpr qint64 MillisecondsPerDay = 24 * 60 * 60 * 1000;
} // namespace

void LoggedTimeClock::follow(const QTime &stamp)
{
    if (!stamp.isValid())
        return;
    if (m_last.isValid()) {
        qint64 step = m_last.msecsTo(stamp);
        // Only a step back of more than half a day is the log passing midnight.
        if (step < -MillisecondsPerDay / 2)
            step += MillisecondsPerDay;
        if (step > 0)
            m_now += step;
    }
    m_last = stamp;
}
