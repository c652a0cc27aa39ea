#include "packetdispatch.h"

#include "logline.h"

#include "network/nodedb.h"
#include "network/noderecord.h"
#include "protocol/messages.h"

PacketKind applyPacket(const QByteArray &packet, NodeDb &nodeDb, const QTime &stamp)
{
    switch (Protocol::commandOf(packet)) {
    case Protocol::PingResponseCommand:
        nodeDb.setProfile(Protocol::profileCodeOf(packet));
        return PacketKind::PingResponse;
    case Protocol::DataIndicationCommand: {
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
    switch (Protocol::commandOf(line.packet)) {
    case Protocol::PingResponseCommand:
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
    while (!m_responseFound && (!keepReading || keepReading()) && reader.next(line))
        take(line);
}

bool LogProfileScan::prepare(NodeDb &nodeDb) const
{
    if (m_responseFound && m_reportsFirst)
        nodeDb.setProfile(m_code);
    return m_responseFound;
}
