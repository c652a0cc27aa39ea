#include "loghandler.h"

#include "logline.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Looked at again at least this often, so that a clock set forward or a resume from suspend
// still starts the day's file close to midnight.
constexpr qint64 LongestMidnightWaitMs = 3600 * 1000;
// Wall and monotonic clocks that part by more than this between two looks: the wall clock was
// set (by hand, by NTP) or the machine slept.
constexpr qint64 LargestClockDrift = 2000;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a path that is no regular file is, for the reason a log is not written to it.
QString notRegularReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return systemReason(EISDIR);
    const char *what = QT_TRANSLATE_NOOP("LogHandler", "not a regular file");
    if (S_ISFIFO(mode))
        what = QT_TRANSLATE_NOOP("LogHandler", "a FIFO, not a regular file");
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        what = QT_TRANSLATE_NOOP("LogHandler", "a device, not a regular file");
    else if (S_ISSOCK(mode))
        what = QT_TRANSLATE_NOOP("LogHandler", "a socket, not a regular file");
    return QCoreApplication::translate("LogHandler", what);
}

// Opens name for writing as a regular file and nothing else, created when missing. A FIFO
// would hold the thread in open() until something read it (for ever, with nobody there), and a
// device or a socket is no log; so the open never waits, and what it opened is looked at again
// in case the path changed since the first look.
LogOpenResult openRegularFile(QFile &file, const QString &name, QIODevice::OpenMode mode)
{
    const QByteArray path = QFile::encodeName(name);
    struct stat info
    {
    };
    if (::stat(path.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return {false, notRegularReason(info.st_mode)};
    int flags = O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    const int fd = ::open(path.constData(), flags, 0666);
    if (fd < 0)
        return {false, systemReason(errno)};
    QString reason;
    if (::fstat(fd, &info) != 0)
        reason = systemReason(errno);
    else if (!S_ISREG(info.st_mode))
        reason = notRegularReason(info.st_mode);
    // Emptied only now that it is known to be a regular file.
    else if ((mode & QIODevice::Truncate) && ::ftruncate(fd, 0) != 0)
        reason = systemReason(errno);
    // A regular file's writes never wait; the flag goes all the same, as nothing needs it.
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        reason = systemReason(errno);
    else if (!file.open(fd, mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle))
        reason = file.errorString();
    else
        return {true, {}};
    ::close(fd);
    return {false, reason};
}

LogHandler::LineWriter &defaultLineWriter()
{
    static LogHandler::LineWriter writer;
    return writer;
}
} // namespace

LogHandler::LogHandler(QObject *owner)
{
    Q_UNUSED(owner);
    m_midnightTimer.setSingleShot(true);
    connect(&m_midnightTimer, &QTimer::timeout, this, [this] {
        rotateIfDue();
        scheduleMidnight();
    });
}

LogHandler::~LogHandler()
{
    stopLogging();
}

void LogHandler::setFileName(const QString &fileName)
{
    if (fileName == m_baseName)
        return;
    logFile.close();
    m_baseName = fileName;
    m_failing = false;
    m_partialLine = false;
}

void LogHandler::setRotateDaily(bool daily)
{
    m_rotateDaily = daily;
}

void LogHandler::setClock(Clock clock)
{
    m_clock = std::move(clock);
    beginClockWatch();
}

void LogHandler::setMonotonicClock(const ModelClock *clock)
{
    m_monotonicClock = clock ? clock : &m_ownMonotonicClock;
    beginClockWatch();
}

void LogHandler::setLineWriter(LineWriter writer)
{
    m_writer = std::move(writer);
}

void LogHandler::setDefaultLineWriter(LineWriter writer)
{
    defaultLineWriter() = std::move(writer);
}

QString LogHandler::dailyFileName(const QString &fileName, const QDate &day)
{
    const qsizetype folderEnd = fileName.lastIndexOf(QLatin1Char('/')) + 1;
    qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= folderEnd)
        dot = fileName.size();
    return fileName.left(dot) + QLatin1Char('-') + day.toString(Qt::ISODate) + fileName.mid(dot);
}

QDateTime LogHandler::now() const
{
    return wallClockNow(m_clock);
}

LogOpenResult LogHandler::startLogging(const QString &fileName)
{
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append;
    if (!fileName.isEmpty()) {
        // A newly chosen file leaves the previous one without a stop line; closing first spares
        // QFile's "already opened" warning.
        logFile.close();
        setFileName(fileName);
        mode = QIODevice::WriteOnly | QIODevice::Truncate;
    }
    if (logFile.isOpen())
        return {true, {}};
    // No name yet, a missing folder or no permission: stay closed, and say why.
    if (m_baseName.isEmpty())
        return {false, QStringLiteral("no log file chosen")};
    m_fileDay = m_rotateDaily ? now().date() : QDate();
    const QString name = m_rotateDaily ? dailyFileName(m_baseName, m_fileDay) : m_baseName;
    if (const LogOpenResult opened = openFile(name, mode); !opened)
        return opened;
    beginFile();
    beginClockWatch();
    scheduleMidnight();
    return {true, {}};
}

void LogHandler::stopLogging()
{
    if (!logFile.isOpen())
        return;
    m_midnightTimer.stop();
    writeComment(QStringLiteral("# Logging stopped: "));
    logFile.close();
}

void LogHandler::logPacket(const QByteArray &packet, const QDateTime &time)
{
    if (!logFile.isOpen())
        return;
    // A step or a new day between two looks must be in the log before the line it concerns.
    checkClocks();
    markDate(time);
    writeLine(QString::fromLatin1(packetLogLine(time.time(), packet)), true);
}

void LogHandler::checkClocks()
{
    if (!logFile.isOpen())
        return;
    const QDateTime wall = now();
    const qint64 wallMs = wall.toMSecsSinceEpoch();
    const qint64 monotonicMs = m_monotonicClock->now();
    const qint64 drift = (wallMs - m_wallAtCheck) - (monotonicMs - m_monotonicAtCheck);
    m_wallAtCheck = wallMs;
    m_monotonicAtCheck = monotonicMs;
    if (std::abs(drift) > LargestClockDrift)
        writeLine(QString::fromLatin1(clockStepComment(qRound64(double(drift) / 1000.0))), false);
    rotateIfDue();
    markDate(wall);
}

void LogHandler::beginClockWatch()
{
    m_wallAtCheck = now().toMSecsSinceEpoch();
    m_monotonicAtCheck = m_monotonicClock->now();
}

void LogHandler::markDate(const QDateTime &at)
{
    if (!at.isValid())
        return;
    const int offset = at.offsetFromUtc();
    if (at.date() == m_datedDay && offset == m_datedOffset)
        return;
    if (writeLine(QString::fromLatin1(dateComment(at.date(), offset)), false)) {
        m_datedDay = at.date();
        m_datedOffset = offset;
    }
}

void LogHandler::logPacket(const QByteArray &packet)
{
    logPacket(packet, now());
}

LogOpenResult LogHandler::openFile(const QString &name, QIODevice::OpenMode mode)
{
    m_fileName = name;
    // Unbuffered: each line goes to the file as it is written, and a failed write is seen at
    // once rather than left in a buffer to turn up later in the middle of other lines.
    const LogOpenResult opened = openRegularFile(logFile, name, mode | QIODevice::Unbuffered);
    if (opened)
        emit fileOpened(name);
    return opened;
}

void LogHandler::setNetworkIdentity(const QString &identity)
{
    m_networkIdentity = identity;
    if (logFile.isOpen())
        writeNetwork();
}

void LogHandler::beginFile()
{
    writeComment(QStringLiteral("# Logging started: "));
    m_namedIdentity.clear();
    writeNetwork();
    m_datedDay = QDate();
    markDate(lastStamp);
}

void LogHandler::writeNetwork()
{
    if (m_networkIdentity.isEmpty() || m_networkIdentity == m_namedIdentity)
        return;
    if (writeLine(QString::fromUtf8(networkComment(m_networkIdentity)), false))
        m_namedIdentity = m_networkIdentity;
}

void LogHandler::writeComment(const QString &lead)
{
    lastStamp = now();
    lastComment = lead + lastStamp.toString(Qt::TextDate);
    writeLine(lastComment, false);
}

bool LogHandler::writeLine(const QString &line, bool packet)
{
    QString failure;
    if (!m_failing || closeGap()) {
        failure = writeBytes(line.toUtf8() + '\n');
        if (failure.isEmpty())
            return true;
    }
    if (!m_failing) {
        m_failing = true;
        m_gapStart = now();
        m_packetsNotWritten = 0;
        emit writeFailed(failure);
    }
    if (packet) {
        ++m_packetsNotWritten;
        ++m_packetsNotWrittenTotal;
    }
    return false;
}

QString LogHandler::writeBytes(const QByteArray &bytes)
{
    const LineWriter &writer = m_writer ? m_writer : defaultLineWriter();
    // A disk that fills up takes part of a line and says nothing of why: the rest is written
    // until a write fails, which gives the system's reason, or the line is whole after all.
    qint64 written = 0;
    while (written < bytes.size()) {
        const QByteArray rest = bytes.mid(written);
        const qint64 count = writer ? writer(logFile, rest) : logFile.write(rest);
        if (count <= 0)
            break;
        written += count;
    }
    if (written == bytes.size())
        return {};
    if (written > 0)
        m_partialLine = true;
    const QString reason = logFile.error() != QFileDevice::NoError
        ? logFile.errorString()
        : QCoreApplication::translate("LogHandler", "%1 of %2 bytes written")
              .arg(written)
              .arg(bytes.size());
    logFile.unsetError();
    return reason;
}

bool LogHandler::closeGap()
{
    // A medium pulled out and put back holds a new file system: the file is opened again, and
    // the old handle kept while that fails.
    QFile fresh;
    if (openRegularFile(fresh, m_fileName, QIODevice::WriteOnly | QIODevice::Append)) {
        fresh.close();
        logFile.close();
        // What failed here is told by the gap's write below.
        [[maybe_unused]] const LogOpenResult reopened
            = openFile(m_fileName, QIODevice::WriteOnly | QIODevice::Append);
    }
    QByteArray gap;
    if (m_partialLine)
        gap += '\n';
    gap += QStringLiteral("# Log gap: %1 packets not written from %2 to %3\n")
               .arg(m_packetsNotWritten)
               .arg(m_gapStart.toString(Qt::TextDate), now().toString(Qt::TextDate))
               .toUtf8();
    if (const QString failure = writeBytes(gap); !failure.isEmpty())
        return false;
    m_failing = false;
    m_partialLine = false;
    emit writeResumed(m_packetsNotWritten);
    return true;
}

void LogHandler::rotateIfDue()
{
    // Only forward: a clock stepped back over midnight keeps writing today's file.
    if (!logFile.isOpen() || !m_fileDay.isValid() || now().date() <= m_fileDay)
        return;
    writeComment(QStringLiteral("# Logging stopped: "));
    logFile.close();
    m_fileDay = now().date();
    const LogOpenResult opened
        = openFile(dailyFileName(m_baseName, m_fileDay), QIODevice::WriteOnly | QIODevice::Append);
    if (!opened) {
        emit writeFailed(opened.reason);
        return;
    }
    beginFile();
    scheduleMidnight();
}

void LogHandler::scheduleMidnight()
{
    if (!logFile.isOpen() || !m_fileDay.isValid())
        return;
    const QDateTime current = now();
    const QDateTime midnight(current.date().addDays(1), QTime(0, 0));
    // A little past midnight, so that the clock read then gives the new day.
    const qint64 wait = qBound<qint64>(0, current.msecsTo(midnight) + 50, LongestMidnightWaitMs);
    m_midnightTimer.start(int(wait));
}
