/*
 * Sorts errno values into OpenError reasons and pairs each with a short text for the user.
 * fromErrno() chooses the reason and hands it to failure(), which supplies the standard wording
 * when no message is given; an errno outside the listed cases carries the system's text instead.
 */
#include "portopenresult.h"

#include <cerrno>
#include <cstring>

namespace {
QString defaultMessage(OpenError error)
{
    switch (error) {
    case OpenError::None:
        return {};
    case OpenError::Permission:
        return QStringLiteral("permission denied");
    case OpenError::Busy:
        return QStringLiteral("in use by another program");
    case OpenError::Missing:
        return QStringLiteral("no such device");
    case OpenError::NotSerialDevice:
        return QStringLiteral("not a serial device");
    case OpenError::Other:
        break;
    }
    return QStringLiteral("cannot be opened");
}
} // namespace

PortOpenResult PortOpenResult::failure(OpenError error, const QString &message)
{
    return {error, message.isEmpty() ? defaultMessage(error) : message};
}

PortOpenResult PortOpenResult::fromErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return failure(OpenError::Permission);
    case EBUSY:
    // flock() with LOCK_NB reports a lock held elsewhere this way; EBUSY comes from opening a port
    // under TIOCEXCL.
    case EWOULDBLOCK:
        return failure(OpenError::Busy);
    // ENXIO and ENODEV: a device node left behind by a device that is gone.
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
        return failure(OpenError::Missing);
    // Opening a folder for writing gives EISDIR; a terminal call on a plain file gives ENOTTY.
    case EISDIR:
    case ENOTTY:
        return failure(OpenError::NotSerialDevice);
    default:
        break;
    }
    return failure(OpenError::Other, QString::fromLocal8Bit(std::strerror(error)));
}
