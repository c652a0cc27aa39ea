#include "publishingsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString BrokerUrlKey = QStringLiteral("Publishing/BrokerUrl");
const QString TopicPrefixKey = QStringLiteral("Publishing/TopicPrefix");
const QString MonitorIdKey = QStringLiteral("Publishing/MonitorId");
const QString UserKey = QStringLiteral("Publishing/User");
const QString PasswordKey = QStringLiteral("Publishing/Password");
const QString CaFileKey = QStringLiteral("Publishing/CaFile");
const QString HomeAssistantKey = QStringLiteral("Publishing/HomeAssistant");
} // namespace

PublishingSettings PublishingSettings::load()
{
    const QSettings settings;
    PublishingSettings loaded;
    loaded.brokerUrl = settings.value(BrokerUrlKey).toString();
    loaded.topicPrefix = settings.value(TopicPrefixKey, loaded.topicPrefix).toString();
    loaded.monitorId = settings.value(MonitorIdKey).toString();
    loaded.user = settings.value(UserKey).toString();
    loaded.password = settings.value(PasswordKey).toString();
    loaded.caFile = settings.value(CaFileKey).toString();
    loaded.homeAssistant = settings.value(HomeAssistantKey, false).toBool();
    return loaded;
}

void PublishingSettings::save() const
{
    // Private before the password is written, and after, whatever the store did on writing.
    protectSettingsFile();
    {
        QSettings settings;
        settings.setValue(BrokerUrlKey, brokerUrl);
        settings.setValue(TopicPrefixKey, topicPrefix);
        settings.setValue(MonitorIdKey, monitorId);
        settings.setValue(UserKey, user);
        if (password.isEmpty())
            settings.remove(PasswordKey);
        else
            settings.setValue(PasswordKey, password);
        settings.setValue(CaFileKey, caFile);
        settings.setValue(HomeAssistantKey, homeAssistant);
    }
    protectSettingsFile();
}

bool PublishingSettings::operator==(const PublishingSettings &other) const
{
    return brokerUrl == other.brokerUrl && topicPrefix == other.topicPrefix
        && monitorId == other.monitorId && user == other.user && password == other.password
        && caFile == other.caFile && homeAssistant == other.homeAssistant;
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
