#include "publishchoice.h"

#include <QFileInfo>

bool PublishChoice::operator==(const PublishChoice &other) const
{
    return brokerUrl == other.brokerUrl && prefix == other.prefix && monitorId == other.monitorId
        && siteName == other.siteName && user == other.user && password == other.password
        && caFile == other.caFile && homeAssistant == other.homeAssistant;
}

bool isTopicPrefix(const QString &prefix)
{
    return !prefix.isEmpty() && !prefix.contains(QLatin1Char('+'))
        && !prefix.contains(QLatin1Char('#'));
}

bool prepareOptions(const PublishChoice &choice, const QString &networkIdentity, bool replay,
                    LinkOptions &link, PublishOptions &publishing, QString &error)
{
    const std::optional<BrokerUrl> broker = parseBrokerUrl(choice.brokerUrl, error);
    if (!broker)
        return false;
    if (!isTopicPrefix(choice.prefix)) {
        error = QStringLiteral("\"%1\" is not a topic prefix (not empty, without + or #)")
                    .arg(choice.prefix);
        return false;
    }
    publishing.prefix = choice.prefix;
    publishing.monitorId = choice.monitorId.isEmpty()
        ? defaultMonitorId(monitorNameOf(networkIdentity))
        : choice.monitorId;
    publishing.siteName = choice.siteName;
    publishing.networkIdentity = networkIdentity;
    publishing.replay = replay;
    publishing.homeAssistant = choice.homeAssistant;
    link.broker = *broker;
    link.clientId = uniqueClientId();
    link.user = choice.user;
    link.password = choice.password;
    link.caFile = choice.caFile;
    link.statusTopic = publishing.statusTopic();
    return true;
}

QString monitorNameOf(const QString &networkIdentity)
{
    // The serial number alone names the dongle; the rest says how it was found. A port the
    // system does not list (a path) goes by its name.
    if (networkIdentity.startsWith(QLatin1String("serial:")))
        return networkIdentity.mid(7);
    if (networkIdentity.startsWith(QLatin1String("port:")))
        return QFileInfo(networkIdentity.mid(5)).fileName();
    if (networkIdentity.contains(QLatin1Char('/')))
        return QFileInfo(networkIdentity).fileName();
    return networkIdentity;
}
