/*
 * Opens a terminal device in raw 8-bit mode and moves bytes through it with timeouts kept by
 * poll(). portHandle links the calls: open() stores it as its last step, read() and write() load
 * it once and work on that copy, and close() swaps it for -1 so that one caller alone gets the
 * descriptor to close. read() gathers bytes until the buffer is full, the total time is over or
 * the line falls quiet after a byte, and returns -1 when the line is gone.
 */
#include "serialline.h"

#include "portdiscovery.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool speedFor(int baudRate, speed_t &speed)
{
    static const struct
    {
        int rate;
        speed_t speed;
    } rates[] = {{1200, B1200},       {2400, B2400},       {4800, B4800},      {9600, B9600},
                 {19200, B19200},     {38400, B38400},     {57600, B57600},    {115200, B115200},
                 {230400, B230400},   {460800, B460800},   {921600, B921600},  {1000000, B1000000},
                 {2000000, B2000000}, {3000000, B3000000}, {4000000, B4000000}};
    // The B constants need not equal the rates they stand for, so the rate is looked up, and only
    // exact matches count: 9600 is found, 10000 returns false and leaves speed untouched.
    for (const auto &entry : rates) {
        if (entry.rate == baudRate) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

bool deviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

void sleepMs(qint64 ms)
{
    // poll() takes a negative timeout as waiting forever, so a time already used up must not reach
    // it.
    if (ms > 0)
        ::poll(nullptr, 0, int(ms));
}

} // namespace

SerialLine::~SerialLine()
{
    close();
}

bool SerialLine::supportsBaudRate(int baudRate)
{
    speed_t speed = B0;
    return speedFor(baudRate, speed);
}

PortOpenResult SerialLine::open(const QString &portName, int baudRate)
{
    // Opening again would overwrite portHandle and leak the descriptor it holds.
    if (isOpen())
        return PortOpenResult::failure(OpenError::Busy, QStringLiteral("already open"));
    if (portName.isEmpty())
        return PortOpenResult::failure(OpenError::Missing, QStringLiteral("no port named"));
    speed_t speed = B0;
    if (!speedFor(baudRate, speed))
        return PortOpenResult::failure(OpenError::Other,
                                       QStringLiteral("no line speed of %1 baud").arg(baudRate));
    // In the open flags below, O_NOCTTY keeps the device from becoming the process's controlling
    // terminal, and O_CLOEXEC keeps programs started later from inheriting the port and holding
    // it.
    const QByteArray path = portPath(portName).toLocal8Bit();
    // Non-blocking so that the open does not wait for a carrier; reads and writes wait in poll().
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return PortOpenResult::fromErrno(errno);
    // The result is built as the argument, before this closes fd, so errno is read before close()
    // can change it.
    const auto fail = [fd](PortOpenResult result) {
        ::close(fd);
        return result;
    };
    // Comes first because it tells a terminal from any other file before a lock or setting is
    // applied; EINVAL is treated as ENOTTY. The settings read here are the base for the changes
    // below, so bits not named there keep their values.
    if (::tcgetattr(fd, &portSettings) != 0)
        return fail(PortOpenResult::fromErrno(errno == EINVAL ? ENOTTY : errno));
    // TIOCEXCL keeps other users' programs out but not root's; the advisory lock also stops a
    // second monitor or companion run by root.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(PortOpenResult::fromErrno(errno));
    if (::ioctl(fd, TIOCEXCL) != 0)
        return fail(PortOpenResult::fromErrno(errno));
    ::tcflush(fd, TCIOFLUSH);

    // Input must arrive byte for byte: otherwise 0x0D could turn into 0x0A, and 0x11 or 0x13 could
    // be swallowed as flow control.
    portSettings.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL
                                      | IXON | IXOFF | IXANY);
    portSettings.c_oflag &= ~tcflag_t(OPOST);
    // Without ICANON bytes are delivered without waiting for a line end, and without ISIG a 0x03
    // in the data raises no signal.
    portSettings.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CSIZE is a field of several bits and has to be cleared before CS8 is set. The result is 8
    // data bits, no parity, one stop bit and no hardware flow control; CLOCAL ignores the carrier.
    portSettings.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    portSettings.c_cflag |= CS8 | CLOCAL | CREAD;
    // Timing is done with poll(), so a read never blocks in the driver.
    portSettings.c_cc[VMIN] = 0;
    portSettings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&portSettings, speed) != 0 || ::cfsetospeed(&portSettings, speed) != 0
        || ::tcsetattr(fd, TCSANOW, &portSettings) != 0)
        return fail(
            PortOpenResult::failure(OpenError::Other,
                                    QStringLiteral("line settings refused: %1")
                                        .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    // A pseudo-terminal has no modem lines and refuses this.
    int modemLines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &modemLines);

    portHandle = fd;
    return {};
}

bool SerialLine::close()
{
    // A second close finds -1 and returns false. Unsent output is discarded first, as closing
    // could otherwise wait for it to drain.
    const int fd = portHandle.exchange(-1);
    if (fd < 0)
        return false;
    ::tcflush(fd, TCIOFLUSH);
    ::close(fd);
    return true;
}

bool SerialLine::purge()
{
    const int fd = portHandle.load();
    return fd >= 0 && ::tcflush(fd, TCIOFLUSH) == 0;
}

int SerialLine::read(char *dest, int maxBytes)
{
    QElapsedTimer clock;
    clock.start();
    const int fd = portHandle.load();
    if (maxBytes <= 0)
        return 0;
    // Waiting the full time keeps a caller that reads in a loop from spinning. The result is 0,
    // not -1, so a closed port is not taken for a lost line.
    if (fd < 0) {
        sleepMs(ReadTotalTimeoutMs);
        return 0;
    }
    int received = 0;
    qint64 lastByteAt = 0;
    bool gone = false;
    while (received < maxBytes) {
        const qint64 now = clock.elapsed();
        qint64 wait = ReadTotalTimeoutMs - now;
        // The shorter limit applies. Were the total 100 ms and the interval 20 ms, with the last
        // byte at 30 ms, then at 35 ms the wait is min(65, 15) = 15 ms.
        if (received > 0)
            wait = std::min(wait, lastByteAt + ReadIntervalTimeoutMs - now);
        if (wait <= 0)
            break;
        pollfd pfd {fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(wait));
        if (ready < 0) {
            // The wait is worked out anew from the clock, so signals cannot stretch the timeout.
            if (errno == EINTR)
                continue;
            gone = true;
            break;
        }
        if (ready == 0)
            break;
        // A hang-up reported together with POLLIN is still read, so the last bytes are not lost.
        if (!(pfd.revents & POLLIN)) {
            gone = true; // POLLHUP, POLLERR or POLLNVAL without data
            break;
        }
        // With VMIN and VTIME at 0 an idle line also reads as 0 bytes, so reading only after
        // POLLIN is what lets 0 mean a hang-up below.
        const ssize_t n = ::read(fd, dest + received, size_t(maxBytes - received));
        if (n > 0) {
            received += int(n);
            lastByteAt = clock.elapsed();
        } else if (n == 0 || deviceGone(errno)) {
            gone = true; // a hung-up terminal reads as end of file or EIO
            break;
        } else if (errno != EAGAIN && errno != EINTR) {
            gone = true;
            break;
        }
    }
    // Bytes gathered before the loss are returned first; the next call then gets nothing and
    // reports -1. The sleep fills up the usual time, so repeated calls on a dead line do not spin.
    if (gone && received == 0) {
        sleepMs(ReadTotalTimeoutMs - clock.elapsed());
        return -1;
    }
    return received;
}

int SerialLine::write(const char *data, int length)
{
    const int fd = portHandle.load();
    if (fd < 0 || length <= 0)
        return 0;
    QElapsedTimer clock;
    clock.start();
    int written = 0;
    while (written < length) {
        // Writing is tried first and poll() is used only when the driver takes nothing, so the
        // time limit is checked only at a stall and not while bytes keep moving.
        const ssize_t n = ::write(fd, data + written, size_t(length - written));
        if (n > 0) {
            written += int(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        const qint64 wait = WriteTotalTimeoutMs - clock.elapsed();
        if (wait <= 0)
            break;
        pollfd pfd {fd, POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, int(wait));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;
    }
    // Timeout, error and hang-up all end here with the bytes the driver accepted so far; a count
    // below length is the sign of a failure.
    return written;
}
