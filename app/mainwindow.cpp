#include "mainwindow.h"

#include "alertsdock.h"
#include "elidinglabel.h"
#include "nodedetailsdock.h"
#include "nodelistdock.h"
#include "windowpublishing.h"

#include "graph/networkview.h"
#include "inspect/nodelistmodel.h"
#include "metrics/metricsendpoint.h"
#include "remote/sitewatch.h"
#include "resources/embeddedicon.h"
#include "serial/comport.h"
#include "serial/portdiscovery.h"
#include "settings/monitorsettings.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <variant>

void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvitek"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orvitek.example"));
    QCoreApplication::setApplicationName(QStringLiteral("ZigBee Kelvaro"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(KelvaroVersion));
}

namespace {
// Qt names a toolbar to screen readers by its title as it was when first asked, "&Capture" with
// its mnemonic marker; a toolbar given a name of its own is named by that instead.
QAccessibleInterface *namedToolBar(const QString &className, QObject *object)
{
    auto *toolBar = qobject_cast<QToolBar *>(object);
    if (className != QLatin1String("QToolBar") || !toolBar || toolBar->accessibleName().isEmpty())
        return nullptr;
    return new QAccessibleWidget(toolBar, QAccessible::ToolBar);
}

// Fusion makes the docks' float and close icons afresh from pixmap data whenever a title bar is
// laid out or measured, dozens of times before the first frame; the docks ask this style, which
// makes each once and is Fusion otherwise. Set on the docks alone, so that the application's
// style, its name and every other widget stay as they are. GUI thread.
class DockTitleStyle : public QProxyStyle
{
public:
    DockTitleStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option,
                       const QWidget *widget) const override
    {
        if (icon != SP_TitleBarNormalButton && icon != SP_TitleBarCloseButton)
            return QProxyStyle::standardIcon(icon, option, widget);
        // Fusion draws these two the same for every dock and option.
        QIcon &made = icon == SP_TitleBarNormalButton ? m_float : m_close;
        if (made.isNull())
            made = QProxyStyle::standardIcon(icon, option, widget);
        return made;
    }

private:
    mutable QIcon m_float;
    mutable QIcon m_close;
};

// Under Fusion the docks share one DockTitleStyle, owned by owner; another style is left alone.
void shareDockTitleIcons(QObject *owner, const QList<QDockWidget *> &docks)
{
    if (QApplication::style()->name() != QLatin1String("fusion"))
        return;
    auto *style = new DockTitleStyle;
    style->setParent(owner);
    for (QDockWidget *dock : docks)
        dock->setStyle(style);
}
} // namespace

void useDesktopStyle(const QStringList &arguments)
{
    // A desktop's platform theme names its style; without one Qt falls back to its plain
    // "Windows" style, and Fusion looks at home on any Linux desktop instead. A style the user
    // asked for stays.
    const bool asked = qEnvironmentVariableIsSet("QT_STYLE_OVERRIDE")
        || arguments.contains(QLatin1String("-style"))
        || arguments.contains(QLatin1String("--style"))
        || !arguments.filter(QRegularExpression(QStringLiteral("^--?style="))).isEmpty();
    if (!asked && QApplication::style()->name() == QLatin1String("windows"))
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

namespace {
MonitorSession::Options sessionOptions(const StartOptions &options)
{
    MonitorSession::Options session;
    session.baudRate = options.baudRate;
    return session;
}
} // namespace

MainWindow::MainWindow(const StartOptions &options)
    : m_options(options)
    , m_settings(new MonitorSettings(this))
    , m_session(new MonitorSession(sessionOptions(options), this))
{
    setApplicationIdentity();
    setMinimumSize(800, 600);
    static const bool toolBarsNamed = (QAccessible::installFactory(namedToolBar), true);
    Q_UNUSED(toolBarsNamed);

    networkView = new NetworkView(&m_session->model(), &m_session->notes(), this);
    networkView->setObjectName(QStringLiteral("networkView"));
    windowProfile.set(0xFFFF);
    setCentralWidget(networkView);

    helpShortcut = new QShortcut(QKeySequence(tr("F1")), this);
    helpShortcut->setContext(Qt::WindowShortcut);
    connect(helpShortcut, &QShortcut::activated, this, &MainWindow::showHelpInfo);
    escShortcut = new QShortcut(QKeySequence(tr("ESC")), this);
    escShortcut->setContext(Qt::WindowShortcut);
    connect(escShortcut, &QShortcut::activated, this, &MainWindow::escapeToggle);
    fullScreenShortcut = new QShortcut(QKeySequence(tr("ALT+RETURN")), this);
    fullScreenShortcut->setContext(Qt::WindowShortcut);
    connect(fullScreenShortcut, &QShortcut::activated, this, &MainWindow::toggleFullscreen);

    setWindowIcon(embeddedIcon(QLatin1StringView("orvitek")));
    setWindowTitle(windowProfile.windowTitle + tr(" (%1)").arg(QLatin1String(KelvaroVersion)));

    createActions();
    createToolBars();
    createNetworkTabs();
    createPlaybackBar();
    createNodeList();
    createAlerts();
    shareDockTitleIcons(this, {nodeListDock, nodeDetailsDock, alertsDock});
    // Ahead of the port scan: what the user sees first.
    afterFirstFrame(&MainWindow::completeWindow);
    createMenus();
    createStatusBar();
    publishing = new WindowPublishing(&m_session->model(), this);
    connect(publishing, &WindowPublishing::brokerUnreachable, &m_session->alerts(),
            &AlertMonitor::brokerUnreachable);
    connect(&m_session->alerts(), &AlertMonitor::alertRaised, publishing,
            &WindowPublishing::publishAlert);
    statusBar()->addPermanentWidget(publishing->linkBox());
    createMetrics();
    installEventFilter(this);

    bindSession();
    applyDisplay(m_settings->display());
    connect(m_settings, &MonitorSettings::displayChanged, this, &MainWindow::applyDisplay);
    m_session->setCaptureSettings(m_settings->capture());
    connect(m_settings, &MonitorSettings::captureChanged, m_session,
            &MonitorSession::setCaptureSettings);
    m_session->setRotationOverride(m_options.rotateDaily);
    m_session->setStoreSettings(m_settings->store());
    connect(m_settings, &MonitorSettings::storeChanged, m_session,
            &MonitorSession::setStoreSettings);
    m_session->setStoreFile(m_options.storeFile);
    m_session->takeUpLog(m_options.logFile, m_options.forgetLog);

    comPortCombo.setToolTip(tr("Select applicable COM port."));
    // The scan of the system's ports would hold up the first frame more than anything else
    // here: a port given on the command line is captured at once, anything else waits.
    const QStringList given = ComPort::extraPorts();
    if (std::any_of(given.cbegin(), given.cend(),
                    [](const QString &path) { return QFileInfo::exists(portPath(path)); }))
        listPortsAtStart();
    else
        afterFirstFrame(&MainWindow::listPortsAtStart);
    // A log named on the command line is played instead of a capture, once the window runs.
    if (!m_options.playLog.isEmpty())
        QTimer::singleShot(0, this, [this] { openLogs(m_options.playLog, true); });
    // Sites named on the command line are watched once the window runs, the dialog listing them.
    if (!m_options.remoteBroker.isEmpty())
        QTimer::singleShot(0, this, &MainWindow::watchFromCommandLine);
    // Tab runs from the top down: the port chooser before the graph made ahead of it.
    QWidget::setTabOrder(&comPortCombo, networkView);
    keepWindowWideEnough();
    restorePlacement();
}

// The session is the window's first child: it goes after the window's own code has run, with
// the model the docks and the graph were showing; its members end its feeds and log in order.
// The sites' graphs and docks go here, before the watch deletes the networks they show.
MainWindow::~MainWindow()
{
    if (m_watch)
        m_watch->stop();
}

void MainWindow::listPortsAtStart()
{
    // A log named on the command line plays instead.
    m_session->listPortsAtStart(m_options.playLog.isEmpty());
}

void MainWindow::afterFirstFrame(void (MainWindow::*work)())
{
    QTimer::singleShot(0, this, [this, work] {
        if (!isVisible() || m_firstFramePainted) {
            (this->*work)();
            return;
        }
        m_onFirstPaint.append(work);
        // A window that is never painted (started minimised) still gets it done.
        QTimer::singleShot(1000, this, work);
    });
}

void MainWindow::completeWindow()
{
    measureStatusFields();
    makePlaybackBar();
    nodeListDock->fillIn();
    nodeDetailsDock->fillIn();
    alertsDock->fillIn();
}

bool MainWindow::windowCompleted() const
{
    return playbackBar && nodeListDock->filledIn() && nodeDetailsDock->filledIn()
        && alertsDock->filledIn();
}

void MainWindow::setExePath(const QString &programDir)
{
    exeDir = programDir;
}

void MainWindow::createActions()
{
    struct ActionSpec
    {
        QAction *&field;
        const char *text;
        const char *icon;
        const char *key;
        const char *toolTip;
        bool enabled;
        // A command of the window's own, or one the session carries out.
        std::variant<void (MainWindow::*)(), void (*)(MonitorSession &)> command;
    };
    const ActionSpec specs[] = {
        {captureAct, QT_TR_NOOP("&Capture"), "play", "F5",
         QT_TR_NOOP("Start capturing data from COM port. (F5)"), true,
         // A failure is shown as the session tells it.
         [](MonitorSession &session) { static_cast<void>(session.startCapture()); }},
        {pauseAct, QT_TR_NOOP("&Pause"), "pause", "F6",
         QT_TR_NOOP("Pause capturing data from the COM port. (F6)"), false,
         [](MonitorSession &session) { session.pause(); }},
        {stopAct, QT_TR_NOOP("&Stop"), "stop", "F4", QT_TR_NOOP("Stop data capture/playback. (F4)"),
         false, [](MonitorSession &session) { session.stop(); }},
        {refreshAct, QT_TR_NOOP("&Refresh"), "refresh", "F7",
         QT_TR_NOOP("Refresh list of serial ports. (F7)"), true,
         [](MonitorSession &session) { session.refreshPorts(); }},
        {fileOpenAct, QT_TR_NOOP("&File open"), "open", "F11",
         QT_TR_NOOP("Open log file for playback (F11)"), true, &MainWindow::showPlaybackDialog},
        {logAct, QT_TR_NOOP("&Log"), "save", nullptr, QT_TR_NOOP("Start logging to file"), true,
         &MainWindow::showLogDialog},
        {playAct, QT_TR_NOOP("&Play"), "play", "F10",
         QT_TR_NOOP("Start playback of log file (F10)"), false,
         [](MonitorSession &session) { session.play(); }},
        {settingsAct, QT_TR_NOOP("&Settings"), "settings", "F8", QT_TR_NOOP("Configuration (F8)"),
         true, &MainWindow::showSettings},
        // F8 is Settings' key; Help is reached through the window-wide F1 shortcut instead, as a
        // second owner of F8 would leave the key doing nothing at all.
        {helpAct, QT_TR_NOOP("&Help"), "help", nullptr, QT_TR_NOOP("Help information (F1)"), true,
         &MainWindow::showHelpInfo},
        {aboutAct, QT_TR_NOOP("&About"), "information", "F9", QT_TR_NOOP("About information (F9)"),
         true, &MainWindow::showAbout},
    };
    for (const ActionSpec &spec : specs) {
        QAction *action = new QAction(tr(spec.text), this);
        action->setIcon(embeddedIcon(QLatin1StringView(spec.icon)));
        if (spec.key)
            action->setShortcut(QKeySequence(QLatin1String(spec.key)));
        action->setToolTip(tr(spec.toolTip));
        action->setEnabled(spec.enabled);
        if (const auto *own = std::get_if<void (MainWindow::*)()>(&spec.command))
            connect(action, &QAction::triggered, this, *own);
        else
            connect(action, &QAction::triggered, m_session,
                    [session = m_session, run = std::get<1>(spec.command)] { run(*session); });
        spec.field = action;
    }
}

void MainWindow::createToolBars()
{
    captureToolBar = addToolBar(tr("&Capture"));
    captureToolBar->addAction(captureAct);
    captureToolBar->addAction(pauseAct);
    captureToolBar->addAction(stopAct);

    comPortToolBar = addToolBar(tr("&ComPort"));
    comPortToolBar->addWidget(&comPortCombo);
    comPortToolBar->addAction(refreshAct);

    playbackToolBar = addToolBar(tr("&Playback"));
    playbackToolBar->addAction(logAct);
    playbackToolBar->addAction(fileOpenAct);
    playbackToolBar->addAction(playAct);

    helpToolBar = addToolBar(tr("&Help"));
    helpToolBar->addAction(settingsAct);
    helpToolBar->addAction(helpAct);
    helpToolBar->addAction(aboutAct);

    captureToolBar->setObjectName(QStringLiteral("captureToolBar"));
    comPortToolBar->setObjectName(QStringLiteral("comPortToolBar"));
    playbackToolBar->setObjectName(QStringLiteral("playbackToolBar"));
    helpToolBar->setObjectName(QStringLiteral("helpToolBar"));
    // Screen readers name a toolbar by its title, which carries a mnemonic marker.
    for (QToolBar *toolBar : {captureToolBar, comPortToolBar, playbackToolBar, helpToolBar}) {
        toolBar->setAccessibleName(tr("%1 toolbar").arg(toolBar->windowTitle().remove(u'&')));
    }
    comPortCombo.setAccessibleName(tr("Serial port"));
}

void MainWindow::createNodeList()
{
    nodeListDock
        = new NodeListDock(&m_session->model(), &m_session->history(), &m_session->notes(), this);
    // The list and details run the window's full height; docks at the bottom stay under the graph.
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, nodeListDock);
    nodeDetailsDock = new NodeDetailsDock(&m_session->model(), &m_session->history(),
                                          nodeListDock->listModel(), this);
    splitDockWidget(nodeListDock, nodeDetailsDock, Qt::Vertical);
    // Wide enough for the list's first columns.
    resizeDocks({nodeListDock}, {fontMetrics().averageCharWidth() * 60}, Qt::Horizontal);
    connect(nodeListDock, &NodeListDock::nodePicked, networkView, &NetworkView::showNode);
    connect(nodeListDock, &NodeListDock::nodePicked, nodeDetailsDock, &NodeDetailsDock::showNode);
    connect(networkView, &NetworkView::selectedNodeChanged, this, [this](int address) {
        if (address >= 0)
            nodeListDock->showNode(quint16(address));
        nodeDetailsDock->showNode(address);
    });
}

void MainWindow::createMenus()
{
    quitAct = new QAction(tr("&Quit"), this);
    quitAct->setShortcut(QKeySequence::Quit);
    quitAct->setMenuRole(QAction::QuitRole);
    connect(quitAct, &QAction::triggered, this, &QWidget::close);
    clearGraphAct = new QAction(tr("C&lear graph"), this);
    clearGraphAct->setToolTip(
        tr("Remove every node but the sink (while nothing is captured or played)"));
    connect(clearGraphAct, &QAction::triggered, m_session, &MonitorSession::clearNetwork);

    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(fileOpenAct);
    QAction *openFolderAct
        = file->addAction(tr("Open log f&older…"), this, &MainWindow::showLogFolderDialog);
    openFolderAct->setToolTip(tr("Play every log in a folder as one timeline, day after day"));
    recentLogsMenu = file->addMenu(tr("&Recent logs"));
    connect(recentLogsMenu, &QMenu::aboutToShow, this, &MainWindow::fillRecentLogs);
    // Beside the log it plays; in the Capture menu its P would be Pause's.
    file->addAction(playAct);
    file->addAction(logAct);
    remoteAct = file->addAction(tr("&Watch remote sites…"), this, &MainWindow::showRemoteSites);
    remoteAct->setToolTip(
        tr("Watch the networks other monitors publish to an MQTT broker, each in a tab"));
    QMenu *exports = file->addMenu(tr("&Export"));
    exports->addAction(tr("Graph as &PNG..."), this, &MainWindow::exportGraphPng);
    exports->addAction(tr("Graph as &SVG..."), this, &MainWindow::exportGraphSvg);
    exports->addAction(tr("Node list as &CSV..."), this, &MainWindow::exportNodeListCsv);
    exports->addAction(tr("Node list as &JSON..."), this, &MainWindow::exportNodeListJson);
    exports->addAction(tr("Tree as Graphviz &DOT..."), this, &MainWindow::exportTreeDot);
    file->addAction(tr("&Import names…"), this, &MainWindow::importNames);
    file->addAction(tr("Export &names…"), this, &MainWindow::exportNames);
    file->addSeparator();
    file->addAction(settingsAct);
    file->addSeparator();
    file->addAction(quitAct);

    QMenu *capture = menuBar()->addMenu(tr("&Capture"));
    capture->addAction(captureAct);
    capture->addAction(pauseAct);
    capture->addAction(stopAct);
    capture->addSeparator();
    capture->addAction(refreshAct);

    QMenu *view = menuBar()->addMenu(tr("&View"));
    viewMenu = view;
    QAction *nodeList = nodeListDock->toggleViewAction();
    nodeList->setText(tr("&Node list"));
    view->addAction(nodeList);
    QAction *details = nodeDetailsDock->toggleViewAction();
    details->setText(tr("Node &details"));
    view->addAction(details);
    QAction *alerts = alertsDock->toggleViewAction();
    alerts->setText(tr("&Alerts"));
    view->addAction(alerts);
    view->addAction(tr("&What changed…"), this, &MainWindow::showCompareDock);
    view->addSeparator();
    view->addAction(networkView->fitAction());
    createColourMenu(view->addMenu(tr("&Colours")));
    view->addSeparator();
    view->addAction(clearGraphAct);
    view->addAction(tr("Clear l&ost nodes"), &m_session->model(), &NetworkModel::clearLostNodes);
    QAction *fullScreen = view->addAction(tr("&Full screen"), this, &MainWindow::toggleFullscreen);
    // The window-wide shortcut owns the key; the menu only names it.
    fullScreen->setShortcut(fullScreenShortcut->key());
    fullScreen->setShortcutContext(Qt::WidgetShortcut);

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->addAction(helpAct);
    help->addAction(aboutAct);
}

void MainWindow::createColourMenu(QMenu *menu)
{
    auto *group = new QActionGroup(menu);
    const struct
    {
        const char *text;
        ColourScheme scheme;
    } choices[] = {
        {QT_TR_NOOP("Follow the desk&top"), ColourScheme::Desktop},
        {QT_TR_NOOP("&Light"), ColourScheme::Light},
        {QT_TR_NOOP("&Dark"), ColourScheme::Dark},
    };
    const ColourScheme stored = m_settings->display().colourScheme;
    for (const auto &choice : choices) {
        QAction *action = menu->addAction(tr(choice.text));
        action->setCheckable(true);
        action->setChecked(choice.scheme == stored);
        action->setData(int(choice.scheme));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, scheme = choice.scheme] {
            DisplaySettings display = m_settings->display();
            display.colourScheme = scheme;
            m_settings->setDisplay(display);
        });
    }
}

void MainWindow::applyDisplay(const DisplaySettings &display)
{
    networkView->setColourScheme(display.colourScheme);
    networkView->setCelsius(display.tempInCelsius);
    nodeListDock->listModel()->setFahrenheit(!display.tempInCelsius);
    for (const SitePane &pane : std::as_const(m_sitePanes)) {
        pane.view->setColourScheme(display.colourScheme);
        pane.view->setCelsius(display.tempInCelsius);
        pane.list->listModel()->setFahrenheit(!display.tempInCelsius);
    }
}

QList<QLabel *> MainWindow::statusFields() const
{
    return {stateLabel, connectionLabel, packetsLabel, lastPacketLabel, profileLabel};
}

void MainWindow::measureStatusFields()
{
    if (m_statusFieldsMeasured)
        return;
    m_statusFieldsMeasured = true;
    // None narrower than the longest text it shows, laid out as the field lays it out: a large
    // font or a narrow window keeps every field's text whole. Laying out the rich texts costs
    // nothing the user waits for once the first frame is up.
    const QString longest[] = {
        tr("<p style=\"font-weight:bold\">PLAYBACK</p>"),
        tr("Connected but no response"),
        tr("Packets: %1").arg(9999999),
        QTime(0, 0).toString(tr("'Last packet:' hh:mm:ss")),
        tr("Profile: <b>ZigBee PRO(2)</b>"),
    };
    const QList<QLabel *> fields = statusFields();
    for (int i = 0; i < fields.size(); ++i) {
        QLabel *field = fields.at(i);
        const QString shown = field->text();
        field->setText(longest[i]);
        field->setMinimumWidth(field->minimumSizeHint().width());
        field->setText(shown);
    }
    // The fields sit in a row inside the status bar's layout, which learns of their new widths
    // only once it is worked out again.
    statusBar()->layout()->activate();
    keepWindowWideEnough();
}

void MainWindow::keepWindowWideEnough()
{
    // No narrower than its status fields and toolbars need at the desktop's font.
    setMinimumWidth(std::max(
        {minimumWidth(), minimumSizeHint().width(), statusBar()->minimumSizeHint().width()}));
}

void MainWindow::createStatusBar()
{
    // The fields share the width equally; their least widths are set once the first frame is
    // painted (measureStatusFields()), as the first frame shows none of their texts yet.
    const auto addField = [this](QLabel *&field, const char *name) {
        field = new QLabel(QStringLiteral("-"));
        field->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        field->setMargin(3);
        field->setAccessibleName(tr(name));
        statusBar()->addWidget(field, 1);
    };
    addField(stateLabel, QT_TR_NOOP("Capture state"));
    addField(connectionLabel, QT_TR_NOOP("Connection"));
    addField(packetsLabel, QT_TR_NOOP("Packets"));
    addField(lastPacketLabel, QT_TR_NOOP("Last packet"));
    addField(profileLabel, QT_TR_NOOP("Stack profile"));
    // Each in a box of its own, so that the five fields stay the status bar's own labels; hidden
    // until there is something to say.
    const auto boxed = [](QLabel *label, const char *name, const char *accessibleName) {
        auto *box = new QWidget;
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        label->setParent(box);
        label->setObjectName(QLatin1String(name));
        label->setAccessibleName(tr(accessibleName));
        layout->addWidget(label);
        box->hide();
        return box;
    };
    logAlert = new QLabel;
    statusBar()->addPermanentWidget(boxed(logAlert, "logAlert", QT_TR_NOOP("Log alert")));
    // Shows while a log is written.
    logFileLabel = new QLabel;
    statusBar()->addPermanentWidget(boxed(logFileLabel, "logFileLabel", QT_TR_NOOP("Log file")));
    // In the capture's fields' place while a site's tab is shown.
    remoteLinkLabel = new ElidingLabel;
    remoteLinkLabel->setMargin(3);
    statusBar()->addWidget(boxed(remoteLinkLabel, "remoteLinkLabel", QT_TR_NOOP("Remote site")), 5);
}

void MainWindow::updateStateDisplay()
{
    const MonitorSession::State state = m_session->state();
    const bool idle
        = state == MonitorSession::State::Stopped || state == MonitorSession::State::NotStarted;
    const bool online = state == MonitorSession::State::Online;
    playAct->setEnabled(idle && m_session->hasPlaybackFile());
    captureAct->setEnabled(idle);
    pauseAct->setEnabled(online || state == MonitorSession::State::Playback);
    stopAct->setEnabled(!idle);
    comPortCombo.setEnabled(idle);
    refreshAct->setEnabled(idle);
    publishing->follow(online, m_session->networkIdentity());
    fileOpenAct->setEnabled(idle);
    logAct->setEnabled(idle);
    // A greyed-out command says why.
    logAct->setToolTip(idle ? tr("Start logging to file")
                            : tr("Start logging to file (while nothing is captured or played)"));
    clearGraphAct->setEnabled(idle);
    logFileLabel->parentWidget()->setVisible(m_session->isLogging());
    followPlaybackState();
    followHistoryStore();

    networkView->setOnline(online);
    switch (state) {
    case MonitorSession::State::Stopped:
        stateLabel->setText(tr("<p>STOPPED</p>"));
        networkView->setBackgroundColour(Qt::gray);
        break;
    case MonitorSession::State::Online:
        stateLabel->setText(tr("<p style=\"color:green; font-weight:bold\">ONLINE</p>"));
        networkView->setBackgroundColour(Qt::darkCyan);
        break;
    case MonitorSession::State::Playback:
        stateLabel->setText(tr("<p style=\"color:blue; font-weight:bold\">PLAYBACK</p>"));
        networkView->setBackgroundColour(Qt::darkBlue);
        break;
    case MonitorSession::State::NotStarted:
        break;
    }
}
