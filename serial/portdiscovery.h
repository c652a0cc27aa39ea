#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The pure parts of port discovery: chooser entries, their deduplication, and the port name cut
// back out of an entry. Free functions, any thread.

// A port that the system lists, as the first pass sees it.
struct SystemPort
{
    QString portName;
    QString description;
    // The device has a USB vendor id: a dongle or adapter, not a PC's built-in UART.
    bool usb = false;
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

// The port a capture starts on by itself: the first port given on the command line that is
// present, else the first USB serial device; empty when there is neither, so that a PC's
// built-in UART is never opened unasked.
QString automaticPort(const QList<SystemPort> &systemPorts, const QStringList &givenPaths);

// The text inside the last pair of parentheses, or the whole entry when it has none.
QString portNameFromEntry(const QString &entry);
// The device to open for a port name: a name starting with "/" is a path, any other is under /dev.
QString portPath(const QString &portName);
