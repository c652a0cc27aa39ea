#pragma once

#include "remote/sitewatch.h"

#include <QString>

// The broker the window last watched sites through, as the settings store keeps it (the
// "Remote" group). A password is kept as the Publishing settings keep theirs, in a settings file
// only its owner can read; a password file is read when the watch starts. GUI thread.
struct RemoteChoice
{
    QString brokerUrl;
    QString prefix = QStringLiteral("kelvaro");
    QString user;
    QString password;
    // Its first line is the password, read at each start; it wins over a stored password.
    QString passwordFile;
    QString caFile;
};

RemoteChoice loadRemoteSettings();
void saveRemoteSettings(const RemoteChoice &choice);

// What to watch for the choice; false with a one-line reason (a bad URL or prefix, a password
// file that cannot be read), which never quotes a password.
[[nodiscard]] bool watchOptionsOf(const RemoteChoice &choice, WatchOptions &options,
                                  QString &error);
