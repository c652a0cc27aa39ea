#include "playbackfeed.h"

#include <QFile>

PlaybackFeed::PlaybackFeed(PacketDispatcher *dispatcher, NetworkModel *model, NodeHistory *history,
                           QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_history(history)
    , m_handler(dispatcher)
{
    m_handler.setSeekShortcut([this](const QString &fileName, qint64 timelinePosition) {
        return seekThroughIndex(fileName, timelinePosition);
    });
}

void PlaybackFeed::setFile(const QString &fileName, quint16 profileCode)
{
    m_fileName = fileName;
    m_handler.setFileName(fileName);
    LogIndex::Options options;
    options.sharedProfile = profileCode;
    m_index.build(fileName, options);
}

void PlaybackFeed::start(bool paused)
{
    m_handler.setPaused(paused);
    m_handler.start();
}

std::optional<PlaybackResume> PlaybackFeed::seekThroughIndex(const QString &fileName,
                                                             qint64 timelinePosition)
{
    // With the log's index the model starts from the nearest checkpoint, not from the start.
    const std::shared_ptr<const LogIndex> index = m_index.index();
    if (!index || m_index.fileName() != fileName)
        return std::nullopt;
    QFile log(fileName);
    if (!log.open(QIODevice::ReadOnly))
        return std::nullopt;
    const LogIndex::Resume resume = index->seek(&log, timelinePosition, *m_model, m_history);
    return PlaybackResume {resume.offset, resume.timeline};
}
