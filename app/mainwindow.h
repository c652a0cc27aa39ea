#pragma once

#include "app/comportcombo.h"
#include "dongle/loghandler.h"
#include "dongle/playbackreader.h"
#include "network/stackprofile.h"
#include "serial/portopenresult.h"

#include <QDateTime>
#include <QMainWindow>

#include <functional>
#include <optional>

class DeviceWatcher;
class IoHandler;
class NetworkModel;
class NetworkNotes;
class NetworkView;
class NodeDetailsDock;
class NodeListDock;
class AlertDelivery;
class AlertMonitor;
class AlertsDock;
class PacketDispatcher;
class PlaybackBar;
class PlaybackHandler;
class LogIndexBuilder;
class QProgressBar;
class QAction;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QShortcut;
class QToolBar;
class QUrl;
class WindowPublishing;

// The version that project() in the top CMakeLists.txt gives.
inline constexpr char KelvaroVersion[] = KELVARO_VERSION;

// Organisation, domain, name and version: they also place the settings store, so they are set
// before anything reads it.
void setApplicationIdentity();

// Fusion where the desktop names no style of its own; arguments are the command line's words.
void useDesktopStyle(const QStringList &arguments);

// What the command line sets for one run.
struct StartOptions
{
    // The dongle's line speed; 0 leaves it to the settings and the automatic choice.
    int baudRate = 0;
    // Logging starts with the window, appending to this file; it is remembered for later runs.
    QString logFile;
    // Starts without the remembered log file and forgets it.
    bool forgetLog = false;
    // A log file for each day, or one file, whatever the settings say; unset leaves it to them.
    std::optional<bool> rotateDaily;
    // A packet log to open and play at once.
    QString playLog;
};

// The application shell: actions, toolbars, status fields, the capture life cycle and the
// commands around it. GUI thread.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum CaptureState : qint32 { NotStarted = 0, Stopped = 1, Online = 2, Playback = 3 };

    explicit MainWindow(const StartOptions &options = StartOptions());
    ~MainWindow() override;

    void setExePath(const QString &programDir);
    // The system's ports have been listed: at once when a port given on the command line is
    // there, else after the first frame (or the first event loop turn of a hidden window).
    bool portsListed() const { return m_portsListed; }
    // The docks' contents and the playback bar have been made (a tick after the first frame).
    bool windowCompleted() const;
    // Opens the guide and the About box's link; true when a program took the address.
    using UrlOpener = std::function<bool(const QUrl &)>;
    void setUrlOpener(UrlOpener opener) { urlOpener = std::move(opener); }

    // Opens a packet log for playback, and plays it from its start when play is set; a file
    // that is no log is refused with the reason before anything is cleared. False when refused.
    bool openLog(const QString &fileName, bool play);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void toggleFullscreen();
    void escapeToggle();
    void showAbout();
    void showSettings();
    void removeAllNodes();
    void onStartCapture();
    void startCapture(bool devChangeEvent);
    void startCapture();
    void onPauseCapture();
    void onStopCapture();
    void stopCapture(bool devChangeEvent);
    void stopCapture();
    void refreshComPort();
    void pingReceived(const QDateTime &time);
    void noPingResponse();
    void timeOutDevChange();
    void lineLost();
    void showHelpInfo();
    void showPlaybackDialog();
    void showLogDialog();
    void startPlayback();
    void stopPlayback();

private:
    void createActions();
    void createToolBars();
    void createMenus();
    // The size, place, docks and toolbars the user left the window with (mainwindow_placement.cpp).
    void restorePlacement();
    void savePlacement() const;
    void createNodeList();
    // The alert monitor, its dock and its once-a-second look (mainwindow_alerts.cpp).
    void createAlerts();
    void applyAlertSettings();
    void followStateWithAlerts();
    void createStatusBar();
    // The playback bar under the graph and the recent logs (mainwindow_playback.cpp).
    void createPlaybackBar();
    void makePlaybackBar();
    void fillRecentLogs();
    void rememberRecentLog(const QString &fileName);
    // Puts the window in the playback state for a run the handler is about to begin.
    void enterPlayback();
    // Plays the loaded log from its start, paused before its first report or not.
    void playFromStart(bool paused);
    void togglePlaybackPause();
    void stepPlayback();
    void seekPlayback(qint64 timelinePosition);
    // The model brought to the place through the log's index, when it is built for the file.
    std::optional<PlaybackResume> seekThroughIndex(const QString &fileName,
                                                   qint64 timelinePosition);
    void followPlaybackState();
    // Light, dark or the desktop's colours for the graph, remembered in the settings.
    void createColourMenu(QMenu *menu);
    void updateStateDisplay();
    QString askExportFile(const QString &title, const QString &filter, const QString &suffix);
    bool writeExport(const QString &fileName, const QByteArray &contents);
    void exportGraphPng();
    void exportGraphSvg();
    void exportNodeListCsv();
    void exportNodeListJson();
    void exportTreeDot();
    void importNames();
    void exportNames();
    void showPacketInfo(const QDateTime &time);
    void showReport(quint16 address, const QDateTime &stamp);
    void handleDevChange();
    void setSinkState(int state);
    void showOpenFailure(const QString &portName, const PortOpenResult &failure);
    void showLogFailure(const LogOpenResult &result);
    bool portListed(const QString &portName) const;
    void stopForLostPort(bool devChangeEvent);
    void resumeLostPort();
    // The capture a start-up or a plug-in begins by itself: the known dongle, the only USB
    // serial device, or the one the user picks among several.
    void startAutomatically(bool devChangeEvent);
    // Runs the work once the first frame is painted, or at once in a window not shown by its
    // first event loop turn; the work must do nothing when run a second time.
    void afterFirstFrame(void (MainWindow::*work)());
    // Makes the docks' contents and the hidden playback bar: the docks' frames and titles are
    // in the first frame, the rest follows it.
    void completeWindow();
    QList<QLabel *> statusFields() const;
    // Gives each status field the width of the longest text it shows.
    void measureStatusFields();
    void keepWindowWideEnough();
    // Lists the ports and starts the capture by itself, once in the window's life.
    void listPortsAtStart();
    QString askWhichDongle(const QStringList &candidates);
    QString identityOfListedPort(const QString &portName) const;
    static QString knownDongle();
    int chosenBaudRate(const QString &portName) const;
    void rememberDongle();
    void startRememberedLog();
    void applyLogRotation();
    void logWriteFailed(const QString &reason);
    void openOrShowWhere(const QUrl &url, const QString &what, const QString &where);

    NetworkModel *networkModel = nullptr;
    NetworkNotes *networkNotes = nullptr;
    StartOptions m_options;
    NetworkView *networkView = nullptr;
    QString exeDir;
    UrlOpener urlOpener;
    QToolBar *captureToolBar = nullptr;
    QToolBar *comPortToolBar = nullptr;
    QToolBar *playbackToolBar = nullptr;
    QToolBar *helpToolBar = nullptr;
    ComPortCombo comPortCombo;
    bool portsAvailable = false;
    bool m_portsListed = false;
    bool m_firstFramePainted = false;
    bool m_statusFieldsMeasured = false;
    // What waits for the first frame.
    QList<void (MainWindow::*)()> m_onFirstPaint;
    bool devChangeBusy = false;
    // A device change arrived during the hold-off; it is looked at once the hold-off ends.
    bool devChangeMissed = false;
    bool portOpen = false;
    // The port the running capture opened, to notice when that device goes away while other
    // ports (a PC's built-in serial ports) stay listed.
    QString capturedPort;
    // The port of a capture that ended because its dongle went away, while the window stays
    // stopped: the capture starts again once that port has gone and is listed again.
    QString lostPort;
    bool lostPortGone = false;
    // The identity of the dongle the running capture opened, and of the one a lost capture
    // waits for: it comes back under any port name.
    QString m_capturedIdentity;
    QString m_lostIdentity;
    // The ports the user declined to choose among; not asked about again while they stay.
    QStringList m_declinedCandidates;
    bool clearOnPlayback = false;
    bool logEnabled = false;
    bool playbackFileSet = false;
    QString playbackName;
    // Indexes the log opened, so a seek starts from the nearest checkpoint.
    LogIndexBuilder *logIndexBuilder = nullptr;
    QProgressBar *logIndexProgress = nullptr;
    DeviceWatcher *deviceWatcher = nullptr;
    StackProfile windowProfile;
    QShortcut *helpShortcut = nullptr;
    QShortcut *escShortcut = nullptr;
    QShortcut *fullScreenShortcut = nullptr;
    QAction *stopAct = nullptr;
    QAction *captureAct = nullptr;
    QAction *pauseAct = nullptr;
    QAction *refreshAct = nullptr;
    QAction *playAct = nullptr;
    QAction *logAct = nullptr;
    QAction *fileOpenAct = nullptr;
    QAction *settingsAct = nullptr;
    QAction *helpAct = nullptr;
    QAction *aboutAct = nullptr;
    QAction *quitAct = nullptr;
    QAction *clearGraphAct = nullptr;
    NodeListDock *nodeListDock = nullptr;
    NodeDetailsDock *nodeDetailsDock = nullptr;
    AlertMonitor *alertMonitor = nullptr;
    AlertDelivery *alertDelivery = nullptr;
    AlertsDock *alertsDock = nullptr;
    QLabel *stateLabel = nullptr;
    QLabel *connectionLabel = nullptr;
    QLabel *packetsLabel = nullptr;
    QLabel *lastPacketLabel = nullptr;
    QLabel *profileLabel = nullptr;
    PacketDispatcher *packetDispatcher = nullptr;
    // Shown while the packet log cannot be written.
    QLabel *logAlert = nullptr;
    // The name of the log being written, while one is.
    QLabel *logFileLabel = nullptr;
    IoHandler *ioHandler = nullptr;
    LogHandler *logHandler = nullptr;
    WindowPublishing *publishing = nullptr;
    PlaybackHandler *playbackHandler = nullptr;
    PlaybackBar *playbackBar = nullptr;
    QMenu *recentLogsMenu = nullptr;
    QDateTime lastPacketTime;
    qint32 packetCount = 0;
    CaptureState captureState = NotStarted;
};
