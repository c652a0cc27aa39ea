/*
 * Formats ports as chooser entries, derives dongle identities and picks the port to open, using
 * nothing but the arguments. System ports belong in the entry list before extra ones, because the
 * duplicate test looks at what is already there. Port names are compared after portPath(), so a
 * bare name and its /dev path count as the same device. The lookups return pointers into the list
 * they are given, which hold only while that list lives unchanged.
 */
#include "portdiscovery.h"

#include <algorithm>

QString systemPortEntry(const SystemPort &port)
{
    if (port.description.isEmpty())
        return port.portName;
    // "USB UART" on ttyUSB0 becomes "USB UART (ttyUSB0)", from which portNameFromEntry() cuts
    // ttyUSB0 again.
    return port.description + QLatin1String(" (") + port.portName + QLatin1Char(')');
}

QString extraPortEntry(const ExtraPort &port)
{
    if (!port.name)
        return port.identifier;
    if (port.name->contains(port.identifier))
        return *port.name;
    return *port.name + QLatin1String(" (") + port.identifier + QLatin1Char(')');
}

QString extraPortIdentifier(const QString &path)
{
    const QLatin1String dev("/dev/");
    // "/dev/ttyUSB0" gives "ttyUSB0", while "/dev/pts/3" has a further slash and stays whole, as
    // does "/dev/" alone. portPath() leads from either form back to the device.
    if (path.startsWith(dev) && path.size() > dev.size()
        && path.indexOf(QLatin1Char('/'), dev.size()) < 0)
        return path.mid(dev.size());
    return path;
}

void appendSystemPorts(QStringList &entries, const QList<SystemPort> &ports)
{
    for (const SystemPort &port : ports)
        entries.append(systemPortEntry(port));
}

void appendExtraPorts(QStringList &entries, const QList<ExtraPort> &ports)
{
    for (const ExtraPort &port : ports) {
        // Every string contains the empty one, so the test below would treat such a port as listed
        // as soon as there is any entry.
        if (port.identifier.isEmpty())
            continue;
        // entries grows during the loop, so a port repeated within ports is added once.
        const bool listed
            = std::any_of(entries.cbegin(), entries.cend(),
                          [&](const QString &entry) { return entry.contains(port.identifier); });
        if (!listed)
            entries.append(extraPortEntry(port));
    }
}

void appendExtraPaths(QStringList &entries, const QStringList &paths)
{
    QList<ExtraPort> ports;
    for (const QString &path : paths)
        ports.append({extraPortIdentifier(path), std::nullopt});
    appendExtraPorts(entries, ports);
}

QString dongleIdentity(const SystemPort &port)
{
    if (!port.usb)
        return QString();
    if (!port.serialNumber.isEmpty())
        return QLatin1String("serial:") + port.serialNumber;
    // Without a serial number two devices of one model look alike, so the port name tells them
    // apart. Ids are padded to four hex digits: 0x12 and 0x3 on ttyACM0 give
    // "usb:0012:0003:ttyACM0".
    return QString::asprintf("usb:%04x:%04x:", unsigned(port.vendorId), unsigned(port.productId))
        + port.portName;
}

QString networkIdentityOf(const QString &portName, const QList<SystemPort> &listed)
{
    const SystemPort *port = systemPortNamed(listed, portName);
    // An unlisted port and a listed one that is not USB both end with an empty identity and take
    // the "port:" form.
    const QString identity = port ? dongleIdentity(*port) : QString();
    return identity.isEmpty() ? QStringLiteral("port:") + portName : identity;
}

const SystemPort *portWithIdentity(const QList<SystemPort> &ports, const QString &identity)
{
    // Ports that are not USB have an empty identity, so without this check an empty request would
    // match the first of them.
    if (identity.isEmpty())
        return nullptr;
    const auto found = std::find_if(ports.cbegin(), ports.cend(), [&](const SystemPort &port) {
        return dongleIdentity(port) == identity;
    });
    return found == ports.cend() ? nullptr : &*found;
}

const SystemPort *systemPortNamed(const QList<SystemPort> &ports, const QString &portName)
{
    const auto found = std::find_if(ports.cbegin(), ports.cend(), [&](const SystemPort &port) {
        return portPath(port.portName) == portPath(portName);
    });
    return found == ports.cend() ? nullptr : &*found;
}

namespace {
// A udev match value: the characters that end the string or act as a glob match any one.
QString udevMatchValue(const QString &text)
{
    QString value;
    for (const QChar c : text) {
        // One character is swapped for one "?", so the value still matches the real device: A*1
        // becomes A?1.
        const bool special = c == QLatin1Char('"') || c == QLatin1Char('\\')
            || c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[')
            || c == QLatin1Char(']') || c == QLatin1Char('|') || !c.isPrint();
        value += special ? QLatin1Char('?') : c;
    }
    return value;
}

// A device name part: letters, digits, dot, minus and underscore.
QString udevNamePart(const QString &text)
{
    QString part;
    for (const QChar c : text) {
        // isLetterOrNumber() also accepts letters beyond ASCII, which the limit of 128 excludes. A
        // slash or space becomes "_", so the serial number can neither add a folder level to the
        // link nor split it into two names.
        const bool plain = (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.')
            || c == QLatin1Char('-') || c == QLatin1Char('_');
        part += plain ? c : QLatin1Char('_');
    }
    return part;
}
} // namespace

QString udevRule(const SystemPort &port)
{
    if (!port.usb)
        return QString();
    const QString vendor = QString::asprintf("%04x", unsigned(port.vendorId));
    const QString product = QString::asprintf("%04x", unsigned(port.productId));
    QString what = port.description.isEmpty() ? port.portName : port.description;
    QString match = QStringLiteral("SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"%1\", "
                                   "ATTRS{idProduct}==\"%2\"")
                        .arg(vendor, product);
    QString link;
    if (port.serialNumber.isEmpty()) {
        what += QStringLiteral(", no serial number: every such device matches");
        link = vendor + QLatin1Char('-') + product;
    } else {
        what += QStringLiteral(", serial number ") + port.serialNumber;
        match += QStringLiteral(", ATTRS{serial}==\"%1\"").arg(udevMatchValue(port.serialNumber));
        link = udevNamePart(port.serialNumber);
    }
    // A line break in the description or serial number would end the comment line and leave the
    // rest to be read as a rule.
    what.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The three values are filled in by one arg() call, so a "%2" inside a description is left as
    // text and not replaced in turn.
    return QStringLiteral("# ZigBee Kelvaro dongle: %1\n"
                          "# Save as /etc/udev/rules.d/70-kelvaro.rules, then run\n"
                          "#   sudo udevadm control --reload && sudo udevadm trigger\n"
                          "%2, TAG+=\"uaccess\", ENV{ID_MM_DEVICE_IGNORE}=\"1\", "
                          "SYMLINK+=\"kelvaro-%3\"\n")
        .arg(what, match, link);
}

AutomaticChoice chooseAutomaticPort(const QList<SystemPort> &systemPorts,
                                    const QStringList &givenPaths, const QString &knownDongle)
{
    // Given paths win even over a known dongle; the first is returned as spelled, without a lookup
    // in systemPorts.
    if (!givenPaths.isEmpty())
        return {givenPaths.constFirst(), {}};
    if (const SystemPort *known = portWithIdentity(systemPorts, knownDongle))
        return {known->portName, {}};
    QStringList usb;
    for (const SystemPort &port : systemPorts) {
        if (port.usb)
            usb.append(port.portName);
    }
    if (usb.size() == 1)
        return {usb.constFirst(), {}};
    // With no USB device both fields are empty. With two or more, port is empty and candidates
    // names them, which lets the caller tell nothing to open from a question to ask.
    return {QString(), usb};
}

QString automaticPort(const QList<SystemPort> &systemPorts, const QStringList &givenPaths)
{
    // No known dongle is passed and the candidates are dropped, so an empty result covers both
    // none and several.
    return chooseAutomaticPort(systemPorts, givenPaths).port;
}

QString portNameFromEntry(const QString &entry)
{
    // The last parenthesis counts because a description may hold its own: "UART (rev 2) (ttyS0)"
    // gives ttyS0. An entry whose last "(" is never closed comes back whole.
    const qsizetype open = entry.lastIndexOf(QLatin1Char('('));
    if (open < 0)
        return entry;
    const qsizetype close = entry.indexOf(QLatin1Char(')'), open + 1);
    if (close < 0)
        return entry;
    return entry.mid(open + 1, close - open - 1);
}

QString portPath(const QString &portName)
{
    // A relative name may contain slashes: "pts/3" becomes "/dev/pts/3". An empty name gives just
    // "/dev/", which is why SerialLine::open() turns empty names away first.
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    return QLatin1String("/dev/") + portName;
}
