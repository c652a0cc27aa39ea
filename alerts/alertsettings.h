#pragma once

#include "alert.h"

#include <array>

class QSettings;

// The alert rules' switches and thresholds, kept in the settings store under "Alerts/".
struct AlertSettings
{
    std::array<bool, AlertRuleCount> enabled {};
    // A node silent this long raises "node silent" (0: the removal interval).
    int silentSeconds = 0;
    // Supply voltage below this raises "low voltage".
    double lowVolts = 2.4;
    // No packet at all for this long while capturing raises "no packets".
    int noPacketSeconds = 60;
    // The same rule for the same node raises again only after this long.
    int cooldownSeconds = 600;
    // Live alerts go to the desktop's notifications.
    bool notify = true;
    // Run per alert with its fields as arguments; empty: none.
    QString command;

    AlertSettings();
    static AlertSettings load();
    // From another program's store: the companion reads the window's.
    static AlertSettings load(const QSettings &store);
    void save() const;
    bool isEnabled(AlertRule rule) const { return enabled.at(size_t(rule)); }
};
