#include "mainwindow.h"

#include "alertsdock.h"

#include "alerts/alertdelivery.h"

#include <QStatusBar>

void MainWindow::createAlerts()
{
    alertsDock = new AlertsDock(this);
    // Below the graph, in sight: an alert that needs a tab opened first goes unseen.
    addDockWidget(Qt::BottomDockWidgetArea, alertsDock);
    resizeDocks({alertsDock}, {fontMetrics().height() * 8}, Qt::Vertical);
    alertDelivery = new AlertDelivery(this);
    connect(&m_session->alerts(), &AlertMonitor::alertRaised, this, [this](const Alert &alert) {
        alertsDock->addAlert(alert);
        alertDelivery->deliver(alert);
    });
    connect(alertDelivery, &AlertDelivery::problem, this,
            [this](const QString &text) { statusBar()->showMessage(text, 10000); });
    applyAlertSettings();
}

void MainWindow::applyAlertSettings()
{
    const AlertSettings settings = AlertSettings::load();
    m_session->setAlertSettings(settings);
    alertDelivery->setNotifying(settings.notify);
    // The dialog refuses such a line; one written into the settings file by hand is told here.
    if (const CommandWords command = alertDelivery->setCommand(settings.command); !command)
        statusBar()->showMessage(tr("Alert command not run: %1").arg(command.error), 10000);
}
