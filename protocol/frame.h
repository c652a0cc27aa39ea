#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>

// The frame on the serial line: SOF, LEN, CMD0, CMD1, DATA[LEN], FCS. A packet is the frame
// without SOF and FCS (LEN + 3 bytes, byte 0 is LEN); everything past the reader handles packets.
namespace Protocol {

constexpr unsigned char Sof = 0xFE;
// LEN, CMD0, CMD1.
constexpr int PacketHeaderLength = 3;
// LEN + 3 with LEN 255.
constexpr int MaxPacketLength = 258;

// XOR of count bytes. Over a packet it gives the packet's FCS; over LEN through FCS of an intact
// frame it gives 0.
// Eight bytes at a time: XOR does not care in which order the bytes of a word are folded.
inline unsigned char xorOf(const unsigned char *bytes, qsizetype count)
{
    quint64 wide = 0;
    qsizetype i = 0;
    for (; i + 8 <= count; i += 8) {
        quint64 word;
        std::memcpy(&word, bytes + i, sizeof word);
        wide ^= word;
    }
    wide ^= wide >> 32;
    wide ^= wide >> 16;
    wide ^= wide >> 8;
    auto result = static_cast<unsigned char>(wide);
    for (; i < count; ++i)
        result ^= bytes[i];
    return result;
}

// Whether the LEN + 4 bytes from LEN through FCS at fromLen are an intact frame's.
inline bool frameChecks(const unsigned char *fromLen)
{
    return xorOf(fromLen, qsizetype(fromLen[0]) + 4) == 0;
}

// The frame that carries packet: SOF, the packet, its FCS.
QByteArray frameOf(QByteArrayView packet);

enum class FrameCheck {
    Valid,
    // Fewer bytes than SOF, LEN, CMD0, CMD1, FCS, or than LEN announces.
    Short,
    // More bytes than LEN announces.
    Long,
    NoSof,
    BadCheckByte
};

// Checks that frame is exactly one frame, whole and intact.
[[nodiscard]] FrameCheck checkFrame(QByteArrayView frame);

} // namespace Protocol
