#pragma once

#include "alerts/alertmonitor.h"

#include <QObject>
#include <QStringList>

// What --alerts and the thresholds asked for; the rest comes from the window's settings.
struct AlertArguments
{
    bool wanted = false;
    AlertSettings settings;
    qint64 removalInterval = 20000;
};

// Takes --alerts, --silent-seconds N, --low-volts V and --cooldown N out of args; false with a
// line saying what is wrong.
bool takeAlertArguments(QStringList &args, AlertArguments &alerts, QString &error);

// "alert HH:MM:SS RULE 0xADDR text", "-" for the monitor's own alerts, "(replayed)" after the
// text of an alert raised by a log.
QString alertLine(const Alert &alert);

// Sets a capture's or a replay's alert monitor as the arguments ask and prints its alerts on
// standard output as they are raised. A capture's session ages its alerts once a second and
// tells them of its packets, its line and its log. Main thread.
class CliAlerts : public QObject
{
    Q_OBJECT
public:
    // monitor must outlive this.
    CliAlerts(AlertMonitor *monitor, const AlertArguments &arguments, QObject *parent = nullptr);

    // A replay has no seconds of its own: the nodes are aged at every report, on the log's time.
    void followReplay();

private:
    AlertMonitor *m_monitor;
};
