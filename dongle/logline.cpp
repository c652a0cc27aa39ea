#include "logline.h"

#include <QDataStream>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr qsizetype ReadChunk = 64 * 1024;
constexpr qint64 SecondsPerDay = 24 * 60 * 60;
constexpr qint64 EpochJulianDay = 2440588;
// A time of day further back than this from the line before is the next day.
constexpr qint64 LongestStepBack = 60 * 60;
// No clock is set by a century; a step line that says so was not written by a log handler.
constexpr qint64 LargestClockStep = 100LL * 366 * SecondsPerDay;
constexpr QByteArrayView DateLead = "# Date: ";
constexpr QByteArrayView StepLead = "# Clock stepped by ";
constexpr QByteArrayView StartLead = "# Logging started: ";
constexpr QByteArrayView StopLead = "# Logging stopped: ";
constexpr QByteArrayView NetworkLead = "# Network: ";

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// What QString::toInt with base 16 gives (0 for anything that is not a number); the two-digit
// fields that every written line has skip the general conversion.
int hexField(QByteArrayView field)
{
    if (field.size() == 2) {
        const int high = hexDigit(field[0]);
        const int low = hexDigit(field[1]);
        if (high >= 0 && low >= 0)
            return high << 4 | low;
    }
    return field.toInt(nullptr, 16);
}

// The first blank in [from, end), or end.
const char *blankIn(const char *from, const char *end)
{
    const void *blank = std::memchr(from, ' ', size_t(end - from));
    return blank ? static_cast<const char *>(blank) : end;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int twoDigits(QByteArrayView text, int at)
{
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// QTime::fromString with "hh:mm:ss", without building a QString for the usual field.
QTime timeField(QByteArrayView text)
{
    if (text.size() == 8 && text[2] == ':' && text[5] == ':' && isDigit(text[0]) && isDigit(text[1])
        && isDigit(text[3]) && isDigit(text[4]) && isDigit(text[6]) && isDigit(text[7])) {
        const int hours = twoDigits(text, 0);
        const int minutes = twoDigits(text, 3);
        const int seconds = twoDigits(text, 6);
        if (hours < 24 && minutes < 60 && seconds < 60)
            return QTime(hours, minutes, seconds);
    }
    return QTime::fromString(QString::fromUtf8(text), QStringLiteral("hh:mm:ss"));
}
} // namespace

QByteArray packetFields(QByteArrayView packet)
{
    static const char digits[] = "0123456789abcdef";
    QByteArray text(packet.size() * 3, ' ');
    char *out = text.data();
    for (const char byte : packet) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = digits[value >> 4];
        *out++ = digits[value & 0x0F];
        ++out;
    }
    return text;
}

QByteArray packetLogLine(const QTime &time, QByteArrayView packet)
{
    return time.toString(QStringLiteral("hh:mm:ss ")).toLatin1() + packetFields(packet);
}

QDateTime LogLine::stamp() const
{
    if (!time.isValid() || !date.isValid())
        return {};
    if (m_stamp.time() != time || m_stamp.date() != date || m_stamp.offsetFromUtc() != utcOffset)
        m_stamp = QDateTime(date, time, Qt::OffsetFromUTC, utcOffset);
    return m_stamp;
}

QByteArray dateComment(const QDate &day, int utcOffset)
{
    const int minutes = std::abs(utcOffset) / 60;
    return DateLead.toByteArray() + day.toString(Qt::ISODate).toLatin1()
        + QString::asprintf(" %c%02d%02d", utcOffset < 0 ? '-' : '+', minutes / 60, minutes % 60)
              .toLatin1();
}

QByteArray clockStepComment(qint64 seconds)
{
    return StepLead.toByteArray() + QByteArray::number(seconds) + " s";
}

QByteArray networkComment(const QString &identity)
{
    // A line end in the identity would end the comment early.
    QString oneLine = identity;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    return NetworkLead.toByteArray() + oneLine.toUtf8();
}

QString networkOfComment(QByteArrayView line)
{
    if (!line.startsWith(NetworkLead))
        return QString();
    return QString::fromUtf8(line.sliced(NetworkLead.size())).trimmed();
}

LogTimeline::LogTimeline(const QDate &undatedDay)
    : m_day(undatedDay.toJulianDay())
    , m_offset(QDateTime(undatedDay, QTime(12, 0)).offsetFromUtc())
{
}

void LogTimeline::place(QByteArrayView text, LogLine &line)
{
    if (line.kind == LogLineKind::Comment) {
        takeComment(text);
        return;
    }
    if (line.kind != LogLineKind::Packet)
        return;
    line.date = QDate::fromJulianDay(m_day);
    line.utcOffset = m_offset;
    line.timeline = m_placed ? m_timeline : -1;
    line.awake = m_placed ? m_awake : -1;
    if (!line.time.isValid())
        return;
    const qint64 seconds = line.time.msecsSinceStartOfDay() / 1000;
    if (m_reference >= 0 && seconds < m_reference - LongestStepBack)
        line.date = QDate::fromJulianDay(++m_day);
    m_reference = seconds;

    const qint64 instant = ((m_day - EpochJulianDay) * SecondsPerDay + seconds - m_offset) * 1000;
    if (!m_placed)
        m_timeline = instant;
    else
        m_timeline += std::max<qint64>(0, instant - m_lastInstant - m_pendingStep);
    m_placed = true;
    m_lastInstant = instant;
    m_pendingStep = 0;
    line.timeline = m_timeline;
    m_awake = std::max(m_awake, m_timeline - m_asleep);
    line.awake = m_awake;
}

void LogTimeline::takeComment(QByteArrayView text)
{
    if (text.startsWith(DateLead)) {
        // "yyyy-MM-dd +hhmm"
        const QByteArrayView rest = text.sliced(DateLead.size());
        const QDate day = QDate::fromString(
            QString::fromLatin1(rest.first(qMin<qsizetype>(10, rest.size()))), Qt::ISODate);
        if (!day.isValid() || rest.size() != 16 || rest[10] != ' '
            || (rest[11] != '+' && rest[11] != '-'))
            return;
        bool ok = false;
        const int hhmm = rest.sliced(12).toInt(&ok);
        if (!ok)
            return;
        m_day = day.toJulianDay();
        m_offset = (rest[11] == '-' ? -60 : 60) * (hhmm / 100 * 60 + hhmm % 100);
        m_reference = -1;
    } else if (text.startsWith(StepLead) && text.endsWith(" s")) {
        bool ok = false;
        const qint64 step = text.sliced(StepLead.size()).chopped(2).toLongLong(&ok);
        if (!ok || step > LargestClockStep || step < -LargestClockStep)
            return;
        m_pendingStep += step * 1000;
        // The next line's time of day follows the stepped clock.
        if (m_reference >= 0) {
            const qint64 moved = m_reference + step;
            const qint64 days = (moved >= 0 ? moved : moved - SecondsPerDay + 1) / SecondsPerDay;
            m_day += days;
            m_reference = moved - days * SecondsPerDay;
        }
    } else if (text.startsWith(StartLead)) {
        const QDateTime started = QDateTime::fromString(
            QString::fromLatin1(text.sliced(StartLead.size())), Qt::TextDate);
        if (!started.isValid())
            return;
        m_day = started.date().toJulianDay();
        m_offset = started.offsetFromUtc();
        m_reference = started.time().msecsSinceStartOfDay() / 1000;
        if (m_stoppedAt >= 0) {
            const qint64 startedAt
                = ((m_day - EpochJulianDay) * SecondsPerDay + m_reference - m_offset) * 1000;
            m_asleep += std::max<qint64>(0, startedAt - m_stoppedAt);
            m_stoppedAt = -1;
        }
    } else if (text.startsWith(StopLead) && m_placed) {
        // The stop line's own time, read on the day and offset of the lines before it; the last
        // packet's instant when it has none.
        const QDateTime stopped = QDateTime::fromString(
            QString::fromLatin1(text.sliced(StopLead.size())), Qt::TextDate);
        m_stoppedAt = m_lastInstant;
        if (stopped.isValid()) {
            const qint64 at = (stopped.date().toJulianDay() - EpochJulianDay) * SecondsPerDay
                + stopped.time().msecsSinceStartOfDay() / 1000 - m_offset;
            m_stoppedAt = std::max(m_lastInstant, at * 1000);
        }
    }
}

LogLineKind parseLogLine(QByteArrayView text, LogLine &line)
{
    line.timeText = {};
    line.time = QTime();
    if (text.startsWith('#'))
        return line.kind = LogLineKind::Comment;
    line.kind = LogLineKind::Malformed;

    const char *begin = text.data();
    const char *end = begin + text.size();
    const char *timeEnd = blankIn(begin, end);
    if (timeEnd == end)
        return line.kind;
    line.timeText = QByteArrayView(begin, timeEnd);

    qsizetype needed = -1;
    qsizetype filled = 0;
    char *out = nullptr;
    // A field ends at a blank or at the end of the line; the blank that ends a written line
    // leaves nothing after it, which is no field.
    for (const char *field = timeEnd + 1; field < end;) {
        const char *fieldEnd = blankIn(field, end);
        const int value = hexField(QByteArrayView(field, fieldEnd));
        if (needed < 0) {
            if (value < 0 || value > 255)
                return line.kind;
            needed = value + 3;
            line.packet.resize(needed);
            out = line.packet.data();
        }
        out[filled++] = char(value & 0xFF);
        if (filled == needed) {
            line.time = timeField(line.timeText);
            return line.kind = LogLineKind::Packet;
        }
        field = fieldEnd + 1;
    }
    return line.kind;
}

LogReader::LogReader(QIODevice *device, const QDate &undatedDay)
    : m_device(device)
    , m_atEnd(device == nullptr)
    , m_timeline(undatedDay)
{
    m_buffer.resize(ReadChunk);
    if (device && !device->isSequential())
        m_bufferOffset = m_lineOffset = device->pos();
}

LogReader::LogReader(QIODevice *device, const LogTimeline &timeline)
    : LogReader(device)
{
    m_timeline = timeline;
}

bool LogReader::next(LogLine &line)
{
    for (;;) {
        const char *data = m_buffer.constData();
        const auto *lineFeed
            = static_cast<const char *>(std::memchr(data + m_begin, '\n', size_t(m_end - m_begin)));
        qsizetype lineEnd = -1;
        qsizetype nextBegin = 0;
        if (lineFeed) {
            lineEnd = lineFeed - data;
            nextBegin = lineEnd + 1;
        } else if (m_atEnd) {
            if (m_begin == m_end)
                return false;
            lineEnd = nextBegin = m_end;
        } else {
            fill();
            continue;
        }
        QByteArrayView text(data + m_begin, lineEnd - m_begin);
        if (text.endsWith('\r'))
            text.chop(1);
        m_lineOffset = m_bufferOffset + m_begin;
        m_begin = nextBegin;
        line.text = text;
        if (parseLogLine(text, line) == LogLineKind::Malformed)
            ++m_malformed;
        m_timeline.place(text, line);
        return true;
    }
}

bool LogReader::fill()
{
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.constData() + m_begin, size_t(m_end - m_begin));
        m_end -= m_begin;
        m_bufferOffset += m_begin;
        m_begin = 0;
    }
    if (m_end == m_buffer.size())
        m_buffer.resize(m_buffer.size() * 2);
    const qint64 got = m_device->read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (got <= 0) {
        m_atEnd = true;
        return false;
    }
    m_end += got;
    return true;
}

int LogPacing::secondsBefore(const QTime &time)
{
    if (!time.isValid())
        return 0;
    const int seconds = m_previous.isValid() ? m_previous.secsTo(time) : 0;
    m_previous = time;
    return seconds > 0 ? seconds : 0;
}

QDataStream &operator<<(QDataStream &out, const LogTimeline &timeline)
{
    return out << timeline.m_day << qint32(timeline.m_offset) << timeline.m_reference
               << timeline.m_placed << timeline.m_lastInstant << timeline.m_timeline
               << timeline.m_pendingStep << timeline.m_asleep << timeline.m_stoppedAt
               << timeline.m_awake;
}

QDataStream &operator>>(QDataStream &in, LogTimeline &timeline)
{
    qint32 offset = 0;
    in >> timeline.m_day >> offset >> timeline.m_reference >> timeline.m_placed
        >> timeline.m_lastInstant >> timeline.m_timeline >> timeline.m_pendingStep
        >> timeline.m_asleep >> timeline.m_stoppedAt >> timeline.m_awake;
    timeline.m_offset = offset;
    return in;
}
