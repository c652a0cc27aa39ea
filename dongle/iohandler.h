#pragma once

#include "serial/portopenresult.h"

#include <QObject>
#include <QStringList>

#include <functional>

#include "serial/portdiscovery.h"

class ComPort;
class PacketDispatcher;

// The live-data engine: opens the dongle's port, pings it and hands every packet the reader
// queues, with the time it is taken, to the dispatcher. GUI thread.
class IoHandler : public QObject
{
    Q_OBJECT
public:
    using WarningPresenter = std::function<void(const QString &title, const QString &text)>;

    // dispatcher takes the packets; not owned. Without one the handler only lists ports.
    explicit IoHandler(PacketDispatcher *dispatcher, QObject *parent = nullptr);
    ~IoHandler() override;

    // Opens, starts the reader and pings; on failure says why the port could not be opened.
    PortOpenResult openPort(const QString &portName, const QString &portText);
    bool closePort();
    // Scans the ports; until the first call the list is empty (a capture on a named port needs
    // no scan, and the window scans after its first frame).
    bool refreshPortList();
    QStringList portList() const;
    // The port of the last refresh that a capture may start on by itself; empty when none.
    QString automaticPort() const;
    // The same with the dongle known from earlier runs preferred wherever it is listed.
    AutomaticChoice automaticChoice(const QString &knownDongle) const;
    // The system's ports of the last refresh, with what their devices say of themselves.
    QList<SystemPort> listedSystemPorts() const;

    // Frames the reader dropped as damaged (a bad check byte), over every port opened.
    [[nodiscard]] qint64 damagedFrames() const;

    // The line speed of the next openPort(); 0 chooses it from the port text (baudRateFor).
    void setBaudRate(int baudRate) { m_baudRate = baudRate; }
    // The speed the last successful openPort() used.
    int openedBaudRate() const { return m_openedBaudRate; }

    // The line speed for a chooser entry: 9600 when its text names the Brontel Application UART
    // (case-sensitive), else 38400.
    static int baudRateFor(const QString &portText);

    // How a warning reaches the user: the window shows a modal box; without one it is a warning
    // of the "kelvaro.dongle" logging category (standard error by default).
    void setWarningPresenter(WarningPresenter presenter);

    // Takes the reader's oldest packet to the dispatcher; an empty queue dispatches nothing
    // but emptyPacket(). Runs once for each packet the reader queued.
    void handlePacket();

signals:
    // No ping response within a second of the open.
    void noPingResponse();
    // The open port's line went away (the dongle was pulled out); GUI thread.
    void lineLost();

private:
    void checkPing();
    void sendPing();

    ComPort *comPort = nullptr;
    PacketDispatcher *m_dispatcher = nullptr;
    QStringList ports;
    WarningPresenter warningPresenter;
    // Counts opens and closes, so a ping check knows whether its port is still the one open.
    quint64 m_openNumber = 0;
    int m_baudRate = 0;
    int m_openedBaudRate = 0;
};
