#include "mainwindow.h"

#include "alertsdock.h"

#include "alerts/alertdelivery.h"
#include "alerts/alertmonitor.h"
#include "dongle/iohandler.h"
#include "dongle/packetdispatcher.h"

#include <QSettings>
#include <QStatusBar>
#include <QTimer>

void MainWindow::createAlerts()
{
    alertMonitor = new AlertMonitor(networkModel, this);
    alertsDock = new AlertsDock(this);
    // Below the graph, in sight: an alert that needs a tab opened first goes unseen.
    addDockWidget(Qt::BottomDockWidgetArea, alertsDock);
    resizeDocks({alertsDock}, {fontMetrics().height() * 8}, Qt::Vertical);
    connect(alertMonitor, &AlertMonitor::alertRaised, alertsDock, &AlertsDock::addAlert);
    alertDelivery = new AlertDelivery(this);
    connect(alertMonitor, &AlertMonitor::alertRaised, alertDelivery, &AlertDelivery::deliver);
    connect(alertDelivery, &AlertDelivery::problem, this,
            [this](const QString &text) { statusBar()->showMessage(text, 10000); });
    const auto packet = [this] { alertMonitor->packetReceived(); };
    connect(packetDispatcher, &PacketDispatcher::dataReceived, alertMonitor, packet);
    connect(packetDispatcher, &PacketDispatcher::pingReceived, alertMonitor, packet);
    connect(packetDispatcher, &PacketDispatcher::unknownMessage, alertMonitor, packet);
    connect(ioHandler, &IoHandler::lineLost, alertMonitor,
            [this] { alertMonitor->dongleLost(tr("The line to the dongle was lost.")); });
    auto *ticks = new QTimer(this);
    connect(ticks, &QTimer::timeout, alertMonitor, &AlertMonitor::tick);
    ticks->start(1000);
    applyAlertSettings();
}

void MainWindow::applyAlertSettings()
{
    const AlertSettings settings = AlertSettings::load();
    alertMonitor->setSettings(settings);
    alertDelivery->setNotifying(settings.notify);
    alertDelivery->setCommand(settings.command);
    alertMonitor->setRemovalInterval(
        1000 * qint64(QSettings().value(QStringLiteral("NodeTimeout"), 20).toInt()));
}

// Called whenever the capture state changes, before a playback's first report is handled.
void MainWindow::followStateWithAlerts()
{
    alertMonitor->setReplaying(captureState == Playback);
    if ((captureState == Online) != alertMonitor->isCapturing())
        alertMonitor->setCapturing(captureState == Online);
}
