/*
 * Runs LogIndex::build on a worker thread and passes the outcome to the builder's thread by a
 * queued call to take(), which stores the index and emits finished(). A new build first stops and
 * joins the previous worker, so its caller waits for that worker to return.
 */
#include "logindexbuilder.h"

#include <QMetaObject>
#include <QPointer>

LogIndexBuilder::LogIndexBuilder(QObject *parent)
    : QObject(parent)
{
}

LogIndexBuilder::~LogIndexBuilder()
{
    cancel();
}

void LogIndexBuilder::cancel()
{
    // Set before the join, which would otherwise wait for the whole log to be read.
    if (m_cancel)
        m_cancel->store(true);
    if (m_thread.joinable())
        m_thread.join();
    m_cancel.reset();
}

void LogIndexBuilder::build(const QString &fileName, const LogIndex::Options &options)
{
    build(fileName, LogIndex::fileOpener(fileName), LogIndex::fileCacheKey(fileName), options);
}

void LogIndexBuilder::build(const QString &name, const LogIndex::Opener &open,
                            const QString &cacheKey, const LogIndex::Options &options)
{
    cancel();
    m_index.reset();
    m_fileName = name;
    m_cancel = std::make_shared<std::atomic_bool>(false);
    const quint64 build = ++m_build;
    // The thread reaches back only through queued calls, which the joins above and in the
    // destructor keep from outliving the builder.
    m_thread = std::thread([this, build, name, open, cacheKey, options, cancelled = m_cancel] {
        auto index = std::make_shared<LogIndex>();
        const LogIndex::Status status = index->build(
            open, cacheKey, options,
            [this](qint64 done, qint64 total) {
                QMetaObject::invokeMethod(
                    this, [this, done, total] { emit progressed(done, total); },
                    Qt::QueuedConnection);
            },
            cancelled.get());
        // Stays null unless the status is Built, so a cancelled or failed build publishes no
        // partial index.
        std::shared_ptr<const LogIndex> built;
        if (status == LogIndex::Status::Built)
            built = index;
        QMetaObject::invokeMethod(
            this, [this, build, name, status, built] { take(build, name, status, built); },
            Qt::QueuedConnection);
    });
}

void LogIndexBuilder::take(quint64 build, const QString &fileName, LogIndex::Status status,
                           const std::shared_ptr<const LogIndex> &index)
{
    // A result queued before its thread was joined can arrive after the next build began: build
    // 1's is dropped once m_build is 2. A plain cancel() leaves the number unchanged, so
    // finished() still follows.
    if (build != m_build)
        return;
    m_index = index;
    emit finished(fileName, status);
}
