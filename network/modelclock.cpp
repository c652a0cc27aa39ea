#include "modelclock.h"

void LoggedTimeClock::follow(qint64 place)
{
    if (m_following && place > m_last)
        m_now += place - m_last;
    m_following = true;
    m_last = place;
}

QDateTime wallClockNow(const WallClock &clock)
{
    return clock ? clock() : QDateTime::currentDateTime();
}
