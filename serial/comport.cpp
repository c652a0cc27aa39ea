#include "comport.h"

#include "portdiscovery.h"
#include "seriallogging.h"

#include <QFileInfo>
#include <QSerialPortInfo>

Q_LOGGING_CATEGORY(lcSerial, "kelvaro.serial", QtInfoMsg)

namespace {

QStringList &extraPortPaths()
{
    static QStringList paths;
    return paths;
}

bool &systemPortsListed()
{
    static bool listed = true;
    return listed;
}

ComPort::SystemPortSource &systemPortSource()
{
    static ComPort::SystemPortSource source;
    return source;
}

QList<SystemPort> machinePorts()
{
    QList<SystemPort> found;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        SystemPort port(info.portName(), info.description(), info.hasVendorIdentifier());
        port.serialNumber = info.serialNumber();
        port.vendorId = info.vendorIdentifier();
        port.productId = info.productIdentifier();
        found.append(port);
    }
    return found;
}

} // namespace

ComPort::ComPort(QObject *parent)
    : QObject(parent)
{
    connect(
        &reader, &ComPortThread::lineLost, this,
        [this] {
            if (reader.isOpened() && reader.hasLostLine())
                emit lineLost();
        },
        Qt::QueuedConnection);
}

ComPort::~ComPort() = default;

PortOpenResult ComPort::open(const QString &portName, int baudRate)
{
    return reader.open(portName, baudRate, FrameExtractor::DefaultReadSize);
}

bool ComPort::start()
{
    if (!reader.isOpened())
        return false;
    reader.start(QThread::InheritPriority);
    return true;
}

quint32 ComPort::write(const char *data, quint32 length)
{
    return reader.write(data, length);
}

bool ComPort::stop()
{
    // Without a port there is no run to consume the request, and a request left standing would
    // end the next capture the moment it starts.
    if (!reader.isOpened())
        return false;
    reader.requestStop();
    reader.wait();
    // Opened but never started: no run has closed the port or cleared the request.
    if (reader.isOpened())
        reader.close();
    reader.clearStopRequest();
    return true;
}

bool ComPort::enumeratePorts(QStringList &ports)
{
    qCDebug(lcSerial, "Start enumeration of serial port");
    m_listedSystemPorts = systemPorts();
    m_listedExtraPaths = presentExtraPaths();
    appendSystemPorts(ports, m_listedSystemPorts);
    appendExtraPaths(ports, m_listedExtraPaths);
    return true;
}

bool ComPort::enumerateSystemPorts(QStringList &ports)
{
    appendSystemPorts(ports, systemPorts());
    return true;
}

bool ComPort::enumerateExtraPorts(QStringList &ports)
{
    appendExtraPaths(ports, presentExtraPaths());
    return true;
}

AutomaticChoice ComPort::automaticChoice(const QString &knownDongle) const
{
    return chooseAutomaticPort(m_listedSystemPorts, m_listedExtraPaths, knownDongle);
}

QList<SystemPort> ComPort::systemPorts() const
{
    if (!systemPortsListed())
        return {};
    return systemPortSource() ? systemPortSource()() : machinePorts();
}

QStringList ComPort::presentExtraPaths() const
{
    // A device named on the command line that has gone away (a pulled dongle, an ended virtual
    // one) leaves the list, so the window notices that its capture lost its port.
    QStringList present;
    for (const QString &path : extraPortPaths()) {
        if (!path.isEmpty() && QFileInfo::exists(portPath(path)))
            present.append(path);
    }
    return present;
}

void ComPort::setExtraPorts(const QStringList &paths)
{
    extraPortPaths() = paths;
}

void ComPort::setSystemPortsListed(bool listed)
{
    systemPortsListed() = listed;
}

void ComPort::setSystemPortSource(SystemPortSource source)
{
    systemPortSource() = std::move(source);
}

QStringList ComPort::extraPorts()
{
    return extraPortPaths();
}
