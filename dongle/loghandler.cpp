#include "loghandler.h"

#include "logline.h"

#include <cstdlib>

namespace {
// Looked at again at least this often, so that a clock set forward or a resume from suspend
// still starts the day's file close to midnight.
constexpr qint64 LongestMidnightWaitMs = 3600 * 1000;
// Wall and monotonic clocks that part by more than this between two looks: the wall clock was
// set (by hand, by NTP) or the machine slept.
constexpr qint64 LargestClockDrift = 2000;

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
    if (!openFile(name, mode))
        return {false, logFile.errorString()};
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

bool LogHandler::openFile(const QString &name, QIODevice::OpenMode mode)
{
    logFile.setFileName(name);
    // Unbuffered: each line goes to the file as it is written, and a failed write is seen at
    // once rather than left in a buffer to turn up later in the middle of other lines.
    if (!logFile.open(mode | QIODevice::Unbuffered))
        return false;
    emit fileOpened(logFile.fileName());
    return true;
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
    if ((!m_failing || closeGap()) && writeBytes(line.toUtf8() + '\n'))
        return true;
    if (!m_failing) {
        m_failing = true;
        m_gapStart = now();
        m_packetsNotWritten = 0;
        const QString reason = logFile.errorString();
        logFile.unsetError();
        emit writeFailed(reason);
    }
    if (packet) {
        ++m_packetsNotWritten;
        ++m_packetsNotWrittenTotal;
    }
    return false;
}

bool LogHandler::writeBytes(const QByteArray &bytes)
{
    const LineWriter &writer = m_writer ? m_writer : defaultLineWriter();
    const qint64 written = writer ? writer(logFile, bytes) : logFile.write(bytes);
    if (written == bytes.size())
        return true;
    if (written > 0)
        m_partialLine = true;
    return false;
}

bool LogHandler::closeGap()
{
    // A medium pulled out and put back holds a new file system: the file is opened again, and
    // the old handle kept while that fails.
    QFile fresh(logFile.fileName());
    if (fresh.open(QIODevice::WriteOnly | QIODevice::Append)) {
        fresh.close();
        logFile.close();
        openFile(fresh.fileName(), QIODevice::WriteOnly | QIODevice::Append);
    }
    QByteArray gap;
    if (m_partialLine)
        gap += '\n';
    gap += QStringLiteral("# Log gap: %1 packets not written from %2 to %3\n")
               .arg(m_packetsNotWritten)
               .arg(m_gapStart.toString(Qt::TextDate), now().toString(Qt::TextDate))
               .toUtf8();
    if (!writeBytes(gap))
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
    if (!openFile(dailyFileName(m_baseName, m_fileDay), QIODevice::WriteOnly | QIODevice::Append)) {
        const QString reason = logFile.errorString();
        emit writeFailed(reason);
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
