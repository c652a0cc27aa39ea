#pragma once

#include <QDateTime>
#include <QString>

// Each kind of alert; the names are what the companion prints and hooks receive.
enum class AlertRule {
    NodeSilent,
    LowVoltage,
    NodeReturned,
    ParentChanged,
    NodeJoined,
    RouterLostChildren,
    DongleLost,
    NoPackets,
    LogFailing,
    BrokerUnreachable,
};
inline constexpr int AlertRuleCount = int(AlertRule::BrokerUnreachable) + 1;

// "node-silent", "low-voltage", ...
QString alertRuleName(AlertRule rule);
// What the settings and the dock call the rule.
QString alertRuleTitle(AlertRule rule);

// One alert: when, about which node (or the monitor itself), by which rule, and a line of text.
struct Alert
{
    QDateTime at;
    AlertRule rule = AlertRule::NodeSilent;
    // The node's short address, or -1 for an alert about the monitor.
    int address = -1;
    QString nodeName;
    QString text;
    // Raised while a log played, or sent again by a site for what was not live: shown, never
    // delivered as a live alert.
    bool replayed = false;
    // The watched site that raised it, by its name; empty for this monitor's own.
    QString site {};
};
