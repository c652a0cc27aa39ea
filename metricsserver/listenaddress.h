#pragma once

#include <QHostAddress>
#include <QString>

// Where the metrics endpoint listens: an address and a port, loopback unless told otherwise.
// A plain value; any thread.
struct ListenAddress
{
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    // 0: a free port the system chooses when the server starts.
    quint16 port = 0;

    // "127.0.0.1:9447", "[::1]:9447": what parse() reads back.
    [[nodiscard]] QString text() const;

    struct Parsed;
    // Reads "[ADDR:]PORT": ADDR an IPv4 address, an IPv6 address in brackets or "localhost",
    // loopback without one; PORT 0 to 65535. A bad value gives its reason instead.
    [[nodiscard]] static Parsed parse(const QString &text);

    bool operator==(const ListenAddress &other) const
    {
        return address == other.address && port == other.port;
    }
};

struct [[nodiscard]] ListenAddress::Parsed
{
    ListenAddress address;
    // Why the text is no listen address; empty when it is one.
    QString error;

    explicit operator bool() const { return error.isEmpty(); }
};
