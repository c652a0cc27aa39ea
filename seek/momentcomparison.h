#pragma once

#include "dongle/logset.h"
#include "seek/networkdiff.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// What a comparison of two moments of a set of logs gave: the diff, or why there is none.
struct MomentComparisonResult
{
    quint64 request = 0;
    NetworkDiff diff;
    // Empty when the diff was made.
    QString error;
    // The logs end before the later moment: its side is the network as they end.
    bool logsEndBeforeTo = false;
    bool cancelled = false;

    bool ok() const { return error.isEmpty() && !cancelled; }
};

// Plays logs, under the profile their first ping response gives (else the one assumed: -1 for
// none), and compares the network at from with the network at to; cancelled is looked at about
// every hour of logged time. Errors, such as a log that cannot be opened, come back as values.
// Any thread.
[[nodiscard]] MomentComparisonResult
compareLoggedMoments(const LogSet &logs, int assumedProfile, const QDateTime &from,
                     const QDateTime &to, const std::atomic<bool> *cancelled = nullptr);

// The logs a capture writes into: its log's folder (daily files lie side by side there), or the
// file alone when the folder holds no log.
[[nodiscard]] LogSet captureLogs(const QString &logFile);

// Runs comparisons of two moments of logs off the owner's thread, one at a time as far as the
// owner can see: a newer request cancels the older, whose result never arrives. finished() is
// emitted on the owner's thread. Owner's thread; the work on threads of its own.
class MomentComparison : public QObject
{
    Q_OBJECT
public:
    explicit MomentComparison(QObject *parent = nullptr);
    ~MomentComparison() override;

    // Starts comparing; returns the request's number, which finished() carries.
    quint64 compare(const LogSet &logs, int assumedProfile, const QDateTime &from,
                    const QDateTime &to);
    // The capture's logs now against hoursAgo hours before latestReport (the live model's last
    // report). The later side is the logs as far as they are written, not the live model.
    quint64 compareWithHoursAgo(const QString &logFile, int assumedProfile,
                                const QDateTime &latestReport, int hoursAgo);
    // Cancels the request running, if any: no result comes for it.
    void cancel();
    bool isRunning() const { return m_running != 0; }
    // Whether a thread is still at work, for the request awaited or one cancelled.
    bool hasWorkers() const;

signals:
    void finished(const MomentComparisonResult &result);

private:
    struct Job
    {
        std::thread thread;
        std::atomic<bool> cancelled {false};
        std::atomic<bool> done {false};
    };
    void deliver(const MomentComparisonResult &result);
    // Joins the threads of jobs that have ended.
    void reapJobs();

    std::vector<std::unique_ptr<Job>> m_jobs;
    quint64 m_lastRequest = 0;
    // The request whose result is awaited; 0 for none.
    quint64 m_running = 0;
};
