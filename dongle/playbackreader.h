#pragma once

#include "logcheck.h"
#include "logline.h"
#include "logprofilescan.h"
#include "logset.h"
#include "playbackpacer.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>

#include <atomic>
#include <optional>

// Where a run picks up reading after a seek: the byte offset of the line to read next and the
// timeline as it stood before that line.
struct PlaybackResume
{
    qint64 offset = 0;
    LogTimeline timeline;
};

// Reads a packet log and hands its packets on with their logged gaps, at the chosen speed: play()
// runs in the playback thread it was moved to; arm(), requestStop(), waitForEnd() and the
// steering calls are made from the GUI thread.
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

    // Steering; each takes effect in the wait in progress.
    void setSpeed(double speed);
    void setPaused(bool paused);
    bool isPaused();
    void step();

    // Reads the whole of the logs for their span; told with the caller's number for them.
    void scanSpan(quint64 file, const LogSet &logs);
    // Reads the log ahead for its profile, then plays it; a stop request cuts any wait short. The
    // packets logged up to from (a place on the log's timeline; -1: none) are handed on without
    // waits, and the first after it waits for what is left of its gap from there. With resume,
    // reading starts at its offset and places lines on its timeline, as a seek index left them.
    void play(quint64 run, const LogSet &logs, qint64 from = -1,
              const std::optional<PlaybackResume> &resume = std::nullopt);

signals:
    // What the log says about its profile, before the run's first packet.
    void runStarted(quint64 run, const LogProfileScan &prelude);
    void spanScanned(quint64 file, const LogSpan &span);
    // time: when the packet was logged; loggedAt: its place on the log's timeline; awake: on
    // the capture's clock, which nodes age on.
    void packetRead(quint64 run, const QByteArray &packet, const QDateTime &time, qint64 loggedAt,
                    qint64 awake);
    // The run paused by itself: a step has played its report.
    void pausedAfterStep(quint64 run);
    // skippedLines: malformed lines (see parseLogLine).
    void runEnded(quint64 run, int skippedLines);

private:
    // Waits out a gap of loggedMs; false when a stop request ended the run.
    bool waitGap(qint64 loggedMs);
    // The packet was handed on; true when the pacer paused after it.
    bool packetPlayed(const QByteArray &packet);

    std::atomic<bool> m_running {false};
    // Guards the run's start and end, the stop request and the pacer.
    QMutex m_runMutex;
    QWaitCondition m_ended;
    // Wakes the wait in progress: a stop request or a change of pace.
    QWaitCondition m_paceChanged;
    bool m_armed = false;
    PlaybackPacer m_pacer;
    QElapsedTimer m_clock;
};
