#pragma once

#include <QString>

// The Publishing settings as the settings store keeps them. GUI thread.
struct PublishingSettings
{
    // Empty: the window publishes nothing.
    QString brokerUrl;
    QString topicPrefix = QStringLiteral("kelvaro");
    // Empty: the host name and the network's identity.
    QString monitorId;
    QString user;
    QString password;
    QString caFile;
    bool homeAssistant = false;

    static PublishingSettings load();
    void save() const;
    bool operator==(const PublishingSettings &other) const;
    bool operator!=(const PublishingSettings &other) const { return !(*this == other); }
};

// Makes the settings file readable by its owner alone: it may hold the broker's password.
void protectSettingsFile();
