#pragma once

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class LogReplay;
class QFile;
class QIODevice;

// Takes --profile CODE out of args into profile (-1 without it); false after reporting a bad code.
bool takeProfile(QStringList &args, int &profile, int &status);

// The logs args name: a file as it stands, a folder as the logs in it in the order of their
// logged dates, what in it is no log named on standard error and passed over.
QStringList logArguments(const QStringList &args);

// The packet logs a command plays, in the order it plays them.
struct OpenedLogs
{
    std::vector<std::unique_ptr<QFile>> files;
    // The names given, in the same order: a pipe is read through a file of its own.
    QStringList names;
    // Some input was a pipe or another stream that can be read only once.
    bool spooled = false;

    QList<QIODevice *> devices() const;
};

// Opens every log before any is played, so that a missing one leaves no half a table. Returns 0,
// or the exit status after reporting why not.
int openLogs(const QStringList &paths, OpenedLogs &logs);

// Reads the logs ahead for their first ping response, else reads them under profile (tree
// addressing when -1), saying so on standard error, as it says of each log without a date which
// day its lines are placed on. Returns the profile code they are played
// under.
int readProfileAhead(const OpenedLogs &logs, int profile, LogReplay &replay);

// Says on standard error how many malformed lines the replay skipped in log so far.
void noteSkippedLines(const QString &name, const LogReplay &replay);

// Plays the logs named in paths in order into replay, the profile coming from their first ping
// response, else from profile (tree addressing when -1); beforePlaying runs once the profile is
// known, is given its code and the opened logs, and may end it with a status. Returns 0, or the
// exit status after reporting why not.
int playLogs(const QStringList &paths, int profile, LogReplay &replay,
             const std::function<int(int profileCode, const OpenedLogs &logs)> &beforePlaying = {});
