#pragma once

#include <QByteArray>
#include <QTime>

class NodeDb;

enum class PacketKind { PingResponse, DataIndication, Unknown };

// What a packet from the dongle does to the node table, shared by the live handler, the
// playback and headless replays: a ping response sets the stack profile, a data indication
// becomes a record stamped with stamp. Bytes a short packet lacks read as 0.
PacketKind applyPacket(const QByteArray &packet, NodeDb &nodeDb, const QTime &stamp);
