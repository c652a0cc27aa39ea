#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QString>

#include <functional>

class QIODevice;

// Why a file cannot be played as a packet log; empty when it can.
struct LogFileCheck
{
    Q_DECLARE_TR_FUNCTIONS(LogFileCheck)

public:
    QString reason;

    bool isLog() const { return reason.isEmpty(); }
};

// Looks at a file before anything is cleared for it: it must be a regular file (a named pipe,
// a device or a socket is refused without being opened), open, hold text and hold at least one
// packet line. Reads up to the first such line. Any thread.
[[nodiscard]] LogFileCheck checkLogFile(const QString &fileName);

// A log's extent on its timeline (see LogTimeline): the first and the last packet line's place in
// milliseconds, and the first line's UTC offset to show times in.
struct LogSpan
{
    qint64 first = -1;
    qint64 last = -1;
    int utcOffset = 0;

    bool isEmpty() const { return first < 0; }
    qint64 length() const { return isEmpty() ? 0 : last - first; }
};

// The day a log's packet lines are placed on for want of a date (see LogTimeline): its first
// packet line's day when no start line or date comment comes before it; null when one does or
// when it holds no packet line. Reads up to that line and puts device back where it stood. Any
// thread.
[[nodiscard]] QDate undatedDayOf(QIODevice *device);

// Reads device to its end, or as long as keepReading allows. Any thread.
[[nodiscard]] LogSpan scanLogSpan(QIODevice *device, const std::function<bool()> &keepReading = {});
