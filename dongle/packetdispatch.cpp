#include "packetdispatch.h"

#include "logline.h"

#include "network/nodedb.h"
#include "network/noderecord.h"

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

PacketKind applyPacket(const QByteArray &packet, NodeDb &nodeDb, const QTime &stamp)
{
    switch (commandOf(packet)) {
    case PingResponseCommand:
        nodeDb.setProfile(profileCodeOf(packet));
        return PacketKind::PingResponse;
    case DataIndicationCommand: {
        auto *record = new NodeRecord;
        record->parsePacket(packet);
        record->lastSeen = stamp;
        nodeDb.addOrUpdateNode(record, true);
        return PacketKind::DataIndication;
    }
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

bool LogProfileScan::prepare(NodeDb &nodeDb) const
{
    if (m_responseFound && m_reportsFirst)
        nodeDb.setProfile(m_code);
    return m_responseFound;
}
