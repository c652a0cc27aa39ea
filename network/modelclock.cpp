/*
 * Advances playback time by the forward steps between places, and streams the clock's fields in
 * one fixed order.
 */
#include "modelclock.h"

#include <QDataStream>

void LoggedTimeClock::follow(qint64 place)
{
    // The first place only sets the start: places 100, 150, 120, 130 leave now at 60.
    if (m_following && place > m_last)
        m_now += place - m_last;
    m_following = true;
    m_last = place;
}

QDateTime wallClockNow(const WallClock &clock)
{
    return clock ? clock() : QDateTime::currentDateTime();
}

QDataStream &operator<<(QDataStream &out, const LoggedTimeClock &clock)
{
    return out << clock.m_following << clock.m_last << clock.m_now;
}

QDataStream &operator>>(QDataStream &in, LoggedTimeClock &clock)
{
    return in >> clock.m_following >> clock.m_last >> clock.m_now;
}
