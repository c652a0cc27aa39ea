#include "noderecord.h"

#include "stackprofile.h"

#include "protocol/messages.h"

void NodeRecord::parsePacket(const QByteArray &packet)
{
    const Protocol::DataIndication report = Protocol::parseDataIndication(packet);
    shortAddress = report.shortAddress;
    nodeType = NoType;
    temperature = report.temperature;
    voltage = report.voltage;
    if (Protocol::profileReportsParent(profile ? profile->code : 0))
        reportedParent = report.parent;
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
