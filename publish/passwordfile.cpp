#include "passwordfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A password is one short line; a longer first line is cut here rather than read without end.
constexpr qint64 MaxLine = 64 * 1024;

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}
} // namespace

bool readPasswordFile(const QString &path, QString &password, QString &error)
{
    // Without waiting: opening a FIFO for reading blocks until someone writes to it.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("cannot read %1: %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = QStringLiteral("cannot use %1 as a password file: it is %2")
                    .arg(path, kindOf(info.st_mode));
        ::close(fd);
        return false;
    }
    if (info.st_mode & (S_IRGRP | S_IROTH)) {
        error = QStringLiteral("cannot use %1 as a password file: others can read it (mode %2); "
                               "make it private with chmod 600")
                    .arg(path)
                    .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
        ::close(fd);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        ::close(fd);
        return false;
    }
    // The first line; the line end is not part of the password.
    password = QString::fromUtf8(file.readLine(MaxLine));
    password.remove(QLatin1Char('\n'));
    password.remove(QLatin1Char('\r'));
    return true;
}
