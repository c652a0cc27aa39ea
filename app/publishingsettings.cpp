#include "publishingsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {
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
    const QSettings settings;
    PublishChoice loaded;
    loaded.brokerUrl = settings.value(BrokerUrlKey).toString();
    loaded.prefix = settings.value(TopicPrefixKey, loaded.prefix).toString();
    loaded.monitorId = settings.value(MonitorIdKey).toString();
    loaded.siteName = settings.value(SiteNameKey).toString();
    loaded.user = settings.value(UserKey).toString();
    loaded.password = settings.value(PasswordKey).toString();
    loaded.caFile = settings.value(CaFileKey).toString();
    loaded.homeAssistant = settings.value(HomeAssistantKey, false).toBool();
    return loaded;
}

void savePublishingSettings(const PublishChoice &choice)
{
    // Private before the password is written, and after, whatever the store did on writing.
    protectSettingsFile();
    {
        QSettings settings;
        settings.setValue(BrokerUrlKey, choice.brokerUrl);
        settings.setValue(TopicPrefixKey, choice.prefix);
        settings.setValue(MonitorIdKey, choice.monitorId);
        settings.setValue(SiteNameKey, choice.siteName);
        settings.setValue(UserKey, choice.user);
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
    settings.sync();
    const QString name = settings.fileName();
    if (!QFile::exists(name)) {
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile(name).open(QIODevice::WriteOnly);
    }
    QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner);
}

QString passwordToKeep(const QString &typed, const QString &stored, const QString &user)
{
    if (user.isEmpty())
        return QString();
    return typed.isEmpty() ? stored : typed;
}
