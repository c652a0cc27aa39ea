#include "mainwindow.h"

#include "playbackbar.h"

#include "dongle/logcheck.h"
#include "dongle/playbackhandler.h"
#include "graph/networkview.h"
#include "inspect/nodehistory.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"
#include "nodelistdock.h"
#include "seek/logindexbuilder.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QSettings>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
const QString RecentLogsKey = QStringLiteral("RecentLogs");
constexpr qint64 BigLogBytes = 4 * 1024 * 1024;
constexpr int RecentLogsKept = 10;

// The one local file a drag carries, or nothing.
QString draggedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1
        || !mime->urls().first().isLocalFile())
        return {};
    return mime->urls().first().toLocalFile();
}
} // namespace

void MainWindow::createPlaybackBar()
{
    // The bar itself is hidden until a log is opened, and made after the first frame.
    auto *centre = new QWidget;
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(networkView, 1);
    setCentralWidget(centre);
    connect(playbackHandler, &PlaybackHandler::pausedChanged, this,
            &MainWindow::followPlaybackState);
    setAcceptDrops(true);

    logIndexBuilder = new LogIndexBuilder(this);
    playbackHandler->setSeekShortcut([this](const QString &fileName, qint64 timelinePosition) {
        return seekThroughIndex(fileName, timelinePosition);
    });
}

bool MainWindow::openLog(const QString &fileName, bool play)
{
    if (captureState == Online) {
        QMessageBox::warning(this, tr("Open log file"),
                             tr("A capture is running. Stop it before you open a log."));
        return false;
    }
    const LogFileCheck check = checkLogFile(fileName);
    if (!check.isLog()) {
        QMessageBox box(QMessageBox::Warning, tr("Open log file"),
                        tr("This file cannot be played."), QMessageBox::Ok, this);
        box.setInformativeText(check.reason);
        box.exec();
        return false;
    }
    if (captureState == Playback) {
        // The end of this run arrives after the next has begun, and is not told.
        playbackHandler->stop();
        captureState = Stopped;
    }
    // Before the handler reads the log's span, which the bar shows.
    makePlaybackBar();
    playbackHandler->setFileName(fileName);
    LogIndex::Options indexOptions;
    indexOptions.sharedProfile = quint16(networkModel->profile().code);
    logIndexBuilder->build(fileName, indexOptions);
    playbackFileSet = true;
    // A log records no dongle identity: its pins go by the file's name.
    playbackName = QFileInfo(fileName).fileName();
    playbackBar->setFileName(fileName);
    rememberRecentLog(fileName);
    updateStateDisplay();
    if (play) {
        // Another log's network is no part of this one.
        removeAllNodes();
        startPlayback();
    }
    return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!draggedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QString fileName = draggedFile(event->mimeData());
    if (fileName.isEmpty())
        return;
    event->acceptProposedAction();
    openLog(fileName, true);
}

void MainWindow::rememberRecentLog(const QString &fileName)
{
    QSettings settings;
    QStringList recent = settings.value(RecentLogsKey).toStringList();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    recent.removeAll(path);
    recent.prepend(path);
    settings.setValue(RecentLogsKey, recent.mid(0, RecentLogsKept));
}

void MainWindow::fillRecentLogs()
{
    recentLogsMenu->clear();
    const QStringList recent = QSettings().value(RecentLogsKey).toStringList();
    for (int i = 0; i < recent.size(); ++i) {
        const QString path = recent.at(i);
        QAction *action = recentLogsMenu->addAction(
            tr("&%1 %2").arg((i + 1) % 10).arg(QFileInfo(path).fileName()), this,
            [this, path] { openLog(path, true); });
        action->setToolTip(path);
    }
    if (recent.isEmpty())
        recentLogsMenu->addAction(tr("No logs opened yet"))->setEnabled(false);
}

void MainWindow::enterPlayback()
{
    networkNotes->setNetworkIdentity(QStringLiteral("log:") + playbackName);
    packetCount = 0;
    captureState = Playback;
    updateStateDisplay();
}

void MainWindow::togglePlaybackPause()
{
    if (captureState == Playback) {
        playbackHandler->setPaused(!playbackHandler->isPaused());
        return;
    }
    if (!playbackFileSet || captureState == Online)
        return;
    // A log played to its end or stopped plays again from its start, at the speed chosen.
    playFromStart(false);
}

void MainWindow::stepPlayback()
{
    if (captureState != Playback) {
        if (!playbackFileSet || captureState == Online)
            return;
        playFromStart(true);
    }
    playbackHandler->step();
}

void MainWindow::playFromStart(bool paused)
{
    if (clearOnPlayback)
        removeAllNodes();
    playbackHandler->setPaused(paused);
    playbackHandler->start();
    enterPlayback();
}

void MainWindow::seekPlayback(qint64 timelinePosition)
{
    if (!playbackFileSet || captureState == Online)
        return;
    // A stopped log being scrubbed stays where it is put. The state changes first: what the
    // seek replays raises only replayed alerts.
    if (captureState != Playback) {
        playbackHandler->setPaused(true);
        enterPlayback();
    }
    playbackHandler->seek(timelinePosition);
}

std::optional<PlaybackResume> MainWindow::seekThroughIndex(const QString &fileName,
                                                           qint64 timelinePosition)
{
    // With the log's index the model starts from the nearest checkpoint, not from the start.
    const std::shared_ptr<const LogIndex> index = logIndexBuilder->index();
    if (!index || logIndexBuilder->fileName() != fileName)
        return std::nullopt;
    QFile log(fileName);
    if (!log.open(QIODevice::ReadOnly))
        return std::nullopt;
    const LogIndex::Resume resume
        = index->seek(&log, timelinePosition, *networkModel, nodeListDock->history());
    return PlaybackResume {resume.offset, resume.timeline};
}

void MainWindow::makePlaybackBar()
{
    if (playbackBar)
        return;
    playbackBar = new PlaybackBar;
    playbackBar->hide();
    centralWidget()->layout()->addWidget(playbackBar);
    connect(playbackHandler, &PlaybackHandler::spanChanged, playbackBar, &PlaybackBar::setSpan);
    connect(playbackHandler, &PlaybackHandler::positionChanged, playbackBar,
            &PlaybackBar::setPosition);
    connect(playbackBar, &PlaybackBar::playPauseClicked, this, &MainWindow::togglePlaybackPause);
    connect(playbackBar, &PlaybackBar::stepClicked, this, &MainWindow::stepPlayback);
    connect(playbackBar, &PlaybackBar::speedChosen, playbackHandler, &PlaybackHandler::setSpeed);
    connect(playbackBar, &PlaybackBar::seekRequested, this, &MainWindow::seekPlayback);
    followPlaybackState();

    // The indexing progress stands first after the status fields; even hidden, the status bar
    // measures it whenever its fields change, so it comes with the playback bar.
    logIndexProgress = new QProgressBar;
    logIndexProgress->setRange(0, 1000);
    logIndexProgress->setMaximumWidth(160);
    logIndexProgress->setFormat(tr("Indexing %p%"));
    logIndexProgress->setAccessibleName(tr("Log indexing progress"));
    logIndexProgress->hide();
    statusBar()->insertPermanentWidget(int(statusFields().size()), logIndexProgress);
    connect(logIndexBuilder, &LogIndexBuilder::progressed, this, [this](qint64 done, qint64 total) {
        // A small log is read before a bar would be worth showing.
        if (total < BigLogBytes)
            return;
        logIndexProgress->setValue(int(total > 0 ? done * 1000 / total : 0));
        logIndexProgress->show();
    });
    connect(logIndexBuilder, &LogIndexBuilder::finished, logIndexProgress, &QWidget::hide);
}

void MainWindow::followPlaybackState()
{
    if (recentLogsMenu)
        recentLogsMenu->setEnabled(captureState != Online);
    // Not made yet: no log has been opened, so there is nothing for it to show.
    if (!playbackBar)
        return;
    playbackBar->setVisible(playbackFileSet);
    playbackBar->setEnabled(captureState != Online);
    playbackBar->setPlaying(captureState == Playback && !playbackHandler->isPaused());
}
