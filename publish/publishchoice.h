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

// The protocol's longest topic name, in UTF-8 bytes.
constexpr qsizetype MaxTopicSize = 65535;

// Why text cannot start the monitor's topics as their prefix, or name the monitor; empty when it
// can. Brokers keep the topics that start with '$' to themselves, refuse control characters
// (C1 ones such as NEL included), wildcards in what is published and what is no character, and
// drop such a client with its will unsent.
[[nodiscard]] QString topicNameProblem(const QString &text);

// The link's and the publisher's options for a choice, the network's identity naming the
// monitor unless the choice does; false with a one-line reason (a bad URL or prefix).
// The identity is the network's whole ("serial:KV-0042"), which the site's info carries.
[[nodiscard]] bool prepareOptions(const PublishChoice &choice, const QString &networkIdentity,
                                  bool replay, LinkOptions &link, PublishOptions &publishing,
                                  QString &error);
