#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThread>

class LogProfileScan;
class PacketDispatcher;
class PlaybackReader;

// Replays a packet log with its logged gaps: a reader in the playback thread reads and paces,
// and every packet it reads comes back here with its logged time to be dispatched like a live
// one. GUI thread.
class PlaybackHandler : public QObject
{
    Q_OBJECT
public:
    // dispatcher takes the played packets; not owned.
    explicit PlaybackHandler(PacketDispatcher *dispatcher, QObject *parent = nullptr);
    ~PlaybackHandler() override;

    void setFileName(const QString &fileName);
    // Starts a run of the file set. A run that plays on is left alone; one that a stop request
    // is ending is let finish first, so that Play pressed right after Stop starts a run of its
    // own.
    void start();
    void stop();
    // Waits up to msecs for the run's reading to end; true when no run reads any more.
    bool wait(int msecs);

    // Lines of the last run that were too short for their LEN, skipped.
    int skippedLines() const { return m_skippedLines; }
    // Tells noPingResponse() when the playback has not played a ping response since it began.
    void checkPing();

signals:
    void noPingResponse();
    // The latest run has ended, by its end or by a stop request; a late end of an earlier run
    // does not tell.
    void playbackStopped();

private:
    void beginRun(quint64 run, const LogProfileScan &prelude);
    void takePacket(quint64 run, const QByteArray &packet, const QDateTime &time, qint64 loggedAt);
    void finishRun(quint64 run, int skippedLines);

    PacketDispatcher *m_dispatcher = nullptr;
    QThread m_thread;
    PlaybackReader *m_reader = nullptr;
    QString m_fileName;
    // Numbers the runs, so that what an earlier run still had on its way is dropped.
    quint64 m_run = 0;
    int m_skippedLines = 0;
};
