#pragma once

#include <QString>

#include <optional>

// A broker's address as the user gives it: mqtt://host[:port] or mqtts://host[:port].
struct BrokerUrl
{
    bool tls = false;
    QString host;
    int port = 0;

    QString toString() const;
};

// The broker the text names, or nothing with a one-line reason in error.
std::optional<BrokerUrl> parseBrokerUrl(const QString &text, QString &error);
