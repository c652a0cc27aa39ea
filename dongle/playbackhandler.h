#pragma once

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QTime>

#include "packetdispatch.h"

#include <atomic>

class NetworkModel;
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

    // The model the played packets go to; not owned. Without one they only signal.
    void setModel(NetworkModel *model) { m_model = model; }
    void setFileName(const QString &fileName);
    // Arms the run before the thread exists, so that a stop request made from here on ends
    // this playback and one made earlier does not; then starts the thread.
    void start(Priority priority = InheritPriority);
    void stop();

    // Lines of the last run that were too short for their LEN, skipped.
    int skippedLines() const { return m_skippedLines; }
    // The logged time of the packet handled last. GUI thread.
    QTime handledPacketTime() const { return m_handledTime; }

signals:
    void dataReceived();
    void pingReceived();
    void unknownMessage();
    void emptyPacket();
    void packetReady();
    void noPingResponse();
    void playbackStopped();
    // The playback thread's end of run number run; playbackStopped() follows only for the
    // latest run, so that a late end of an earlier run cannot end a playback started since.
    void runEnded(quint64 run, QPrivateSignal);

private slots:
    void handlePacket();
    void checkPing();
    void finishRun(quint64 run);

protected:
    void run() override;

private:
    QMutex queueMutex;
    NetworkModel *m_model = nullptr;
    bool pingSeen = false;
    QObject *owner = nullptr;
    std::atomic<bool> running {false};
    QFile playFile;
    QQueue<QByteArray> packetQueue;
    QSemaphore *stopSemaphore = nullptr;
    QTime packetTime;

    // Each queued packet's own logged time, beside packetQueue: packets queued back to back
    // (same second, or a time that went backwards) must not take a later line's stamp.
    QQueue<QTime> m_packetStamps;
    // Guards the stop request against the start and the end of a run.
    QMutex m_runMutex;
    bool m_armed = false;
    std::atomic<int> m_skippedLines {0};
    // Numbers the runs; written by start() before the thread starts.
    std::atomic<quint64> m_run {0};
    // What the run's log says about its profile, taken with its first packet (under queueMutex).
    LogProfileScan m_prelude;
    bool m_preludePending = false;
    QTime m_handledTime;
};
