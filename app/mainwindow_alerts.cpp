#include "mainwindow.h"

#include "alertsdock.h"
#include "nodelistdock.h"

#include "alerts/alertdelivery.h"
#include "alerts/alertmonitor.h"
#include "dongle/iohandler.h"
#include "dongle/packetdispatcher.h"
#include "inspect/nodelistmodel.h"

#include <QSettings>
#include <QStatusBar>
#include <QTimer>

void MainWindow::createAlerts()
{
    alertMonitor = new AlertMonitor(networkModel, networkNotes, this);
    alertsDock = new AlertsDock(this);
    // Below the graph, in sight: an alert that needs a tab opened first goes unseen.
    addDockWidget(Qt::BottomDockWidgetArea, alertsDock);
    resizeDocks({alertsDock}, {fontMetrics().height() * 8}, Qt::Vertical);
    alertDelivery = new AlertDelivery(this);
    connect(alertMonitor, &AlertMonitor::alertRaised, this, [this](const Alert &alert) {
        alertsDock->addAlert(alert);
        alertDelivery->deliver(alert);
    });
    connect(alertDelivery, &AlertDelivery::problem, this,
            [this](const QString &text) { statusBar()->showMessage(text, 10000); });
    const auto packet = [this] { alertMonitor->packetReceived(); };
    connect(packetDispatcher, &PacketDispatcher::dataReceived, alertMonitor, packet);
    connect(packetDispatcher, &PacketDispatcher::pingReceived, alertMonitor, packet);
    connect(packetDispatcher, &PacketDispatcher::unknownMessage, alertMonitor, packet);
    connect(ioHandler, &IoHandler::lineLost, alertMonitor,
            [this] { alertMonitor->dongleLost(tr("The line to the dongle was lost.")); });
    auto *ticks = new QTimer(this);
    // A stopped graph is being studied: its nodes age, but nothing is happening to them.
    connect(ticks, &QTimer::timeout, alertMonitor, [this] {
        if (captureState == Online || captureState == Playback)
            alertMonitor->tick();
    });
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
    networkModel->setKeepSilentNodes(
        QSettings().value(QStringLiteral("KeepSilentNodes"), false).toBool());
}

// Called whenever the capture state changes, before a playback's first report is handled.
void MainWindow::followStateWithAlerts()
{
    const bool replaying = captureState == Playback;
    // What the log's end left silent is told as the log's, before the playback is over.
    if (alertMonitor->isReplaying() && !replaying)
        alertMonitor->tick();
    alertMonitor->setReplaying(replaying);
    if ((captureState == Online) != alertMonitor->isCapturing())
        alertMonitor->setCapturing(captureState == Online);
}
