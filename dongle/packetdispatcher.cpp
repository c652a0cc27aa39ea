#include "packetdispatcher.h"

#include "loghandler.h"

#include "protocol/messages.h"

#include <utility>

PacketDispatcher::PacketDispatcher(NetworkModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
}

void PacketDispatcher::beginCapture()
{
    m_feed = NetworkModel::Feed::Live;
    m_pingSeen = false;
    m_holdReports = true;
    m_pendingPrelude.reset();
    m_heldReports.clear();
}

void PacketDispatcher::endCapture()
{
    m_heldReports.clear();
}

void PacketDispatcher::beginPlayback(const std::optional<LogProfileScan> &prelude)
{
    m_feed = NetworkModel::Feed::Playback;
    m_pingSeen = false;
    m_holdReports = false;
    m_heldReports.clear();
    m_pendingPrelude = prelude;
}

void PacketDispatcher::settleProfile()
{
    if (!m_pendingPrelude)
        return;
    const LogProfileScan prelude = *std::exchange(m_pendingPrelude, std::nullopt);
    if (m_model && !prelude.prepare(*m_model, m_feed))
        m_model->followSharedProfile(m_feed);
}

void PacketDispatcher::dispatch(const QByteArray &packet, const QDateTime &time, qint64 loggedAt)
{
    if (packet.isEmpty()) {
        emit emptyPacket();
        return;
    }
    // Reports ahead of the log's ping response are read under that response's profile; a log
    // without one under the profile the program last saw, for placement as for parsing.
    settleProfile();

    switch (Protocol::packetKind(packet)) {
    case Protocol::PacketKind::DataIndication:
        // A dongle that kept sending while the monitor was away reports before it answers;
        // read under the last capture's profile, or tree addressing, those reports would build
        // a made-up tree. They wait for this capture's ping response.
        if (m_holdReports && !m_pingSeen)
            m_heldReports.append({packet, time});
        else
            handleReport(packet, time, loggedAt);
        break;
    case Protocol::PacketKind::PingResponse: {
        if (m_model)
            m_model->setProfile(Protocol::profileCodeOf(packet), m_feed);
        m_pingSeen = true;
        emit pingReceived(time);
        const QList<HeldReport> held = std::exchange(m_heldReports, {});
        for (const HeldReport &report : held)
            handleReport(report.packet, report.time, -1);
        break;
    }
    case Protocol::PacketKind::Unknown:
        emit unknownMessage();
        break;
    }

    // The receivers above run directly, so the window has seen the packet before it is logged.
    if (m_logHandler && m_feed == NetworkModel::Feed::Live)
        m_logHandler->logPacket(packet, time);
}

void PacketDispatcher::handleReport(const QByteArray &packet, const QDateTime &time,
                                    qint64 loggedAt)
{
    if (m_model)
        m_model->applyReport(packet, time, m_feed, loggedAt);
    emit dataReceived();
}
