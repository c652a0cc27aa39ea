/*
 * Names node types for output and fills a record from a report packet.
 */
#include "noderecord.h"

#include "stackprofile.h"

#include "protocol/messages.h"

QByteArray nodeTypeName(int nodeType)
{
    switch (nodeType) {
    case NoType:
        return "None";
    case Sink:
        return "Sink";
    case Router:
        return "Router";
    case Placeholder:
        return "Placeholder";
    case Source:
        return "Source";
    default:
        return QByteArray::number(nodeType);
    }
}

void NodeRecord::parsePacket(const QByteArray &packet)
{
    const Protocol::DataIndication report = Protocol::parseDataIndication(packet);
    shortAddress = report.shortAddress;
    // The type stays open here; the table sets it when it places the record.
    nodeType = NoType;
    temperature = report.temperature;
    voltage = report.voltage;
    // The profile must be set before parsing, or reportedParent keeps its earlier value.
    if (profile && profile->reportsParent())
        reportedParent = report.parent;
}
