#pragma once

#include "network/networkmodel.h"

#include <QByteArray>
#include <QTime>

enum class PacketKind { PingResponse, DataIndication, Unknown };

constexpr quint16 PingRequestCommand = 0x0121;
constexpr quint16 PingResponseCommand = 0x0161;
constexpr quint16 DataIndicationCommand = 0x8746;

// The command code of a packet (CMD0 low, CMD1 high); 0 for a packet too short to carry one.
quint16 commandOf(const QByteArray &packet);

// What a packet is, by its command code.
PacketKind packetKind(const QByteArray &packet);

// What a packet from the dongle does to the network model, shared by the live handler, the
// playback and headless replays: a ping response sets the stack profile, a data indication
// is entered stamped with stamp. Bytes a short packet lacks read as 0.
PacketKind applyPacket(const QByteArray &packet, NetworkModel &model, const QTime &stamp,
                       NetworkModel::Feed feed = NetworkModel::Feed::Live);
