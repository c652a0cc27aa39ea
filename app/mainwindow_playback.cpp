#include "mainwindow.h"

#include "playbackbar.h"

#include "graph/networkview.h"
#include "settings/windowsettings.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr qint64 BigLogBytes = 4 * 1024 * 1024;

// The local files and folders a drag carries; nothing when any of it is not local.
QStringList draggedFiles(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    QStringList files;
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}
} // namespace

void MainWindow::createPlaybackBar()
{
    // The bar itself is hidden until a log is opened, and made after the first frame.
    auto *centre = new QWidget;
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(networkTabs);
    layout->addWidget(graphStack, 1);
    setCentralWidget(centre);
    connect(m_session, &MonitorSession::playbackPausedChanged, this,
            &MainWindow::followPlaybackState);
    // Made before the session reads the log's span, which the bar shows.
    connect(m_session, &MonitorSession::playbackFileChanged, this, [this](const LogSet &logs) {
        makePlaybackBar();
        playbackBar->setLogs(logs);
    });
    setAcceptDrops(true);
}

bool MainWindow::tellOpenRefused(MonitorSession::OpenLogResult result, const QString &notALog,
                                 const QString &reasons)
{
    switch (result) {
    case MonitorSession::OpenLogResult::CaptureRunning:
        QMessageBox::warning(this, tr("Open log file"),
                             tr("A capture is running. Stop it before you open a log."));
        return false;
    case MonitorSession::OpenLogResult::NotALog: {
        QMessageBox box(QMessageBox::Warning, tr("Open log file"), notALog, QMessageBox::Ok, this);
        box.setInformativeText(reasons);
        box.exec();
        return false;
    }
    case MonitorSession::OpenLogResult::Opened:
        break;
    }
    return true;
}

bool MainWindow::openLog(const QString &fileName, bool play)
{
    LogFileCheck check;
    if (!tellOpenRefused(m_session->openLog(fileName, play, &check),
                         tr("This file cannot be played."), check.reason))
        return false;
    RecentLogs::remember(fileName);
    return true;
}

bool MainWindow::openLogs(const QStringList &paths, bool play)
{
    // One file is opened as it always was: what is wrong with it is the whole answer.
    if (paths.size() == 1 && !QFileInfo(paths.first()).isDir())
        return openLog(paths.first(), play);
    LogSet found;
    const MonitorSession::OpenLogResult result = m_session->openLogs(paths, play, &found);
    QStringList reasons;
    for (const LogSet::Skipped &skipped : found.skipped())
        reasons << skipped.reason;
    if (!tellOpenRefused(result, tr("None of these files can be played."), reasons.join(u'\n')))
        return false;
    // What was passed over is said without holding up the playback, which goes on without it.
    if (!reasons.isEmpty()) {
        auto *box = new QMessageBox(
            QMessageBox::Information, tr("Open log file"),
            tr("%n file(s) passed over: not packet logs.", nullptr, int(reasons.size())),
            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("skippedLogsMessage"));
        box->setInformativeText(reasons.join(u'\n'));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    }
    // A folder is opened again as a folder; a hand-picked set of files is not kept.
    if (!found.source().isEmpty())
        RecentLogs::remember(found.source());
    return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!draggedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QStringList files = draggedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    openLogs(files, true);
}

void MainWindow::fillRecentLogs()
{
    recentLogsMenu->clear();
    const QStringList recent = RecentLogs::list();
    for (int i = 0; i < recent.size(); ++i) {
        const QString path = recent.at(i);
        QAction *action = recentLogsMenu->addAction(
            tr("&%1 %2").arg((i + 1) % 10).arg(QFileInfo(path).fileName()), this,
            [this, path] { openLogs({path}, true); });
        action->setToolTip(path);
    }
    if (recent.isEmpty())
        recentLogsMenu->addAction(tr("No logs opened yet"))->setEnabled(false);
}

void MainWindow::makePlaybackBar()
{
    if (playbackBar)
        return;
    playbackBar = new PlaybackBar;
    playbackBar->hide();
    centralWidget()->layout()->addWidget(playbackBar);
    connect(m_session, &MonitorSession::playbackSpanChanged, playbackBar, &PlaybackBar::setSpan);
    connect(m_session, &MonitorSession::playbackPositionChanged, playbackBar,
            &PlaybackBar::setPosition);
    connect(m_session, &MonitorSession::playbackSpeedChanged, playbackBar, &PlaybackBar::setSpeed);
    connect(playbackBar, &PlaybackBar::playPauseClicked, m_session,
            &MonitorSession::togglePlaybackPause);
    connect(playbackBar, &PlaybackBar::stepClicked, m_session, &MonitorSession::stepPlayback);
    connect(playbackBar, &PlaybackBar::speedChosen, m_session, &MonitorSession::setPlaybackSpeed);
    connect(playbackBar, &PlaybackBar::seekRequested, m_session, &MonitorSession::seekPlayback);
    followPlaybackState();

    // The indexing progress stands first after the status fields and the remote site's field;
    // even hidden, the status bar measures it whenever its fields change, so it comes with the
    // playback bar.
    logIndexProgress = new QProgressBar;
    logIndexProgress->setRange(0, 1000);
    logIndexProgress->setMaximumWidth(160);
    logIndexProgress->setFormat(tr("Indexing %p%"));
    logIndexProgress->setAccessibleName(tr("Log indexing progress"));
    logIndexProgress->hide();
    statusBar()->insertPermanentWidget(int(statusFields().size()) + 1, logIndexProgress);
    // A month of logs takes a while to index the first time; seeks work without the index,
    // replaying from the start.
    stopIndexingButton = new QToolButton;
    stopIndexingButton->setObjectName(QStringLiteral("stopIndexing"));
    stopIndexingButton->setText(tr("Stop"));
    stopIndexingButton->setToolTip(
        tr("Stop indexing the logs: seeks then replay them from their start"));
    stopIndexingButton->setAutoRaise(true);
    stopIndexingButton->hide();
    statusBar()->insertPermanentWidget(int(statusFields().size()) + 2, stopIndexingButton);
    connect(stopIndexingButton, &QToolButton::clicked, this,
            [this] { m_session->playback().indexBuilder().cancel(); });
    connect(m_session, &MonitorSession::indexFinished, stopIndexingButton, &QWidget::hide);
    connect(m_session, &MonitorSession::indexProgressed, this, [this](qint64 done, qint64 total) {
        // A small log is read before a bar would be worth showing.
        if (total < BigLogBytes)
            return;
        logIndexProgress->setValue(int(total > 0 ? done * 1000 / total : 0));
        logIndexProgress->show();
        stopIndexingButton->show();
    });
    connect(m_session, &MonitorSession::indexFinished, logIndexProgress, &QWidget::hide);
}

void MainWindow::followPlaybackState()
{
    const MonitorSession::State state = m_session->state();
    if (recentLogsMenu)
        recentLogsMenu->setEnabled(state != MonitorSession::State::Online);
    // Not made yet: no log has been opened, so there is nothing for it to show.
    if (!playbackBar)
        return;
    // The log plays in this monitor's network: a site's tab has no bar.
    playbackBar->setVisible(m_session->hasPlaybackFile() && m_shownTab == 0);
    playbackBar->setEnabled(state != MonitorSession::State::Online);
    playbackBar->setPlaying(state == MonitorSession::State::Playback
                            && !m_session->isPlaybackPaused());
}
