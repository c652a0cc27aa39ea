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

// A byte field's value, or -1 when it is not hexadecimal digits or its value is past ff. A written
// line has two digits in every field; leading zeros are taken as a hand-edited log has them.
int hexField(QByteArrayView field)
{
    if (field.isEmpty())
        return -1;
    int value = 0;
    for (const char c : field) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return -1;
        value = value << 4 | digit;
        if (value > 0xFF)
            return -1;
    }
    return value;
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

// The years a log of this monitor can be dated in; anything else is damage, not a date.
constexpr int FirstLoggedYear = 1970;
constexpr int LastLoggedYear = 9999;
// The widest UTC offset a clock is set to is 14 hours; past 18 no zone has been.
constexpr int WidestUtcOffset = 18 * 60 * 60;

bool isLoggedYear(const QDate &day)
{
    return day.isValid() && day.year() >= FirstLoggedYear && day.year() <= LastLoggedYear;
}

// "yyyy-MM-dd +hhmm"; null when any part of it does not read.
QDateTime dateOfComment(QByteArrayView rest)
{
    if (rest.size() != 16 || rest[10] != ' ' || (rest[11] != '+' && rest[11] != '-'))
        return {};
    for (int at = 12; at < 16; ++at) {
        if (!isDigit(rest[at]))
            return {};
    }
    const QDate day = QDate::fromString(QString::fromLatin1(rest.first(10)), Qt::ISODate);
    const int hours = twoDigits(rest, 12);
    const int minutes = twoDigits(rest, 14);
    const int offset = (rest[11] == '-' ? -60 : 60) * (hours * 60 + minutes);
    if (!isLoggedYear(day) || minutes >= 60 || std::abs(offset) > WidestUtcOffset)
        return {};
    return QDateTime(day, QTime(0, 0), Qt::OffsetFromUTC, offset);
}

// A start or stop line's date and time, local as the log handler writes it; null when it does
// not read or lies outside the years a log is dated in.
QDateTime markTime(QByteArrayView rest)
{
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(rest), Qt::TextDate);
    return at.isValid() && isLoggedYear(at.date()) ? at : QDateTime();
}

// The mark a comment makes; false when it has a mark's lead and a value that does not read.
bool readMark(QByteArrayView text, LogMark &mark)
{
    mark = LogMark();
    if (text.startsWith(DateLead)) {
        mark.at = dateOfComment(text.sliced(DateLead.size()));
        mark.kind = LogMark::Kind::Date;
        return mark.at.isValid();
    }
    if (text.startsWith(StepLead)) {
        const QByteArrayView rest = text.sliced(StepLead.size());
        bool ok = false;
        if (rest.size() > 2 && rest.endsWith(" s"))
            mark.step = rest.chopped(2).toLongLong(&ok);
        mark.kind = LogMark::Kind::ClockStep;
        return ok && mark.step <= LargestClockStep && mark.step >= -LargestClockStep;
    }
    const bool started = text.startsWith(StartLead);
    if (started || text.startsWith(StopLead)) {
        mark.at = markTime(text.sliced((started ? StartLead : StopLead).size()));
        mark.kind = started ? LogMark::Kind::Started : LogMark::Kind::Stopped;
        return mark.at.isValid();
    }
    return true;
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

void LogTimeline::place(LogLine &line)
{
    if (line.kind == LogLineKind::Comment) {
        takeMark(line.mark);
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

void LogTimeline::takeMark(const LogMark &mark)
{
    switch (mark.kind) {
    case LogMark::Kind::None:
        break;
    case LogMark::Kind::Date:
        m_day = mark.at.date().toJulianDay();
        m_offset = mark.at.offsetFromUtc();
        m_reference = -1;
        m_dated = true;
        break;
    case LogMark::Kind::ClockStep:
        m_pendingStep += mark.step * 1000;
        // The next line's time of day follows the stepped clock.
        if (m_reference >= 0) {
            const qint64 moved = m_reference + mark.step;
            const qint64 days = (moved >= 0 ? moved : moved - SecondsPerDay + 1) / SecondsPerDay;
            m_day += days;
            m_reference = moved - days * SecondsPerDay;
        }
        break;
    case LogMark::Kind::Started:
        m_day = mark.at.date().toJulianDay();
        m_offset = mark.at.offsetFromUtc();
        m_reference = mark.at.time().msecsSinceStartOfDay() / 1000;
        m_dated = true;
        if (m_stoppedAt >= 0) {
            const qint64 startedAt
                = ((m_day - EpochJulianDay) * SecondsPerDay + m_reference - m_offset) * 1000;
            m_asleep += std::max<qint64>(0, startedAt - m_stoppedAt);
            m_stoppedAt = -1;
        }
        break;
    case LogMark::Kind::Stopped:
        if (!m_placed)
            break;
        // The stop line's own time, read on the day and offset of the lines before it.
        const qint64 at = (mark.at.date().toJulianDay() - EpochJulianDay) * SecondsPerDay
            + mark.at.time().msecsSinceStartOfDay() / 1000 - m_offset;
        m_stoppedAt = std::max(m_lastInstant, at * 1000);
        break;
    }
}

LogLineKind parseLogLine(QByteArrayView text, LogLine &line)
{
    line.timeText = {};
    line.time = QTime();
    if (text.startsWith('#'))
        return line.kind
            = readMark(text, line.mark) ? LogLineKind::Comment : LogLineKind::Malformed;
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
        if (value < 0)
            return line.kind;
        if (needed < 0) {
            needed = value + 3;
            line.packet.resize(needed);
            out = line.packet.data();
        }
        out[filled++] = char(value);
        if (filled == needed) {
            const QTime time = timeField(line.timeText);
            if (!time.isValid())
                return line.kind;
            line.time = time;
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
    // Never grows: a line that does not fit is passed over.
    static_assert(ReadChunk > LongestLogLine + 1);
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
        // Past the longest line and a CR, no line end can come in time any more.
        const bool tooLong = m_end - m_begin > LongestLogLine + 1;
        if (!lineFeed && !m_atEnd && !tooLong) {
            fill();
            continue;
        }
        if (!lineFeed && m_begin == m_end)
            return false;
        const qsizetype lineEnd = lineFeed ? lineFeed - data : m_end;
        QByteArrayView text(data + m_begin, lineEnd - m_begin);
        if (text.endsWith('\r'))
            text.chop(1);
        m_lineOffset = m_bufferOffset + m_begin;
        if (text.size() > LongestLogLine) {
            if (lineFeed)
                m_begin = lineEnd + 1;
            else
                passOverRestOfLine();
            line.text = {};
            line.timeText = {};
            line.time = QTime();
            line.kind = LogLineKind::Malformed;
            ++m_malformed;
            return true;
        }
        m_begin = lineFeed ? lineEnd + 1 : m_end;
        line.text = text;
        if (parseLogLine(text, line) == LogLineKind::Malformed)
            ++m_malformed;
        m_timeline.place(line);
        return true;
    }
}

void LogReader::passOverRestOfLine()
{
    for (;;) {
        const char *data = m_buffer.constData();
        const auto *lineFeed
            = static_cast<const char *>(std::memchr(data + m_begin, '\n', size_t(m_end - m_begin)));
        if (lineFeed) {
            m_begin = lineFeed - data + 1;
            return;
        }
        m_bufferOffset += m_end;
        m_begin = m_end = 0;
        if (m_atEnd || !fill())
            return;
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
    return out << timeline.m_day << timeline.m_dated << qint32(timeline.m_offset)
               << timeline.m_reference << timeline.m_placed << timeline.m_lastInstant
               << timeline.m_timeline << timeline.m_pendingStep << timeline.m_asleep
               << timeline.m_stoppedAt << timeline.m_awake;
}

QDataStream &operator>>(QDataStream &in, LogTimeline &timeline)
{
    qint32 offset = 0;
    in >> timeline.m_day >> timeline.m_dated >> offset >> timeline.m_reference >> timeline.m_placed
        >> timeline.m_lastInstant >> timeline.m_timeline >> timeline.m_pendingStep
        >> timeline.m_asleep >> timeline.m_stoppedAt >> timeline.m_awake;
    timeline.m_offset = offset;
    return in;
}
