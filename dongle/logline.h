#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QTime>

class QIODevice;

enum class LogLineKind { Comment, Packet, Malformed };

// One line of a packet log as read back. For a packet line, time and packet hold what it logged
// and timeText is its time field as written; timeText points into the reader's buffer and is
// valid until the next line is read.
struct LogLine
{
    LogLineKind kind = LogLineKind::Malformed;
    QTime time;
    QByteArrayView timeText;
    QByteArray packet;
};

// A packet as the byte fields of a log line: every byte as two lower-case hexadecimal digits
// and a blank, without the time field and line end.
QByteArray packetFields(QByteArrayView packet);
// A packet line as the log writes it, without its line end: the time (hh:mm:ss), a blank, the
// byte fields.
QByteArray packetLogLine(const QTime &time, QByteArrayView packet);

// Parses one line without its line end. A line starting with '#' is a comment. Otherwise the
// line is blank-separated fields: a time (hh:mm:ss) and byte fields in hexadecimal, LEN first;
// the packet takes the first LEN + 3 byte fields and ignores the rest. A byte field that is not
// a hexadecimal number reads as 0; the empty field after the blank that ends every written line
// does not count. A line with fewer than LEN + 3 byte fields, or a LEN outside 0..255, is
// Malformed. line.packet keeps its storage from one call to the next.
LogLineKind parseLogLine(QByteArrayView text, LogLine &line);

// Reads a packet log line by line: lines end at LF, a CR before the LF is dropped, and a last
// line without a line end is read too. Any thread, one reader per thread.
class LogReader
{
public:
    explicit LogReader(QIODevice *device);

    // Reads and parses the next line; false at the end of the input.
    bool next(LogLine &line);

    int malformedLines() const { return m_malformed; }

private:
    bool fill();

    QIODevice *m_device = nullptr;
    QByteArray m_buffer;
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    bool m_atEnd = false;
    int m_malformed = 0;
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
