#pragma once

#include "alerts/alertmonitor.h"
#include "dongle/logcheck.h"
#include "dongle/loghandler.h"
#include "dongle/packetdispatcher.h"
#include "inspect/nodehistory.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"
#include "serial/portopenresult.h"
#include "session/livefeed.h"
#include "session/livehistory.h"
#include "session/playbackfeed.h"
#include "settings/capturesettings.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

// One monitored network and everything that runs it: the network model with its notes, the
// nodes' history and the alerts; the feeds into the model (the dongle's port, a log played
// back) and the one state machine that runs one feed at a time; the packet log with its daily
// files; and the one tick a second that sweeps silent nodes, checks the log's clocks and ages
// the alerts. The window and the companion drive it through its commands and follow its
// signals; questions it must ask (which of several dongles) go to callbacks it is given.
//
// Where things plug in: a new feed is a member beside LiveFeed and PlaybackFeed that hands its
// packets to the dispatcher (or, with its own rules, to the model) and takes the session to
// Online or Playback through enter()/leave(); a new consumer follows model(), notes() and
// alerts() signals, which are the same whichever feed runs. GUI thread.
class MonitorSession : public QObject
{
    Q_OBJECT
public:
    // The values are those the window has always shown and tests have read.
    enum class State : qint32 { NotStarted = 0, Stopped = 1, Online = 2, Playback = 3 };
    Q_ENUM(State)
    // The dongle's link as the status bar tells it.
    enum class Connection { Unknown, Disconnected, CollectingData, NoResponse };
    Q_ENUM(Connection)

    struct Options
    {
        // The dongle's line speed; 0 leaves it to the settings and the automatic choice.
        int baudRate = 0;
        // The system's ports are listed and followed: a dongle plugged in starts a capture, one
        // pulled out stops it, and one that comes back (under any port name) resumes it.
        bool followPorts = true;
        // The dongle that answers is remembered, with its line speed, for the next run's
        // automatic choice.
        bool rememberDongle = true;
        // The packet log's file is remembered as the one to take up at the next start.
        bool rememberLog = true;
    };

    explicit MonitorSession(const Options &options, QObject *parent = nullptr);
    explicit MonitorSession(QObject *parent = nullptr)
        : MonitorSession(Options(), parent)
    {
    }
    ~MonitorSession() override;

    NetworkModel &model() { return m_model; }
    const NetworkModel &model() const { return m_model; }
    NetworkNotes &notes() { return m_notes; }
    NodeHistory &history() { return m_history; }
    AlertMonitor &alerts() { return m_alerts; }
    const PacketDispatcher &dispatcher() const { return m_dispatcher; }

    State state() const { return m_state; }
    Connection connection() const { return m_connection; }

    // Settings ------------------------------------------------------------------------------
    // The silence sweep, kept silent nodes, line speed and daily files from now on; the sweep
    // runs only while a capture does.
    void setCaptureSettings(const CaptureSettings &settings);
    const CaptureSettings &captureSettings() const { return m_settings; }
    // Daily files or one, whatever the settings say; unset leaves it to them.
    void setRotationOverride(std::optional<bool> daily);
    void setAlertSettings(const AlertSettings &settings);
    // Where the tick, the model's clock, live stamps and the log take their time from (the
    // companion's compressed time); the tick runs once a second of that time.
    void setClocks(ModelClock *clock, const WallClock &wallClock, double timeScale);

    // History -------------------------------------------------------------------------------
    // Whether live captures keep every reading in their network's store, where and how long.
    void setStoreSettings(const StoreSettings &settings) { m_liveHistory.setSettings(settings); }
    // Every live capture is recorded into this store file instead (--store); empty for the
    // settings' choice.
    void setStoreFile(const QString &path) { m_liveHistory.setStoreFile(path); }
    // The store the last live capture was recorded into, kept after it stops; empty before one.
    QString storePath() const { return m_liveHistory.path(); }
    bool isRecordingHistory() const { return m_liveHistory.isRecording(); }
    // Store transactions that failed, and readings dropped while the store could not be written,
    // over the session's life.
    qint64 storeWriteErrors() const { return m_liveHistory.writeErrors(); }
    qint64 storeReadingsLost() const { return m_liveHistory.readingsLost(); }

    // Ports ---------------------------------------------------------------------------------
    // Lists the system's ports (the chooser's entries) keeping the chosen one where it stays;
    // false, with the list emptied, when the system could not be asked.
    bool refreshPorts();
    // Lists the ports once in the session's life and, with startAutomatically, starts a
    // capture on the known dongle or the only USB serial device, or asks among several.
    void listPortsAtStart(bool startAutomatically);
    bool portsListed() const { return m_live.portsListed(); }
    bool portsAvailable() const { return m_live.portsAvailable(); }
    QStringList portEntries() const { return m_live.entries(); }
    QString chosenPort() const { return m_live.chosenEntry(); }
    // The user chose a chooser entry; the next capture opens it.
    void choosePort(const QString &entry);
    // Asked which of several USB serial devices (given as chooser entries) is the dongle; the
    // entry chosen, or empty when the user declined. Not asked again for the same devices.
    using DongleChooser = std::function<QString(const QStringList &entries)>;
    void setDongleChooser(DongleChooser chooser) { m_chooseDongle = std::move(chooser); }
    // How the dongle's handler warns (a ping that could not be sent).
    void setWarningPresenter(IoHandler::WarningPresenter presenter);

    // Capture -------------------------------------------------------------------------------
    // Opens the chosen port and pings the dongle; a failure is told by openFailed().
    PortOpenResult startCapture();
    // Pauses a playback or resumes it; ends a capture, leaving its graph to study.
    void pause();
    // Ends the capture or the playback; the next playback starts from an empty graph.
    void stop();
    // The window goes: the port is closed and the playback ended, the state left as it is.
    void close();
    // Removes every node but the sink.
    void clearNetwork() { m_model.clear(); }
    // Packets counted since the capture or playback began, and the last one's time.
    qint32 packetCount() const { return m_packetCount; }
    // Packets of every live capture over the session's life: what a monitor counts, played
    // logs left out.
    qint64 livePackets() const { return m_livePackets; }
    QDateTime lastPacketTime() const { return m_lastPacketTime; }
    // The network captured last, as logs, notes and stores name it: its dongle's identity
    // ("serial:KV-0042") or "port:" and its port; empty before any capture.
    QString networkIdentity() const;
    // Frames the dongle's reader dropped as damaged, and packets the log could not write, over
    // the session's life.
    qint64 damagedFrames() const { return m_live.handler().damagedFrames(); }
    qint64 logGapPackets() const { return m_log.packetsNotWritten(); }

    // Packet log ----------------------------------------------------------------------------
    // Logs every packet of the captures to fileName from now on, emptying it; remembered. A
    // failure is told by logOpenFailed().
    void startLogging(const QString &fileName);
    // Takes up the log file given (or, without one and unless forget, the remembered one),
    // appending to it; a failure is told by logOpenFailed().
    void takeUpLog(const QString &fileName, bool forget);
    // Every capture from the next on appends to fileName, which is opened as the capture starts.
    void logTo(const QString &fileName);
    bool isLogging() const { return m_log.isLogging(); }
    QString logFileName() const { return m_log.fileName(); }

    // Playback ------------------------------------------------------------------------------
    enum class OpenLogResult { Opened, CaptureRunning, NotALog };
    // Opens a packet log for playback (its span read and its index built), and plays it from
    // its start when play is set; a file that is no log is refused with check's reason before
    // anything is cleared.
    OpenLogResult openLog(const QString &fileName, bool play, LogFileCheck *check = nullptr);
    // Opens files and folders of logs as one playback, in the order of their logged dates;
    // found tells the logs taken and the files passed over with their reasons. Refused when
    // none is a log.
    OpenLogResult openLogs(const QStringList &paths, bool play, LogSet *found = nullptr);
    bool hasPlaybackFile() const { return m_playback.hasFile(); }
    const LogSet &playbackLogs() const { return m_playback.logs(); }
    // What the user opened: the one log or the folder of them.
    QString playbackFile() const { return m_playback.logs().source(); }
    // Plays the log from its start at its recorded pace.
    void play();
    // Pauses or resumes a playback; plays a log played to its end or stopped again from its
    // start.
    void togglePlaybackPause();
    // Plays the next report and pauses after it.
    void stepPlayback();
    void seekPlayback(qint64 timelinePosition);
    void setPlaybackSpeed(double speed) { m_playback.setSpeed(speed); }
    bool isPlaybackPaused() const { return m_playback.isPaused(); }
    PlaybackFeed &playback() { return m_playback; }

    // One tick of the once-a-second work; the timer runs it, and tests run it directly.
    void tick();
    bool isSweeping() const
    {
        return m_state == State::Online && m_settings.nodeTimeoutSeconds > 0;
    }

signals:
    void stateChanged(MonitorSession::State state);
    void connectionChanged(MonitorSession::Connection connection);
    // The ports were listed again; chosen is the entry chosen now (empty without any).
    void portsChanged(const QStringList &entries, const QString &chosen);
    void portsRefreshFailed();
    void openFailed(const QString &portName, const PortOpenResult &result);
    void closeFailed();
    // The dongle did not answer the capture's ping: the capture has ended.
    void noPingResponse();
    // A ping response came; the profile it set is the model's.
    void pingReceived(const QDateTime &time);
    void packetCounted(qint32 count, const QDateTime &time);
    // The log could not be opened: nothing is logged until another is chosen.
    void logOpenFailed(const QString &fileName, const LogOpenResult &result);
    void logFileOpened(const QString &fileName);
    void logWriteFailed(const QString &reason);
    // The log is written again; a comment line in it marks the gap.
    void logWriteResumed(qint64 packetsNotWritten);
    // The capture ended because the dongle's line went (unplugged); a returning dongle resumes.
    void lineLost();
    void playbackFileChanged(const LogSet &logs);
    // The played log's extent, known soon after it is opened, and the place played last.
    void playbackSpanChanged(const LogSpan &span);
    void playbackPositionChanged(qint64 timelinePosition);
    void playbackSpeedChanged(double speed);
    void playbackPausedChanged(bool paused);
    // Reading the log for its seek index: bytes read of its size, then the end of the build.
    void indexProgressed(qint64 done, qint64 total);
    void indexFinished();
    // The live capture is recorded into the store at path from now on.
    void storeOpened(const QString &path);
    // The live capture goes on unrecorded; the reason names the store.
    void storeOpenFailed(const QString &reason);
    void storeWriteFailed(const QString &reason);
    // The store is written again; a gap event in it records the readings lost.
    void storeWriteResumed(qint64 readingsLost);

protected:
    bool event(QEvent *event) override;

private:
    void enter(State state);
    void setConnection(Connection connection);
    void countPacket(const QDateTime &time);
    // The capture proper; a device change holds further changes off for a while.
    PortOpenResult openCapture(bool devChangeEvent);
    void endCapture(bool devChangeEvent);
    void onNoPingResponse();
    void onPing(const QDateTime &time);
    void onLineLost();
    void stopForLostPort(bool devChangeEvent);
    void resumeLostPort();
    void handleDeviceChange();
    void endDeviceHoldOff();
    void startAutomatically(bool devChangeEvent);
    QString askWhichDongle(const QStringList &candidates);
    void applyRotation();
    void playbackEnded();
    void playFromStart(bool paused);
    OpenLogResult playLogs(const LogSet &logs, bool play);
    void enterPlayback();
    void followStateWithAlerts();

    Options m_options;
    NetworkModel m_model;
    NetworkNotes m_notes {&m_model};
    NodeHistory m_history {&m_model};
    AlertMonitor m_alerts {&m_model, &m_notes};
    PacketDispatcher m_dispatcher {&m_model};
    // Ends after the port, so the capture's last reports are still recorded.
    LiveHistory m_liveHistory {&m_model, &m_alerts};
    // Declared after the dispatcher it feeds and before nothing that outlives it: members go
    // in reverse order, the log last, so that the end of a capture still reaches it.
    LogHandler m_log;
    LiveFeed m_live {&m_dispatcher};
    PlaybackFeed m_playback {&m_dispatcher, &m_model, &m_history};
    QTimer m_ticks;
    CaptureSettings m_settings;
    WallClock m_wallClock;
    std::optional<bool> m_rotationOverride;
    DongleChooser m_chooseDongle;

    State m_state = State::NotStarted;
    Connection m_connection = Connection::Unknown;
    qint32 m_packetCount = 0;
    qint64 m_livePackets = 0;
    QDateTime m_lastPacketTime;
    bool m_logEnabled = false;
    // When the log last began to fail, for the gap it leaves in the history.
    QDateTime m_logFailingSince;
    // The next playback starts from an empty graph (after Stop, not after Pause).
    bool m_clearOnPlayback = false;
    // Device changes within the hold-off after one are looked at once it ends.
    bool m_devChangeBusy = false;
    bool m_devChangeMissed = false;
    // The ports the user declined to choose among; not asked about again while they stay.
    QStringList m_declinedCandidates;
};
