#pragma once

#include "logindex.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// Builds the seek index of one log at a time in a thread of its own, so a big log opens without
// holding up the window; a new build or the builder's end cancels the one in progress. Its
// signals arrive in the thread that owns the builder.
class LogIndexBuilder : public QObject
{
    Q_OBJECT
public:
    explicit LogIndexBuilder(QObject *parent = nullptr);
    ~LogIndexBuilder() override;

    // One file, its cache key made of its path, size and modification time.
    void build(const QString &fileName, const LogIndex::Options &options);
    // A stream that open() opens anew (the days of a month read as one), kept under cacheKey;
    // name is what fileName() and finished() tell it by.
    void build(const QString &name, const LogIndex::Opener &open, const QString &cacheKey,
               const LogIndex::Options &options);
    void cancel();

    // The index of the last log built, or null while none is ready for it.
    std::shared_ptr<const LogIndex> index() const { return m_index; }
    QString fileName() const { return m_fileName; }

signals:
    // Bytes read of the log's size.
    void progressed(qint64 done, qint64 total);
    // A build ended: with the index when it was built, null otherwise.
    void finished(const QString &fileName, LogIndex::Status status);

private:
    void take(quint64 build, const QString &fileName, LogIndex::Status status,
              const std::shared_ptr<const LogIndex> &index);

    std::thread m_thread;
    std::shared_ptr<std::atomic_bool> m_cancel;
    quint64 m_build = 0;
    std::shared_ptr<const LogIndex> m_index;
    QString m_fileName;
};
