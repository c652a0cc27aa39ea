#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The pure parts of port discovery: chooser entries, their deduplication, and the port name cut
// back out of an entry. Free functions, any thread.

// A port that the system lists, as the first pass sees it.
struct SystemPort
{
    SystemPort(QString portName = QString(), QString description = QString(), bool usb = false)
        : portName(std::move(portName))
        , description(std::move(description))
        , usb(usb)
    {
    }

    QString portName;
    QString description;
    // The device has a USB vendor id: a dongle or adapter, not a PC's built-in UART.
    bool usb = false;
    // What the USB device says of itself; empty and 0 when it says nothing.
    QString serialNumber;
    quint16 vendorId = 0;
    quint16 productId = 0;
};

// A port that the system does not list (a pseudo-terminal, a path given on the command line).
struct ExtraPort
{
    QString identifier;
    std::optional<QString> name;
};

// description + " (" + portName + ")"; without a description, the port name alone.
QString systemPortEntry(const SystemPort &port);
// The name alone when it already shows the identifier, name + " (" + identifier + ")" otherwise,
// the identifier alone when there is no name.
QString extraPortEntry(const ExtraPort &port);
// The identifier an extra path is listed under: a device directly under /dev by its bare name,
// as the system lists it, anything else by its path.
QString extraPortIdentifier(const QString &path);

void appendSystemPorts(QStringList &entries, const QList<SystemPort> &ports);
// Adds each port whose identifier no entry contains yet (a plain substring test).
void appendExtraPorts(QStringList &entries, const QList<ExtraPort> &ports);
// The same for paths that carry no name.
void appendExtraPaths(QStringList &entries, const QStringList &paths);

// Which dongle a network belongs to, so that it is known again under any port name: its USB
// serial number, else its vendor and product id with the port; empty for a port without a USB
// vendor id.
QString dongleIdentity(const SystemPort &port);
// The identity of the network captured through portName: its dongle's identity among the
// listed ports, else "port:" and the name as given. The window and the companion spell it alike.
QString networkIdentityOf(const QString &portName, const QList<SystemPort> &listed);
// The listed port with that identity; null when none.
const SystemPort *portWithIdentity(const QList<SystemPort> &ports, const QString &identity);
// The listed port that opens the device portName names (a name or a path); null when none.
const SystemPort *systemPortNamed(const QList<SystemPort> &ports, const QString &portName);

// A udev rule for the USB device behind port: matched on its vendor id, product id and serial
// number, it gives the logged-in user the device, keeps ModemManager's probes off it and makes
// the link /dev/kelvaro-<serial number>. Empty for a port without a USB vendor id.
QString udevRule(const SystemPort &port);

// What a capture that starts by itself opens.
struct AutomaticChoice
{
    // The port to capture; empty when there is none or the user must be asked.
    QString port;
    // Several USB serial devices and none of them known: the ports to ask about.
    QStringList candidates;
};

// The first port given on the command line that is present; else the known dongle wherever it
// is listed; else the USB serial device when it is the only one; several unknown USB devices
// are left to the user. A PC's built-in UART is never opened unasked.
AutomaticChoice chooseAutomaticPort(const QList<SystemPort> &systemPorts,
                                    const QStringList &givenPaths,
                                    const QString &knownDongle = QString());
QString automaticPort(const QList<SystemPort> &systemPorts, const QStringList &givenPaths);

// The text inside the last pair of parentheses, or the whole entry when it has none.
QString portNameFromEntry(const QString &entry);
// The device to open for a port name: a name starting with "/" is a path, any other is under /dev.
QString portPath(const QString &portName);
