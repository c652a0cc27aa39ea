/*
 * Writes packet bytes as hex into a buffer sized beforehand.
 */
#include "packettext.h"

QByteArray packetText(const QByteArray &packet)
{
    static const char digits[] = "0123456789abcdef";
    QByteArray text(packet.size() * 3, ' ');
    char *out = text.data();
    for (const char byte : packet) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = digits[value >> 4];
        *out++ = digits[value & 0x0F];
        // Steps over the prefilled blank: 0x0A becomes "0a ".
        ++out;
    }
    return text;
}
