#pragma once

#include "serial/portopenresult.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

#include "serial/portdiscovery.h"

class ComPort;
class LogHandler;
class NetworkModel;

// The live-data engine: opens the dongle's port, pings it and turns every packet the reader
// queues into an effect and a signal. GUI thread.
class IoHandler : public QObject
{
    Q_OBJECT
public:
    using WarningPresenter = std::function<void(const QString &title, const QString &text)>;

    // Connects dataReceived(), pingReceived() and noPingResponse() to the owner's slots of the
    // same names, where the owner has them.
    explicit IoHandler(QObject *owner);
    ~IoHandler() override;

    // The model the reports and ping responses go to; not owned. Without one they only signal.
    void setModel(NetworkModel *model) { m_model = model; }
    void setLogHandler(LogHandler *handler);
    // Opens, starts the reader and pings; on failure says why the port could not be opened.
    PortOpenResult openPort(const QString &portName, const QString &portText);
    bool closePort();
    bool refreshPortList();
    QStringList portList() const;
    // The port of the last refresh that a capture may start on by itself; empty when none.
    QString automaticPort() const;
    // The same with the dongle known from earlier runs preferred wherever it is listed.
    AutomaticChoice automaticChoice(const QString &knownDongle) const;
    // The system's ports of the last refresh, with what their devices say of themselves.
    QList<SystemPort> listedSystemPorts() const;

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

signals:
    void dataReceived();
    void pingReceived();
    void unknownMessage();
    void emptyPacket();
    void noPingResponse();
    // The open port's line went away (the dongle was pulled out); GUI thread.
    void lineLost();

private slots:
    void handlePacket();

private:
    void checkPing();
    void sendPing();
    void handleTakenPacket(const QByteArray &packet);
    void handleDataIndication(const QByteArray &packet);

    ComPort *comPort = nullptr;
    QObject *owner = nullptr;
    QStringList ports;
    NetworkModel *m_model = nullptr;
    bool pingSeen = false;
    LogHandler *logHandler = nullptr;
    WarningPresenter warningPresenter;
    // Data indications of this capture that came before its ping response, in arrival order;
    // already logged, handled once the response has set the profile.
    QList<QByteArray> m_heldReports;
    // Counts opens and closes, so a ping check knows whether its port is still the one open.
    quint64 m_openNumber = 0;
    int m_baudRate = 0;
    int m_openedBaudRate = 0;
};
