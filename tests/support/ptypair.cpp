/*
 * Opens a pseudo-terminal's master side and moves bytes through it with blocking calls bounded by
 * poll() where a wait is needed. m_master is -1 whenever the pair is closed, and the other methods
 * check it.
 */
#include "ptypair.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return;
    char name[128];
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0
        || ::ptsname_r(m_master, name, sizeof name) != 0) {
        closeMaster();
        return;
    }
    // Raw on the master too, so the line discipline neither echoes nor rewrites 0x0D/0x0A.
    termios tio {};
    if (::tcgetattr(m_master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_master, TCSANOW, &tio);
    }
    // Set last, so a pair that failed to open has an empty path. The path remains after
    // closeMaster().
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    closeMaster();
}

bool PtyPair::isOpen() const
{
    return m_master >= 0;
}

QString PtyPair::slavePath() const
{
    return m_slavePath;
}

int PtyPair::masterFd() const
{
    return m_master;
}

qint64 PtyPair::write(const QByteArray &bytes)
{
    if (m_master < 0)
        return -1;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd pfd {m_master, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                continue;
            }
            // An error after a partial write returns the bytes already taken, so compare the
            // result with the size: 10 of 30 written gives 10, not -1.
            return done > 0 ? done : -1;
        }
        done += n;
    }
    return done;
}

QByteArray PtyPair::readAvailable(int timeoutMs)
{
    QByteArray result;
    if (m_master < 0)
        return result;
    pollfd pfd {m_master, POLLIN, 0};
    int wait = timeoutMs;
    for (;;) {
        const int ready = ::poll(&pfd, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        // Ends on a timeout, or on a hang-up with nothing left to read. Data still pending at a
        // hang-up sets POLLIN too and is read first.
        if (ready <= 0 || !(pfd.revents & POLLIN))
            break;
        char chunk[4096];
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n <= 0)
            break;
        result.append(chunk, qsizetype(n));
        wait = 0; // after the first byte, take only what is already there
    }
    return result;
}

void PtyPair::closeMaster()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}
