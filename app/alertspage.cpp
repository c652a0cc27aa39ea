/*
 * Turns the stored alert settings into form fields and the fields back into settings. The
 * constructor loads the settings once and fills one widget per value; after that the widgets are
 * the only state. settings() builds a fresh AlertSettings from them on each call, and save() in
 * the header writes that result without checking it. problem() is the check to make first, as the
 * command is free text while the other fields limit their own input.
 */
#include "alertspage.h"

#include "alerts/alertdelivery.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

AlertsPage::AlertsPage(QWidget *parent)
    : QGroupBox(tr("Alerts"), parent)
{
    setObjectName(QStringLiteral("groupAlerts"));
    const AlertSettings stored = AlertSettings::load();
    auto *rules = new QGridLayout;
    for (int i = 0; i < AlertRuleCount; ++i) {
        auto *check = new QCheckBox(alertRuleTitle(AlertRule(i)), this);
        check->setObjectName(alertRuleName(AlertRule(i)));
        check->setChecked(stored.enabled.at(size_t(i)));
        // Two switches to a row: rule 0 goes to row 0, column 0, and rule 5 to row 2, column 1.
        rules->addWidget(check, i / 2, i % 2);
        m_rules.at(size_t(i)) = check;
    }

    m_silentSeconds = new QSpinBox(this);
    // Each range is set before its value, because a spin box cuts a value to the range it has at
    // that time: with the default 0 to 99, a stored 300 would become 99.
    m_silentSeconds->setRange(0, AlertSettings::MaxSilentSeconds);
    // A spin box shows this text in place of its minimum, so the field reads as words at 0 while
    // value() still gives 0.
    m_silentSeconds->setSpecialValueText(tr("the removal interval"));
    m_silentSeconds->setSuffix(tr(" s"));
    m_silentSeconds->setValue(stored.silentSeconds);
    m_lowVolts = new QDoubleSpinBox(this);
    m_lowVolts->setRange(AlertSettings::MinLowVolts, AlertSettings::MaxLowVolts);
    m_lowVolts->setDecimals(1);
    m_lowVolts->setSingleStep(0.1);
    m_lowVolts->setSuffix(tr(" V"));
    m_lowVolts->setValue(stored.lowVolts);
    m_noPacketSeconds = new QSpinBox(this);
    m_noPacketSeconds->setRange(AlertSettings::MinNoPacketSeconds,
                                AlertSettings::MaxNoPacketSeconds);
    m_noPacketSeconds->setSuffix(tr(" s"));
    m_noPacketSeconds->setValue(stored.noPacketSeconds);
    m_cooldownMinutes = new QSpinBox(this);
    // Stored in seconds but edited in whole minutes: 300 s shows as 5 min, and settings()
    // multiplies it back to 300.
    m_cooldownMinutes->setRange(0, AlertSettings::MaxCooldownSeconds / 60);
    m_cooldownMinutes->setSuffix(tr(" min"));
    m_cooldownMinutes->setValue(stored.cooldownSeconds / 60);
    m_notify = new QCheckBox(tr("Show live alerts as desktop notifications"), this);
    m_notify->setChecked(stored.notify);
    m_command = new QLineEdit(stored.command, this);
    m_command->setPlaceholderText(tr("none"));
    m_command->setToolTip(tr("Run for each live alert, with its time, rule, address, node name "
                             "and text as separate arguments after the command's own. Words are "
                             "split as a shell splits them (single or double quotes group), but "
                             "no shell is involved; a command still running after 10 s is "
                             "stopped."));

    // The names have to be set before the rows are added below, since row() derives each label's
    // name from its field's.
    m_silentSeconds->setObjectName(QStringLiteral("spinSilentSeconds"));
    m_lowVolts->setObjectName(QStringLiteral("spinLowVolts"));
    m_noPacketSeconds->setObjectName(QStringLiteral("spinNoPacketSeconds"));
    m_cooldownMinutes->setObjectName(QStringLiteral("spinCooldown"));
    m_notify->setObjectName(QStringLiteral("checkNotify"));
    m_command->setObjectName(QStringLiteral("edtAlertCommand"));
    auto *form = new QFormLayout;
    const auto row = [this, form](const QString &text, QWidget *field) {
        auto *label = new QLabel(text, this);
        // spinLowVolts is labelled by labelLowVolts.
        QString name = field->objectName();
        // Drops the lower-case prefix, whatever its length: edtAlertCommand becomes AlertCommand,
        // and its label labelAlertCommand.
        name.remove(0, name.indexOf(QRegularExpression(QStringLiteral("[A-Z]"))));
        label->setObjectName(QStringLiteral("label") + name);
        label->setBuddy(field);
        form->addRow(label, field);
    };
    row(tr("Node silent longer than:"), m_silentSeconds);
    row(tr("Supply voltage below:"), m_lowVolts);
    row(tr("No packet while capturing for:"), m_noPacketSeconds);
    row(tr("Same alert for a node again after:"), m_cooldownMinutes);
    // The check box carries its own text, so it takes a whole row and gets no label.
    form->addRow(m_notify);
    row(tr("Command:"), m_command);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(rules);
    layout->addLayout(form);
}

QString AlertsPage::problem() const
{
    // Splits the command only to see whether it can be split; the words are dropped, and
    // settings() hands on the text itself.
    const CommandWords command = AlertDelivery::splitCommand(m_command->text());
    if (!command)
        m_command->setFocus(Qt::OtherFocusReason);
    return command.error;
}

AlertSettings AlertsPage::settings() const
{
    AlertSettings settings;
    for (int i = 0; i < AlertRuleCount; ++i)
        settings.enabled.at(size_t(i)) = m_rules.at(size_t(i))->isChecked();
    settings.silentSeconds = m_silentSeconds->value();
    settings.lowVolts = m_lowVolts->value();
    settings.noPacketSeconds = m_noPacketSeconds->value();
    settings.cooldownSeconds = m_cooldownMinutes->value() * 60;
    settings.notify = m_notify->isChecked();
    settings.command = m_command->text().trimmed();
    return settings;
}
