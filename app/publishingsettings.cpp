/*
 * Reads and writes the publishing settings through QSettings and keeps the file they live in
 * private to its owner. Saving wraps the write in two calls of protectSettingsFile, and loading
 * takes the password through storedPassword, which checks the file's mode first. A load can
 * therefore change the file's permissions and log a warning.
 */
#include "publishingsettings.h"

#include "settings/storedvalue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>

namespace {
// Loading and saving share these keys. Renaming one makes the value already stored under the old
// name read as unset.
const QString BrokerUrlKey = QStringLiteral("Publishing/BrokerUrl");
const QString TopicPrefixKey = QStringLiteral("Publishing/TopicPrefix");
const QString MonitorIdKey = QStringLiteral("Publishing/MonitorId");
const QString SiteNameKey = QStringLiteral("Publishing/SiteName");
const QString UserKey = QStringLiteral("Publishing/User");
const QString PasswordKey = QStringLiteral("Publishing/Password");
const QString CaFileKey = QStringLiteral("Publishing/CaFile");
const QString HomeAssistantKey = QStringLiteral("Publishing/HomeAssistant");
} // namespace

PublishChoice loadPublishingSettings()
{
    // QSettings without arguments finds its file by the application's organization and name, which
    // must be set before this runs.
    const QSettings settings;
    PublishChoice loaded;
    loaded.brokerUrl = settings.value(BrokerUrlKey).toString();
    // The default is the prefix a new PublishChoice starts with, so it is defined in one place.
    loaded.prefix = settings.value(TopicPrefixKey, loaded.prefix).toString();
    loaded.monitorId = settings.value(MonitorIdKey).toString();
    loaded.siteName = settings.value(SiteNameKey).toString();
    loaded.user = settings.value(UserKey).toString();
    loaded.password = storedPassword(PasswordKey);
    loaded.caFile = settings.value(CaFileKey).toString();
    loaded.homeAssistant = settings.value(HomeAssistantKey, false).toBool();
    return loaded;
}

void savePublishingSettings(const PublishChoice &choice)
{
    // Private before the password is written, and after, whatever the store did on writing.
    protectSettingsFile();
    {
        // The block matters: leaving it destroys the QSettings object, which writes pending
        // changes out, so the second protectSettingsFile works on the file as written.
        QSettings settings;
        settings.setValue(BrokerUrlKey, choice.brokerUrl);
        settings.setValue(TopicPrefixKey, choice.prefix);
        settings.setValue(MonitorIdKey, choice.monitorId);
        settings.setValue(SiteNameKey, choice.siteName);
        settings.setValue(UserKey, choice.user);
        // No password means no key at all, rather than an empty entry.
        if (choice.password.isEmpty())
            settings.remove(PasswordKey);
        else
            settings.setValue(PasswordKey, choice.password);
        settings.setValue(CaFileKey, choice.caFile);
        settings.setValue(HomeAssistantKey, choice.homeAssistant);
    }
    protectSettingsFile();
}

void protectSettingsFile()
{
    QSettings settings;
    // Brings the file up to date with any pending change before its mode is set.
    settings.sync();
    const QString name = settings.fileName();
    // On a first run there is no file yet. An empty one is made so that it can be private before a
    // password goes in. Opening with WriteOnly would empty an existing file, so this must stay
    // behind the exists check.
    if (!QFile::exists(name)) {
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile(name).open(QIODevice::WriteOnly);
    }
    QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner);
}

QString storedPassword(const QString &key)
{
    QSettings settings;
    // With no password there is nothing to protect, and the file's mode is left as it is.
    const QString password = settings.value(key).toString();
    if (password.isEmpty())
        return password;
    // The window keeps the file private on every save; one made readable since (a copy, a
    // restored backup, a umask) is the window's own to mend. It is made private at once, rather
    // than refused, so that publishing goes on, and the journal says so: the password may have
    // been read meanwhile.
    const QString name = settings.fileName();
    // Either read bit is enough: mode 0640 leaves ReadGroup set and goes on to the repair, while
    // 0600 leaves nothing and the password is returned directly.
    const QFile::Permissions others = QFile::ReadGroup | QFile::ReadOther;
    if (!(QFile::permissions(name) & others))
        return password;
    if (QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner)) {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("%1 holds the broker password and others could read it: it is "
                              "private now (mode 0600); change the password if others use "
                              "this computer")
                   .arg(name);
        return password;
    }
    qCWarning(lcSettings).noquote()
        << QStringLiteral("%1 holds the broker password, others can read it and it cannot be "
                          "made private: the password is not used")
               .arg(name);
    // To the caller this looks the same as no password stored; only the log tells the difference.
    return QString();
}

QString passwordToKeep(const QString &typed, const QString &stored, const QString &user)
{
    // The user is tested first, so clearing it drops even a password just typed. As an empty
    // password field means "keep", this is how a stored password gets removed.
    if (user.isEmpty())
        return QString();
    return typed.isEmpty() ? stored : typed;
}
