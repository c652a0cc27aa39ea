#include "playbackfeed.h"

#include <QFile>

PlaybackFeed::PlaybackFeed(PacketDispatcher *dispatcher, NetworkModel *model, NodeHistory *history,
                           QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_history(history)
    , m_handler(dispatcher)
{
    m_handler.setSeekShortcut([this](const LogSet &logs, qint64 timelinePosition) {
        return seekThroughIndex(logs, timelinePosition);
    });
}

void PlaybackFeed::setLogs(const LogSet &logs, quint16 profileCode)
{
    m_logs = logs;
    m_handler.setLogs(logs);
    LogIndex::Options options;
    options.sharedProfile = profileCode;
    // The key names the logs by their paths, sizes and times: the same days open at once.
    m_indexKey = logs.cacheKey();
    m_index.build(m_indexKey, [logs] { return logs.open(); }, m_indexKey, options);
}

void PlaybackFeed::start(bool paused)
{
    m_handler.setPaused(paused);
    m_handler.start();
}

std::optional<PlaybackResume> PlaybackFeed::seekThroughIndex(const LogSet &logs,
                                                             qint64 timelinePosition)
{
    // With the logs' index the model starts from the nearest checkpoint, not from the start.
    const std::shared_ptr<const LogIndex> index = m_index.index();
    // The index serves the logs it was built for; one still being written has only grown since,
    // and the seek reads on into what it gained.
    if (!index || m_index.fileName() != m_indexKey || logs != m_logs)
        return std::nullopt;
    const std::unique_ptr<QIODevice> log = logs.open();
    if (!log)
        return std::nullopt;
    const LogIndex::Resume resume = index->seek(log.get(), timelinePosition, *m_model, m_history);
    return PlaybackResume {resume.offset, resume.timeline};
}
