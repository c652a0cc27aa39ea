#include "mainwindow.h"

#include "settingswindow.h"
#include "windowpublishing.h"

#include "graph/networkview.h"
#include "settings/monitorsettings.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QUrl>

void MainWindow::showLogDialog()
{
    const QString fileName = QFileDialog::getSaveFileName(
        this, tr("Open log file"), QStringLiteral("Kelvaro.log"), tr("Log Files (*.log)"));
    if (!fileName.isEmpty())
        m_session->startLogging(fileName);
}

void MainWindow::showPlaybackDialog()
{
    // Several files are played as one timeline, in the order of their logged dates.
    const QStringList fileNames = QFileDialog::getOpenFileNames(
        this, tr("Open log file"), QStringLiteral("."), tr("Log Files (*.log)"));
    if (!fileNames.isEmpty())
        openLogs(fileNames, false);
}

void MainWindow::showLogFolderDialog()
{
    const QString folder
        = QFileDialog::getExistingDirectory(this, tr("Open a folder of logs"), QStringLiteral("."));
    if (!folder.isEmpty())
        openLogs({folder}, false);
}

void MainWindow::showHelpInfo()
{
    // Beside the program's folder in a build tree; in the documents folder once installed.
    const QString path = exeDir + QStringLiteral("/../") + windowProfile.helpFile;
    const QString installedPath
        = exeDir + QStringLiteral("/" KELVARO_GUIDE_DIR_FROM_BIN "/") + windowProfile.helpFile;
    for (const QString &candidate : {path, installedPath}) {
        if (QFile::exists(candidate)) {
            openOrShowWhere(QUrl::fromLocalFile(candidate), tr("the user's guide"),
                            QDir::cleanPath(candidate));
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
    QMessageBox box;
    // The logo drawn for the screen's pixel ratio, so that it stays sharp on a HiDPI screen.
    const bool doubled = box.devicePixelRatio() > 1;
    QImage logo(doubled ? QStringLiteral(":/images/orvitek_logo_red@2x.png")
                        : QStringLiteral(":/images/orvitek_logo_red.png"));
    logo.setDevicePixelRatio(doubled ? 2 : 1);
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
    // The box's own link handling fails silently without a browser.
    const QList<QLabel *> labels = box.findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (!label->openExternalLinks())
            continue;
        label->setOpenExternalLinks(false);
        connect(label, &QLabel::linkActivated, this, [this](const QString &link) {
            openOrShowWhere(QUrl(link), tr("the web site"), link);
        });
    }
    box.exec();
}

void MainWindow::openOrShowWhere(const QUrl &url, const QString &what, const QString &where)
{
    const bool opened = urlOpener ? urlOpener(url) : QDesktopServices::openUrl(url);
    if (opened)
        return;
    QMessageBox box;
    box.setWindowTitle(tr("Nothing to open it with"));
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.setText(
        tr("No program on this computer could open %1. Open it yourself:\n%2").arg(what, where));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void MainWindow::showSettings()
{
    SettingsWindow dialog(nullptr);
    if (dialog.exec() != 0)
        return;
    publishing->applySettings();
    applyAlertSettings();
    // What the dialog stored reaches the session, the graph and the list as changes.
    m_settings->reload();
}

void MainWindow::toggleFullscreen()
{
    setWindowState(isFullScreen() ? Qt::WindowNoState : Qt::WindowFullScreen);
}

void MainWindow::escapeToggle()
{
    // A focused subtree ends first; full screen is left only when nothing is focused.
    if (networkView->focusedNode() >= 0) {
        networkView->focusSubtree(-1);
        return;
    }
    if (isFullScreen())
        setWindowState(Qt::WindowNoState);
}
