#pragma once

#include "alert.h"

#include <array>

class QSettings;

// The alert rules' switches and thresholds, kept in the settings store under "Alerts/".
struct AlertSettings
{
    // What the Settings dialog lets the user choose, and so what is read from the store.
    static constexpr int MaxSilentSeconds = 86400;
    static constexpr double MinLowVolts = 0.1;
    static constexpr double MaxLowVolts = 25.0;
    static constexpr int MinNoPacketSeconds = 1;
    static constexpr int MaxNoPacketSeconds = 86400;
    static constexpr int MaxCooldownSeconds = 1440 * 60;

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
