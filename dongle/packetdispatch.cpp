#include "packetdispatch.h"

#include "logline.h"

namespace {
quint8 byteAt(const QByteArray &packet, int index)
{
    return index < packet.size() ? quint8(packet.at(index)) : 0;
}

quint16 profileCodeOf(const QByteArray &packet)
{
    return quint16(byteAt(packet, 3) | byteAt(packet, 4) << 8);
}
} // namespace

quint16 commandOf(const QByteArray &packet)
{
    if (packet.size() < 3)
        return 0;
    return quint16(byteAt(packet, 1) | byteAt(packet, 2) << 8);
}

PacketKind packetKind(const QByteArray &packet)
{
    switch (commandOf(packet)) {
    case PingResponseCommand:
        return PacketKind::PingResponse;
    case DataIndicationCommand:
        return PacketKind::DataIndication;
    default:
        return PacketKind::Unknown;
    }
}

PacketKind applyPacket(const QByteArray &packet, NetworkModel &model, const QTime &stamp,
                       NetworkModel::Feed feed)
{
    switch (commandOf(packet)) {
    case PingResponseCommand:
        model.setProfile(profileCodeOf(packet), feed);
        return PacketKind::PingResponse;
    case DataIndicationCommand:
        model.applyReport(packet, stamp, feed);
        return PacketKind::DataIndication;
    default:
        return PacketKind::Unknown;
    }
}

void LogProfileScan::take(const LogLine &line)
{
    if (m_responseFound || line.kind != LogLineKind::Packet)
        return;
    switch (commandOf(line.packet)) {
    case PingResponseCommand:
        m_responseFound = true;
        m_code = profileCodeOf(line.packet);
        break;
    case DataIndicationCommand:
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
    while (!m_responseFound && (!keepReading || keepReading()) && reader.next(line))
        take(line);
}

bool LogProfileScan::prepare(NetworkModel &model, NetworkModel::Feed feed) const
{
    if (m_responseFound && m_reportsFirst)
        model.setProfile(m_code, feed);
    return m_responseFound;
}
