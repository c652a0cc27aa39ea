#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <ctime>

inline double monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Prints the milliseconds from the spawn to the first paint of any widget, once the paint cycle
// it belongs to is over (the first frame is then complete), and ends the program. GUI thread.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(double spawnedMs)
        : m_spawnedMs(spawnedMs)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, QCoreApplication::instance(), [this] {
                std::printf("%.2f\n", monotonicMs() - m_spawnedMs);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    double m_spawnedMs;
    bool m_seen = false;
};
