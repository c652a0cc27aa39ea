/*
 * Keeps the current value of four settings groups and tells listeners when one changes. A setter
 * compares first and returns on an equal value, so that causes neither a write nor a signal;
 * otherwise it assigns, saves and emits. reload() compares in the same way but does not save,
 * since its values come from the store.
 */
#include "monitorsettings.h"

MonitorSettings::MonitorSettings(QObject *parent)
    : QObject(parent)
{
}

void MonitorSettings::setDisplay(const DisplaySettings &display)
{
    if (display == m_display)
        return;
    m_display = display;
    m_display.save();
    // Comes after the assignment, so a slot that calls display() gets the new group.
    emit displayChanged(m_display);
}

void MonitorSettings::setCapture(const CaptureSettings &capture)
{
    if (capture == m_capture)
        return;
    m_capture = capture;
    m_capture.save();
    emit captureChanged(m_capture);
}

void MonitorSettings::setMetrics(const MetricsSettings &metrics)
{
    if (metrics == m_metrics)
        return;
    m_metrics = metrics;
    m_metrics.save();
    emit metricsChanged(m_metrics);
}

void MonitorSettings::setStore(const StoreSettings &store)
{
    if (store == m_store)
        return;
    m_store = store;
    m_store.save();
    emit storeChanged(m_store);
}

void MonitorSettings::reload()
{
    const DisplaySettings display = DisplaySettings::load();
    const CaptureSettings capture = CaptureSettings::load();
    const MetricsSettings metrics = MetricsSettings::load();
    const StoreSettings store = StoreSettings::load();
    if (display != m_display) {
        m_display = display;
        emit displayChanged(m_display);
    }
    if (capture != m_capture) {
        m_capture = capture;
        emit captureChanged(m_capture);
    }
    if (metrics != m_metrics) {
        m_metrics = metrics;
        emit metricsChanged(m_metrics);
    }
    if (store != m_store) {
        m_store = store;
        emit storeChanged(m_store);
    }
}
