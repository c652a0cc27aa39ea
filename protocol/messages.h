#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The dongle's messages: command codes, and builders and parsers of the packets the monitor
// sends and reads. Packets as the frame reader delivers them: LEN, CMD0, CMD1, DATA.
namespace Protocol {

// Command code of a packet: CMD0 + 256 × CMD1.
constexpr quint16 PingRequestCommand = 0x0121;
constexpr quint16 PingResponseCommand = 0x0161;
constexpr quint16 DataIndicationCommand = 0x8746;

// The command code of a packet; 0 for a packet too short to carry one.
quint16 commandOf(const QByteArray &packet);

// What the monitor makes of a packet from the dongle, by its command code.
enum class PacketKind { PingResponse, DataIndication, Unknown };
[[nodiscard]] PacketKind packetKind(const QByteArray &packet);

// LEN, CMD0, CMD1 and data (at most 255 bytes).
QByteArray makePacket(quint16 command, QByteArrayView data);

QByteArray pingRequestPacket();
// The whole frame of the ping request, FE 00 21 01 20, as the monitor writes it.
QByteArray pingRequestFrame();

// A ping response carries the dongle's stack profile code in DATA 0 (low) and 1 (high).
QByteArray pingResponsePacket(quint16 profileCode);
// Bytes a short packet lacks read as 0.
quint16 profileCodeOf(const QByteArray &pingResponse);

// Whether reports under a stack profile name their parent (the PRO profiles 64, 65 and 66).
bool profileReportsParent(int profileCode);

// A sensor byte that holds no reading; a report with it in both sensor bytes comes from a router
// without sensors.
constexpr quint8 NoReading = 0xFF;

// One sensor report of a data indication. Little-endian two-byte values.
struct DataIndication
{
    quint16 shortAddress = 0; // DATA 0-1
    quint32 unread = 0; // DATA 2-5, which the monitor never reads
    quint8 temperature = 0; // DATA 6, whole degrees Celsius; 0xFF: no reading
    quint8 voltage = 0; // DATA 7, tenths of a volt
    quint16 parent = 0; // DATA 8-9, sent under the profiles that report parents
    bool hasParent = false;
};

// LEN 10 with the parent, 8 without.
QByteArray dataIndicationPacket(const DataIndication &report);
// Reads every field whatever the profile; bytes a short packet lacks read as 0, and hasParent
// tells whether the packet holds both parent bytes.
DataIndication parseDataIndication(const QByteArray &packet);

} // namespace Protocol
