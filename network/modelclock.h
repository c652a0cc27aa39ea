#pragma once

#include <QElapsedTimer>
#include <QTime>

// The milliseconds on which the network model ages its nodes. GUI thread.
class ModelClock
{
public:
    virtual ~ModelClock() = default;
    virtual qint64 now() const = 0;
};

// Capture time: monotonic, so a wall-clock step, a daylight-saving change or a resume from
// suspend never ages a node.
class MonotonicClock : public ModelClock
{
public:
    MonotonicClock() { m_timer.start(); }
    qint64 now() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

// Playback time: advances with the logged times of the reports played, across midnight; a
// time that goes back a little is no step at all.
class LoggedTimeClock : public ModelClock
{
public:
    void follow(const QTime &stamp);
    qint64 now() const override { return m_now; }

private:
    QTime m_last;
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
