#include "packetdispatch.h"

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
        model.setProfile(quint16(byteAt(packet, 3) | byteAt(packet, 4) << 8), feed);
        return PacketKind::PingResponse;
    case DataIndicationCommand:
        model.applyReport(packet, stamp, feed);
        return PacketKind::DataIndication;
    default:
        return PacketKind::Unknown;
    }
}
