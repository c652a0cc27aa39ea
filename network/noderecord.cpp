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
    if (profile && profile->reportsParent())
        reportedParent = report.parent;
}
