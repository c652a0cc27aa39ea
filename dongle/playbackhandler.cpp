#include "playbackhandler.h"

#include "logline.h"
#include "packetdispatch.h"

#include <QMetaMethod>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTextStream>

#include <cstdio>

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
    if (isRunning())
        return;
    {
        QMutexLocker lock(&m_runMutex);
        running = true;
        m_armed = true;
        // Stop requests of earlier runs left their permits; this run's waits must not see them.
        stopSemaphore->tryAcquire(stopSemaphore->available());
    }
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
    QTextStream trace(stdout);
    {
        QMutexLocker lock(&m_runMutex);
        if (!m_armed) {
            // Started through QThread::start() directly: arm here instead.
            running = true;
            m_armed = true;
            stopSemaphore->tryAcquire(stopSemaphore->available());
        }
    }
    playFile.open(QIODevice::ReadOnly);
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
        trace << QString::fromUtf8(line.timeText) << '\n';
        trace.flush();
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
    emit playbackStopped();
}

void PlaybackHandler::handlePacket()
{
    QByteArray packet;
    QTime stamp;
    {
        QMutexLocker lock(&queueMutex);
        if (!packetQueue.isEmpty()) {
            packet = packetQueue.dequeue();
            stamp = m_packetStamps.dequeue();
        }
    }
    if (packet.size() < 1) {
        emit emptyPacket();
        return;
    }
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
