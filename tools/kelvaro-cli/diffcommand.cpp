#include "diffcommand.h"

#include "clioptions.h"
#include "logplay.h"

#include "dongle/logreplay.h"
#include "dongle/logset.h"
#include "seek/logindex.h"
#include "network/isotime.h"
#include "seek/networkdiff.h"
#include "seek/networkledger.h"

#include <QFile>

#include <cstdio>

namespace {

// A moment as the user names it: a time of day on the logs' clock (the first time it reads it
// from the first logged line on), or a date and time.
struct LoggedTime
{
    QString text;
    QTime timeOfDay;
    QDateTime instant;

    // The moment it names once the first logged line's stamp is known; null before.
    QDateTime momentAfter(const QDateTime &firstStamp) const
    {
        if (instant.isValid())
            return instant;
        return firstStamp.isValid() ? LogReplay::firstMomentOf(timeOfDay, firstStamp) : QDateTime();
    }
};

bool takeLoggedTime(QStringList &args, const QString &name, LoggedTime &time, int &status)
{
    if (!takeOption(args, name, time.text) || time.text.isNull()) {
        status = fail(UsageError,
                      QStringLiteral("diff needs %1 with a time, HH:MM:SS or an ISO 8601 date and "
                                     "time")
                          .arg(name));
        return false;
    }
    time.timeOfDay = QTime::fromString(time.text, QStringLiteral("HH:mm:ss"));
    if (!time.timeOfDay.isValid() && time.text.size() > 10)
        time.instant = QDateTime::fromString(time.text, Qt::ISODate);
    if (!time.timeOfDay.isValid() && !time.instant.isValid()) {
        status = fail(UsageError,
                      QStringLiteral("%1: \"%2\" is not a time (HH:MM:SS, or an ISO 8601 date and "
                                     "time)")
                          .arg(name, time.text));
        return false;
    }
    return true;
}

int laterThan(const LoggedTime &from, const LoggedTime &to)
{
    return fail(UsageError,
                QStringLiteral("--from %1 is later than --to %2").arg(from.text, to.text));
}

// Brings a replay and the ledger that follows its model to a moment of the logs, going on
// from the moment it was brought to last; the logs are played in the order given. A seek
// through the log index can take the place of the playing here. The model's thread.
class LogWalk
{
public:
    LogWalk(const OpenedLogs &logs, LogReplay &replay, const NetworkLedger &ledger)
        : m_logs(logs)
        , m_replay(replay)
        , m_ledger(ledger)
    {
    }

    // The network at when, or as the logs end when they end before it (saying so).
    NetworkMoment momentAt(const LoggedTime &when)
    {
        if (when.instant.isValid())
            m_replay.stopAtMoment(when.instant);
        else
            m_replay.stopAt(when.timeOfDay);
        for (; m_next < m_logs.files.size(); ++m_next) {
            QFile &log = *m_logs.files[m_next];
            m_replay.replay(&log);
            if (m_replay.stopped())
                break;
            noteSkippedLines(m_logs.names.at(qsizetype(m_next)), m_replay);
        }
        if (!m_replay.stopped())
            std::fprintf(stderr, "kelvaro-cli: the log ends before %s; the table as it ends\n",
                         qPrintable(when.text));
        return NetworkMoment::take(m_replay.model(), m_ledger,
                                   when.momentAfter(m_replay.firstStamp()));
    }

    // Says what the replay skipped of the log it stopped in, once no later moment is wanted.
    void finish() const
    {
        if (m_replay.stopped())
            noteSkippedLines(m_logs.names.at(qsizetype(m_next)), m_replay);
    }

private:
    const OpenedLogs &m_logs;
    LogReplay &m_replay;
    const NetworkLedger &m_ledger;
    size_t m_next = 0;
};

int printDiff(const NetworkDiff &diff, const QString &format)
{
    const QByteArray text = format == QLatin1String("csv") ? diffCsv(diff) : diffJson(diff);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
    return 0;
}

// The two moments through the logs' seek index, kept in the user's cache folder: the first diff
// of some logs builds it, every later one restores the checkpoints nearest the moments and
// enters what lies after them. False when the index cannot be had; the caller plays instead.
bool momentsThroughIndex(const LogSet &logs, int profileCode, const LoggedTime &from,
                         const LoggedTime &to, NetworkMoment &earlier, NetworkMoment &later,
                         bool &outOfOrder)
{
    LogIndex index;
    LogIndex::Options options;
    options.sharedProfile = quint16(profileCode);
    if (index.build([&logs] { return logs.open(); }, logs.cacheKey(), options)
        != LogIndex::Status::Built)
        return false;
    const std::unique_ptr<QIODevice> log = logs.open();
    if (!log)
        return false;
    const auto momentOf = [&](const LoggedTime &when) {
        const QDateTime moment = when.momentAfter(index.firstStamp());
        NetworkModel model;
        NetworkLedger ledger(&model);
        index.seekToStamp(log.get(), moment, model, nullptr, &ledger);
        if (index.lastStamp() <= moment)
            std::fprintf(stderr, "kelvaro-cli: the log ends before %s; the table as it ends\n",
                         qPrintable(when.text));
        return NetworkMoment::take(model, ledger, moment);
    };
    earlier = momentOf(from);
    const QDateTime laterTime = to.momentAfter(index.firstStamp());
    outOfOrder = earlier.time.isValid() && laterTime.isValid() && laterTime < earlier.time;
    if (!outOfOrder)
        later = momentOf(to);
    return true;
}

} // namespace

int diffCommand(QStringList args)
{
    int status = 0;
    int profile = -1;
    if (!takeProfile(args, profile, status))
        return status;
    QString format = QStringLiteral("json");
    if (!takeOption(args, QStringLiteral("--format"), format)
        || !QStringList({"json", "csv"}).contains(format))
        return fail(UsageError, QStringLiteral("--format takes json or csv"));
    LoggedTime from;
    LoggedTime to;
    if (!takeLoggedTime(args, QStringLiteral("--from"), from, status)
        || !takeLoggedTime(args, QStringLiteral("--to"), to, status))
        return status;
    if (from.instant.isValid() && to.instant.isValid() && from.instant > to.instant)
        return laterThan(from, to);

    const QStringList paths = logArguments(args);
    OpenedLogs logs;
    if (const int opened = openLogs(paths, logs); opened != 0)
        return opened;
    LogReplay replay;
    NetworkLedger ledger(&replay.model());
    const int profileCode = readProfileAhead(logs, profile, replay);
    NetworkMoment earlierThroughIndex;
    NetworkMoment laterThroughIndex;
    bool outOfOrder = false;
    // A pipe was read once into a file of its own; an index could not open it again.
    if (!logs.spooled
        && momentsThroughIndex(LogSet::ofFiles(paths), profileCode, from, to, earlierThroughIndex,
                               laterThroughIndex, outOfOrder)) {
        if (outOfOrder)
            return laterThan(from, to);
        return printDiff(compareMoments(earlierThroughIndex, laterThroughIndex), format);
    }
    LogWalk walk(logs, replay, ledger);
    const NetworkMoment earlier = walk.momentAt(from);
    // A time of day names its moment only once the first logged line has been read.
    const QDateTime later = to.momentAfter(replay.firstStamp());
    if (earlier.time.isValid() && later.isValid() && earlier.time > later)
        return laterThan(from, to);
    const NetworkMoment laterMoment = walk.momentAt(to);
    walk.finish();

    return printDiff(compareMoments(earlier, laterMoment), format);
}
