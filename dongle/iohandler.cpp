#include "iohandler.h"

#include "donglelogging.h"
#include "loghandler.h"
#include "packetdispatch.h"

#include "protocol/messages.h"
#include "serial/comport.h"

#include <QMetaMethod>
#include <QTime>
#include <QTimer>

#include <utility>

Q_LOGGING_CATEGORY(lcDongle, "kelvaro.dongle", QtInfoMsg)

namespace {
constexpr int PingCheckMs = 1000;

// Connects signal to the owner's slot of the same signature, when the owner has one: a
// headless owner need not offer the window's slots.
void connectToOwnSlot(QObject *sender, const QMetaMethod &signal, QObject *owner)
{
    if (!owner)
        return;
    const QMetaObject *meta = owner->metaObject();
    const int slot = meta->indexOfSlot(signal.methodSignature().constData());
    if (slot >= 0)
        QObject::connect(sender, signal, owner, meta->method(slot));
}
} // namespace

IoHandler::IoHandler(QObject *owner)
    : owner(owner)
{
    comPort = new ComPort(this);
    connect(comPort, &ComPort::lineLost, this, &IoHandler::lineLost);
    refreshPortList();
    connectToOwnSlot(this, QMetaMethod::fromSignal(&IoHandler::dataReceived), owner);
    connectToOwnSlot(this, QMetaMethod::fromSignal(&IoHandler::pingReceived), owner);
    connectToOwnSlot(this, QMetaMethod::fromSignal(&IoHandler::noPingResponse), owner);
}

IoHandler::~IoHandler()
{
    delete comPort;
}

void IoHandler::setLogHandler(LogHandler *handler)
{
    logHandler = handler;
}

int IoHandler::baudRateFor(const QString &portText)
{
    return portText.contains(QLatin1String("Brontel Application UART"), Qt::CaseSensitive) ? 9600
                                                                                           : 38400;
}

PortOpenResult IoHandler::openPort(const QString &portName, const QString &portText)
{
    const int baudRate = m_baudRate > 0 ? m_baudRate : baudRateFor(portText);
    PortOpenResult result = comPort->open(portName, baudRate);
    if (!result)
        return result;
    if (!comPort->start())
        return PortOpenResult::failure(OpenError::Other,
                                       QStringLiteral("the reader did not start"));
    m_openedBaudRate = baudRate;
    m_heldReports.clear();
    sendPing();
    pingSeen = false;
    // The check belongs to this open: once the port is closed (a pulled dongle, Pause) its
    // late verdict must not overwrite the state the window shows now.
    QTimer::singleShot(PingCheckMs, this, [this, open = ++m_openNumber] {
        if (open == m_openNumber)
            checkPing();
    });
    return result;
}

bool IoHandler::closePort()
{
    ++m_openNumber;
    const bool stopped = comPort->stop();
    // Packets the reader queued before it stopped are handled now, while the caller's log is
    // still open; otherwise they would arrive after the stop line and never be logged. Their
    // queued handlePacket() calls then find the queue empty.
    QByteArray packet;
    while (comPort->reader.takePacket(packet) > 0)
        handleTakenPacket(packet);
    // Reports that never saw their ping response are never read: their profile is unknown.
    m_heldReports.clear();
    return stopped;
}

bool IoHandler::refreshPortList()
{
    QStringList found;
    if (!comPort->enumeratePorts(found))
        return false;
    ports = found;
    return true;
}

QStringList IoHandler::portList() const
{
    return ports;
}

QString IoHandler::automaticPort() const
{
    return comPort->automaticPort();
}

AutomaticChoice IoHandler::automaticChoice(const QString &knownDongle) const
{
    return comPort->automaticChoice(knownDongle);
}

QList<SystemPort> IoHandler::listedSystemPorts() const
{
    return comPort->listedSystemPorts();
}

void IoHandler::setWarningPresenter(WarningPresenter presenter)
{
    warningPresenter = std::move(presenter);
}

void IoHandler::sendPing()
{
    pingSeen = false;
    static const QByteArray request = Protocol::pingRequestFrame();
    if (comPort->write(request.constData(), quint32(request.size())) == quint32(request.size()))
        return;
    const QString title = tr("Ping");
    const QString text = tr("Not able to send Ping\nCheck that dongle is connected.");
    if (warningPresenter)
        warningPresenter(title, text);
    else
        qCWarning(lcDongle).noquote() << title + QStringLiteral(": ") + text;
}

void IoHandler::checkPing()
{
    if (!pingSeen)
        emit noPingResponse();
}

void IoHandler::handlePacket()
{
    QByteArray packet;
    if (comPort->reader.takePacket(packet) <= 0) {
        emit emptyPacket();
        return;
    }
    handleTakenPacket(packet);
}

void IoHandler::handleTakenPacket(const QByteArray &packet)
{
    const quint16 command = Protocol::commandOf(packet);
    if (command == Protocol::DataIndicationCommand) {
        // A dongle that kept sending while the monitor was away reports before it answers;
        // read under the last capture's profile, or tree addressing, those reports would build
        // a made-up tree. They wait for this capture's ping response.
        if (pingSeen)
            handleDataIndication(packet);
        else
            m_heldReports.append(packet);
    } else if (command == Protocol::PingResponseCommand) {
        if (m_model)
            applyPacket(packet, *m_model, QTime());
        pingSeen = true;
        emit pingReceived();
        const QList<QByteArray> held = std::exchange(m_heldReports, {});
        for (const QByteArray &report : held)
            handleDataIndication(report);
    } else {
        emit unknownMessage();
    }

    // The receivers above run directly, so the window has seen the packet before it is logged.
    if (logHandler)
        logHandler->logPacket(packet);
}

void IoHandler::handleDataIndication(const QByteArray &packet)
{
    if (m_model)
        applyPacket(packet, *m_model, QTime::currentTime());
    emit dataReceived();
}
