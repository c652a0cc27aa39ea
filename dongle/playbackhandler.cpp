#include "playbackhandler.h"

#include "packetdispatcher.h"
#include "playbackreader.h"

PlaybackHandler::PlaybackHandler(PacketDispatcher *dispatcher, QObject *parent)
    : QObject(parent)
    , m_dispatcher(dispatcher)
    , m_reader(new PlaybackReader)
{
    m_thread.setObjectName(QStringLiteral("playback"));
    m_reader->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
    connect(m_reader, &PlaybackReader::runStarted, this, &PlaybackHandler::beginRun);
    connect(m_reader, &PlaybackReader::packetRead, this, &PlaybackHandler::takePacket);
    connect(m_reader, &PlaybackReader::runEnded, this, &PlaybackHandler::finishRun);
    m_thread.start();
}

PlaybackHandler::~PlaybackHandler()
{
    // The reader may be waiting out a long logged gap; its run is ended first.
    m_reader->requestStop();
    m_thread.quit();
    m_thread.wait();
}

void PlaybackHandler::setFileName(const QString &fileName)
{
    m_fileName = fileName;
}

void PlaybackHandler::start()
{
    if (m_reader->isArmed()) {
        if (m_reader->isPlaying())
            return;
        m_reader->waitForEnd(-1);
    }
    m_reader->arm();
    m_skippedLines = 0;
    const quint64 run = ++m_run;
    QMetaObject::invokeMethod(
        m_reader, [reader = m_reader, run, file = m_fileName] { reader->play(run, file); },
        Qt::QueuedConnection);
}

void PlaybackHandler::stop()
{
    m_reader->requestStop();
}

bool PlaybackHandler::wait(int msecs)
{
    return m_reader->waitForEnd(msecs);
}

void PlaybackHandler::checkPing()
{
    if (!m_dispatcher || !m_dispatcher->pingSeen())
        emit noPingResponse();
}

void PlaybackHandler::beginRun(quint64 run, const LogProfileScan &prelude)
{
    if (run == m_run && m_dispatcher)
        m_dispatcher->beginPlayback(prelude);
}

void PlaybackHandler::takePacket(quint64 run, const QByteArray &packet, const QDateTime &time,
                                 qint64 loggedAt)
{
    if (run == m_run && m_dispatcher)
        m_dispatcher->dispatch(packet, time, loggedAt);
}

void PlaybackHandler::finishRun(quint64 run, int skippedLines)
{
    if (run != m_run)
        return;
    m_skippedLines = skippedLines;
    emit playbackStopped();
}
