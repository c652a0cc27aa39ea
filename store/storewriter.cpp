/*
 * Queues readings and events from the adding threads and writes them to a store on one worker
 * thread. Adding appends to a shared queue under its mutex; a flush moves that queue into the
 * worker's own lists and clears them only once written, so a failed batch is tried again together
 * with what came since. Opening, closing, flushing and changing settings block until the worker
 * has run them, so they must not be called on the worker's thread. Dropped readings and failed
 * writes later become a store gap event.
 */
#include "storewriter.h"

#include "storelogging.h"

#include <QDateTime>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {
// Readings queued past this wake the writer before its interval ends: an import runs ahead.
constexpr size_t WakeAt = 65536;
// Blocks (and events) a retention step removes at most, so that a capture's writes wait for
// milliseconds at most.
constexpr int PruneBlocksPerStep = 256;
constexpr qint64 SecondsPerDay = 24 * 60 * 60;
// A finished pass rests for an hour and a failed step for a minute; an unfinished pass goes on at
// the next tick.
constexpr qint64 PruneEvery = 60 * 60;
constexpr qint64 PruneRetryAfter = 60;

QString timeText(qint64 second)
{
    return QDateTime::fromSecsSinceEpoch(second).toString(Qt::ISODate);
}
} // namespace

// What the adding threads and the writer share: the queue, and the counts anyone may read.
struct StoreWriterQueue
{
    // Guards the plain fields; the atomic ones can be read without it.
    std::mutex mutex;
    // Notified when pending falls, when writing begins to fail and when the store closes, since
    // each can end the wait in add().
    std::condition_variable room;
    std::vector<StoredReading> readings;
    QList<StoredEvent> events;
    // Queued here and held by the writer after a failed write.
    qsizetype pending = 0;
    // Keeps the adding threads to one posted wake per flush, rather than one for each reading past
    // WakeAt.
    bool wakePosted = false;
    bool open = false;
    // The first second a reading was dropped since the last gap event, 0 for none.
    qint64 droppedSince = 0;
    std::atomic<qint64> lost {0};
    std::atomic<qint64> eventsLost {0};
    std::atomic<qint64> writeErrors {0};
    std::atomic<qint64> added {0};
    std::atomic<qint64> held {0};
    std::atomic<bool> failing {false};
    // Why the last write failed; under the mutex.
    QString lastError;
};

// The writer's side, on its own thread: the store's connection, the flush timer, what failed
// to be written, and the retention's steps.
class StoreWriterWorker : public QObject
{
public:
    StoreWriterWorker(StoreWriter *owner, std::shared_ptr<StoreWriterQueue> queue,
                      const StoreWriter::Options &options)
        : m_owner(owner)
        , m_queue(std::move(queue))
        , m_options(options)
    {
        m_timer.setInterval(m_options.flushIntervalMs);
        connect(&m_timer, &QTimer::timeout, this, &StoreWriterWorker::tick);
    }

    StoreOpenResult open(const QString &path, const StoreInfo &info)
    {
        // The earlier store is closed even if the new one then fails to open; until an open
        // succeeds, what is added is dropped and counted.
        close();
        const StoreOpenResult opened
            = m_store.open(path, ReadingStore::OpenMode::CreateIfMissing, info);
        if (!opened)
            return opened;
        m_pruneDueAt = 0;
        {
            std::lock_guard lock(m_queue->mutex);
            m_queue->open = true;
        }
        m_timer.start();
        return opened;
    }

    void close()
    {
        if (!m_store.isOpen())
            return;
        // The result is not needed: after a success both lists are empty, and after a failure
        // their sizes are counted as lost below.
        flush();
        m_timer.stop();
        m_store.close();
        std::lock_guard lock(m_queue->mutex);
        m_queue->open = false;
        // What could not be written goes with the store, and so does its gap: the next store
        // starts afresh.
        m_queue->lost += qint64(m_readings.size());
        m_queue->eventsLost += m_events.size();
        m_queue->pending -= qsizetype(m_readings.size()) + m_events.size();
        m_readings.clear();
        m_events.clear();
        m_queue->droppedSince = 0;
        m_queue->failing = false;
        m_lostRecorded = m_queue->lost;
        m_failedSince = 0;
        // A thread waiting in add() wakes, finds no open store and drops its reading.
        m_queue->room.notify_all();
    }

    StoreInfo info() const { return m_store.info(); }

    bool flush()
    {
        {
            std::lock_guard lock(m_queue->mutex);
            // Cleared under the same lock that empties the queue, so that later readings can post
            // a wake again.
            m_queue->wakePosted = false;
            // The swap avoids copying. When a failed batch is still held, the new readings go
            // behind it and the order is kept.
            if (m_readings.empty())
                m_readings.swap(m_queue->readings);
            else
                m_readings.insert(m_readings.end(), m_queue->readings.cbegin(),
                                  m_queue->readings.cend());
            m_queue->readings.clear();
            m_events += m_queue->events;
            m_queue->events.clear();
        }
        if (!m_store.isOpen())
            return false;
        // Empty lists can still leave work: the batch may have gone in while the gap event after
        // it failed.
        if (m_readings.empty() && m_events.isEmpty() && !gapToRecord())
            return true;
        const StoreWriteResult written = m_store.write(m_readings, m_events);
        if (!written) {
            failed(written.error);
            return false;
        }
        m_queue->added += written.readingsAdded;
        m_queue->held += written.readingsHeld;
        {
            std::lock_guard lock(m_queue->mutex);
            // Lowered only after the write, not when the queue is taken, so the bound also covers
            // what the worker holds. It must come before the lists are cleared, as it needs their
            // sizes.
            m_queue->pending -= qsizetype(m_readings.size()) + m_events.size();
        }
        m_queue->room.notify_all();
        m_readings.clear();
        m_events.clear();
        if (gapToRecord())
            return recordGap();
        return true;
    }

    void setRetentionDays(int days)
    {
        if (m_store.isOpen() && !m_store.setRetentionDays(days))
            qCWarning(lcStore, "%s: the retention of %d days could not be recorded",
                      qPrintable(m_store.path()), days);
        // Makes retention due at the next tick, instead of up to an hour later.
        m_pruneDueAt = 0;
    }

    void setSizeLimit(qint64 bytes)
    {
        if (m_store.isOpen() && !m_store.setSizeLimit(bytes))
            qCWarning(lcStore, "%s: the size limit could not be set", qPrintable(m_store.path()));
    }

private:
    qint64 now() const
    {
        return m_options.clock ? m_options.clock() : QDateTime::currentSecsSinceEpoch();
    }

    void tick()
    {
        // Pruning writes to the store too, so it waits for a flush that worked, and takes one step
        // per tick.
        if (flush() && m_options.applyRetention && now() >= m_pruneDueAt)
            prune();
    }

    // A run of failed writes calls for a gap even when nothing was lost; its count is then 0.
    bool gapToRecord() const { return m_failedSince > 0 || m_queue->lost > m_lostRecorded; }

    void failed(const QString &reason)
    {
        ++m_queue->writeErrors;
        {
            std::lock_guard lock(m_queue->mutex);
            m_queue->lastError = reason;
        }
        // Only the first failure of a run is announced. At the default interval a disk that stays
        // full for a minute gives about 120 errors but one signal.
        if (m_failedSince > 0)
            return;
        m_failedSince = now();
        m_queue->failing = true;
        // An import waiting for room must not wait for a disk that stays full.
        m_queue->room.notify_all();
        qCWarning(lcStore, "%s; the readings wait in memory", qPrintable(reason));
        // Emits on the owner's thread. With the owner as context, the call is discarded if the
        // owner is destroyed first.
        QMetaObject::invokeMethod(
            m_owner, [owner = m_owner, reason] { emit owner->writeFailed(reason); },
            Qt::QueuedConnection);
    }

    // Writing works again, or readings were dropped: the stretch and the count go into the
    // store as a gap.
    bool recordGap()
    {
        // Read once, so that drops during the write are left for the next gap. With 12 lost and 5
        // recorded this gap says 7; if 3 more go meanwhile, the next one says 3.
        const qint64 lostNow = m_queue->lost;
        const qint64 lost = lostNow - m_lostRecorded;
        qint64 from = m_failedSince;
        {
            std::lock_guard lock(m_queue->mutex);
            // The gap begins at the earlier of the first failed write and the first dropped
            // reading: a failure at 1000 and a drop at 990 give 990.
            if (from == 0 || (m_queue->droppedSince > 0 && m_queue->droppedSince < from))
                from = m_queue->droppedSince > 0 ? m_queue->droppedSince : now();
        }
        const qint64 to = now();
        StoredEvent gap {from, StoreEventKind::StoreGap, -1, QString::number(lost),
                         QStringLiteral("readings not written from %1 to %2: %3 lost")
                             .arg(timeText(from), timeText(to))
                             .arg(lost)};
        std::vector<StoredReading> none;
        // Written apart from the batch, which is already stored. If this fails, the gap stays due
        // and the next flush tries it again.
        const StoreWriteResult written = m_store.write(none, {gap});
        if (!written) {
            failed(written.error);
            return false;
        }
        {
            std::lock_guard lock(m_queue->mutex);
            m_queue->droppedSince = 0;
        }
        m_lostRecorded = lostNow;
        m_failedSince = 0;
        m_queue->failing = false;
        qCInfo(lcStore, "%s is written again; %lld readings were lost", qPrintable(m_store.path()),
               static_cast<long long>(lost));
        QMetaObject::invokeMethod(
            m_owner, [owner = m_owner, lost] { emit owner->writeResumed(lost); },
            Qt::QueuedConnection);
        return true;
    }

    void prune()
    {
        // With 30 days kept, the cutoff lies 30 * 86400 = 2592000 seconds back.
        const qint64 cutoff = now() - qint64(m_store.retentionDays()) * SecondsPerDay;
        const PruneResult step = m_store.pruneStep(cutoff, PruneBlocksPerStep);
        if (!step) {
            qCDebug(lcStore, "%s", qPrintable(step.error));
            m_pruneDueAt = now() + PruneRetryAfter;
        } else if (step.done) {
            // While the step is not done the due time stays in the past, so the next tick removes
            // more.
            m_pruneDueAt = now() + PruneEvery;
        }
    }

    StoreWriter *m_owner = nullptr;
    std::shared_ptr<StoreWriterQueue> m_queue;
    StoreWriter::Options m_options;
    ReadingStore m_store;
    // A child of the worker, so it moves with it to the writer's thread and its timeouts run
    // there.
    QTimer m_timer {this};
    // Taken from the queue and not written yet.
    std::vector<StoredReading> m_readings;
    QList<StoredEvent> m_events;
    // When the current run of failed writes began, 0 while writing works.
    qint64 m_failedSince = 0;
    // The value of the lost count up to which gaps are recorded.
    qint64 m_lostRecorded = 0;
    qint64 m_pruneDueAt = 0;
};

StoreWriter::StoreWriter(QObject *parent)
    : StoreWriter(Options(), parent)
{
}

StoreWriter::StoreWriter(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_queue(std::make_shared<StoreWriterQueue>())
    , m_worker(new StoreWriterWorker(this, m_queue, options))
{
    m_thread.setObjectName(QStringLiteral("store writer"));
    m_worker->moveToThread(&m_thread);
    // The worker has no parent, since an object with one cannot change threads; it is deleted as
    // its thread ends.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

StoreWriter::~StoreWriter()
{
    // Must come before quit(), because the blocking call needs the thread's event loop to answer
    // it.
    close();
    m_thread.quit();
    m_thread.wait();
}

StoreOpenResult StoreWriter::open(const QString &path, const StoreInfo &info)
{
    StoreOpenResult opened;
    StoreInfo held;
    QMetaObject::invokeMethod(
        m_worker,
        [&] {
            // The locals can be captured by reference because the caller blocks until this has
            // run.
            opened = m_worker->open(path, info);
            held = m_worker->info();
        },
        Qt::BlockingQueuedConnection);
    m_path = opened ? path : QString();
    m_info = opened ? held : StoreInfo();
    return opened;
}

void StoreWriter::close()
{
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->close(); }, Qt::BlockingQueuedConnection);
    m_path.clear();
    m_info = StoreInfo();
}

void StoreWriter::add(const StoredReading &reading)
{
    std::unique_lock lock(m_queue->mutex);
    const auto full = [this] { return m_queue->pending >= m_options.pendingLimit; };
    // A failing store ends the wait but does not itself drop the reading: below the limit it is
    // still queued.
    if (full() && m_options.waitForRoom)
        m_queue->room.wait(lock, [&] { return !full() || m_queue->failing || !m_queue->open; });
    if (full() || !m_queue->open) {
        ++m_queue->lost;
        // Takes the reading's own second, not the clock's, and only for the first drop since the
        // last gap.
        if (m_queue->droppedSince == 0)
            m_queue->droppedSince = reading.second;
        return;
    }
    m_queue->readings.push_back(reading);
    ++m_queue->pending;
    if (m_queue->readings.size() >= WakeAt && !m_queue->wakePosted) {
        m_queue->wakePosted = true;
        // Unlocked first, so that the worker does not wake only to wait for this mutex.
        lock.unlock();
        wakeWorker();
    }
}

void StoreWriter::add(const StoredEvent &event)
{
    std::lock_guard lock(m_queue->mutex);
    // Events are few beside readings: room is made for them up to twice the bound, so that a
    // gap keeps its context.
    if (!m_queue->open || m_queue->pending >= 2 * m_options.pendingLimit) {
        ++m_queue->eventsLost;
        return;
    }
    // An event posts no wake; it goes out with the next flush.
    m_queue->events.append(event);
    ++m_queue->pending;
}

void StoreWriter::wakeWorker()
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->flush(); }, Qt::QueuedConnection);
}

bool StoreWriter::flush()
{
    bool written = false;
    QMetaObject::invokeMethod(
        m_worker, [&] { written = m_worker->flush(); }, Qt::BlockingQueuedConnection);
    return written;
}

void StoreWriter::setRetentionDays(int days)
{
    QMetaObject::invokeMethod(
        m_worker, [this, days] { m_worker->setRetentionDays(days); }, Qt::BlockingQueuedConnection);
}

void StoreWriter::setSizeLimit(qint64 bytes)
{
    QMetaObject::invokeMethod(
        m_worker, [this, bytes] { m_worker->setSizeLimit(bytes); }, Qt::BlockingQueuedConnection);
}

qint64 StoreWriter::writeErrors() const
{
    return m_queue->writeErrors;
}

qint64 StoreWriter::readingsLost() const
{
    return m_queue->lost;
}

qint64 StoreWriter::eventsLost() const
{
    return m_queue->eventsLost;
}

qint64 StoreWriter::readingsAdded() const
{
    return m_queue->added;
}

qint64 StoreWriter::readingsHeld() const
{
    return m_queue->held;
}

bool StoreWriter::isFailing() const
{
    return m_queue->failing;
}

QString StoreWriter::lastError() const
{
    // A string cannot be read atomically, so this getter needs the lock. Recovery leaves the text
    // in place; isFailing() tells whether it still applies.
    std::lock_guard lock(m_queue->mutex);
    return m_queue->lastError;
}
