/*
 * Opens the logs named on a command line, settles the profile they are read under and plays them
 * through one LogReplay. playLogs() runs the whole path: the files are all opened and scanned for
 * their profile before the first line is played, so a bad path ends the command before it has
 * shown anything. Errors are printed where they arise, and the nonzero status is handed up for the
 * command to return.
 */
#include "logplay.h"

#include "clioptions.h"

#include "dongle/logcheck.h"
#include "dongle/logreplay.h"
#include "dongle/logset.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

bool takeProfile(QStringList &args, int &profile, int &status)
{
    QString value;
    if (!takeOption(args, QStringLiteral("--profile"), value)) {
        status = fail(UsageError, QStringLiteral("--profile needs a profile code"));
        return false;
    }
    // -1 stands for an option that was not given; readProfileAhead() tells it from a real code by
    // its sign.
    profile = -1;
    if (value.isNull())
        return true;
    bool ok = false;
    profile = value.toInt(&ok, 10);
    // The code is narrowed to 16 bits later, where 65536 would turn into 0, so anything above
    // 65535 is refused here.
    if (!ok || profile < 0 || profile > 0xFFFF) {
        status = fail(
            UsageError,
            QStringLiteral("--profile: \"%1\" is not a profile code (0 to 65535)").arg(value));
        return false;
    }
    return true;
}

// Files keep the order of the arguments, a folder's files standing where the folder was named. A
// path that does not exist is no folder, so it goes through as it is and openLogs() reports it.
QStringList logArguments(const QStringList &args)
{
    QStringList logs;
    for (const QString &arg : args) {
        if (!QFileInfo(arg).isDir()) {
            logs << arg;
            continue;
        }
        const LogSet found = LogSet::collect({arg});
        for (const LogSet::Skipped &skipped : found.skipped())
            std::fprintf(stderr, "kelvaro-cli: %s: passed over: %s\n", qPrintable(skipped.path),
                         qPrintable(skipped.reason));
        logs << found.files();
    }
    return logs;
}

namespace {
// Copies a pipe's lines into spool: a line too long to be a log line goes in empty, which reads
// as malformed as the line did, so that an endless line costs neither memory nor disk.
int spoolLines(QFile &log, const QString &name, QTemporaryFile &spool)
{
    if (!spool.open())
        return fail(RunError,
                    QStringLiteral("cannot read %1: no room to keep it: %2")
                        .arg(name, spool.errorString()));
    // A file's read waits for the pipe's writer and gives nothing at its end.
    LogReader reader(&log);
    LogLine line;
    while (reader.next(line)) {
        if (spool.write(line.text.data(), line.text.size()) != line.text.size()
            || !spool.putChar('\n'))
            return fail(RunError,
                        QStringLiteral("cannot read %1: no room to keep it: %2")
                            .arg(name, spool.errorString()));
    }
    // The loop ends alike at the end of the input and at a failed read; only this check keeps a
    // log cut short by an error from passing as whole.
    if (log.error() != QFileDevice::NoError)
        return fail(RunError, QStringLiteral("cannot read %1: %2").arg(name, log.errorString()));
    // Buffered lines may meet a full disk only at the flush, so it is checked too. The seek leaves
    // the spool at its start, ready to be read.
    if (!spool.flush() || !spool.seek(0))
        return fail(RunError,
                    QStringLiteral("cannot read %1: no room to keep it: %2")
                        .arg(name, spool.errorString()));
    return 0;
}
} // namespace

// The pointers are borrowed: they hold only while this OpenedLogs keeps its files.
QList<QIODevice *> OpenedLogs::devices() const
{
    QList<QIODevice *> devices;
    for (const auto &file : files)
        devices << file.get();
    return devices;
}

int openLogs(const QStringList &paths, OpenedLogs &logs)
{
    if (paths.isEmpty())
        return fail(UsageError, QStringLiteral("no LOG given"));
    for (const QString &name : paths) {
        // The command must have taken its own options out by now; one left over is reported as
        // unknown, not tried as a file.
        if (name.startsWith(QLatin1String("--")))
            return fail(UsageError, QStringLiteral("unknown option %1").arg(name));
        std::unique_ptr<QFile> log = std::make_unique<QFile>(name);
        if (!log->open(QIODevice::ReadOnly))
            return fail(RunError,
                        QStringLiteral("cannot read %1: %2").arg(name, log->errorString()));
        // The look-ahead for the profile goes back to the start, which a pipe cannot: it is
        // read once, whole, into a file of its own, and played from there.
        if (log->isSequential()) {
            auto spool = std::make_unique<QTemporaryFile>();
            if (const int status = spoolLines(*log, name, *spool); status != 0)
                return status;
            // The temporary file takes the pipe's place and is removed from disk when logs is
            // destroyed. One pipe among several logs is enough to set spooled for all of them.
            log = std::move(spool);
            logs.spooled = true;
        }
        logs.files.push_back(std::move(log));
        // Kept in step with files, index for index; a spooled pipe goes by the name the user gave.
        logs.names << name;
    }
    return 0;
}

int readProfileAhead(const OpenedLogs &logs, int profile, LogReplay &replay)
{
    for (size_t i = 0; i < logs.files.size(); ++i) {
        const QDate assumed = undatedDayOf(logs.files[i].get());
        if (assumed.isValid())
            std::fprintf(stderr, "kelvaro-cli: %s: no date in the log; assuming %s\n",
                         qPrintable(logs.names.at(qsizetype(i))),
                         qPrintable(assumed.toString(Qt::ISODate)));
    }
    const LogProfileScan scan = replay.lookAhead(logs.devices());
    // A ping response in the logs outranks --profile, which is applied only when the scan finds
    // none.
    if (!scan.responseFound()) {
        // Reports without a ping response carry no word of their profile.
        if (profile >= 0) {
            replay.assumeProfile(quint16(profile));
            std::fprintf(stderr,
                         "kelvaro-cli: no ping response in the log; reading it under profile %d "
                         "(%s)\n",
                         profile, qPrintable(replay.model().profile().shortName));
        } else {
            std::fputs("kelvaro-cli: no ping response in the log; reading it under tree "
                       "addressing (--profile CODE names another profile)\n",
                       stderr);
        }
    } else if (profile >= 0) {
        std::fprintf(stderr,
                     "kelvaro-cli: the log's ping response gives profile %d; --profile %d "
                     "is not used\n",
                     int(scan.profileCode()), profile);
    }
    // With --profile 5 and a response giving 2 the result is 2; without a response it is 5; with
    // neither it is the code the replay's model already has.
    return scan.responseFound() ? int(scan.profileCode())
        : profile >= 0          ? profile
                                : int(replay.model().profile().code);
}

void noteSkippedLines(const QString &name, const LogReplay &replay)
{
    if (replay.skippedLines() > 0)
        std::fprintf(stderr, "kelvaro-cli: %s: %d malformed lines skipped\n", qPrintable(name),
                     replay.skippedLines());
}

int playLogs(const QStringList &paths, int profile, LogReplay &replay,
             const std::function<int(int profileCode, const OpenedLogs &logs)> &beforePlaying)
{
    OpenedLogs logs;
    if (const int status = openLogs(paths, logs); status != 0)
        return status;
    const int code = readProfileAhead(logs, profile, replay);
    // Runs when the profile is known but no line has been played, so the callback can still set
    // things up; a nonzero status from it stops the command with nothing played.
    if (beforePlaying) {
        if (const int status = beforePlaying(code, logs); status != 0)
            return status;
    }
    for (size_t i = 0; i < logs.files.size(); ++i) {
        replay.replay(logs.files[i].get());
        noteSkippedLines(logs.names.at(qsizetype(i)), replay);
    }
    return 0;
}
