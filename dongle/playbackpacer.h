#pragma once

#include <QtGlobal>

// The speeds a playback offers; 0 plays as fast as the log can be read.
inline constexpr double PlaybackSpeeds[] = {0.25, 0.5, 1, 2, 4, 8, 16, 64, 0};

// Times the wait before the packet a playback holds back: the logged gap in milliseconds, scaled
// by the speed, kept through a pause and rescaled when the speed changes in the middle of it.
// Times are milliseconds on any monotonic clock the caller reads. Not thread-safe: its reader
// guards it.
class PlaybackPacer
{
public:
    // A new gap of loggedMs begins at now.
    void beginGap(qint64 loggedMs, qint64 now);
    // 0: as fast as possible. What is left of the gap in progress plays at the new speed.
    void setSpeed(double speed, qint64 now);
    double speed() const { return m_speed; }
    // A pause holds what is left of the gap until it is resumed.
    void setPaused(bool paused, qint64 now);
    bool isPaused() const { return m_paused; }
    // The gap in progress ends at once, and so do the gaps before the next report; the playback
    // pauses once that report is played.
    void step();
    // A packet was handed on; report: it was a sensor report.
    void packetPlayed(bool report);

    // Wall milliseconds until the gap ends: 0 once it has, -1 while paused.
    [[nodiscard]] qint64 wallWait(qint64 now) const;
    // What is left of the gap, in logged milliseconds.
    [[nodiscard]] qint64 remainingLogged(qint64 now) const;

private:
    void settle(qint64 now);

    qint64 m_remaining = 0;
    qint64 m_anchor = 0;
    double m_speed = 1;
    bool m_paused = false;
    bool m_stepping = false;
};
