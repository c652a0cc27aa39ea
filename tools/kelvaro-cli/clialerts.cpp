/*
 * Adds alerts to the command line tool: it takes the alert options out of the arguments, hands the
 * resulting settings to an AlertMonitor and prints each alert raised as one line. Stored window
 * settings come first and options override them. For a replay, followReplay() also makes the
 * monitor tick with each applied report.
 */
#include "clialerts.h"

#include "numberoption.h"

#include "network/networkmodel.h"
#include "protocol/address.h"
#include "settings/capturesettings.h"

#include <QSettings>

#include <cstdio>
#include <functional>
#include <optional>

// Removes what it recognizes from args and leaves the rest to the caller. On false, error is set,
// but args and alerts may already be partly changed, so neither should be used.
bool takeAlertArguments(QStringList &args, AlertArguments &alerts, QString &error)
{
    alerts.wanted = args.removeAll(QStringLiteral("--alerts")) > 0;
    // The thresholds the window's Settings hold, unless the options say otherwise.
    const QSettings window(QStringLiteral("Orvitek"), QStringLiteral("ZigBee Kelvaro"));
    alerts.settings = AlertSettings::load(window);
    alerts.removalInterval = CaptureSettings::load(window).nodeTimeoutMs();

    // The ranges the window's alert settings allow.
    struct Threshold
    {
        const char *name;
        double minimum;
        double maximum;
        std::function<void(double)> set;
    };
    // The setters hold alerts by reference and are used only within this call. int() drops a
    // fraction, so 1.9 seconds would be stored as 1, while the voltage keeps its decimals.
    const Threshold thresholds[] = {
        {"--silent-seconds", 1, 86400, [&](double v) { alerts.settings.silentSeconds = int(v); }},
        {"--low-volts", 0, 25, [&](double v) { alerts.settings.lowVolts = v; }},
        {"--cooldown", 0, 86400, [&](double v) { alerts.settings.cooldownSeconds = int(v); }},
    };
    for (const Threshold &threshold : thresholds) {
        const QString name = QString::fromLatin1(threshold.name);
        const qsizetype at = args.indexOf(name);
        if (at < 0)
            continue;
        // value() gives an empty string when the option is the last argument, where indexing would
        // run past the end.
        const QString value = args.value(at + 1);
        const std::optional<double> number
            = boundedNumber(value, threshold.minimum, threshold.maximum);
        // A threshold without --alerts is an error even when its number is good, and that message
        // takes precedence.
        if (!number || !alerts.wanted) {
            error = alerts.wanted ? QStringLiteral("%1: \"%2\" is not a threshold from %3 to %4")
                                        .arg(name, value)
                                        .arg(threshold.minimum)
                                        .arg(threshold.maximum)
                                  : QStringLiteral("%1 needs --alerts").arg(name);
            return false;
        }
        threshold.set(*number);
        args.remove(at, 2);
    }
    return true;
}

QString alertLine(const Alert &alert)
{
    // The four texts are filled in by a single arg() call, so a "%1" inside the alert's own text
    // stays as it is. A negative address means no node and prints as "-".
    QString line
        = QStringLiteral("alert %1 %2 %3 %4")
              .arg(alert.at.toString(QStringLiteral("HH:mm:ss")), alertRuleName(alert.rule),
                   alert.address < 0 ? QStringLiteral("-")
                                     : Protocol::addressText(quint16(alert.address)),
                   alert.text);
    if (alert.replayed)
        line += QStringLiteral(" (replayed)");
    return line;
}

// The monitor is not owned and must stay alive as long as reports can arrive after followReplay().
CliAlerts::CliAlerts(AlertMonitor *monitor, const AlertArguments &arguments, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
{
    m_monitor->setSettings(arguments.settings);
    m_monitor->setRemovalInterval(arguments.removalInterval);
    connect(m_monitor, &AlertMonitor::alertRaised, this, [](const Alert &alert) {
        std::fputs(qPrintable(alertLine(alert) + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    });
}

// Call it at most once, since a second connection would tick the monitor twice for each report.
void CliAlerts::followReplay()
{
    m_monitor->setReplaying(true);
    // After the monitor's own look at the report, which it connected first.
    connect(&m_monitor->model(), &NetworkModel::reportApplied, this, [this] { m_monitor->tick(); });
}
