#pragma once

#include "comportthread.h"
#include "portdiscovery.h"

#include <QObject>
#include <QStringList>

#include <functional>

// Facade over the reader for the message handler: open, start, write, stop and port discovery.
// GUI thread.
class ComPort : public QObject
{
    Q_OBJECT
public:
    explicit ComPort(QObject *parent = nullptr);
    ~ComPort() override;

    PortOpenResult open(const QString &portName, int baudRate);
    bool start();
    quint32 write(const char *data, quint32 length);
    bool stop();

    // Port discovery: the system's serial ports, then the extra ports, each once.
    bool enumeratePorts(QStringList &ports);
    // The port the last enumeratePorts() chose for a capture that starts by itself (see
    // ::chooseAutomaticPort); empty when none.
    QString automaticPort() const { return automaticChoice(QString()).port; }
    AutomaticChoice automaticChoice(const QString &knownDongle) const;
    // The system's ports the last enumeratePorts() listed, with what their devices say.
    QList<SystemPort> listedSystemPorts() const { return m_listedSystemPorts; }
    bool enumerateSystemPorts(QStringList &ports);
    bool enumerateExtraPorts(QStringList &ports);
    // Ports that the system does not list (pseudo-terminals, --port on the command line).
    static void setExtraPorts(const QStringList &paths);
    static QStringList extraPorts();
    // Leaves the system's own ports out of discovery, so that tests see only the ports they give.
    static void setSystemPortsListed(bool listed);
    // Where the system's ports come from; an empty source restores the machine's own ports.
    // Tests present made-up devices through it.
    using SystemPortSource = std::function<QList<SystemPort>()>;
    static void setSystemPortSource(SystemPortSource source);

    // Frames the reader dropped as damaged, over every port it opened.
    qint64 damagedFrames() const { return reader.damagedFrames(); }

    ComPortThread reader;

signals:
    // The reader's lost line, delivered in the GUI thread; dropped when it arrives after the
    // port was closed or opened again, so it always describes the line held now.
    void lineLost();

private:
    QList<SystemPort> systemPorts() const;
    QStringList presentExtraPaths() const;

    QList<SystemPort> m_listedSystemPorts;
    QStringList m_listedExtraPaths;
};
