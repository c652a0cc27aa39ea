#include "portaccess.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

bool portAccessDenied(const QString &portName)
{
    if (portName.isEmpty())
        return false;
    // Names without a folder live under /dev, as the serial line opens them.
    const QString path = portName.startsWith(QLatin1Char('/')) ? portName
                                                                : QStringLiteral("/dev/") + portName;
    const QByteArray native = QFile::encodeName(path);
    return ::access(native.constData(), R_OK | W_OK) != 0 && errno == EACCES;
}
