#include "packetdispatch.h"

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
