#include "momentcomparison.h"

#include "logindex.h"

#include "dongle/logreplay.h"
#include "seek/networkledger.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <optional>

namespace {

// A cancel is heard within this much logged time.
constexpr qint64 StepSeconds = 3600;

// Brings one replay of a set of logs, and the ledger that follows it, to moments in order of
// time, each going on from the last. The one place that reaches a moment: a seek through the log
// index can take its place. The thread it is made on.
class LogMoments
{
public:
    LogMoments(QIODevice *logs, int assumedProfile)
        : m_logs(logs)
    {
        const LogProfileScan scan = m_replay.lookAhead({logs});
        if (!scan.responseFound() && assumedProfile >= 0)
            m_replay.assumeProfile(quint16(assumedProfile));
    }

    // The network at when, or as the logs end when they end before it; empty when cancelled.
    std::optional<NetworkMoment> momentAt(const QDateTime &when, const std::atomic<bool> *cancelled)
    {
        if (!m_replay.firstStamp().isValid() && !m_ended) {
            // Reads no further than the first stamped line, which starts the steps; that line
            // is held, not played.
            playTo(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
            if (m_replay.firstStamp().isValid())
                m_reached = m_replay.firstStamp().addMSecs(-1);
        }
        while (!m_ended && m_reached < when) {
            if (cancelled && cancelled->load())
                return std::nullopt;
            const QDateTime step = m_reached.isValid() ? m_reached.addSecs(StepSeconds) : when;
            playTo(std::min(step, when));
        }
        return NetworkMoment::take(m_replay.model(), m_ledger, when);
    }

    // Whether the logs end before the moment: played to their end with no report at or after it.
    bool endsBefore(const QDateTime &moment) const
    {
        return m_ended && m_ledger.lastStampMs() < moment.toMSecsSinceEpoch();
    }

private:
    void playTo(const QDateTime &moment)
    {
        m_replay.stopAtMoment(moment);
        m_replay.replay(m_logs);
        m_ended = !m_replay.stopped();
        m_reached = moment;
    }

    QIODevice *m_logs = nullptr;
    LogReplay m_replay;
    NetworkLedger m_ledger {&m_replay.model()};
    QDateTime m_reached;
    bool m_ended = false;
};

} // namespace

MomentComparisonResult compareLoggedMoments(const LogSet &logs, int assumedProfile,
                                            const QDateTime &from, const QDateTime &to,
                                            const std::atomic<bool> *cancelled)
{
    MomentComparisonResult result;
    if (logs.isEmpty()) {
        result.error = MomentComparison::tr("There are no logs to compare.");
        return result;
    }
    if (!from.isValid() || !to.isValid() || from > to) {
        result.error = MomentComparison::tr("The first moment must come before the second.");
        return result;
    }
    QString openError;
    const std::unique_ptr<QIODevice> device = logs.open(&openError);
    if (!device) {
        result.error = openError;
        return result;
    }
    // The logs' index, the playback's when it was built for the same logs and profile (kept in
    // the cache folder), brings both moments from their nearest checkpoints; without one the
    // logs are played from their start.
    LogIndex index;
    LogIndex::Options options;
    options.sharedProfile = quint16(std::max(0, assumedProfile));
    const LogIndex::Status indexed
        = index.build([&logs] { return logs.open(); }, logs.cacheKey(), options, {}, cancelled);
    if (indexed == LogIndex::Status::Built) {
        const auto momentAt = [&](const QDateTime &when) {
            NetworkModel model;
            NetworkLedger ledger(&model);
            index.seekToStamp(device.get(), when, model, nullptr, &ledger);
            return NetworkMoment::take(model, ledger, when);
        };
        result.diff = compareMoments(momentAt(from), momentAt(to));
        result.logsEndBeforeTo = index.lastStamp() < to;
        return result;
    }
    if (indexed == LogIndex::Status::Cancelled) {
        result.cancelled = true;
        return result;
    }
    LogMoments moments(device.get(), assumedProfile);
    const std::optional<NetworkMoment> earlier = moments.momentAt(from, cancelled);
    const std::optional<NetworkMoment> later
        = earlier ? moments.momentAt(to, cancelled) : std::nullopt;
    if (!later) {
        result.cancelled = true;
        return result;
    }
    result.logsEndBeforeTo = moments.endsBefore(to);
    result.diff = compareMoments(*earlier, *later);
    return result;
}

LogSet captureLogs(const QString &logFile)
{
    const LogSet folder = LogSet::collect({QFileInfo(logFile).absolutePath()});
    return folder.isEmpty() ? LogSet(logFile) : folder;
}

MomentComparison::MomentComparison(QObject *parent)
    : QObject(parent)
{
}

MomentComparison::~MomentComparison()
{
    for (const auto &job : m_jobs)
        job->cancelled = true;
    for (const auto &job : m_jobs)
        job->thread.join();
}

quint64 MomentComparison::compare(const LogSet &logs, int assumedProfile, const QDateTime &from,
                                  const QDateTime &to)
{
    cancel();
    reapJobs();
    const quint64 request = ++m_lastRequest;
    m_running = request;
    auto job = std::make_unique<Job>();
    Job *running = job.get();
    job->thread = std::thread([this, running, request, logs, assumedProfile, from, to] {
        MomentComparisonResult result
            = compareLoggedMoments(logs, assumedProfile, from, to, &running->cancelled);
        result.request = request;
        // Posted to the owner's thread; the owner joins this thread before it goes, and events
        // still posted to it then go with it.
        QMetaObject::invokeMethod(
            this, [this, result] { deliver(result); }, Qt::QueuedConnection);
        running->done = true;
    });
    m_jobs.push_back(std::move(job));
    return request;
}

quint64 MomentComparison::compareWithHoursAgo(const QString &logFile, int assumedProfile,
                                              const QDateTime &latestReport, int hoursAgo)
{
    return compare(captureLogs(logFile), assumedProfile,
                   latestReport.addSecs(-qint64(hoursAgo) * 3600), latestReport);
}

void MomentComparison::cancel()
{
    for (const auto &job : m_jobs)
        job->cancelled = true;
    m_running = 0;
}

bool MomentComparison::hasWorkers() const
{
    return std::any_of(m_jobs.cbegin(), m_jobs.cend(), [](const auto &job) { return !job->done; });
}

void MomentComparison::deliver(const MomentComparisonResult &result)
{
    if (result.request != m_running)
        return;
    m_running = 0;
    reapJobs();
    emit finished(result);
}

void MomentComparison::reapJobs()
{
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = m_jobs.erase(it);
        } else {
            ++it;
        }
    }
}
