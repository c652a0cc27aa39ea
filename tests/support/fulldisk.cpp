#include "fulldisk.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

FullDisk::FullDisk(qint64 roomLeft)
    : m_roomLeft(roomLeft)
{
}

void FullDisk::fill()
{
    m_state->full = true;
    m_state->room = m_roomLeft;
}

qint64 FullDisk::write(QFile &file, const QByteArray &line) const
{
    if (!m_state->full)
        return file.write(line);
    qint64 written = 0;
    if (m_state->room > 0 && line.size() > m_state->room) {
        written = file.write(line.left(m_state->room));
        if (written < 0)
            return written;
        m_state->room -= written;
    }
    const int device = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (device < 0 || ::dup2(device, file.handle()) < 0)
        qFatal("cannot point the log at /dev/full");
    ::close(device);
    // Only what the disk had room for: the next write, of the rest, meets the full device.
    return written > 0 ? written : file.write(line);
}
