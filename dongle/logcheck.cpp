#include "logcheck.h"

#include "logline.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {
// A log is text: a control byte other than tab, CR and LF in its first block means a file of
// another kind (an image, an archive, a capture of another tool).
bool looksBinary(const QByteArray &head)
{
    for (const char c : head) {
        const auto byte = uchar(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            return true;
    }
    return false;
}

// What a path that is no regular file names, for the reason it is refused; empty for a regular
// file, a folder or a path that names nothing (whose open says why).
QString specialKindOf(const QString &path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    if (S_ISFIFO(status.st_mode))
        return LogFileCheck::tr("a named pipe");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return LogFileCheck::tr("a device");
    if (S_ISSOCK(status.st_mode))
        return LogFileCheck::tr("a socket");
    return {};
}
} // namespace

LogFileCheck checkLogFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    if (info.isDir())
        return {LogFileCheck::tr("%1 is a folder, not a log file.").arg(name)};
    // Opening a pipe waits for its writer, and a device may never end: neither is opened.
    if (const QString kind = specialKindOf(fileName); !kind.isEmpty())
        return {LogFileCheck::tr("%1 is not a log file: it is %2, not a regular file.")
                    .arg(name, kind)};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {LogFileCheck::tr("%1 cannot be read: %2.").arg(name, file.errorString())};
    if (file.size() == 0)
        return {LogFileCheck::tr("%1 is empty: it holds no packets to play.").arg(name)};
    if (looksBinary(file.peek(64 * 1024)))
        return {LogFileCheck::tr("%1 is not a packet log: it holds binary data, not lines of text.")
                    .arg(name)};
    LogReader reader(&file);
    LogLine line;
    // A packet line starts with a time: any text of four words would pass for one without it.
    while (reader.next(line)) {
        if (line.kind == LogLineKind::Packet && line.time.isValid())
            return {};
    }
    return {LogFileCheck::tr(
                "%1 is not a packet log: none of its lines is a packet line (a time and the "
                "packet's bytes).")
                .arg(name)};
}

LogSpan scanLogSpan(QIODevice *device, const std::function<bool()> &keepReading)
{
    LogSpan span;
    LogReader reader(device);
    LogLine line;
    while ((!keepReading || keepReading()) && reader.next(line)) {
        if (line.kind != LogLineKind::Packet || line.timeline < 0)
            continue;
        if (span.first < 0) {
            span.first = line.timeline;
            span.utcOffset = line.utcOffset;
        }
        span.last = line.timeline;
    }
    return span;
}

QDate undatedDayOf(QIODevice *device)
{
    const qint64 start = device->pos();
    LogReader reader(device);
    LogLine line;
    QDate day;
    while (reader.next(line)) {
        if (line.kind != LogLineKind::Packet)
            continue;
        if (!reader.timeline().isDated())
            day = line.date;
        break;
    }
    device->seek(start);
    return day;
}
