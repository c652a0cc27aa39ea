#include "livefeed.h"

#include <algorithm>

LiveFeed::LiveFeed(PacketDispatcher *dispatcher, QObject *parent)
    : QObject(parent)
    , m_io(dispatcher)
{
}

LiveFeed::~LiveFeed()
{
    m_io.closePort();
}

bool LiveFeed::refresh(const QString &knownDongle)
{
    const QString chosen = portNameFromEntry(m_chosen);
    m_listed = true;
    if (!m_io.refreshPortList()) {
        // The entries of the last look stay, but none counts as available.
        m_available = false;
        return false;
    }
    m_available = !m_io.portList().isEmpty();
    m_chosen = m_io.portList().value(0);
    // The port the user chose stays chosen while it is listed, so that the next capture opens
    // it and not whatever the system lists first.
    if (m_available && !choosePort(chosen))
        choosePort(m_io.automaticChoice(knownDongle).port);
    return true;
}

void LiveFeed::listOnce()
{
    m_listed = true;
    m_io.refreshPortList();
    m_available = !m_io.portList().isEmpty();
    m_chosen = m_io.portList().value(0);
}

bool LiveFeed::choosePort(const QString &portName)
{
    if (portName.isEmpty())
        return false;
    const QString path = portPath(portName);
    const QStringList listed = m_io.portList();
    for (const QString &entry : listed) {
        if (portPath(portNameFromEntry(entry)) == path) {
            m_chosen = entry;
            return true;
        }
    }
    return false;
}

bool LiveFeed::isListed(const QString &portName) const
{
    const QStringList listed = m_io.portList();
    return std::any_of(listed.cbegin(), listed.cend(), [&portName](const QString &entry) {
        return portPath(portNameFromEntry(entry)) == portPath(portName);
    });
}

QStringList LiveFeed::entriesOf(const QStringList &portNames) const
{
    QStringList entries;
    const QStringList listed = m_io.portList();
    for (const QString &portName : portNames) {
        for (const QString &entry : listed) {
            if (portPath(portNameFromEntry(entry)) == portPath(portName)) {
                entries.append(entry);
                break;
            }
        }
    }
    return entries;
}

QString LiveFeed::identityOf(const QString &portName) const
{
    const QList<SystemPort> ports = m_io.listedSystemPorts();
    const SystemPort *port = systemPortNamed(ports, portName);
    return port ? dongleIdentity(*port) : QString();
}

PortOpenResult LiveFeed::open(int baudRate)
{
    const QString portName = chosenPortName();
    m_io.setBaudRate(baudRate);
    const PortOpenResult opened = m_io.openPort(portName, m_chosen);
    m_open = bool(opened);
    if (opened) {
        // A port named without a look at the system's ports (the companion's) is still known
        // by its dongle.
        if (!m_listed)
            static_cast<void>(m_io.refreshPortList());
        m_capturedPort = portName;
        m_capturedIdentity = identityOf(portName);
    }
    return opened;
}

QString LiveFeed::networkIdentity() const
{
    return networkIdentityOf(m_capturedPort, m_io.listedSystemPorts());
}

bool LiveFeed::close()
{
    m_open = false;
    return m_io.closePort();
}

void LiveFeed::markLost()
{
    m_lostPort = m_capturedPort;
    m_lostIdentity = m_capturedIdentity;
    m_lostPortGone = !isListed(m_lostPort);
}

QString LiveFeed::returnedPort()
{
    // A dongle known by its serial number comes back under whatever name the system gives it
    // (ttyACM0 becomes ttyACM1 after a resume).
    const QList<SystemPort> listed = m_io.listedSystemPorts();
    const SystemPort *back = portWithIdentity(listed, m_lostIdentity);
    if (back && m_lostIdentity.startsWith(QLatin1String("serial:"))
        && (portPath(back->portName) != portPath(m_lostPort) || m_lostPortGone))
        return choosePort(back->portName) ? back->portName : QString();
    if (!isListed(m_lostPort)) {
        m_lostPortGone = true;
        return QString();
    }
    // A port that never left the list is a line that broke without the device going away:
    // opening it again would only fail again.
    if (!m_lostPortGone || !choosePort(m_lostPort))
        return QString();
    return m_lostPort;
}
