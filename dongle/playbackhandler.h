#pragma once

#include "logcheck.h"
#include "playbackreader.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

class LogProfileScan;
class PacketDispatcher;

// Replays a packet log with its logged gaps, steered by the user: a reader in the playback thread
// reads and paces, and every packet it reads comes back here with its logged time to be
// dispatched like a live one. GUI thread.
class PlaybackHandler : public QObject
{
    Q_OBJECT
public:
    // dispatcher takes the played packets; not owned.
    explicit PlaybackHandler(PacketDispatcher *dispatcher, QObject *parent = nullptr);
    ~PlaybackHandler() override;

    void setLogs(const LogSet &logs);
    const LogSet &logs() const { return m_logs; }
    // Starts a run of the file set from its beginning, at the speed and pause chosen. A run that
    // plays on is left alone; one that a stop request is ending is let finish first, so that
    // Play pressed right after Stop starts a run of its own.
    void start();
    void stop();
    // Waits up to msecs for the run's reading to end; true when no run reads any more.
    bool wait(int msecs);
    // Whether a run reads the log (it may be paused).
    bool isRunning() const;

    // Shows the network as it was at position, a place on the log's timeline: the run in
    // progress ends and the model is brought there -- by the shortcut when it has one for the
    // file, else emptied and the log played up to there at once; then it plays on, or stays
    // paused, at the speed chosen.
    void seek(qint64 timelinePosition);
    // Brings the model to a place in a log faster than a replay from the start (the log's
    // index); called with the run ended; where the playback reads on, or nothing when it has
    // no way for that file.
    using SeekShortcut
        = std::function<std::optional<PlaybackResume>(const LogSet &logs, qint64 timelinePosition)>;
    void setSeekShortcut(SeekShortcut shortcut) { m_seekShortcut = std::move(shortcut); }
    // A speed of PlaybackSpeeds; 0: as fast as possible.
    void setSpeed(double speed);
    double speed() const { return m_speed; }
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Plays the next report at once and pauses after it.
    void step();

    // The log's extent, known soon after its file is set (it is read through in the playback
    // thread); empty before.
    LogSpan span() const { return m_span; }
    // The place on the timeline of the packet played last (the span's start before any).
    qint64 position() const { return m_position; }

    // Malformed lines of the last run (see parseLogLine), skipped.
    int skippedLines() const { return m_skippedLines; }
    // Tells noPingResponse() when the playback has not played a ping response since it began.
    void checkPing();

signals:
    void noPingResponse();
    // The latest run has ended, by its end or by a stop request; a late end of an earlier run
    // does not tell.
    void playbackStopped();
    void spanChanged(const LogSpan &span);
    void positionChanged(qint64 timelinePosition);
    void pausedChanged(bool paused);

private:
    // Runs work in the playback thread, started on first use.
    void post(std::function<void()> work);
    // Ends the run in progress and waits for it.
    void halt();
    void launch(qint64 from, const std::optional<PlaybackResume> &resume = std::nullopt);
    void beginRun(quint64 run, const LogProfileScan &prelude);
    void takeSpan(quint64 file, const LogSpan &span);
    void takePacket(quint64 run, const QByteArray &packet, const QDateTime &time, qint64 loggedAt,
                    qint64 awake);
    void pauseAfterStep(quint64 run);
    void finishRun(quint64 run, int skippedLines);
    void notePaused(bool paused);

    PacketDispatcher *m_dispatcher = nullptr;
    QThread m_thread;
    PlaybackReader *m_reader = nullptr;
    LogSet m_logs;
    SeekShortcut m_seekShortcut;
    // Numbers the runs, so that what an earlier run still had on its way is dropped.
    quint64 m_run = 0;
    int m_skippedLines = 0;
    double m_speed = 1;
    bool m_paused = false;
    // Numbers the files set, so that the span of a file set earlier is dropped.
    quint64 m_file = 0;
    LogSpan m_span;
    qint64 m_position = -1;
};
