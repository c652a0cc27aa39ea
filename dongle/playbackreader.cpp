#include "playbackreader.h"

#include "donglelogging.h"
#include "logline.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcPlayback, "kelvaro.playback", QtInfoMsg)

PlaybackReader::PlaybackReader(QObject *parent)
    : QObject(parent)
{
}

void PlaybackReader::arm()
{
    QMutexLocker lock(&m_runMutex);
    m_running = true;
    m_armed = true;
    // Stop requests of earlier runs left their permits; this run's waits must not see them.
    m_stop.tryAcquire(m_stop.available());
}

void PlaybackReader::requestStop()
{
    QMutexLocker lock(&m_runMutex);
    m_running = false;
    if (m_armed)
        m_stop.release();
}

bool PlaybackReader::isArmed()
{
    QMutexLocker lock(&m_runMutex);
    return m_armed;
}

bool PlaybackReader::waitForEnd(int msecs)
{
    QDeadlineTimer deadline(msecs);
    QMutexLocker lock(&m_runMutex);
    while (m_armed) {
        if (!m_ended.wait(&m_runMutex, deadline))
            return !m_armed;
    }
    return true;
}

void PlaybackReader::play(quint64 run, const QString &fileName)
{
    QFile file(fileName);
    LogProfileScan prelude;
    if (file.open(QIODevice::ReadOnly)) {
        prelude.takeAll(&file, [this] { return m_running.load(); });
        file.seek(0);
    }
    emit runStarted(run, prelude);

    LogReader reader(file.isOpen() ? &file : nullptr);
    LogPacing pacing;
    LogLine line;
    while (m_running) {
        // At the end the run counts as ended already: a Play pressed now starts a run of its own.
        if (!reader.next(line)) {
            m_running = false;
            break;
        }
        if (line.kind != LogLineKind::Packet)
            continue;
        const int delay = pacing.secondsBefore(line.time);
        qCDebug(lcPlayback).noquote() << QString::fromUtf8(line.timeText);
        m_stop.tryAcquire(1, delay * 1000);
        if (!m_running)
            break;
        emit packetRead(run, line.packet, line.stamp(), line.timeline);
    }

    // Queued before the end is told, so that whoever waited for it finds the end on its way.
    emit runEnded(run, reader.malformedLines());
    QMutexLocker lock(&m_runMutex);
    m_armed = false;
    m_running = false;
    m_ended.wakeAll();
}
