#pragma once

#include "alerts/alertsettings.h"

#include <QGroupBox>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

// The Settings dialog's Alerts part: a switch per rule, the thresholds, the cooldown, the
// desktop notifications and the user's command. GUI thread.
class AlertsPage : public QGroupBox
{
    Q_OBJECT
public:
    explicit AlertsPage(QWidget *parent);

    // What the fields say, as the monitor takes it.
    AlertSettings settings() const;
    void save() const { settings().save(); }
    // Why the fields cannot be kept (a command line that cannot be split), the field with the
    // fault focused; empty when they can.
    QString problem() const;

    QCheckBox *ruleSwitch(AlertRule rule) const { return m_rules.at(size_t(rule)); }

private:
    std::array<QCheckBox *, AlertRuleCount> m_rules {};
    QSpinBox *m_silentSeconds = nullptr;
    QDoubleSpinBox *m_lowVolts = nullptr;
    QSpinBox *m_noPacketSeconds = nullptr;
    QSpinBox *m_cooldownMinutes = nullptr;
    QCheckBox *m_notify = nullptr;
    QLineEdit *m_command = nullptr;
};
