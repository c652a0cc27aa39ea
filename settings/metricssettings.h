#pragma once

#include <QString>

class QSettings;

// Whether the window serves its metrics to Prometheus, and where: off by default, and on
// loopback unless the user chooses another address.
struct MetricsSettings
{
    static constexpr int DefaultPort = 9447;

    bool enabled = false;
    // An IP address; the endpoint's parser decides whether it is one it can listen on.
    QString address = QStringLiteral("127.0.0.1");
    int port = DefaultPort;

    // "ADDR:PORT", an IPv6 address in brackets: the text the endpoint's listen address parses.
    [[nodiscard]] QString listenText() const;

    static MetricsSettings load();
    static MetricsSettings load(const QSettings &store);
    void save() const;
    void save(QSettings &store) const;
    bool operator==(const MetricsSettings &other) const
    {
        return enabled == other.enabled && address == other.address && port == other.port;
    }
    bool operator!=(const MetricsSettings &other) const { return !(*this == other); }
};
