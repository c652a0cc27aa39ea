/*
 * Reads and writes the history settings under three keys. Loading starts from a default
 * StoreSettings and passes its fields as fallbacks, so an absent key leaves the default in place.
 */
#include "storesettings.h"

#include "storedvalue.h"

#include <QSettings>

namespace {
const QString EnabledKey = QStringLiteral("History/Enabled");
const QString FolderKey = QStringLiteral("History/Folder");
const QString RetentionKey = QStringLiteral("History/RetentionDays");
} // namespace

StoreSettings StoreSettings::load()
{
    return load(QSettings());
}

StoreSettings StoreSettings::load(const QSettings &store)
{
    StoreSettings settings;
    settings.enabled = store.value(EnabledKey, settings.enabled).toBool();
    settings.folder = store.value(FolderKey, settings.folder).toString();
    settings.retentionDays = storedInt(store, RetentionKey, MinRetentionDays, MaxRetentionDays,
                                       settings.retentionDays);
    return settings;
}

void StoreSettings::save() const
{
    QSettings store;
    save(store);
}

// Writes the values as they are: the retention's range is applied by load(), not here.
void StoreSettings::save(QSettings &store) const
{
    store.setValue(EnabledKey, enabled);
    store.setValue(FolderKey, folder);
    store.setValue(RetentionKey, retentionDays);
}
