#pragma once

#include "mqttlink.h"
#include "networkpublisher.h"

#include <QString>

// What a user chooses for publishing, in the window's settings or the companion's options.
struct PublishChoice
{
    // Empty: nothing is published.
    QString brokerUrl;
    QString prefix = QStringLiteral("kelvaro");
    // Empty: the host name and the network's identity.
    QString monitorId;
    // Empty: the monitor id.
    QString siteName;
    QString user;
    QString password;
    QString caFile;
    bool homeAssistant = false;

    bool operator==(const PublishChoice &other) const;
    bool operator!=(const PublishChoice &other) const { return !(*this == other); }
};

// The part of a network identity ("serial:KV-0042", "port:/dev/ttyACM0") that names the monitor
// on the broker: the serial number alone, or a port's file name.
[[nodiscard]] QString monitorNameOf(const QString &networkIdentity);

// A topic prefix that can stand before the monitor's topics: not empty, no wildcard.
[[nodiscard]] bool isTopicPrefix(const QString &prefix);

// The link's and the publisher's options for a choice, the network's identity naming the
// monitor unless the choice does; false with a one-line reason (a bad URL or prefix).
// The identity is the network's whole ("serial:KV-0042"), which the site's info carries.
[[nodiscard]] bool prepareOptions(const PublishChoice &choice, const QString &networkIdentity,
                                  bool replay, LinkOptions &link, PublishOptions &publishing,
                                  QString &error);
