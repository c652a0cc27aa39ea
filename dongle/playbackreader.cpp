/*
 * Reads a log in one thread and hands on its packets, each after its gap, while another thread
 * stops the run or changes its pace. The two share the running and armed flags and the pacer;
 * changes to them are made under one mutex, except that play() clears the running flag by itself
 * at the log's end. A stop, pause, step or speed change wakes the wait in progress. A run goes
 * from arm() through play() to its end, where waitForEnd() is released.
 */
#include "playbackreader.h"

#include "donglelogging.h"
#include "logline.h"
#include "protocol/messages.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcPlayback, "kelvaro.playback", QtInfoMsg)

PlaybackReader::PlaybackReader(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
}

void PlaybackReader::arm()
{
    QMutexLocker lock(&m_runMutex);
    m_running = true;
    m_armed = true;
}

void PlaybackReader::requestStop()
{
    QMutexLocker lock(&m_runMutex);
    m_running = false;
    m_paceChanged.wakeAll();
}

bool PlaybackReader::isArmed()
{
    QMutexLocker lock(&m_runMutex);
    return m_armed;
}

bool PlaybackReader::waitForEnd(int msecs)
{
    // One deadline covers the whole call, so a wake without an end does not lengthen it; -1 never
    // expires.
    QDeadlineTimer deadline(msecs);
    QMutexLocker lock(&m_runMutex);
    while (m_armed) {
        if (!m_ended.wait(&m_runMutex, deadline))
            return !m_armed;
    }
    return true;
}

void PlaybackReader::setSpeed(double speed)
{
    QMutexLocker lock(&m_runMutex);
    m_pacer.setSpeed(speed, m_clock.elapsed());
    m_paceChanged.wakeAll();
}

void PlaybackReader::setPaused(bool paused)
{
    QMutexLocker lock(&m_runMutex);
    m_pacer.setPaused(paused, m_clock.elapsed());
    m_paceChanged.wakeAll();
}

bool PlaybackReader::isPaused()
{
    QMutexLocker lock(&m_runMutex);
    return m_pacer.isPaused();
}

void PlaybackReader::step()
{
    QMutexLocker lock(&m_runMutex);
    m_pacer.step();
    m_paceChanged.wakeAll();
}

bool PlaybackReader::waitGap(qint64 loggedMs)
{
    QMutexLocker lock(&m_runMutex);
    m_pacer.beginGap(loggedMs, m_clock.elapsed());
    // The wait is worked out anew after each wake: a gap of 4000 at speed 2 starts as 2000 ms, and
    // a change to speed 1 after 500 ms leaves 3000. The flag is tested under the mutex that
    // requestStop() takes, so a stop cannot slip in between test and wait.
    while (m_running) {
        const qint64 wait = m_pacer.wallWait(m_clock.elapsed());
        if (wait == 0)
            return true;
        if (wait < 0)
            m_paceChanged.wait(&m_runMutex);
        else
            m_paceChanged.wait(&m_runMutex, QDeadlineTimer(wait));
    }
    return false;
}

bool PlaybackReader::packetPlayed(const QByteArray &packet)
{
    const bool report = Protocol::packetKind(packet) == Protocol::PacketKind::DataIndication;
    QMutexLocker lock(&m_runMutex);
    const bool wasPaused = m_pacer.isPaused();
    m_pacer.packetPlayed(report);
    // Only a pause that began with this packet counts; one the user set meanwhile is not reported
    // as the end of a step.
    return !wasPaused && m_pacer.isPaused();
}

void PlaybackReader::scanSpan(quint64 file, const LogSet &logs)
{
    const std::unique_ptr<QIODevice> log = logs.open();
    // A log that does not open is answered too, with a default span.
    emit spanScanned(file, log ? scanLogSpan(log.get()) : LogSpan());
}

void PlaybackReader::play(quint64 run, const LogSet &logs, qint64 from,
                          const std::optional<PlaybackResume> &resume)
{
    const std::unique_ptr<QIODevice> file = logs.open();
    LogProfileScan prelude;
    if (file) {
        prelude.takeAll(file.get(), [this] { return m_running.load(); });
        // Reading ahead has moved the device, so the run goes back to the start, or below to the
        // resume offset.
        file->seek(0);
    }
    emit runStarted(run, prelude);

    if (resume && file)
        file->seek(resume->offset);
    LogReader reader = resume ? LogReader(file.get(), resume->timeline) : LogReader(file.get());
    LogPacing pacing;
    // A run resumed mid-log has no previous line to pace its first packet against.
    bool firstAfterResume = resume.has_value();
    LogLine line;
    bool caughtUp = from < 0;
    while (m_running) {
        // At the end the run counts as ended already: a Play pressed now starts a run of its own.
        if (!reader.next(line)) {
            m_running = false;
            break;
        }
        if (line.kind != LogLineKind::Packet)
            continue;
        // Asked for packets before the sought place too, so that the first one after it is paced
        // against the line just before it.
        const int delay = pacing.secondsBefore(line.time);
        if (!caughtUp && line.timeline <= from) {
            emit packetRead(run, line.packet, line.stamp(), line.timeline, line.awake);
            continue;
        }
        // The first packet after a seek waits only for what is left of its gap.
        qint64 gap
            = caughtUp ? qint64(delay) * 1000 : qMin<qint64>(delay * 1000ll, line.timeline - from);
        // The delay above says nothing here, so the gap is taken from the timeline alone. The
        // exchange clears the flag, and later packets use their own delay.
        if (std::exchange(firstAfterResume, false) && from >= 0)
            gap = qMax<qint64>(0, line.timeline - from);
        caughtUp = true;
        qCDebug(lcPlayback).noquote() << QString::fromUtf8(line.timeText);
        if (!waitGap(gap))
            break;
        emit packetRead(run, line.packet, line.stamp(), line.timeline, line.awake);
        if (packetPlayed(line.packet))
            emit pausedAfterStep(run);
    }

    // Queued before the end is told, so that whoever waited for it finds the end on its way.
    emit runEnded(run, reader.malformedLines());
    QMutexLocker lock(&m_runMutex);
    m_armed = false;
    m_running = false;
    m_ended.wakeAll();
}
