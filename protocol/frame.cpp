/*
 * Wraps a packet in SOF and check byte, and tells whether given bytes are exactly one such frame.
 */
#include "frame.h"

namespace Protocol {

QByteArray frameOf(QByteArrayView packet)
{
    QByteArray frame;
    frame.reserve(packet.size() + 2);
    frame.append(char(Sof));
    frame.append(packet);
    frame.append(
        char(xorOf(reinterpret_cast<const unsigned char *>(packet.data()), packet.size())));
    return frame;
}

FrameCheck checkFrame(QByteArrayView frame)
{
    // Must come first: the reads of bytes 0 and 1 below need them present.
    if (frame.size() < PacketHeaderLength + 2)
        return FrameCheck::Short;
    if (static_cast<unsigned char>(frame.at(0)) != Sof)
        return FrameCheck::NoSof;
    // LEN 2 makes 2 + 3 + 2 = 7 bytes. frameChecks() goes by LEN alone, so the size has to match
    // before it runs.
    const qsizetype length = static_cast<unsigned char>(frame.at(1)) + PacketHeaderLength + 2;
    if (frame.size() < length)
        return FrameCheck::Short;
    if (frame.size() > length)
        return FrameCheck::Long;
    return frameChecks(reinterpret_cast<const unsigned char *>(frame.data()) + 1)
        ? FrameCheck::Valid
        : FrameCheck::BadCheckByte;
}

} // namespace Protocol
