/*
 * Converts listen addresses to and from text. parse() splits host and port by the form of the
 * text, fills in the address and leaves the port to parsePort(). Each failure sets the error,
 * which alone decides whether the result is valid.
 */
#include "listenaddress.h"

#include <algorithm>

namespace {
// Writes port only on success and error only on failure.
bool parsePort(const QString &text, quint16 &port, QString &error)
{
    bool ok = false;
    const uint number = text.toUInt(&ok, 10);
    // toUInt takes a sign and surrounding blanks; a port is digits alone.
    const bool digitsOnly = !text.isEmpty()
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
    // "70000" is a valid uint, but cut to 16 bits it would become port 4464.
    if (!ok || !digitsOnly || number > 0xFFFF) {
        error = QStringLiteral("\"%1\" is not a port (0 to 65535)").arg(text);
        return false;
    }
    port = quint16(number);
    return true;
}
} // namespace

// Without the brackets the port of an IPv6 address would read as one more group of it.
QString ListenAddress::text() const
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
        : address.toString();
    return host + QLatin1Char(':') + QString::number(port);
}

ListenAddress::Parsed ListenAddress::parse(const QString &text)
{
    Parsed parsed;
    // A reference into the result, so parsePort() at the end marks the result as failed by writing
    // here.
    QString &error = parsed.error;
    if (text.isEmpty()) {
        error = QStringLiteral("no port given");
        return parsed;
    }
    QString host;
    QString port = text;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        // mid() gives an empty string past the end, so "[::1]" without a port is refused here too.
        if (close < 0 || text.mid(close + 1, 1) != QLatin1String(":")) {
            error = QStringLiteral("\"%1\" is not [ADDR]:PORT").arg(text);
            return parsed;
        }
        // In "[::1]:9447" the bracket closes at 4: the host is the 3 characters from 1, the port
        // starts at 6.
        host = text.mid(1, close - 1);
        port = text.mid(close + 2);
        const QHostAddress address(host);
        if (address.isNull() || address.protocol() != QAbstractSocket::IPv6Protocol) {
            error = QStringLiteral("\"%1\" is not an IPv6 address").arg(host);
            return parsed;
        }
        parsed.address.address = address;
    } else if (const qsizetype colon = text.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        host = text.left(colon);
        port = text.mid(colon + 1);
        if (host.isEmpty()) {
            error = QStringLiteral("no address before the colon in \"%1\"").arg(text);
            return parsed;
        }
        // "::1:9447" splits at its last colon into "::1" and "9447", and the message then suggests
        // [::1]:9447.
        if (host.contains(QLatin1Char(':'))) {
            error = QStringLiteral("an IPv6 address goes in brackets: [%1]:%2").arg(host, port);
            return parsed;
        }
        // Host names other than localhost are refused: a listen address that depends on a
        // name lookup could change under a running server.
        const QHostAddress address(host);
        if (host == QLatin1String("localhost")) {
            parsed.address.address = QHostAddress(QHostAddress::LocalHost);
        } else if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            parsed.address.address = address;
        } else {
            error = QStringLiteral("\"%1\" is not an IP address (nor localhost)").arg(host);
            return parsed;
        }
    }
    // Text without a colon arrives here whole as the port, with the default loopback address.
    // After a bad port the address may already be set, so callers must test the result first.
    parsePort(port, parsed.address.port, error);
    return parsed;
}
