/*
 * Keeps the settings for watching a remote broker and turns them into the options a watch runs
 * with. Loading and saving follow the publishing settings and share their protection of the
 * settings file. Nothing is checked on the way in or out of the store; watchOptionsOf does that
 * when the options are built.
 */
#include "remotesettings.h"

#include "publishingsettings.h"

#include "publish/passwordfile.h"

#include <QCoreApplication>
#include <QSettings>

namespace {
// The "Remote/" group keeps these apart from the publishing values, so the two can name different
// brokers and users.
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
    loaded.password = storedPassword(PasswordKey);
    loaded.passwordFile = settings.value(PasswordFileKey).toString();
    loaded.caFile = settings.value(CaFileKey).toString();
    return loaded;
}

void saveRemoteSettings(const RemoteChoice &choice)
{
    // Private before the password is written, and after, as for the publishing settings.
    protectSettingsFile();
    {
        // Scoped so that the changes are written out before the file is protected again.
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

// Returns false with a reason in error. A bad URL or prefix leaves options untouched, but later
// failures leave it partly filled, so it may be used only after true.
bool watchOptionsOf(const RemoteChoice &choice, WatchOptions &options, QString &error)
{
    const std::optional<BrokerUrl> broker = parseBrokerUrl(choice.brokerUrl, error);
    if (!broker)
        return false;
    if (!watchPrefixProblem(choice.prefix).isEmpty()) {
        error = QCoreApplication::translate(
            "RemoteSettings",
            "No monitor can publish under that topic prefix: it cannot be empty, start with $, "
            "hold + or #, control characters, or make topics longer than 65535 bytes.");
        return false;
    }
    // Starts from defaults, so nothing from an earlier call stays behind.
    options = WatchOptions();
    options.broker = *broker;
    options.prefix = choice.prefix;
    if (!choice.passwordFile.isEmpty() && choice.user.isEmpty()) {
        error = QCoreApplication::translate("RemoteSettings", "A password file needs a user.");
        return false;
    }
    options.user = choice.user;
    options.password = choice.password;
    options.caFile = choice.caFile;
    // Comes after the stored password was copied, so a password file, when one is named, takes
    // precedence over it.
    if (!choice.passwordFile.isEmpty()
        && !readPasswordFile(choice.passwordFile, options.password, error)) {
        // The reason from reading the file is put into the new text before error is overwritten,
        // so the user sees both.
        error = QCoreApplication::translate("RemoteSettings", "Cannot use the password file: %1")
                    .arg(error);
        return false;
    }
    return true;
}
