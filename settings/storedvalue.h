#pragma once

#include <QLoggingCategory>
#include <QString>

class QSettings;

// Warnings about the settings file, its values and its permissions.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

// Numbers read from the settings store only within the range the Settings dialog allows: a
// file edited by hand must not sweep every node at once or raise an alert every second. A value
// that is no number or out of range gives the fallback, with a warning that names the key; an
// absent key gives it silently.
int storedInt(const QSettings &store, const QString &key, int minimum, int maximum, int fallback);
double storedDouble(const QSettings &store, const QString &key, double minimum, double maximum,
                    double fallback);
