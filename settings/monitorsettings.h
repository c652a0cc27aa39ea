#pragma once

#include "capturesettings.h"
#include "displaysettings.h"
#include "metricssettings.h"
#include "storesettings.h"

#include <QObject>

// The settings groups a running window shares: read once from the store, changed through here
// (saved at once) or read again after the settings dialog wrote the store, each change told by
// a signal rather than re-read by every widget. GUI thread.
class MonitorSettings : public QObject
{
    Q_OBJECT
public:
    explicit MonitorSettings(QObject *parent = nullptr);

    const DisplaySettings &display() const { return m_display; }
    const CaptureSettings &capture() const { return m_capture; }
    const MetricsSettings &metrics() const { return m_metrics; }
    const StoreSettings &store() const { return m_store; }
    void setDisplay(const DisplaySettings &display);
    void setCapture(const CaptureSettings &capture);
    void setMetrics(const MetricsSettings &metrics);
    void setStore(const StoreSettings &store);
    // Reads the store again, as the settings dialog or another program left it.
    void reload();

signals:
    void displayChanged(const DisplaySettings &display);
    void captureChanged(const CaptureSettings &capture);
    void metricsChanged(const MetricsSettings &metrics);
    void storeChanged(const StoreSettings &store);

private:
    DisplaySettings m_display = DisplaySettings::load();
    CaptureSettings m_capture = CaptureSettings::load();
    MetricsSettings m_metrics = MetricsSettings::load();
    StoreSettings m_store = StoreSettings::load();
};
