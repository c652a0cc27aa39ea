#include "noderecord.h"

#include "stackprofile.h"

namespace {
constexpr int dataOffset = 3; // LEN, CMD0, CMD1 come before the payload

// A short packet reads as if padded with zeros; nothing past its end is touched.
int dataByte(const QByteArray &packet, int offset)
{
    const int index = dataOffset + offset;
    return index < packet.size() ? quint8(packet.at(index)) : 0;
}

bool isProProfile(int code)
{
    return code == 64 || code == 65 || code == 66;
}
} // namespace

void NodeRecord::parsePacket(const QByteArray &packet)
{
    shortAddress = dataByte(packet, 0) | dataByte(packet, 1) << 8;
    nodeType = NoType;
    temperature = quint8(dataByte(packet, 6));
    voltage = quint8(dataByte(packet, 7));
    if (isProProfile(profile ? profile->code : 0))
        reportedParent = quint16(dataByte(packet, 8) | dataByte(packet, 9) << 8);
}

int NodeRecord::fieldText(int field, QString &text) const
{
    if (field < 0 || field > 4 || (field >= 2 && noSensorData))
        return -1;
    const QChar degree(0x00B0);
    switch (field) {
    case 0:
        text = QString::asprintf("0x%04X", shortAddress);
        break;
    case 2:
        if (temperature != 0xFF)
            text = QString::asprintf("%02d", temperature) + degree + QLatin1Char('C');
        break;
    case 3:
        if (temperature != 0xFF) {
            const int fahrenheit = int(temperature * 1.8 + 32.0);
            text = QString::asprintf("%02d", fahrenheit) + degree + QLatin1Char('F');
        }
        break;
    case 4: {
        if (!profile || profile->code != 57)
            return -1;
        const float volts = float(voltage / 10.0);
        text = QString::asprintf("%.1fV", double(volts));
        break;
    }
    default:
        break;
    }
    return 0;
}
