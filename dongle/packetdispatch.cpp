#include "packetdispatch.h"

#include "network/nodedb.h"
#include "network/noderecord.h"

namespace {
quint8 byteAt(const QByteArray &packet, int index)
{
    return index < packet.size() ? quint8(packet.at(index)) : 0;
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
        nodeDb.setProfile(quint16(byteAt(packet, 3) | byteAt(packet, 4) << 8));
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
