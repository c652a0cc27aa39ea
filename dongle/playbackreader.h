#pragma once

#include "packetdispatch.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QWaitCondition>

#include <atomic>

// Reads a packet log and hands its packets on with their logged gaps: play() runs in the
// playback thread it was moved to; arm(), requestStop() and waitForEnd() are called from the
// GUI thread.
class PlaybackReader : public QObject
{
    Q_OBJECT
public:
    explicit PlaybackReader(QObject *parent = nullptr);

    // Readies the next run before its play() is queued, so that a stop request made from here
    // on ends it and one made earlier does not.
    void arm();
    void requestStop();
    // True once no run is armed or playing, within msecs.
    bool waitForEnd(int msecs);
    bool isPlaying() const { return m_running; }
    bool isArmed();

    // Reads the log ahead for its profile, then plays it; a stop request cuts any wait short.
    void play(quint64 run, const QString &fileName);

signals:
    // What the log says about its profile, before the run's first packet.
    void runStarted(quint64 run, const LogProfileScan &prelude);
    // time: when the packet was logged; loggedAt: its place on the log's timeline.
    void packetRead(quint64 run, const QByteArray &packet, const QDateTime &time, qint64 loggedAt);
    // skippedLines: lines too short for their LEN.
    void runEnded(quint64 run, int skippedLines);

private:
    std::atomic<bool> m_running {false};
    QSemaphore m_stop;
    // Guards the stop request against the start and the end of a run.
    QMutex m_runMutex;
    QWaitCondition m_ended;
    bool m_armed = false;
};
