#pragma once

#include "scripteddongle.h"

#include "serial/comport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A port that cannot be opened, in dir: "folder" is no device, "missing" is not there, "held"
// is the dongle's port opened by holder first, "denied" a file of mode 000; any other kind gives
// no port at all. Empty when the port could not be set up either. Test thread.
inline QString unopenablePort(const QString &kind, const QTemporaryDir &dir,
                              const ScriptedDongle &dongle, ComPort &holder)
{
    if (kind == QLatin1String("folder")) {
        const QString port = dir.filePath(QStringLiteral("ttyACM7"));
        return QDir().mkdir(port) ? port : QString();
    }
    if (kind == QLatin1String("missing"))
        return dir.filePath(QStringLiteral("ttyACM9"));
    if (kind == QLatin1String("held"))
        return holder.open(dongle.portPath(), 38400) ? dongle.portPath() : QString();
    if (kind == QLatin1String("denied")) {
        const QString port = dir.filePath(QStringLiteral("ttyACM6"));
        QFile denied(port);
        return denied.open(QIODevice::WriteOnly) && denied.setPermissions({}) ? port : QString();
    }
    return QString();
}
