#pragma once

#include "publish/publishchoice.h"

// The Publishing settings as the settings store keeps them. GUI thread.
PublishChoice loadPublishingSettings();
// Stores the choice, in a settings file that only its owner can read.
void savePublishingSettings(const PublishChoice &choice);

// Makes the settings file readable by its owner alone: it may hold the broker's password.
void protectSettingsFile();

// The broker password stored under key; the settings file is made private first where others
// can read it, with a warning in the log, and none is given where it cannot be.
[[nodiscard]] QString storedPassword(const QString &key);

// The password to store once a settings page is saved: what was typed replaces the stored one,
// an empty field keeps it, and without a user there is none. The field never shows it.
QString passwordToKeep(const QString &typed, const QString &stored, const QString &user);
