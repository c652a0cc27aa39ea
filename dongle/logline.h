#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

class QDataStream;
class QIODevice;

enum class LogLineKind { Comment, Packet, Malformed };

// The longest line a reader takes, without its line end. A packet line of LEN 255 is 783 bytes
// and the comments a log handler writes are shorter still; a line four times the longest that
// makes sense comes from damage or a file of another kind, and is passed over as malformed
// without being kept, so that reading holds a fixed amount of memory whatever the file.
constexpr qsizetype LongestLogLine = 4096;

// What a comment that marks the log says. A comment with the lead of a mark whose value does not
// read (an impossible date, offset or step) is a malformed line, not a mark.
struct LogMark
{
    enum class Kind { None, Started, Stopped, Date, ClockStep };
    Kind kind = Kind::None;
    // Started, Stopped: the local date and time the line names. Date: midnight of the day named,
    // with its UTC offset.
    QDateTime at;
    // ClockStep: the seconds the wall clock was stepped by.
    qint64 step = 0;
};

// One line of a packet log as read back. For a packet line, time and packet hold what it logged
// and timeText is its time field as written; timeText points into the reader's buffer and is
// valid until the next line is read; a packet line's time is always valid. A reader's timeline
// places a packet line: the day it was logged on with that day's UTC offset in seconds, and its
// place on the log's timeline in milliseconds.
struct LogLine
{
    LogLineKind kind = LogLineKind::Malformed;
    QTime time;
    QByteArrayView timeText;
    // The whole line without its line end, as timeText valid until the next line is read.
    QByteArrayView text;
    QByteArray packet;
    // For a comment line: the mark it makes, if any.
    LogMark mark;
    QDate date;
    int utcOffset = 0;
    qint64 timeline = 0;
    // The place on the capture's own clock: the timeline without the stretches between a stop
    // line and the next start line, when nothing was listening. Nodes age on it.
    qint64 awake = 0;

    // The date and time it was logged at, with its UTC offset; null when its time is not valid.
    QDateTime stamp() const;

private:
    // Lines of the same second share one stamp: building one costs an allocation.
    mutable QDateTime m_stamp;
};

// A packet as the byte fields of a log line: every byte as two lower-case hexadecimal digits
// and a blank, without the time field and line end.
QByteArray packetFields(QByteArrayView packet);
// A packet line as the log writes it, without its line end: the time (hh:mm:ss), a blank, the
// byte fields.
QByteArray packetLogLine(const QTime &time, QByteArrayView packet);

// The comment that dates the packet lines after it, "# Date: 2026-12-16 +0100": the local day
// and its UTC offset in seconds.
QByteArray dateComment(const QDate &day, int utcOffset);
// The comment that tells a reader the wall clock was stepped by seconds between the packet lines
// before it and after it, "# Clock stepped by -3600 s".
QByteArray clockStepComment(qint64 seconds);
// The comment after a log's start line that names the network its packets come from,
// "# Network: serial:KV-0042": a log, its store, its names and its pins belong together.
QByteArray networkComment(const QString &identity);
// The identity a network comment names; empty for any other line.
QString networkOfComment(QByteArrayView line);

// Places the lines of one log in time. A packet line lies on the day of the last date comment
// or start line; a time of day more than an hour before the previous line's (or the start
// line's) is the next day. Without any date the lines lie on undatedDay, and isDated() is false.
// The timeline is in milliseconds, starts at the first packet line's instant and never goes back: a
// clock step comment takes its step out, and a time that goes back leaves it where it was. The
// awake place leaves out, besides, the time from a stop line to the next start line: a capture that
// was stopped heard nothing, which is no silence of the nodes. Its reader's thread.
class LogTimeline
{
public:
    explicit LogTimeline(const QDate &undatedDay = QDate::currentDate());

    // Takes the next line of the log, in order, as parsed from text; places a packet line.
    void place(LogLine &line);

    // Whether a date comment or start line has dated the lines taken so far.
    bool isDated() const { return m_dated; }

    // Every field, so that a seek index kept on disk resumes reading as the original would.
    friend QDataStream &operator<<(QDataStream &out, const LogTimeline &timeline);
    friend QDataStream &operator>>(QDataStream &in, LogTimeline &timeline);

private:
    void takeMark(const LogMark &mark);

    qint64 m_day = 0;
    bool m_dated = false;
    int m_offset = 0;
    // The local time of day, in seconds, that the next line is compared with; -1 for none.
    qint64 m_reference = -1;
    bool m_placed = false;
    qint64 m_lastInstant = 0;
    qint64 m_timeline = 0;
    qint64 m_pendingStep = 0;
    // Milliseconds spent stopped so far, and the instant of the stop line not yet followed by
    // a start line (-1: none).
    qint64 m_asleep = 0;
    qint64 m_stoppedAt = -1;
    qint64 m_awake = 0;
};

// Parses one line without its line end. A line starting with '#' is a comment, or Malformed when
// it has a mark's lead and a value that does not read (see LogMark): start and stop lines name a
// date and time of the years 1970 to 9999, date comments such a day and an offset within 18
// hours, clock step lines a whole number of seconds within a century. Otherwise the line is
// blank-separated fields: a time (hh:mm:ss) and byte fields, LEN first; the packet takes the
// first LEN + 3 byte fields and ignores the rest. A byte field is hexadecimal digits with a value
// up to ff; the empty field after the blank that ends every written line does not count. A time
// that is no time of day, a byte field that is no byte, or fewer than LEN + 3 byte fields make
// the line Malformed. line.packet keeps its storage from one call to the next.
LogLineKind parseLogLine(QByteArrayView text, LogLine &line);

// Reads a packet log line by line and places its packet lines in time: lines end at LF, a CR
// before the LF is dropped, and a last line without a line end is read too. A line longer than
// LongestLogLine is read as Malformed with an empty text, and what it holds is not kept. Any
// thread, one reader per thread.
class LogReader
{
public:
    explicit LogReader(QIODevice *device, const QDate &undatedDay = QDate::currentDate());
    // Goes on reading device from where it stands, placing lines as timeline would: a reader
    // resumed at nextOffset() with another's timeline() places what follows as that one would.
    LogReader(QIODevice *device, const LogTimeline &timeline);

    // Reads, parses and places the next line; false at the end of the input.
    bool next(LogLine &line);

    // Byte offsets in the device of the line next() returned last, and of the line after it.
    qint64 lineOffset() const { return m_lineOffset; }
    qint64 nextOffset() const { return m_bufferOffset + m_begin; }
    const LogTimeline &timeline() const { return m_timeline; }

    int malformedLines() const { return m_malformed; }

private:
    bool fill();
    void passOverRestOfLine();

    QIODevice *m_device = nullptr;
    QByteArray m_buffer;
    // The device's offset of the buffer's first byte.
    qint64 m_bufferOffset = 0;
    qint64 m_lineOffset = 0;
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    bool m_atEnd = false;
    int m_malformed = 0;
    LogTimeline m_timeline;
};

// The waits of a played log: the first packet line at once, every later one its logged time
// minus the previous packet line's, in whole seconds. A time that goes backwards (midnight, or a
// later stretch logged earlier in the day) plays at once; a line whose time is not valid plays
// at once and leaves the previous time as it was, so that one bad field cannot cause a wait of
// hours.
class LogPacing
{
public:
    int secondsBefore(const QTime &time);

private:
    QTime m_previous;
};
