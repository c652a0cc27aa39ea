#pragma once

#include "protocol/frame.h"

#include <QByteArray>

using Protocol::frameOf;

// A packet with LEN data bytes that are never 0xFE, so that only the frame's own SOF starts it.
inline QByteArray packetOf(quint8 cmd0, quint8 cmd1, int len, quint8 seed = 0)
{
    QByteArray packet;
    packet.append(char(len)).append(char(cmd0)).append(char(cmd1));
    for (int i = 0; i < len; ++i)
        packet.append(char((seed + i) % 0xFE));
    return packet;
}

// The packet's frame with a check byte that is wrong, and never 0xFE, so that it cannot start a
// frame itself.
inline QByteArray damagedFrameOf(const QByteArray &packet)
{
    QByteArray bytes = frameOf(packet);
    bytes[bytes.size() - 1] = bytes.back() == 0 ? char(1) : char(0);
    return bytes;
}
