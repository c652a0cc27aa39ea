#pragma once

#include <QByteArray>

// Wraps a packet (LEN, CMD0, CMD1, DATA) into its frame on the line: SOF, the packet, FCS.
inline QByteArray frameOf(const QByteArray &packet)
{
    char fcs = 0;
    for (const char byte : packet)
        fcs ^= byte;
    return QByteArray(1, char(0xFE)) + packet + QByteArray(1, fcs);
}

// A packet with LEN data bytes that are never 0xFE, so that only the frame's own SOF starts it.
inline QByteArray packetOf(quint8 cmd0, quint8 cmd1, int len, quint8 seed = 0)
{
    QByteArray packet;
    packet.append(char(len)).append(char(cmd0)).append(char(cmd1));
    for (int i = 0; i < len; ++i)
        packet.append(char((seed + i) % 0xFE));
    return packet;
}
