#include "mainwindow.h"

#include "dongle/loghandler.h"
#include "dongle/playbackhandler.h"
#include "network/networkview.h"
#include "network/nodedb.h"
#include "settingswindow.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QSettings>
#include <QUrl>

void MainWindow::showLogDialog()
{
    const QString fileName = QFileDialog::getSaveFileName(
        this, tr("Open log file"), QStringLiteral("Kelvaro.log"), tr("Log Files (*.log)"));
    if (fileName.isEmpty())
        return;
    logHandler->startLogging(fileName);
    logEnabled = true;
    updateStateDisplay();
}

void MainWindow::showPlaybackDialog()
{
    const QString fileName = QFileDialog::getOpenFileName(
        this, tr("Open log file"), QStringLiteral("."), tr("Log Files (*.log)"));
    if (fileName.isEmpty())
        return;
    playbackHandler->setFileName(fileName);
    playbackFileSet = true;
    updateStateDisplay();
}

void MainWindow::startPlayback()
{
    if (clearOnPlayback)
        removeAllNodes();
    playbackHandler->start();
    packetCount = 0;
    captureState = Playback;
    updateStateDisplay();
}

void MainWindow::stopPlayback()
{
    playbackHandler->stop();
    captureState = Stopped;
    updateStateDisplay();
}

void MainWindow::removeAllNodes()
{
    networkView->removeAllNodeItems();
    NodeDb::clearNodes();
}

void MainWindow::showHelpInfo()
{
    // Beside the program's folder in a build tree; in the documents folder once installed.
    const QString path = exeDir + QStringLiteral("/../") + windowProfile.helpFile;
    const QString installedPath
        = exeDir + QStringLiteral("/" KELVARO_GUIDE_DIR_FROM_BIN "/") + windowProfile.helpFile;
    for (const QString &candidate : {path, installedPath}) {
        if (QFile::exists(candidate)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(candidate));
            return;
        }
    }
    QMessageBox box;
    // The path goes into rich text: a folder name holding "<" or "&" must show as it is.
    box.setText(tr("<h3>File not found!</h3><p>") + path.toHtmlEscaped() + QStringLiteral("</p>"));
    box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Cancel);
    box.exec();
}

void MainWindow::showAbout()
{
    const QImage logo(QStringLiteral(":/images/orvitek_logo_red.png"));
    QMessageBox box;
    box.setWindowTitle(tr("About ZigBee Kelvaro"));
    const QString text = QMessageBox::tr(
        "<span style=\"font-size:10pt\">Orvitek</span><br><br>"
        "<h3>ZigBee Kelvaro Ver. %1</h3>"
        "<p>Orvitek wrote this monitor for the customers of its wireless sensor kits. We make "
        "ZigBee radio dongles, sensor nodes and the tools that bring them to life, and we help "
        "with networks of every size. Find our products, guides and news on our web site:</p>"
        "<p><a href=\"https://www.orvitek.example/\">www.orvitek.example</a></p>"
        "<h3>Distribution and disclaimer</h3>"
        "<p>This program is free of charge. It is provided as it is, without any warranty of any "
        "kind. The author takes no responsibility for any damage or loss of data that its use "
        "may cause.</p>"
        "<p>Orvitek</p>");
    box.setText(text.arg(QLatin1String(KelvaroVersion)));
    const QPixmap pixmap = QPixmap::fromImage(logo);
    if (!pixmap.isNull())
        box.setIconPixmap(pixmap);
    box.addButton(QMessageBox::Ok);
    box.exec();
}

void MainWindow::showSettings()
{
    SettingsWindow dialog(nullptr);
    QSettings settings;
    const bool tempInCelsius = settings.value(QStringLiteral("TempInCelsius"), true).toBool();
    if (dialog.exec() != 0)
        return;
    networkView->startNodeTimer();
    if (settings.value(QStringLiteral("TempInCelsius"), true).toBool() != tempInCelsius)
        networkView->refreshTempUnit();
}

void MainWindow::toggleFullscreen()
{
    setWindowState(isFullScreen() ? Qt::WindowNoState : Qt::WindowFullScreen);
}

void MainWindow::escapeToggle()
{
    if (isFullScreen())
        setWindowState(Qt::WindowNoState);
}
