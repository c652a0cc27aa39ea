#include "playbackhandler.h"

#include "donglelogging.h"
#include "logline.h"
#include "packetdispatch.h"

#include <QMetaMethod>
#include <QMutexLocker>
#include <QSemaphore>

#include <utility>

Q_LOGGING_CATEGORY(lcPlayback, "kelvaro.playback", QtInfoMsg)

namespace {
// A headless owner need not offer every slot of the window.
void connectIfOwnerHas(PlaybackHandler *sender, const QMetaMethod &signal, QObject *owner,
                       const char *slotSignature)
{
    if (!owner)
        return;
    const QMetaObject *meta = owner->metaObject();
    const int slot = meta->indexOfSlot(slotSignature);
    if (slot >= 0)
        QObject::connect(sender, signal, owner, meta->method(slot));
}
} // namespace

PlaybackHandler::PlaybackHandler(QObject *owner)
    : owner(owner)
    , stopSemaphore(new QSemaphore(1))
{
    connect(this, &PlaybackHandler::packetReady, this, &PlaybackHandler::handlePacket);
    connect(this, &PlaybackHandler::runEnded, this, &PlaybackHandler::finishRun,
            Qt::QueuedConnection);
    connectIfOwnerHas(this, QMetaMethod::fromSignal(&PlaybackHandler::dataReceived), owner,
                      "dataReceived()");
    connectIfOwnerHas(this, QMetaMethod::fromSignal(&PlaybackHandler::pingReceived), owner,
                      "pingReceived()");
    connectIfOwnerHas(this, QMetaMethod::fromSignal(&PlaybackHandler::noPingResponse), owner,
                      "noPingResponse()");
    connectIfOwnerHas(this, QMetaMethod::fromSignal(&PlaybackHandler::playbackStopped), owner,
                      "stopPlayback()");
}

PlaybackHandler::~PlaybackHandler()
{
    // Destroying a running QThread aborts the process; a playback still waiting is ended first.
    stop();
    wait();
    delete stopSemaphore;
}

void PlaybackHandler::setFileName(const QString &fileName)
{
    playFile.setFileName(fileName);
}

void PlaybackHandler::start(Priority priority)
{
    if (isRunning()) {
        // A run that plays on is left alone; one a stop request is ending is let finish, so
        // that Play pressed right after Stop starts a run of its own.
        if (running)
            return;
        wait();
    }
    {
        QMutexLocker lock(&m_runMutex);
        running = true;
        m_armed = true;
        // Stop requests of earlier runs left their permits; this run's waits must not see them.
        stopSemaphore->tryAcquire(stopSemaphore->available());
    }
    {
        // Packets of the previous run that nobody took yet belong to that run, not this one.
        QMutexLocker lock(&queueMutex);
        packetQueue.clear();
        m_packetStamps.clear();
        m_preludePending = false;
    }
    ++m_run;
    m_skippedLines = 0;
    QThread::start(priority);
}

void PlaybackHandler::stop()
{
    QMutexLocker lock(&m_runMutex);
    running = false;
    if (m_armed)
        stopSemaphore->release();
}

void PlaybackHandler::run()
{
    {
        QMutexLocker lock(&m_runMutex);
        if (!m_armed) {
            // Started through QThread::start() directly: arm here instead.
            running = true;
            m_armed = true;
            stopSemaphore->tryAcquire(stopSemaphore->available());
        }
    }
    const quint64 run = m_run;
    playFile.open(QIODevice::ReadOnly);
    LogProfileScan prelude;
    if (playFile.isOpen()) {
        prelude.takeAll(&playFile, [this] { return running.load(); });
        playFile.seek(0);
    }
    {
        QMutexLocker lock(&queueMutex);
        m_prelude = prelude;
        m_preludePending = true;
    }
    LogReader reader(playFile.isOpen() ? &playFile : nullptr);
    LogPacing pacing;
    LogLine line;

    while (running) {
        if (!reader.next(line)) {
            running = false;
            break;
        }
        if (line.kind != LogLineKind::Packet)
            continue;
        const int delay = pacing.secondsBefore(line.time);
        qCDebug(lcPlayback).noquote() << QString::fromUtf8(line.timeText);
        stopSemaphore->tryAcquire(1, delay * 1000);
        if (!running)
            break;
        {
            QMutexLocker lock(&queueMutex);
            packetTime = line.time;
            packetQueue.enqueue(line.packet);
            m_packetStamps.enqueue(line.time);
        }
        emit packetReady();
    }

    m_skippedLines = reader.malformedLines();
    playFile.close();
    {
        QMutexLocker lock(&m_runMutex);
        m_armed = false;
        running = false;
    }
    emit runEnded(run, QPrivateSignal());
}

void PlaybackHandler::finishRun(quint64 run)
{
    if (run == m_run)
        emit playbackStopped();
}

void PlaybackHandler::handlePacket()
{
    QByteArray packet;
    QTime stamp;
    bool firstOfRun = false;
    LogProfileScan prelude;
    {
        QMutexLocker lock(&queueMutex);
        if (!packetQueue.isEmpty()) {
            packet = packetQueue.dequeue();
            stamp = m_packetStamps.dequeue();
            firstOfRun = std::exchange(m_preludePending, false);
            prelude = m_prelude;
        }
    }
    if (packet.size() < 1) {
        emit emptyPacket();
        return;
    }
    // Reports ahead of the log's ping response are read under that response's profile; a log
    // without one under the profile the program last saw, for placement as for parsing.
    if (m_model && firstOfRun && !prelude.prepare(*m_model, NetworkModel::Feed::Playback))
        m_model->followSharedProfile(NetworkModel::Feed::Playback);
    m_handledTime = stamp;
    const PacketKind kind = m_model
        ? applyPacket(packet, *m_model, stamp, NetworkModel::Feed::Playback)
        : packetKind(packet);
    switch (kind) {
    case PacketKind::PingResponse:
        pingSeen = true;
        emit pingReceived();
        break;
    case PacketKind::DataIndication:
        emit dataReceived();
        break;
    case PacketKind::Unknown:
        emit unknownMessage();
        break;
    }
}

void PlaybackHandler::checkPing()
{
    if (!pingSeen)
        emit noPingResponse();
}
