#include "remotesettings.h"

#include "publishingsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

namespace {
const QString BrokerUrlKey = QStringLiteral("Remote/BrokerUrl");
const QString TopicPrefixKey = QStringLiteral("Remote/TopicPrefix");
const QString UserKey = QStringLiteral("Remote/User");
const QString PasswordKey = QStringLiteral("Remote/Password");
const QString PasswordFileKey = QStringLiteral("Remote/PasswordFile");
const QString CaFileKey = QStringLiteral("Remote/CaFile");
} // namespace

RemoteChoice loadRemoteSettings()
{
    const QSettings settings;
    RemoteChoice loaded;
    loaded.brokerUrl = settings.value(BrokerUrlKey).toString();
    loaded.prefix = settings.value(TopicPrefixKey, loaded.prefix).toString();
    loaded.user = settings.value(UserKey).toString();
    loaded.password = settings.value(PasswordKey).toString();
    loaded.passwordFile = settings.value(PasswordFileKey).toString();
    loaded.caFile = settings.value(CaFileKey).toString();
    return loaded;
}

void saveRemoteSettings(const RemoteChoice &choice)
{
    // Private before the password is written, and after, as for the publishing settings.
    protectSettingsFile();
    {
        QSettings settings;
        settings.setValue(BrokerUrlKey, choice.brokerUrl);
        settings.setValue(TopicPrefixKey, choice.prefix);
        settings.setValue(UserKey, choice.user);
        if (choice.password.isEmpty())
            settings.remove(PasswordKey);
        else
            settings.setValue(PasswordKey, choice.password);
        settings.setValue(PasswordFileKey, choice.passwordFile);
        settings.setValue(CaFileKey, choice.caFile);
    }
    protectSettingsFile();
}

bool watchOptionsOf(const RemoteChoice &choice, WatchOptions &options, QString &error)
{
    const std::optional<BrokerUrl> broker = parseBrokerUrl(choice.brokerUrl, error);
    if (!broker)
        return false;
    if (!isTopicPrefix(choice.prefix)) {
        error = QCoreApplication::translate("RemoteSettings",
                                            "The topic prefix cannot be empty or hold + or #.");
        return false;
    }
    options = WatchOptions();
    options.broker = *broker;
    options.prefix = choice.prefix;
    options.user = choice.user;
    options.password = choice.password;
    options.caFile = choice.caFile;
    if (!choice.passwordFile.isEmpty()) {
        QFile file(choice.passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QCoreApplication::translate("RemoteSettings",
                                                "Cannot read the password file %1: %2")
                        .arg(choice.passwordFile, file.errorString());
            return false;
        }
        // The first line; its end is not part of the password.
        options.password = QString::fromUtf8(file.readLine());
        options.password.remove(QLatin1Char('\n'));
        options.password.remove(QLatin1Char('\r'));
    }
    return true;
}
