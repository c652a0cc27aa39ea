// The window's metrics endpoint: what a live capture shows, served to Prometheus where the
// settings say, through the metrics plugin loaded when first asked for.

#include "mainwindow.h"

#include "windowpublishing.h"

#include "graph/programplugin.h"
#include "metrics/metricsendpoint.h"
#include "settings/monitorsettings.h"

#include <QStatusBar>

// The stored settings are applied once by hand, since the signal tells only of later changes.
void MainWindow::createMetrics()
{
    applyMetricsSettings(m_settings->metrics());
    connect(m_settings, &MonitorSettings::metricsChanged, this, &MainWindow::applyMetricsSettings);
}

// Handed to the endpoint as a callback, so the figures are gathered anew at each call rather than
// kept.
MetricsSnapshot MainWindow::metricsSnapshot() const
{
    MonitorCounters counters;
    counters.packets = m_session->livePackets();
    counters.damagedFrames = m_session->damagedFrames();
    counters.logGapPackets = m_session->logGapPackets();
    counters.mqttDroppedEvents = publishing->droppedEvents();
    // Without a store there is nothing to write, and the counter keeps its initial value.
    if (!m_session->storePath().isEmpty())
        counters.storeWriteErrors = m_session->storeWriteErrors();
    return takeSnapshot(m_session->model(), m_session->notes(), publishing->monitorName(),
                        m_session->state() == MonitorSession::State::Online, counters);
}

// Switching off closes the endpoint but keeps the object, so switching on again goes straight to
// listen().
void MainWindow::applyMetricsSettings(const MetricsSettings &settings)
{
    if (!settings.enabled) {
        if (m_metrics)
            m_metrics->close();
        return;
    }
    QString problem;
    if (!m_metrics) {
        if (auto *factory = programPlugin<MetricsEndpointFactory>(
                QStringLiteral("kelvaro_metricsplugin"), problem))
            m_metrics = factory->makeEndpoint([this] { return metricsSnapshot(); });
    }
    // If the plugin did not load, m_metrics is still null and problem keeps the loader's reason.
    // Otherwise listen() replaces it, and an empty text means success.
    if (m_metrics)
        problem = m_metrics->listen(settings.listenText());
    if (!problem.isEmpty())
        statusBar()->showMessage(tr("Metrics not served: %1").arg(problem), 15000);
}
