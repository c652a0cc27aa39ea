#include "portdiscovery.h"

#include <algorithm>

QString systemPortEntry(const SystemPort &port)
{
    if (port.description.isEmpty())
        return port.portName;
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
        if (port.identifier.isEmpty())
            continue;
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

QString automaticPort(const QList<SystemPort> &systemPorts, const QStringList &givenPaths)
{
    if (!givenPaths.isEmpty())
        return givenPaths.constFirst();
    const auto usb = std::find_if(systemPorts.cbegin(), systemPorts.cend(),
                                  [](const SystemPort &port) { return port.usb; });
    return usb == systemPorts.cend() ? QString() : usb->portName;
}

QString portNameFromEntry(const QString &entry)
{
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
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    return QLatin1String("/dev/") + portName;
}
