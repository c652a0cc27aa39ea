/*
 * Ties each rule to its stored name, its title and its default switch through one table, and moves
 * the alert settings between memory and the "Alerts/" keys of a QSettings store. Loading begins
 * with a default-built AlertSettings and hands its values on as fallbacks, with the permitted
 * range beside each number. Saving writes the same keys back, so a key renamed in one direction
 * has to be renamed in the other.
 */
#include "alert.h"

#include "alertsettings.h"

#include "settings/storedvalue.h"

#include <QCoreApplication>
#include <QSettings>

namespace {
struct RuleText
{
    // Serves as the settings key, the CSV value and the argument a command receives, so renaming
    // one orphans the user's saved switch and breaks scripts that match on it.
    const char *name;
    // Only marked for extraction here; the lookup waits until alertRuleTitle(), when a translator
    // can be in place.
    const char *title;
    bool onByDefault;
};
// In the order of AlertRule.
constexpr RuleText Rules[AlertRuleCount] = {
    {"node-silent", QT_TRANSLATE_NOOP("Alerts", "Node silent"), true},
    {"low-voltage", QT_TRANSLATE_NOOP("Alerts", "Low supply voltage"), true},
    {"node-returned", QT_TRANSLATE_NOOP("Alerts", "Node back after being lost"), true},
    {"parent-changed", QT_TRANSLATE_NOOP("Alerts", "Node changed parent"), false},
    {"node-joined", QT_TRANSLATE_NOOP("Alerts", "New node joined"), false},
    {"router-lost-children", QT_TRANSLATE_NOOP("Alerts", "Router lost all its children"), true},
    {"dongle-lost", QT_TRANSLATE_NOOP("Alerts", "Dongle lost"), true},
    {"no-packets", QT_TRANSLATE_NOOP("Alerts", "No packets"), true},
    {"log-failing", QT_TRANSLATE_NOOP("Alerts", "Log not written"), true},
    {"broker-unreachable", QT_TRANSLATE_NOOP("Alerts", "Broker unreachable"), true},
};
} // namespace

QString alertRuleName(AlertRule rule)
{
    // The enum value is the index: a new AlertRule needs its row at the same position, or later
    // rules take their neighbour's name.
    return QString::fromLatin1(Rules[int(rule)].name);
}

QString alertRuleTitle(AlertRule rule)
{
    // The context has to be the "Alerts" used in the table, otherwise the English source text
    // comes back.
    return QCoreApplication::translate("Alerts", Rules[int(rule)].title);
}

AlertSettings::AlertSettings()
{
    // The array starts all false, so without this loop each rule would begin switched off.
    for (int i = 0; i < AlertRuleCount; ++i)
        enabled.at(size_t(i)) = Rules[i].onByDefault;
}

AlertSettings AlertSettings::load()
{
    return load(QSettings());
}

AlertSettings AlertSettings::load(const QSettings &store)
{
    AlertSettings settings;
    // Spells out the full path, as in "Alerts/low-voltage", because beginGroup() cannot be called
    // on a const store.
    const auto key
        = [](const char *name) { return QStringLiteral("Alerts/") + QLatin1String(name); };
    const auto value = [&store, &key](const char *name, const QVariant &fallback) {
        return store.value(key(name), fallback);
    };
    for (int i = 0; i < AlertRuleCount; ++i)
        settings.enabled.at(size_t(i)) = value(Rules[i].name, Rules[i].onByDefault).toBool();
    // Zero is a legal value here, not an absent one: it selects the removal interval.
    settings.silentSeconds
        = storedInt(store, key("SilentSeconds"), 0, MaxSilentSeconds, settings.silentSeconds);
    settings.lowVolts
        = storedDouble(store, key("LowVolts"), MinLowVolts, MaxLowVolts, settings.lowVolts);
    settings.noPacketSeconds = storedInt(store, key("NoPacketSeconds"), MinNoPacketSeconds,
                                         MaxNoPacketSeconds, settings.noPacketSeconds);
    settings.cooldownSeconds
        = storedInt(store, key("CooldownSeconds"), 0, MaxCooldownSeconds, settings.cooldownSeconds);
    settings.notify = value("Notify", true).toBool();
    settings.command = value("Command", QString()).toString();
    return settings;
}

void AlertSettings::save() const
{
    QSettings store;
    // The group adds the prefix that load() writes by hand, so "Notify" lands at "Alerts/Notify".
    store.beginGroup(QStringLiteral("Alerts"));
    for (int i = 0; i < AlertRuleCount; ++i)
        store.setValue(QString::fromLatin1(Rules[i].name), enabled.at(size_t(i)));
    store.setValue(QStringLiteral("SilentSeconds"), silentSeconds);
    store.setValue(QStringLiteral("LowVolts"), lowVolts);
    store.setValue(QStringLiteral("NoPacketSeconds"), noPacketSeconds);
    store.setValue(QStringLiteral("CooldownSeconds"), cooldownSeconds);
    store.setValue(QStringLiteral("Notify"), notify);
    store.setValue(QStringLiteral("Command"), command);
}
