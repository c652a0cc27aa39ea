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
    m_index.build(logs.firstFile(), options);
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
    if (!index || logs.size() != 1 || m_index.fileName() != logs.firstFile())
        return std::nullopt;
    const std::unique_ptr<QIODevice> log = logs.open();
    if (!log)
        return std::nullopt;
    const LogIndex::Resume resume = index->seek(log.get(), timelinePosition, *m_model, m_history);
    return PlaybackResume {resume.offset, resume.timeline};
}
