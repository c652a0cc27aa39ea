#pragma once

#include "app/comportcombo.h"
#include "network/stackprofile.h"
#include "session/monitorsession.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class AlertDelivery;
class AlertsDock;
class CompareDock;
class ElidingLabel;
class MetricsEndpoint;
class MonitorSettings;
class NetworkView;
class NodeDetailsDock;
class NodeListDock;
class PlaybackBar;
class QAction;
class QDockWidget;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;
class QShortcut;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QUrl;
class RemoteNetwork;
class RemoteSitesDialog;
class SiteWatch;
class WindowPublishing;
struct DisplaySettings;
struct MetricsSettings;
struct MetricsSnapshot;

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
    // Logs and folders of logs to play at once, as one timeline.
    QStringList playLog;
    // Live captures keep their readings in this store file rather than their network's own.
    QString storeFile;
    // A broker (mqtt[s]://HOST[:PORT]) whose sites are watched from the start, under this prefix.
    QString remoteBroker;
    QString remotePrefix = QStringLiteral("kelvaro");
};

// The application shell: actions, toolbars, menus, docks, status fields and dialogs, bound to
// the monitoring session that runs the capture and the playback. Decides nothing about either:
// it calls the session and shows what the session tells. GUI thread.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(const StartOptions &options = StartOptions());
    ~MainWindow() override;

    MonitorSession &session() { return *m_session; }
    void setExePath(const QString &programDir);
    // The system's ports have been listed: at once when a port given on the command line is
    // there, else after the first frame (or the first event loop turn of a hidden window).
    bool portsListed() const { return m_session->portsListed(); }
    // The docks' contents and the playback bar have been made (a tick after the first frame).
    bool windowCompleted() const;
    // Opens the guide and the About box's link; true when a program took the address.
    using UrlOpener = std::function<bool(const QUrl &)>;
    void setUrlOpener(UrlOpener opener) { urlOpener = std::move(opener); }

    // Opens a packet log for playback, and plays it from its start when play is set; a file
    // that is no log is refused with the reason before anything is cleared. False when refused.
    bool openLog(const QString &fileName, bool play);
    // Opens files and folders of logs as one playback; what is not a log is named and skipped.
    bool openLogs(const QStringList &paths, bool play);

    // The watch of remote sites; null until the user first asks for it (File → Watch remote
    // sites…, --remote).
    SiteWatch *siteWatch() const { return m_watch; }
    // Shows the dialog of remote sites, making the watch first.
    RemoteSitesDialog *showRemoteSites();
    // The network tab shown: 0 is this monitor's, then one per open site in the tabs' order.
    int shownNetwork() const { return m_shownTab; }
    void showNetwork(int tab);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createActions();
    void createToolBars();
    void createMenus();
    // The size, place, docks and toolbars the user left the window with (mainwindow_placement.cpp).
    void restorePlacement();
    void savePlacement() const;
    void createNodeList();
    // The alerts dock and the alerts' delivery (mainwindow_alerts.cpp).
    void createAlerts();
    void applyAlertSettings();
    // The metrics endpoint, served while the settings ask for it (mainwindow_metrics.cpp).
    void createMetrics();
    void applyMetricsSettings(const MetricsSettings &settings);
    MetricsSnapshot metricsSnapshot() const;
    void createStatusBar();
    // What the session tells, shown (mainwindow_session.cpp).
    void bindSession();
    void showPorts(const QStringList &entries, const QString &chosen);
    // The node details read the history store of the network a capture put in the graph.
    void followHistoryStore();
    void showConnection(MonitorSession::Connection connection);
    void showPacketCount(qint32 count, const QDateTime &time);
    void showProfile();
    void showOpenFailure(const QString &portName, const PortOpenResult &failure);
    void showLogFailure(const QString &fileName, const LogOpenResult &result);
    void showLogWriteFailure(const QString &reason);
    QString askWhichDongle(const QStringList &entries);
    // The playback bar under the graph and the recent logs (mainwindow_playback.cpp).
    void createPlaybackBar();
    void makePlaybackBar();
    void fillRecentLogs();
    void followPlaybackState();
    void applyDisplay(const DisplaySettings &display);
    // Light, dark or the desktop's colours for the graph, remembered in the settings.
    void createColourMenu(QMenu *menu);
    void updateStateDisplay();
    // Dialogs and commands (mainwindow_commands.cpp).
    void showLogDialog();
    void showPlaybackDialog();
    void showLogFolderDialog();
    // Tells the user why logs were not opened, notALog and reasons saying what was wrong with
    // them; true when they were.
    bool tellOpenRefused(MonitorSession::OpenLogResult result, const QString &notALog,
                         const QString &reasons);
    void showSettings();
    void showHelpInfo();
    void showAbout();
    void toggleFullscreen();
    void escapeToggle();
    void openOrShowWhere(const QUrl &url, const QString &what, const QString &where);
    // Exports (mainwindow_export.cpp).
    QString askExportFile(const QString &title, const QString &filter, const QString &suffix);
    bool writeExport(const QString &fileName, const QByteArray &contents);
    void exportGraphPng();
    void exportGraphSvg();
    void exportNodeListCsv();
    void exportNodeListJson();
    void exportTreeDot();
    void importNames();
    void exportNames();
    // "What changed": two moments of the logs compared, made when first asked for
    // (mainwindow_compare.cpp).
    void showCompareDock();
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
    // Remote sites, each a network of its own in a tab (mainwindow_remote.cpp).
    void createNetworkTabs();
    SiteWatch &watch();
    void watchFromCommandLine();
    void openSites(const QStringList &siteIds);
    void addSitePane(RemoteNetwork *network);
    void removeSitePane(RemoteNetwork *network);
    // The dock shown in place of another: where it was, as it was shown or closed.
    void swapDock(QDockWidget *shown, QDockWidget *hidden);
    void showSiteLink(int tab);
    // Closes every site, this monitor's tab shown, before the window's placement is kept.
    void closeSites();
    // What the tab shown holds.
    NetworkView *shownView() const;
    NodeListDock *shownNodeList() const;
    NodeDetailsDock *shownNodeDetails() const;
    NetworkModel &shownModel() const;
    NetworkNotes &shownNotes() const;

    StartOptions m_options;
    // The first children: they go last but for what the window's own code ends.
    MonitorSettings *m_settings = nullptr;
    MonitorSession *m_session = nullptr;
    NetworkView *networkView = nullptr;
    QString exeDir;
    UrlOpener urlOpener;
    QToolBar *captureToolBar = nullptr;
    QToolBar *comPortToolBar = nullptr;
    QToolBar *playbackToolBar = nullptr;
    QToolBar *helpToolBar = nullptr;
    ComPortCombo comPortCombo;
    bool m_firstFramePainted = false;
    // The graph's nodes came from a live capture rather than a played log.
    bool m_graphFromCapture = false;
    bool m_statusFieldsMeasured = false;
    // What waits for the first frame.
    QList<void (MainWindow::*)()> m_onFirstPaint;
    QProgressBar *logIndexProgress = nullptr;
    QToolButton *stopIndexingButton = nullptr;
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
    AlertDelivery *alertDelivery = nullptr;
    AlertsDock *alertsDock = nullptr;
    CompareDock *compareDock = nullptr;
    QLabel *stateLabel = nullptr;
    QLabel *connectionLabel = nullptr;
    QLabel *packetsLabel = nullptr;
    QLabel *lastPacketLabel = nullptr;
    QLabel *profileLabel = nullptr;
    // Shown while the packet log cannot be written.
    QLabel *logAlert = nullptr;
    // The name of the log being written, while one is.
    QLabel *logFileLabel = nullptr;
    WindowPublishing *publishing = nullptr;
    // Made when the metrics are first served.
    std::unique_ptr<MetricsEndpoint> m_metrics;
    PlaybackBar *playbackBar = nullptr;
    QMenu *recentLogsMenu = nullptr;
    QMenu *viewMenu = nullptr;
    QAction *remoteAct = nullptr;
    // One tab per network above the graphs; each tab's graph in the stack at its index.
    QTabBar *networkTabs = nullptr;
    QStackedWidget *graphStack = nullptr;
    // An open site's network, shown by the window: the watch owns the network, the window the
    // graph and the docks, which go before the network does.
    struct SitePane
    {
        RemoteNetwork *network = nullptr;
        NetworkView *view = nullptr;
        NodeListDock *list = nullptr;
        NodeDetailsDock *details = nullptr;
    };
    // In the order of the tabs after this monitor's.
    QList<SitePane> m_sitePanes;
    int m_shownTab = 0;
    SiteWatch *m_watch = nullptr;
    RemoteSitesDialog *m_remoteDialog = nullptr;
    // Says the site shown, while one is, in the place of the capture's fields.
    ElidingLabel *remoteLinkLabel = nullptr;
};
