#pragma once

#include <QDateTime>
#include <QElapsedTimer>

#include <functional>

class QDataStream;

// The milliseconds on which the network model ages its nodes. GUI thread.
class ModelClock
{
public:
    virtual ~ModelClock() = default;
    virtual qint64 now() const = 0;
};

// Capture time. CLOCK_MONOTONIC rather than CLOCK_BOOTTIME: a wall-clock step, a daylight-saving
// change or a resume from suspend ages no node, since the monitor could not have heard the nodes
// while the machine slept, and counting that as silence would sweep the whole network on resume.
class MonotonicClock : public ModelClock
{
public:
    MonotonicClock() { m_timer.start(); }
    qint64 now() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

// Playback time: follows the played reports' places on their log's timeline (or, without one,
// their stamps' instants), advancing only forward.
class LoggedTimeClock : public ModelClock
{
public:
    // place: milliseconds on the log's timeline, or the stamp's milliseconds since the epoch.
    void follow(qint64 place);
    qint64 now() const override { return m_now; }

    // Every field, for a checkpoint kept on disk.
    friend QDataStream &operator<<(QDataStream &out, const LoggedTimeClock &clock);
    friend QDataStream &operator>>(QDataStream &in, LoggedTimeClock &clock);

private:
    bool m_following = false;
    qint64 m_last = 0;
    qint64 m_now = 0;
};

// A clock that moves only when told, for tests.
class ManualClock : public ModelClock
{
public:
    qint64 now() const override { return m_now; }
    void advance(qint64 milliseconds) { m_now += milliseconds; }

private:
    qint64 m_now = 0;
};

// The local date and time that stamps packets and the log: shown, logged and written, never used
// to age a node. Tests step it across midnight, daylight-saving changes and clock steps.
using WallClock = std::function<QDateTime()>;
// The system's local date and time, or clock's when it is set.
QDateTime wallClockNow(const WallClock &clock);
