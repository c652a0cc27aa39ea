/*
 * Checks what a user chose for publishing and turns it into the options the link and the publisher
 * need. prepareOptions runs the checks in order, broker URL, prefix, monitor id and then the
 * length of the finished topics, and stops at the first problem with a one-line reason. When no
 * monitor id is chosen, monitorNameOf shortens the network's identity and the default id is built
 * from that.
 */
#include "publishchoice.h"

#include <QFileInfo>

bool PublishChoice::operator==(const PublishChoice &other) const
{
    // Compares all eight fields. A field added to the struct has to be added here too, or two
    // choices that differ only in it count as equal.
    return brokerUrl == other.brokerUrl && prefix == other.prefix && monitorId == other.monitorId
        && siteName == other.siteName && user == other.user && password == other.password
        && caFile == other.caFile && homeAssistant == other.homeAssistant;
}

QString topicNameProblem(const QString &text)
{
    // A slash is allowed, so a prefix may span several levels; in a monitor id, topicLevel later
    // turns it into '-'.
    if (text.isEmpty())
        return QStringLiteral("it is empty");
    if (text.startsWith(QLatin1Char('$')))
        return QStringLiteral("it starts with $, which the broker keeps for its own topics");
    // The limit is in UTF-8 bytes, so text with non-ASCII letters reaches it with fewer
    // characters.
    if (text.toUtf8().size() > MaxTopicSize)
        return QStringLiteral("it is longer than a topic can be (%1 bytes)").arg(MaxTopicSize);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t code = c.unicode();
        // A valid pair is read as one code point, and the index moves past its second half, which
        // would otherwise be reported as a lone surrogate. D83D DE00 becomes U+1F600.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(++i));
        else if (c.isSurrogate())
            return QStringLiteral("it holds half a character (a lone surrogate)");
        if (code == U'+' || code == U'#')
            return QStringLiteral("it holds the wildcard %1").arg(c);
        // The second range takes in DEL and the C1 controls: NEL is reported as U+0085.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            return QStringLiteral("it holds the control character U+%1")
                .arg(uint(code), 4, 16, QLatin1Char('0'));
        if (QChar::isNonCharacter(code))
            return QStringLiteral("it holds U+%1, which is no character").arg(uint(code), 4, 16);
    }
    return QString();
}

bool prepareOptions(const PublishChoice &choice, const QString &networkIdentity, bool replay,
                    LinkOptions &link, PublishOptions &publishing, QString &error)
{
    const std::optional<BrokerUrl> broker = parseBrokerUrl(choice.brokerUrl, error);
    if (!broker)
        return false;
    // The values are not quoted: they may be what is wrong (a line end, 100,000 characters).
    if (const QString problem = topicNameProblem(choice.prefix); !problem.isEmpty()) {
        error = QStringLiteral("the topic prefix cannot be used: %1").arg(problem);
        return false;
    }
    // The check runs on an empty id as well and then finds a problem, but that is ignored, since
    // empty means the default id.
    if (const QString problem = topicNameProblem(choice.monitorId);
        !choice.monitorId.isEmpty() && !problem.isEmpty()) {
        error = QStringLiteral("the monitor id cannot be used: %1").arg(problem);
        return false;
    }
    // From here on publishing is filled in even if the length check below fails; link is written
    // only once all checks have passed.
    publishing.prefix = choice.prefix;
    publishing.monitorId = choice.monitorId.isEmpty()
        ? defaultMonitorId(monitorNameOf(networkIdentity))
        : choice.monitorId;
    publishing.siteName = choice.siteName;
    publishing.networkIdentity = networkIdentity;
    publishing.replay = replay;
    publishing.homeAssistant = choice.homeAssistant;
    // Needs the prefix, id, replay and Home Assistant settings in place, since each of them can
    // change the longest topic.
    if (const qsizetype longest = longestTopicSize(publishing); longest > MaxTopicSize) {
        error = QStringLiteral("the topic prefix and monitor id make topics of %1 bytes, longer "
                               "than a topic can be (%2)")
                    .arg(longest)
                    .arg(MaxTopicSize);
        return false;
    }
    link.broker = *broker;
    link.clientId = uniqueClientId();
    link.user = choice.user;
    link.password = choice.password;
    link.caFile = choice.caFile;
    // The same topic that the discovery configs list for availability.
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
