#pragma once

#include "dongle/iohandler.h"
#include "serial/portdiscovery.h"
#include "serial/portopenresult.h"

#include <QObject>
#include <QString>
#include <QStringList>

class PacketDispatcher;

// The dongle's port as a feed: the ports listed and the one chosen, the open port with its
// handler, which device it is (its identity, to find it again under another name) and, once it
// has gone, which port and identity a capture waits for. Decides nothing of the capture's
// state; the session does. GUI thread.
class LiveFeed : public QObject
{
    Q_OBJECT
public:
    explicit LiveFeed(PacketDispatcher *dispatcher, QObject *parent = nullptr);
    // Closes the port: what the reader had queued is still handled.
    ~LiveFeed() override;

    IoHandler &handler() { return m_io; }
    const IoHandler &handler() const { return m_io; }

    // Lists the ports again, keeping the chosen one while it is listed, else choosing the known
    // dongle or the first port; false when the system could not be asked.
    bool refresh(const QString &knownDongle);
    // Lists the ports, choosing the first, whether or not the system could be asked.
    void listOnce();
    bool portsListed() const { return m_listed; }
    // Ports were listed at the last look.
    bool portsAvailable() const { return m_available; }
    // The chooser's entries ("description (port)") of the last look that could be made.
    QStringList entries() const { return m_io.portList(); }
    QString chosenEntry() const { return m_chosen; }
    QString chosenPortName() const { return portNameFromEntry(m_chosen); }
    // Chooses the entry that opens the same device as portName; false when none does.
    bool choosePort(const QString &portName);
    void chooseEntry(const QString &entry) { m_chosen = entry; }
    // Whether a port that opens the same device as portName is listed.
    bool isListed(const QString &portName) const;
    // The chooser entries of the ports that open these devices, in their order.
    QStringList entriesOf(const QStringList &portNames) const;
    AutomaticChoice automaticChoice(const QString &knownDongle) const
    {
        return m_io.automaticChoice(knownDongle);
    }

    // Opens the chosen entry's port at baudRate (0: the automatic choice).
    PortOpenResult open(int baudRate);
    bool close();
    bool isOpen() const { return m_open; }
    // The port opened last, and its device's identity (empty for a device without one).
    QString capturedPort() const { return m_capturedPort; }
    QString capturedIdentity() const { return m_capturedIdentity; }
    // The network captured last: its dongle's identity, else "port:" and the port.
    QString networkIdentity() const;
    // The identity of the listed port's device, or empty.
    QString identityOf(const QString &portName) const;

    // The port that went with its dongle, while a capture waits for it to come back.
    void markLost();
    void forgetLost() { m_lostPort.clear(); }
    bool isWaitingForLost() const { return !m_lostPort.isEmpty(); }
    // The port to capture from again once the lost dongle is back (under its own name or, for
    // a dongle known by its serial number, under any); empty while it is not.
    QString returnedPort();

private:
    IoHandler m_io;
    QString m_chosen;
    bool m_listed = false;
    bool m_available = false;
    bool m_open = false;
    QString m_capturedPort;
    QString m_capturedIdentity;
    QString m_lostPort;
    QString m_lostIdentity;
    bool m_lostPortGone = false;
};
