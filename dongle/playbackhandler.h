#pragma once

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QTime>

#include <atomic>

class NodeDb;
class QSemaphore;

// Replays a packet log with its logged gaps: run() reads and paces in the playback thread,
// handlePacket() dispatches in the GUI thread like the live handler.
class PlaybackHandler : public QThread
{
    Q_OBJECT
public:
    // Connects dataReceived(), pingReceived(), noPingResponse() and playbackStopped() to the
    // owner's slots dataReceived(), pingReceived(), noPingResponse() and stopPlayback(), where
    // the owner has them.
    explicit PlaybackHandler(QObject *owner);
    ~PlaybackHandler() override;

    void setFileName(const QString &fileName);
    void stop();

signals:
    void dataReceived();
    void pingReceived();
    void unknownMessage();
    void emptyPacket();
    void packetReady();
    void noPingResponse();
    void playbackStopped();

private slots:
    void handlePacket();
    void checkPing();

protected:
    void run() override;

private:
    QMutex queueMutex;
    NodeDb *nodeDb = nullptr;
    bool pingSeen = false;
    QObject *owner = nullptr;
    std::atomic<bool> running {false};
    QFile playFile;
    QQueue<QByteArray> packetQueue;
    QSemaphore *stopSemaphore = nullptr;
    QTime packetTime;
};
