#pragma once

#include "comportthread.h"

#include <QObject>
#include <QStringList>

// Facade over the reader for the message handler: open, start, write, stop and port discovery.
// GUI thread.
class ComPort : public QObject
{
    Q_OBJECT
public:
    // Connects the reader's packetReady() to handler's handlePacket() slot.
    explicit ComPort(QObject *handler);
    ~ComPort() override;

    [[nodiscard]] bool open(const QString &portName, int baudRate);
    bool start();
    quint32 write(const char *data, quint32 length);
    bool stop();

    // Port discovery: the system's serial ports, then the extra ports, each once.
    bool enumeratePorts(QStringList &ports);
    bool enumerateSystemPorts(QStringList &ports);
    bool enumerateExtraPorts(QStringList &ports);
    // Ports that the system does not list (pseudo-terminals, --port on the command line).
    static void setExtraPorts(const QStringList &paths);
    static QStringList extraPorts();
    // Leaves the system's own ports out of discovery, so that tests see only the ports they give.
    static void setSystemPortsListed(bool listed);

    ComPortThread reader;
};
