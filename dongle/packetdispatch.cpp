/*
 * Sorts packets by their command and applies them to a network model. applyPacket() acts on the
 * kind that packetKind() finds, while LogProfileScan tests the same commands without touching a
 * model. Its prepare() is meant to run ahead of the first applyPacket(), so that early reports are
 * read under the right profile.
 */
#include "packetdispatch.h"

#include "logline.h"

#include "protocol/messages.h"

PacketKind packetKind(const QByteArray &packet)
{
    switch (Protocol::commandOf(packet)) {
    case Protocol::PingResponseCommand:
        return PacketKind::PingResponse;
    case Protocol::DataIndicationCommand:
        return PacketKind::DataIndication;
    default:
        return PacketKind::Unknown;
    }
}

// A ping response uses neither stamp nor loggedAt. An Unknown result tells the caller that the
// model was left as it was.
PacketKind applyPacket(const QByteArray &packet, NetworkModel &model, const QDateTime &stamp,
                       NetworkModel::Feed feed, qint64 loggedAt)
{
    const PacketKind kind = packetKind(packet);
    if (kind == PacketKind::PingResponse)
        model.setProfile(Protocol::profileCodeOf(packet), feed);
    else if (kind == PacketKind::DataIndication)
        model.applyReport(packet, stamp, feed, loggedAt);
    return kind;
}

void LogProfileScan::take(const LogLine &line)
{
    if (m_responseFound || line.kind != LogLineKind::Packet)
        return;
    switch (Protocol::commandOf(line.packet)) {
    case Protocol::PingResponseCommand:
        // The first response settles the scan: a later one with another code is ignored.
        m_responseFound = true;
        m_code = Protocol::profileCodeOf(line.packet);
        break;
    case Protocol::DataIndicationCommand:
        m_reportsFirst = true;
        break;
    default:
        break;
    }
}

void LogProfileScan::takeAll(QIODevice *device, const std::function<bool()> &keepReading)
{
    LogReader reader(device);
    LogLine line;
    // keepReading is asked before each line is read, and an empty function counts as yes.
    while (!m_responseFound && (!keepReading || keepReading()) && reader.next(line))
        take(line);
}

bool LogProfileScan::prepare(NetworkModel &model, NetworkModel::Feed feed) const
{
    if (m_responseFound && m_reportsFirst)
        model.setProfile(m_code, feed);
    return m_responseFound;
}
