/*
 * Counts a gap down in logged milliseconds from an anchor time, settling the part already run at
 * the old pace before a new speed or pause applies.
 */
#include "playbackpacer.h"

#include <cmath>

void PlaybackPacer::beginGap(qint64 loggedMs, qint64 now)
{
    m_remaining = qMax<qint64>(0, loggedMs);
    m_anchor = now;
}

void PlaybackPacer::setSpeed(double speed, qint64 now)
{
    settle(now);
    m_speed = qMax(0.0, speed);
}

void PlaybackPacer::setPaused(bool paused, qint64 now)
{
    settle(now);
    m_paused = paused;
    m_stepping = false;
}

void PlaybackPacer::step()
{
    m_stepping = true;
    m_paused = false;
}

void PlaybackPacer::packetPlayed(bool report)
{
    if (m_stepping && report) {
        m_stepping = false;
        m_paused = true;
    }
}

qint64 PlaybackPacer::remainingLogged(qint64 now) const
{
    if (m_paused || m_speed <= 0)
        return m_remaining;
    // At speed 4, 250 ms on the wall take 1000 off a gap of 3000, and wallWait() gives 2000 / 4 =
    // 500. Rounding down here and up there keeps a gap from ending early.
    return qMax<qint64>(0, m_remaining - qint64(std::floor(double(now - m_anchor) * m_speed)));
}

qint64 PlaybackPacer::wallWait(qint64 now) const
{
    if (m_stepping)
        return 0;
    if (m_paused)
        return -1;
    if (m_speed <= 0)
        return 0;
    return qint64(std::ceil(double(remainingLogged(now)) / m_speed));
}

void PlaybackPacer::settle(qint64 now)
{
    m_remaining = remainingLogged(now);
    m_anchor = now;
}
