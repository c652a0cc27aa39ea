/*
 * Builds and reads the dongle's packets, with two-byte values low byte first. The builders go
 * through makePacket(), which writes the header, and only the ping request is also framed here.
 * The readers treat missing bytes as zero instead of failing. They do not look at the command
 * code, so a caller has to sort packets with packetKind() first.
 */
#include "messages.h"

#include "frame.h"

#include <algorithm>
#include <cstring>

namespace Protocol {

namespace {
// Offset of DATA 0 within a packet.
constexpr int DataStart = PacketHeaderLength;
// DATA bytes of a report with its parent.
constexpr int ReportLength = 10;

// A short packet reads as if padded with zeros; nothing past its end is touched.
quint8 byteAt(const QByteArray &packet, int index)
{
    // The cast keeps 0xFF at 255; a signed char would be -1 and fill the high byte in wordAt()
    // with ones.
    return index < packet.size() ? quint8(packet.at(index)) : 0;
}

quint16 wordAt(const QByteArray &packet, int index)
{
    return quint16(byteAt(packet, index) | byteAt(packet, index + 1) << 8);
}

void appendWord(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value & 0xFF)).append(char(value >> 8));
}
} // namespace

quint16 commandOf(const QByteArray &packet)
{
    // Without this, the zero padding would make a command out of a packet that ends after CMD0.
    if (packet.size() < PacketHeaderLength)
        return 0;
    return wordAt(packet, 1);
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

QByteArray makePacket(quint16 command, QByteArrayView data)
{
    // LEN is a single byte: 256 data bytes would be announced as 0.
    Q_ASSERT(data.size() <= 255);
    QByteArray packet;
    packet.reserve(PacketHeaderLength + data.size());
    packet.append(char(data.size())).append(char(command & 0xFF)).append(char(command >> 8));
    packet.append(data);
    return packet;
}

QByteArray pingRequestPacket()
{
    return makePacket(PingRequestCommand, {});
}

QByteArray pingRequestFrame()
{
    return frameOf(pingRequestPacket());
}

QByteArray pingResponsePacket(quint16 profileCode)
{
    QByteArray data;
    appendWord(data, profileCode);
    return makePacket(PingResponseCommand, data);
}

quint16 profileCodeOf(const QByteArray &pingResponse)
{
    return wordAt(pingResponse, DataStart);
}

bool profileReportsParent(int profileCode)
{
    return profileCode == 64 || profileCode == 65 || profileCode == 66;
}

QByteArray dataIndicationPacket(const DataIndication &report)
{
    QByteArray data;
    data.reserve(ReportLength);
    appendWord(data, report.shortAddress);
    for (int shift = 0; shift < 32; shift += 8)
        data.append(char(report.unread >> shift & 0xFF));
    data.append(char(report.temperature)).append(char(report.voltage));
    if (report.hasParent)
        appendWord(data, report.parent);
    return makePacket(DataIndicationCommand, data);
}

DataIndication parseDataIndication(const QByteArray &packet)
{
    // Every report passes here: a whole one is read in place, a short one from a padded copy.
    quint8 padded[ReportLength] = {};
    const quint8 *data = padded;
    // A packet of 11 bytes has 8 DATA bytes present, one of 2 bytes has none, and DATA beyond the
    // tenth byte is ignored.
    const qsizetype present = std::clamp<qsizetype>(packet.size() - DataStart, 0, ReportLength);
    if (present == ReportLength)
        data = reinterpret_cast<const quint8 *>(packet.constData()) + DataStart;
    else if (present > 0)
        std::memcpy(padded, packet.constData() + DataStart, size_t(present));
    DataIndication report;
    report.shortAddress = quint16(data[0] | data[1] << 8);
    // Widened before shifting, because a byte of 0x80 or more shifted by 24 does not fit a signed
    // int.
    report.unread = quint32(data[2]) | quint32(data[3]) << 8 | quint32(data[4]) << 16
        | quint32(data[5]) << 24;
    report.temperature = data[6];
    report.voltage = data[7];
    report.parent = quint16(data[8] | data[9] << 8);
    // With 9 DATA bytes the parent holds just its low byte, so it does not count as reported.
    report.hasParent = present == ReportLength;
    return report;
}

} // namespace Protocol
