/*
 * Notes a log's first ping response and whether a report came ahead of it, then hands that
 * response's profile to a model; once the response is found, further lines change nothing, so
 * prepare() may run at any point after it.
 */
#include "logprofilescan.h"

#include "logline.h"

#include "protocol/messages.h"

void LogProfileScan::take(const LogLine &line)
{
    if (m_responseFound || line.kind != LogLineKind::Packet)
        return;
    switch (Protocol::packetKind(line.packet)) {
    case Protocol::PacketKind::PingResponse:
        m_responseFound = true;
        m_code = Protocol::profileCodeOf(line.packet);
        break;
    case Protocol::PacketKind::DataIndication:
        m_reportsFirst = true;
        break;
    case Protocol::PacketKind::Unknown:
        break;
    }
}

void LogProfileScan::takeAll(QIODevice *device, const std::function<bool()> &keepReading)
{
    LogReader reader(device);
    LogLine line;
    while (!m_responseFound && (!keepReading || keepReading()) && reader.next(line))
        take(line);
}

bool LogProfileScan::prepare(NetworkModel &model, NetworkModel::Feed feed) const
{
    // With no report ahead of the response, the model is left alone: playing the response itself
    // sets the profile in time.
    if (m_responseFound && m_reportsFirst)
        model.setProfile(m_code, feed);
    return m_responseFound;
}
