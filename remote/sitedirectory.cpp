/*
 * Folds the messages of one prefix into a record per site. The topic is parsed first and tells
 * which site and which part of it the payload replaces; SitePayloads then reads the payload, and
 * only one that parsed is stored. A refused payload so leaves the last good value standing and
 * raises the site's count.
 */
#include "sitedirectory.h"

#include "protocol/address.h"

#include <algorithm>

QDateTime SiteDirectory::Site::lastReport() const
{
    QDateTime latest;
    for (const SitePayloads::NodeState &node : nodes) {
        // A node without a valid report time takes no part; the first valid one starts the
        // comparison.
        if (node.lastReport.isValid() && (!latest.isValid() || node.lastReport > latest))
            latest = node.lastReport;
    }
    return latest;
}

SiteDirectory::SiteDirectory(const QByteArray &prefix)
    : m_prefix(prefix)
{
}

void SiteDirectory::take(const QByteArray &topic, const QByteArray &payload)
{
    const std::optional<SitePayloads::SiteTopic> about = SitePayloads::parseTopic(m_prefix, topic);
    if (!about) {
        ++m_passedOver;
        return;
    }
    take(*about, topic, payload);
}

void SiteDirectory::take(const SitePayloads::SiteTopic &about, const QByteArray &topic,
                         const QByteArray &payload)
{
    // The entry is made at first mention, even by an event or by a payload refused below, so a
    // site can be listed with nothing known but its id.
    Site &site = m_sites[about.siteId];
    site.id = about.siteId;
    using Kind = SitePayloads::SiteTopic::Kind;
    switch (about.kind) {
    case Kind::Status: {
        const auto status = SitePayloads::status(payload);
        if (!status)
            return refuse(site, QString::fromUtf8(topic), status.error);
        site.online = *status.value;
        return;
    }
    case Kind::Info: {
        // An empty retained message deletes the info.
        if (payload.isEmpty()) {
            site.info.reset();
            return;
        }
        auto info = SitePayloads::info(payload);
        if (!info)
            return refuse(site, QString::fromUtf8(topic), info.error);
        site.info = std::move(info.value);
        return;
    }
    case Kind::NodeState: {
        if (payload.isEmpty()) {
            site.nodes.remove(about.address);
            return;
        }
        auto state = SitePayloads::nodeState(payload);
        if (!state)
            return refuse(site, QString::fromUtf8(topic), state.error);
        // Topic and payload both name the node; where they differ, storing the state would
        // overwrite another node's entry.
        if (state.value->address != about.address)
            return refuse(site, QString::fromUtf8(topic),
                          QStringLiteral("the state of %1 under the topic of another node")
                              .arg(Protocol::addressText(state.value->address)));
        site.nodes.insert(about.address, *state.value);
        return;
    }
    case Kind::NodeAvailability: {
        // Availability uses the same two words as a site's status. Online changes nothing here, as
        // it brings no state to store.
        const auto available = SitePayloads::status(payload);
        if (!available)
            return refuse(site, QString::fromUtf8(topic), available.error);
        // A node the site no longer holds; its state comes again when it is heard.
        if (!*available.value)
            site.nodes.remove(about.address);
        return;
    }
    case Kind::Event:
        return;
    }
}

void SiteDirectory::refuse(Site &site, const QString &topic, const QString &reason)
{
    ++site.refused;
    site.lastRefusal = QStringLiteral("%1: %2").arg(topic, reason);
}

QList<SiteDirectory::Site> SiteDirectory::sites() const
{
    QList<Site> sites = m_sites.values();
    std::sort(sites.begin(), sites.end(), [](const Site &a, const Site &b) { return a.id < b.id; });
    return sites;
}

// The pointer leads into m_sites: a later take() that adds a site can move the entries, so it must
// not be kept across one.
const SiteDirectory::Site *SiteDirectory::site(const QString &id) const
{
    const auto found = m_sites.constFind(id);
    return found == m_sites.cend() ? nullptr : &*found;
}
