#pragma once

#include "sitepayloads.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// The monitors publishing under one prefix, as their retained messages tell them: each site's
// id, whether it is online, its info (absent for a site of the first schema) and its nodes with
// their latest state. What a site sends that cannot be read is counted against that site with
// the last reason, and changes nothing. One thread.
class SiteDirectory
{
public:
    struct Site
    {
        QString id;
        // Unknown until its status is seen.
        std::optional<bool> online;
        std::optional<SitePayloads::Info> info;
        // The latest state of each node the site holds available.
        QHash<quint16, SitePayloads::NodeState> nodes;
        // Payloads refused, and why the last one was.
        qint64 refused = 0;
        QString lastRefusal;

        // The site's name as people read it: its info's, else its id.
        QString name() const { return info && !info->site.isEmpty() ? info->site : id; }
        // The newest report among its nodes; invalid without one.
        QDateTime lastReport() const;
    };

    explicit SiteDirectory(const QByteArray &prefix);

    // One message from the broker; a topic no site publishes is passed over.
    void take(const QByteArray &topic, const QByteArray &payload);
    // The same for a topic already read as about.
    void take(const SitePayloads::SiteTopic &about, const QByteArray &topic,
              const QByteArray &payload);

    // By id.
    QList<Site> sites() const;
    const Site *site(const QString &id) const;
    // Topics under the prefix that name no site's topic, or a replay's.
    qint64 passedOver() const { return m_passedOver; }

private:
    void refuse(Site &site, const QString &topic, const QString &reason);

    QByteArray m_prefix;
    QHash<QString, Site> m_sites;
    qint64 m_passedOver = 0;
};
