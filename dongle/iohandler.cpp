/*
 * Runs a connection to the dongle from open to close. Opening starts the reader, then the
 * dispatcher's capture, then sends a ping whose answer is checked once a second later. Each packet
 * the reader announces is taken from its queue and dispatched; closing stops the reader and
 * empties that queue before the capture ends.
 */
#include "iohandler.h"

#include "donglelogging.h"
#include "packetdispatcher.h"

#include "protocol/messages.h"
#include "serial/comport.h"

#include <QTimer>

#include <utility>

Q_LOGGING_CATEGORY(lcDongle, "kelvaro.dongle", QtInfoMsg)

namespace {
constexpr int PingCheckMs = 1000;
} // namespace

IoHandler::IoHandler(PacketDispatcher *dispatcher, QObject *parent)
    : QObject(parent)
    , m_dispatcher(dispatcher)
{
    comPort = new ComPort;
    connect(&comPort->reader, &ComPortThread::packetReady, this, &IoHandler::handlePacket);
    connect(comPort, &ComPort::lineLost, this, &IoHandler::lineLost);
}

IoHandler::~IoHandler()
{
    delete comPort;
}

int IoHandler::baudRateFor(const QString &portText)
{
    return portText.contains(QLatin1String("Brontel Application UART"), Qt::CaseSensitive) ? 9600
                                                                                           : 38400;
}

PortOpenResult IoHandler::openPort(const QString &portName, const QString &portText)
{
    // A speed set by the caller wins over the one the port's text suggests.
    const int baudRate = m_baudRate > 0 ? m_baudRate : baudRateFor(portText);
    PortOpenResult result = comPort->open(portName, baudRate);
    if (!result)
        return result;
    if (!comPort->start())
        return PortOpenResult::failure(OpenError::Other,
                                       QStringLiteral("the reader did not start"));
    m_openedBaudRate = baudRate;
    // The capture begins before the ping goes out, so the answer falls within it.
    if (m_dispatcher)
        m_dispatcher->beginCapture();
    sendPing();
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
    // Makes a ping check still waiting out of date: an open numbered 1 is followed by a close
    // numbered 2, and the check holding 1 does nothing, even if the port has been opened again as
    // 3.
    ++m_openNumber;
    // The reader stops before the queue is emptied, and the capture ends only after that, so the
    // last packets still belong to it.
    const bool stopped = comPort->stop();
    // Packets the reader queued before it stopped are handled now, while the caller's log is
    // still open; otherwise they would arrive after the stop line and never be logged. Their
    // queued handlePacket() calls then find the queue empty.
    QByteArray packet;
    while (comPort->reader.takePacket(packet) > 0) {
        if (m_dispatcher)
            m_dispatcher->dispatch(packet);
    }
    if (m_dispatcher)
        m_dispatcher->endCapture();
    return stopped;
}

bool IoHandler::refreshPortList()
{
    QStringList found;
    if (!comPort->enumeratePorts(found))
        return false;
    // Replaced only after a successful scan; a failed one leaves the earlier list standing.
    ports = found;
    return true;
}

qint64 IoHandler::damagedFrames() const
{
    return comPort->damagedFrames();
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
    static const QByteArray request = Protocol::pingRequestFrame();
    // A write that takes only part of the frame counts as failed too. The user is warned, but the
    // port stays open and the check still follows.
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
    // Without a dispatcher nothing can have seen an answer, so the signal is sent in that case as
    // well.
    if (!m_dispatcher || !m_dispatcher->pingSeen())
        emit noPingResponse();
}

void IoHandler::handlePacket()
{
    QByteArray packet;
    // closePort() may have taken the packet already; the dispatcher then gets an empty one.
    if (comPort->reader.takePacket(packet) <= 0)
        packet.clear();
    if (m_dispatcher)
        m_dispatcher->dispatch(packet);
}
