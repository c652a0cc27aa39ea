#include "fuzztargets.h"

#include "remote/sitedirectory.h"

// Input: messages separated by a NUL byte, each a topic selector byte and a payload. The selector
// picks one of a site's topics (or a foreign one) so that payloads meet every reader; a refused
// payload must leave the site as it was.

namespace {
const QByteArray topics[] = {
    "kelvaro/hall/status",
    "kelvaro/hall/info",
    "kelvaro/hall/node/0x0001/state",
    "kelvaro/hall/node/0x0001/availability",
    "kelvaro/hall/node/0x1A2B/state",
    "kelvaro/hall/event",
    "kelvaro/yard/node/0x0001/state",
    "kelvaro/hall/replay/node/0x0001/state",
    "other/hall/status",
};
} // namespace

QString fuzzSitePayloads(const uint8_t *data, size_t size)
{
    SiteDirectory directory("kelvaro");
    const QList<QByteArray> messages
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size))
              .split('\0');
    for (const QByteArray &message : messages) {
        if (message.isEmpty())
            continue;
        const QByteArray &topic = topics[uchar(message.at(0)) % std::size(topics)];
        const QByteArray payload = message.mid(1);
        const auto about = SitePayloads::parseTopic("kelvaro", topic);
        const SiteDirectory::Site *before = about ? directory.site(about->siteId) : nullptr;
        const qint64 refusedBefore = before ? before->refused : 0;
        const qsizetype nodesBefore = before ? before->nodes.size() : 0;
        directory.take(topic, payload);
        const SiteDirectory::Site *after = about ? directory.site(about->siteId) : nullptr;
        if (about && !after)
            return QStringLiteral("a message to %1 left no site").arg(QString::fromUtf8(topic));
        if (after && after->refused > refusedBefore) {
            if (after->nodes.size() != nodesBefore)
                return QStringLiteral("a refused payload changed the nodes");
            if (after->lastRefusal.isEmpty())
                return QStringLiteral("a refusal without its reason");
        }
        if (!after)
            continue;
        for (auto node = after->nodes.cbegin(); node != after->nodes.cend(); ++node) {
            if (node->address != node.key())
                return QStringLiteral("a node's state kept under another address");
        }
    }
    return QString();
}
