/*
 * Steers a reader that lives in a worker thread and turns its signals into dispatched packets and
 * position, span and pause changes. Log reading is queued to that thread through post(), while
 * stop, speed, pause and step calls go to the reader directly. Results come back as queued signals
 * with a run or file number, and the slots act only on the latest number. A run is started through
 * launch(), which arms the reader before it queues play().
 */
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
    // The reader belongs to the playback thread, so it is deleted there: Qt still handles deferred
    // deletes once finished is emitted, before wait() returns.
    connect(&m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
    connect(m_reader, &PlaybackReader::runStarted, this, &PlaybackHandler::beginRun);
    connect(m_reader, &PlaybackReader::spanScanned, this, &PlaybackHandler::takeSpan);
    connect(m_reader, &PlaybackReader::packetRead, this, &PlaybackHandler::takePacket);
    connect(m_reader, &PlaybackReader::pausedAfterStep, this, &PlaybackHandler::pauseAfterStep);
    connect(m_reader, &PlaybackReader::runEnded, this, &PlaybackHandler::finishRun);
}

PlaybackHandler::~PlaybackHandler()
{
    // The reader may be waiting out a long logged gap; its run is ended first.
    m_reader->requestStop();
    if (!m_thread.isRunning()) {
        // Never started: no finished signal will take the reader away.
        delete m_reader;
        return;
    }
    // quit() takes effect only when the work in hand returns to the event loop. The wait keeps
    // m_thread, a member, from being destroyed while it runs, which Qt treats as fatal.
    m_thread.quit();
    m_thread.wait();
}

void PlaybackHandler::post(std::function<void()> work)
{
    // The thread starts with the first log set or played, not with the window that is built
    // before its first frame.
    if (!m_thread.isRunning())
        m_thread.start();
    // Posted work runs one piece at a time in the order posted, so a scan queued by setLogs() ends
    // before a play() queued after it begins.
    QMetaObject::invokeMethod(m_reader, std::move(work), Qt::QueuedConnection);
}

void PlaybackHandler::setLogs(const LogSet &logs)
{
    m_logs = logs;
    m_span = {};
    m_position = -1;
    emit spanChanged(m_span);
    post([reader = m_reader, file = ++m_file, logs] { reader->scanSpan(file, logs); });
}

void PlaybackHandler::start()
{
    // Armed but not playing is a run that is ending. A launch over it would let its last lines
    // clear the flags that arm() sets for the new run.
    if (m_reader->isArmed()) {
        if (m_reader->isPlaying())
            return;
        m_reader->waitForEnd(-1);
    }
    launch(-1);
}

void PlaybackHandler::halt()
{
    m_reader->requestStop();
    m_reader->waitForEnd(-1);
}

void PlaybackHandler::seek(qint64 timelinePosition)
{
    // Packets of the ended run may still be queued to this thread; launch() raises m_run, so
    // takePacket() drops them.
    halt();
    std::optional<PlaybackResume> resume;
    if (m_seekShortcut)
        resume = m_seekShortcut(m_logs, timelinePosition);
    // Without one, what the model holds is what the log had done by its run's last packet: the
    // place sought is reached from an empty network.
    if (!resume && m_dispatcher && m_dispatcher->model())
        m_dispatcher->model()->clear();
    launch(timelinePosition, resume);
    // Packets replayed to reach the place do not move the position, as takePacket() only lets it
    // grow: after a seek to 60000, one logged at 59000 is dispatched silently and one at 61000 is
    // told.
    m_position = timelinePosition;
    emit positionChanged(m_position);
}

void PlaybackHandler::launch(qint64 from, const std::optional<PlaybackResume> &resume)
{
    m_reader->arm();
    m_skippedLines = 0;
    if (from < 0) {
        m_position = m_span.first;
        emit positionChanged(m_position);
    }
    const quint64 run = ++m_run;
    post([reader = m_reader, run, logs = m_logs, from, resume] {
        reader->play(run, logs, from, resume);
    });
}

void PlaybackHandler::stop()
{
    m_reader->requestStop();
}

bool PlaybackHandler::wait(int msecs)
{
    return m_reader->waitForEnd(msecs);
}

bool PlaybackHandler::isRunning() const
{
    return m_reader->isPlaying();
}

void PlaybackHandler::setSpeed(double speed)
{
    m_speed = speed;
    m_reader->setSpeed(speed);
}

void PlaybackHandler::setPaused(bool paused)
{
    m_reader->setPaused(paused);
    notePaused(paused);
}

void PlaybackHandler::step()
{
    m_reader->step();
    // The pacer lifts its pause for the step; pauseAfterStep() tells of the pause again once the
    // report is played.
    notePaused(false);
}

void PlaybackHandler::notePaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    emit pausedChanged(paused);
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

void PlaybackHandler::takeSpan(quint64 file, const LogSpan &span)
{
    if (file != m_file)
        return;
    m_span = span;
    if (m_position < 0)
        m_position = span.first;
    emit spanChanged(span);
}

void PlaybackHandler::takePacket(quint64 run, const QByteArray &packet, const QDateTime &time,
                                 qint64 loggedAt, qint64 awake)
{
    if (run != m_run)
        return;
    if (m_dispatcher)
        m_dispatcher->dispatch(packet, time, awake);
    if (loggedAt > m_position) {
        m_position = loggedAt;
        emit positionChanged(loggedAt);
    }
}

void PlaybackHandler::pauseAfterStep(quint64 run)
{
    if (run == m_run)
        notePaused(true);
}

void PlaybackHandler::finishRun(quint64 run, int skippedLines)
{
    if (run != m_run)
        return;
    m_skippedLines = skippedLines;
    emit playbackStopped();
}
