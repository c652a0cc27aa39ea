/*
 * Picks a command from a table by the first argument, hands it the rest and returns its result as
 * the exit status. Commands take their options out of the argument list, so that what is left is
 * either log names or a word to refuse. Those that read logs go through playLogs, which settles
 * the profile and runs a callback before the first packet; those that read a store go through
 * openStore. Their results are gathered first and written to standard output once the work has
 * succeeded. A capture instead connects its session, outputs and servers in a fixed order and then
 * runs the event loop until something stops it.
 */
#include "captureoutput.h"
#include "clialerts.h"
#include "clioptions.h"
#include "clipublishing.h"
#include "compressedtime.h"
#include "decode.h"
#include "diffcommand.h"
#include "dongle/logreplay.h"
#include "dongle/logset.h"
#include "inspect/nodeexport.h"
#include "inspect/nodehistory.h"
#include "inspect/nodelistmodel.h"
#include "logplay.h"
#include "network/networknotes.h"
#include "nodecsv.h"
#include "numberoption.h"
#include "remotecommand.h"
#include "storechoice.h"
#include "terminationwatch.h"

#include "dongle/iohandler.h"
#include "metricsserver/metricsserver.h"
#include "network/isotime.h"
#include "network/nodereading.h"
#include "protocol/address.h"
#include "publish/publishchoice.h"
#include "serial/comport.h"
#include "serial/portdiscovery.h"
#include "serial/serialline.h"
#include "session/monitorsession.h"
#include "store/logimport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

// The farthest a clock step may reach, either way: a century of seconds, far inside what
// milliseconds since the epoch hold.
constexpr qint64 CenturySeconds = 100LL * 36525 * 864;

// Each command's usage line and what it does, printed by COMMAND --help.
struct Command
{
    // Compared with the first argument as a whole and in its exact case; abbreviations do not
    // match.
    const char *name;
    // May hold several lines. The later ones carry their own indent, seven spaces where they start
    // a new form of the command, to line up behind "usage: ".
    const char *usage;
    const char *summary;
    // Gets the arguments behind the command's name as a copy of its own, which it may empty while
    // parsing, and returns the exit status of the process.
    int (*run)(QStringList args);
};

// Works on a bare file descriptor, so that a named file and standard input take the same path
// through decodeStream. Without an argument it reads standard input.
int decode(QStringList args)
{
    if (args.size() > 1)
        return fail(UsageError, QStringLiteral("decode takes at most one FILE"));
    int fd = STDIN_FILENO;
    if (!args.isEmpty()) {
        // encodeName turns the name into the bytes the file system expects. O_CLOEXEC keeps the
        // descriptor from being inherited by a program started from this process.
        fd = ::open(QFile::encodeName(args.first()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return fail(RunError,
                        QStringLiteral("cannot read %1: %2")
                            .arg(args.first(), QString::fromLocal8Bit(std::strerror(errno))));
    }
    const bool ok = decodeStream(fd, stdout);
    // Closes only what was opened above; standard input belongs to the process and stays open.
    if (fd != STDIN_FILENO)
        ::close(fd);
    std::fflush(stdout);
    if (!ok)
        return fail(
            RunError,
            QStringLiteral("read failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return 0;
}

// Writes by length, so that a zero byte in text would not cut it short, and flushes so that the
// result is handed on before the command returns its status.
void writeOut(const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

// Parses every option before it touches a log, then builds whatever has to watch the model, plays
// the logs, and prints the table once in the chosen format. What the option parsers leave in args
// is taken as log names.
int replay(QStringList args)
{
    int status = 0;
    // -1 stands for no --profile, as takeProfile and playLogs agree; playLogs then falls back to
    // tree addressing when the logs hold no ping response.
    int profile = -1;
    if (!takeProfile(args, profile, status))
        return status;
    // The value used when --format is not given. An unknown format is refused below, before any
    // log is opened.
    QString format = QStringLiteral("csv");
    if (!takeOption(args, QStringLiteral("--format"), format)
        || !QStringList({"csv", "json", "dot"}).contains(format))
        return fail(UsageError, QStringLiteral("--format takes csv, json or dot"));
    MqttArguments mqtt;
    QString error;
    if (!takeMqttArguments(args, true, mqtt, error))
        return fail(UsageError, error);
    AlertArguments alertArguments;
    if (!takeAlertArguments(args, alertArguments, error))
        return fail(UsageError, error);
    QString until;
    if (!takeOption(args, QStringLiteral("--until"), until))
        return fail(UsageError, QStringLiteral("--until takes a time, HH:MM:SS"));
    // A missing option also gives an invalid time, so the null test on the text tells the two
    // apart: without --until the replay goes on, while "25:00:00" ends with a usage error.
    const QTime untilTime = QTime::fromString(until, QStringLiteral("HH:mm:ss"));
    if (!until.isNull() && !untilTime.isValid())
        return fail(UsageError,
                    QStringLiteral("--until: \"%1\" is not a time (HH:MM:SS)").arg(until));

    LogReplay replay;
    // Set before the first packet is played. Without --until this passes an invalid time, and the
    // checks after the replay treat that as no stop asked for.
    replay.stopAt(untilTime);
    // The list's columns need each node's history, which only a replay that keeps it has.
    std::unique_ptr<NodeHistory> history;
    // A replay names no nodes: the list's names stay empty.
    std::unique_ptr<NetworkNotes> notes;
    std::unique_ptr<NodeListModel> list;
    // Built before the logs play, since a history attached afterwards would have missed the
    // reports. These objects hold pointers into replay's model and are declared after replay, so
    // they are destroyed before the model goes.
    if (format == QLatin1String("json")) {
        history = std::make_unique<NodeHistory>(&replay.model());
        notes = std::make_unique<NetworkNotes>(&replay.model());
        list = std::make_unique<NodeListModel>(&replay.model(), history.get(), notes.get());
    }
    AlertMonitor monitor(&replay.model());
    std::unique_ptr<CliAlerts> alerts;
    // Like the list above, the alerts are set up before playLogs, so that those raised by the
    // first reports are not missed.
    if (alertArguments.wanted) {
        alerts = std::make_unique<CliAlerts>(&monitor, alertArguments);
        alerts->followReplay();
    }
    CliPublishing publishing(mqtt);
    args = logArguments(args);
    // The callback runs when the profile is known and no packet has been played, so publishing
    // starts before the first report. A status other than 0 from start ends playLogs with that
    // status. The first log's name goes along without its last suffix: hall.night.log gives
    // "hall.night". value(0) yields an empty string when no log was named, where first() would
    // need an entry.
    status = playLogs(args, profile, replay, [&](int, const OpenedLogs &) {
        return mqtt.wanted()
            ? publishing.start(replay.model(), true, QFileInfo(args.value(0)).completeBaseName())
            : 0;
    });
    // Comes before the status check, so that publishing is ended after a failed replay too. Its
    // result is kept and counts only when the replay itself succeeded.
    const int published = publishing.stop();
    if (status != 0)
        return status;
    // A note, not an error: the time was valid but the replay never reached it. It goes to
    // standard error, so that the table on standard output stays readable for other programs.
    if (untilTime.isValid() && !replay.stopped())
        std::fprintf(stderr, "kelvaro-cli: the log ends before %s; the table as it ends\n",
                     qPrintable(until));
    if (format == QLatin1String("json"))
        writeOut(nodeListJson(*list));
    else if (format == QLatin1String("dot"))
        writeOut(networkDot(replay.model()));
    else
        writeOut(nodeTableCsv(replay.model().table()));
    // A failure in publishing does not hold back the table, which is printed by now; it shows in
    // the exit status alone.
    return published;
}

// One row of history's CSV: time,temperature,voltage,parent.
QByteArray historyRow(const QDateTime &stamp, const NodeReading &reading, quint16 parent)
{
    QByteArray row = isoWithOffset(stamp) + ',';
    // A value the reading lacks leaves its field empty, but the comma after it is still written,
    // so that a row has four fields in every case. With 21 degrees and no voltage the row reads
    // time,21,,parent.
    if (reading.celsius)
        row += QByteArray::number(*reading.celsius);
    row += ',';
    // The voltage is rounded to one decimal: 2.96 is written as 3.0.
    if (reading.volts)
        row += QByteArray::number(*reading.volts, 'f', 1);
    return row + ',' + Protocol::addressText(parent).toLatin1() + '\n';
}

// Takes an ISO 8601 time out of args into second (seconds since the epoch; a time without an
// offset is local), leaving second as it was without the option.
bool takeTime(QStringList &args, const QString &name, qint64 &second, int &status)
{
    QString value;
    // The result says whether the caller may go on. False means that status holds the exit status
    // to return; true means either a time stored in second or no option at all, and then neither
    // second nor status has been changed.
    if (!takeOption(args, name, value)) {
        status = fail(UsageError, QStringLiteral("%1 needs an ISO 8601 time").arg(name));
        return false;
    }
    // Null means that the option was absent, which is no error: the bound the caller put into
    // second stays in force.
    if (value.isNull())
        return true;
    const QDateTime time = QDateTime::fromString(value, Qt::ISODate);
    if (!time.isValid()) {
        status = fail(UsageError,
                      QStringLiteral("%1: \"%2\" is not an ISO 8601 time").arg(name, value));
        return false;
    }
    second = time.toSecsSinceEpoch();
    return true;
}

// The options that name a store: --store PATH or --network IDENTITY.
struct StoreOptions
{
    // Empty when --store was not given, which is how the commands test for it.
    QString path;
    // Empty when --network was not given. For import it is also the name that takes precedence
    // over the one in the logs.
    QString network;
};

// Giving both options is not refused here: import checks for that itself, and openStore hands both
// on to chooseStore. As with takeTime, status is set only when the result is false.
bool takeStoreOptions(QStringList &args, StoreOptions &options, int &status)
{
    if (!takeOption(args, QStringLiteral("--store"), options.path)) {
        status = fail(UsageError, QStringLiteral("--store needs a PATH"));
        return false;
    }
    if (!takeOption(args, QStringLiteral("--network"), options.network)) {
        status = fail(UsageError, QStringLiteral("--network needs an IDENTITY"));
        return false;
    }
    return true;
}

// Opens the store the options name (or the only one) as it stands.
int openStore(const StoreOptions &options, ReadingStore &store)
{
    // The folder comes from the window's settings, so that the command line looks for stores where
    // the window keeps them.
    const StoreChoice choice
        = chooseStore(options.path, options.network, windowStoreSettings().folder);
    // Tells a wrong command line from a store that could not be settled on: the first ends with
    // UsageError, the second with RunError.
    if (!choice.error.isEmpty())
        return fail(choice.usage ? UsageError : RunError, choice.error);
    // Opens into the caller's object, which stays the owner. The caller may use the store only
    // when this function has returned 0.
    const StoreOpenResult opened = store.open(choice.path);
    if (!opened)
        return fail(RunError, opened.reason);
    return 0;
}

// Checks the whole command line before it opens the store, fixes one cut-off time, and then
// removes what is older in steps until the store reports that nothing is left to do.
int pruneStore(QStringList args, const StoreOptions &options)
{
    QString daysText;
    if (!takeOption(args, QStringLiteral("--days"), daysText))
        return fail(UsageError, QStringLiteral("--days needs a number of days"));
    if (!args.isEmpty())
        return fail(UsageError, QStringLiteral("history --prune: unexpected %1").arg(args.first()));
    // 0 stands for no --days. It cannot be resolved yet, because the store's own retention is
    // known only once the store is open.
    int days = 0;
    if (!daysText.isNull()) {
        bool ok = false;
        days = daysText.toInt(&ok);
        // toInt clears ok for text that is no number and for one too large for an int, so both are
        // refused along with numbers outside the retention limits.
        if (!ok || days < ReadingStore::MinRetentionDays || days > ReadingStore::MaxRetentionDays)
            return fail(UsageError,
                        QStringLiteral("--days: %1 is not a number of days from %2 to %3")
                            .arg(daysText, QString::number(ReadingStore::MinRetentionDays),
                                 QString::number(ReadingStore::MaxRetentionDays)));
    }
    ReadingStore store;
    if (const int status = openStore(options, store); status != 0)
        return status;
    if (days == 0)
        days = store.retentionDays();
    // Taken once before the loop, so that all steps and the closing message share one cut-off. The
    // days are widened before the multiplication: 365 days make 31536000 seconds, but from 24856
    // days on the product would no longer fit 32 bits.
    const qint64 before = QDateTime::currentSecsSinceEpoch() - qint64(days) * 24 * 60 * 60;
    // Small steps, each its own transaction, so that a capture writing the same store goes on.
    constexpr int BlocksPerStep = 4096;
    PruneResult total;
    // Ends when a step reports done or fails. After a failure the steps before it stay in effect,
    // since each was a transaction of its own, and the totals are not printed.
    for (;;) {
        const PruneResult step = store.pruneStep(before, BlocksPerStep);
        if (!step)
            return fail(RunError, step.error);
        total.readings += step.readings;
        total.events += step.events;
        if (step.done)
            break;
    }
    // A store's path carries percent signs: the fields go in in one pass.
    writeOut(QStringLiteral("pruned %1 readings and %2 events from before %3 (%4 days) from %5\n")
                 .arg(QString::number(total.readings), QString::number(total.events),
                      isoTimeWithOffset(QDateTime::fromSecsSinceEpoch(before)),
                      QString::number(days), store.path())
                 .toUtf8());
    return 0;
}

// SQLite's integrity check, and the gaps the writer recorded where it could not write.
int checkStore(const QStringList &args, const StoreOptions &options)
{
    // The options have been taken out by now, so anything left, a LOG name included, does not
    // belong to this form of the command.
    if (!args.isEmpty())
        return fail(UsageError, QStringLiteral("history --check: unexpected %1").arg(args.first()));
    ReadingStore store;
    if (const int status = openStore(options, store); status != 0)
        return status;
    // Comes before the events are read, so that a store that fails the check is reported as such
    // and no gap figures are printed from it.
    if (const QString problem = store.integrityProblem(); !problem.isEmpty())
        return fail(
            RunError,
            QStringLiteral("%1 does not pass its integrity check: %2").arg(store.path(), problem));
    // The full range of the type, so that no event is left out on account of its time.
    const auto events
        = store.events(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    if (!events)
        return fail(RunError, events.error);
    qint64 gaps = 0;
    qint64 lost = 0;
    for (const StoredEvent &event : events.value) {
        if (event.kind != StoreEventKind::StoreGap)
            continue;
        ++gaps;
        // The event's detail holds the count of lost readings as text. Text that is no number adds
        // 0, though the gap itself is still counted: gaps with "3" and "5" print as 2 gaps and 8
        // readings lost.
        lost += event.detail.toLongLong();
    }
    writeOut(
        QStringLiteral("%1 passes its integrity check; store gaps: %2, readings lost in them: %3\n")
            .arg(store.path(), QString::number(gaps), QString::number(lost))
            .toUtf8());
    return 0;
}

// Handles four forms of the command. --check and --prune branch off first, because they need no
// node; then the reports of one node are printed, either from a store or by playing logs. Both
// sources write their rows through historyRow, so the CSV looks the same.
int history(QStringList args)
{
    int status = 0;
    StoreOptions storeOptions;
    if (!takeStoreOptions(args, storeOptions, status))
        return status;
    // removeAll tests for the flag and takes it out in one go, repeated ones too. With both flags
    // given, this branch wins and checkStore then refuses the --prune still in args.
    if (args.removeAll(QStringLiteral("--check")) > 0)
        return checkStore(args, storeOptions);
    if (args.removeAll(QStringLiteral("--prune")) > 0)
        return pruneStore(args, storeOptions);
    int profile = -1;
    if (!takeProfile(args, profile, status))
        return status;
    QString node;
    // The node is required, so a missing option and one without a value end in the same message.
    if (!takeOption(args, QStringLiteral("--node"), node) || node.isNull())
        return fail(UsageError, QStringLiteral("history needs --node ADDRESS"));
    const std::optional<quint16> parsed = Protocol::parseAddress(node);
    if (!parsed)
        return fail(
            UsageError,
            QStringLiteral("--node: \"%1\" is not a short address (0x0000 to 0xFFFF)").arg(node));
    const quint16 address = *parsed;
    // The widest range there is, so that a bound that is not given excludes nothing. Both bounds
    // are inclusive.
    qint64 from = std::numeric_limits<qint64>::min();
    qint64 to = std::numeric_limits<qint64>::max();
    // The second option is not looked at when the first fails, so status is that of the first
    // error.
    if (!takeTime(args, QStringLiteral("--from"), from, status)
        || !takeTime(args, QStringLiteral("--to"), to, status))
        return status;
    QByteArray rows = "time,temperature,voltage,parent\n";

    // Whatever the options have left in args is taken as a log name. Naming no log at all means
    // reading a store.
    const bool fromLogs = !args.isEmpty();
    // Also entered when logs and a store option are given together, but only to refuse that. Past
    // the first check there are no logs.
    if (!fromLogs || !storeOptions.path.isEmpty() || !storeOptions.network.isEmpty()) {
        if (fromLogs)
            return fail(UsageError, QStringLiteral("history reads LOG files or a store, not both"));
        if (profile >= 0)
            return fail(UsageError,
                        QStringLiteral("--profile reads logs; a store keeps its own profile"));
        ReadingStore store;
        if (const int opened = openStore(storeOptions, store); opened != 0)
            return opened;
        const auto span = store.span();
        if (!span)
            return fail(RunError, span.error);
        // A store without any span skips the query, and the output is the header line alone.
        // Otherwise the bounds are narrowed to what the store holds: with a span from 100 to 900,
        // no --from and --to 500, the query runs from 100 to 500, and the extreme default limits
        // do not reach it.
        if (span.value) {
            const auto held = store.readings(quint16(address), std::max(from, span.value->first),
                                             std::min(to, span.value->last));
            if (!held)
                return fail(RunError, held.error);
            // A stored reading is turned into degrees and volts under the profile the store was
            // written with, which is why --profile is refused for stores.
            for (const StoredReading &reading : held.value)
                rows += historyRow(QDateTime::fromSecsSinceEpoch(reading.second),
                                   reading.reading(store.info().profileCode).measured(),
                                   reading.parent);
        }
        writeOut(rows);
        return 0;
    }

    LogReplay replay;
    const NetworkModel &model = replay.model();
    // The rows are collected while the logs play, because a node's record changes with later
    // reports and the table at the end would no longer show the earlier ones. It has to be
    // connected before playLogs. The lambda uses rows, from, to and address by reference, and they
    // stay in place for the whole call.
    QObject::connect(&model, &NetworkModel::reportApplied, &model,
                     [&](quint16 reported, const QDateTime &stamp) {
                         if (reported != address)
                             return;
                         const NodeRecord *record = model.node(quint16(address));
                         const qint64 second = stamp.toSecsSinceEpoch();
                         // Reports outside the bounds are still applied to the table and merely
                         // not printed, so that a report inside them is read with the right state,
                         // its parent among it.
                         if (!record || second < from || second > to)
                             return;
                         // A router never heard measured nothing; the sink's lent reading counts.
                         const NodeReading reading = record->nodeType != Placeholder
                             ? NodeReading::of(*record).measured()
                             : NodeReading();
                         rows += historyRow(stamp, reading, quint16(record->parentAddress));
                     });
    args = logArguments(args);
    status = playLogs(args, profile, replay);
    if (status != 0)
        return status;
    // Written only after every log has been played, so that a failed run prints no part of a
    // table.
    writeOut(rows);
    return 0;
}

// Plays the logs into a store. The callback does the deciding before the first packet: which
// network the logs belong to, which file that means, and whether the store there fits the profile.
// Afterwards finish has to succeed before the counts are reported.
int import(QStringList args)
{
    int status = 0;
    int profile = -1;
    StoreOptions storeOptions;
    if (!takeProfile(args, profile, status) || !takeStoreOptions(args, storeOptions, status))
        return status;
    // Each of the two settles the file on its own, so together they could contradict each other.
    if (!storeOptions.path.isEmpty() && !storeOptions.network.isEmpty())
        return fail(UsageError, QStringLiteral("give --store or --network, not both"));

    LogReplay replay;
    // Holds on to replay, so it is declared after it and destroyed first. It is opened in the
    // callback below, which runs before any packet, so that the first report already finds its
    // store.
    LogImport importer(replay);
    QString storePath;
    args = logArguments(args);
    status = playLogs(args, profile, replay, [&](int code, const OpenedLogs &logs) {
        // The network each log names; they must agree unless the command line names it. Read
        // from the logs as opened: a pipe can be read only once, and was kept.
        QString named;
        // The log that gave the name in named, kept so that a conflict can be reported with both
        // files.
        QString namedBy;
        // Logs that name no network are passed over. Logs that name A, nothing and A agree on A,
        // while A followed by B is refused. With --network or --store the command line decides
        // instead, so a difference is let through and named ends up as the last one found.
        for (size_t i = 0; i < logs.files.size(); ++i) {
            const QString &name = logs.names.at(qsizetype(i));
            const QString identity = logNetworkIdentity(logs.files[i].get());
            if (identity.isEmpty() || identity == named)
                continue;
            if (!named.isEmpty() && storeOptions.network.isEmpty() && storeOptions.path.isEmpty())
                return fail(RunError,
                            QStringLiteral("%1 is a log of network \"%2\", %3 of \"%4\": import "
                                           "them one network at a time")
                                .arg(namedBy, named, name, identity));
            named = identity;
            namedBy = name;
        }
        // The command line's network goes before the one the logs name.
        const QString base = storeOptions.network.isEmpty() ? named : storeOptions.network;
        // Without any name there is nothing to derive a file from, so this is an error unless
        // --store gives the file itself.
        if (base.isEmpty() && storeOptions.path.isEmpty())
            return fail(UsageError,
                        QStringLiteral("the log names no network (no \"# Network:\" line after "
                                       "its start line): pass --network IDENTITY or --store PATH"));
        // Stays empty when --store is given and neither the logs nor the command line name a
        // network. Otherwise the profile becomes part of the identity, and so of the path derived
        // from it below.
        const QString identity = base.isEmpty() ? QString() : identityWithProfile(base, code);
        storePath = storeOptions.path.isEmpty()
            ? ReadingStore::pathFor(identity, windowStoreSettings().folder)
            : storeOptions.path;
        const StoreOpenResult opened = importer.open(storePath, StoreInfo {identity, code});
        if (!opened)
            return fail(RunError, opened.reason);
        // An existing file may have been written under another profile. That is refused here,
        // while no report has been added, so that one store does not mix reports read under
        // different profiles.
        const int held = importer.writer().info().profileCode;
        if (held != code)
            return fail(RunError,
                        QStringLiteral("%1 keeps reports of profile %2; the log's are read under "
                                       "profile %3")
                            .arg(storePath, QString::number(held), QString::number(code)));
        return 0;
    });
    if (status != 0)
        return status;
    // Has to follow the last packet and come before the counts are read. When it fails, the
    // message gives the writer's error and how many reports were lost.
    if (!importer.finish())
        return fail(RunError,
                    QStringLiteral("%1; %2 reports not imported")
                        .arg(importer.writer().lastError(),
                             QString::number(importer.writer().readingsLost())));
    const StoreWriter &writer = importer.writer();
    // The first number is the sum of the other two. Importing a log of 120 reports a second time
    // prints 120 imported, 0 new and 120 held already.
    writeOut(QStringLiteral("imported %1 reports into %2: %3 new, %4 held already\n")
                 .arg(QString::number(writer.readingsAdded() + writer.readingsHeld()), storePath,
                      QString::number(writer.readingsAdded()),
                      QString::number(writer.readingsHeld()))
                 .toUtf8());
    return 0;
}

// The network's identity as the window and the log name it: the dongle's USB serial number where
// it has one, else its port.
QString networkIdentity(const QString &port)
{
    ComPort discovery(nullptr);
    QStringList entries;
    // Fills the list that listedSystemPorts returns, so it has to run first. The entries
    // themselves are not used here.
    discovery.enumeratePorts(entries);
    return networkIdentityOf(port, discovery.listedSystemPorts());
}

// Runs in three stages: parse and check the whole command line, set up the session with its
// outputs, servers and signal connections, then open the port and run the event loop. What can
// fail without the port, such as the metrics port or the broker, is tried before the port is
// opened.
int capture(QStringList args)
{
    // The port has to be the first argument. An option in its place means it was left out, so
    // "capture --log x" is reported as a missing PORT and not as a port of that name.
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return fail(UsageError, QStringLiteral("capture needs a PORT"));
    const QString port = args.takeFirst();
    MqttArguments mqtt;
    QString error;
    if (!takeMqttArguments(args, false, mqtt, error))
        return fail(UsageError, error);
    AlertArguments alertArguments;
    if (!takeAlertArguments(args, alertArguments, error))
        return fail(UsageError, error);
    // The flags without a value have to be gone before the loop below, which takes the rest in
    // pairs of option and value and would swallow the next option as a flag's value.
    const bool keepSilentNodes = args.removeAll(QStringLiteral("--keep-silent-nodes")) > 0;
    const bool noStore = args.removeAll(QStringLiteral("--no-store")) > 0;
    QString storeFile;
    // Null alone stands for no --store, so an empty file name is refused here.
    if (!takeOption(args, QStringLiteral("--store"), storeFile)
        || (!storeFile.isNull() && storeFile.isEmpty()))
        return fail(UsageError, QStringLiteral("--store needs a FILE"));
    if (noStore && !storeFile.isNull())
        return fail(UsageError, QStringLiteral("give --store or --no-store, not both"));
    QString metricsOption;
    if (!takeOption(args, QStringLiteral("--metrics"), metricsOption))
        return fail(UsageError, QStringLiteral("--metrics needs [ADDR:]PORT"));
    // Parsed even when the option is absent; the result counts only when metricsOption is not
    // null, here and where the server starts.
    const ListenAddress::Parsed metricsAddress = ListenAddress::parse(metricsOption);
    if (!metricsOption.isNull() && !metricsAddress)
        return fail(UsageError, QStringLiteral("--metrics: %1").arg(metricsAddress.error));
    QString logFile;
    // Here and for the baud rate and node timeout, 0 stands for an option that was not given. The
    // loop accepts no 0 for --seconds or --node-timeout, so the two cases cannot be confused.
    int seconds = 0;
    int baudRate = 0;
    int nodeTimeout = 0;
    bool rotateDaily = false;
    double timeScale = 1;
    QDateTime startTime;
    QList<CompressedTime::Step> clockSteps;
    const QStringList options {"--log",        "--seconds",    "--baud",       "--rotate",
                               "--time-scale", "--start-time", "--clock-step", "--node-timeout"};
    // Takes an option and its value in each round. An option that repeats overwrites its earlier
    // value, except --clock-step, which adds a further step.
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        // args is empty here when the option was the last word, so a missing value is reported
        // like an unknown option.
        if (!options.contains(option) || args.isEmpty())
            return fail(UsageError, QStringLiteral("capture: unexpected %1").arg(option));
        const QString value = args.takeFirst();
        if (option == QLatin1String("--log")) {
            logFile = value;
            continue;
        }
        if (option == QLatin1String("--rotate")) {
            if (value != QLatin1String("daily") && value != QLatin1String("none"))
                return fail(UsageError,
                            QStringLiteral("--rotate: %1 is neither daily nor none").arg(value));
            rotateDaily = value == QLatin1String("daily");
            continue;
        }
        if (option == QLatin1String("--baud")) {
            // Text that is no number becomes 0 and is then judged by supportsBaudRate like any
            // other speed.
            baudRate = value.toInt();
            if (!SerialLine::supportsBaudRate(baudRate))
                return fail(UsageError,
                            QStringLiteral("--baud: %1 is not a serial line speed").arg(value));
            continue;
        }
        if (option == QLatin1String("--time-scale")) {
            // Factors below 1 are refused, so time can be made to run faster but not slower. The
            // scale is also a divisor further down, where a 0 would be fatal.
            const std::optional<double> factor = boundedNumber(value, 1, 100000);
            if (!factor)
                return fail(
                    UsageError,
                    QStringLiteral("--time-scale: %1 is not a factor from 1 to 100000").arg(value));
            timeScale = *factor;
            continue;
        }
        if (option == QLatin1String("--start-time")) {
            startTime = QDateTime::fromString(value, Qt::ISODate);
            if (!startTime.isValid())
                return fail(UsageError,
                            QStringLiteral("--start-time: %1 is not an ISO 8601 time").arg(value));
            continue;
        }
        if (option == QLatin1String("--clock-step")) {
            // AT:BY, both in seconds: AT of the capture's own time, BY the step (negative: back).
            const QStringList parts = value.split(QLatin1Char(':'));
            // value(0) and value(1) give empty text for a part that is missing, so "60" without a
            // colon is caught by the checks below instead of reading past the list. The test on
            // the size catches extra parts, as in "1:2:3".
            const std::optional<qint64> at = boundedWholeNumber(parts.value(0), 0, CenturySeconds);
            const std::optional<qint64> by
                = boundedWholeNumber(parts.value(1), -CenturySeconds, CenturySeconds);
            if (parts.size() != 2 || !at || !by)
                return fail(UsageError,
                            QStringLiteral("--clock-step: %1 is not AT:BY in seconds (AT from 0 "
                                           "to %2, BY within %2 either way)")
                                .arg(value)
                                .arg(CenturySeconds));
            // Kept in milliseconds: "60:-5" becomes 60000 and -5000. The largest value allowed,
            // 3155760000 seconds, still fits easily, as the numbers are 64 bits wide.
            clockSteps.append({*at * 1000, *by * 1000});
            continue;
        }
        // Both are counted in milliseconds as 64-bit numbers, and --seconds past what a timer
        // holds is timed in steps.
        constexpr qint64 Most = std::numeric_limits<int>::max();
        // Only --seconds and --node-timeout come this far, since every other option has ended its
        // round with continue. The upper limit is that of int, so the narrowing when the number is
        // stored loses nothing.
        const std::optional<qint64> number = boundedWholeNumber(value, 1, Most);
        if (!number)
            return fail(UsageError,
                        QStringLiteral("%1: %2 is not a whole number from 1 to %3")
                            .arg(option, value)
                            .arg(Most));
        (option == QLatin1String("--node-timeout") ? nodeTimeout : seconds) = int(*number);
    }

    // Checked after the loop, because the two options may come in either order.
    if (keepSilentNodes && nodeTimeout == 0)
        return fail(UsageError, QStringLiteral("--keep-silent-nodes needs --node-timeout"));

    TerminationWatch termination;
    // The port named, nothing else: no device is followed and nothing is remembered for the
    // window.
    MonitorSession::Options headless;
    // 0 without --baud, which leaves the speed to the automatic choice.
    headless.baudRate = baudRate;
    headless.followPorts = false;
    headless.rememberDongle = false;
    headless.rememberLog = false;
    MonitorSession session(headless);
    CaptureSettings settings;
    settings.nodeTimeoutSeconds = nodeTimeout;
    settings.keepSilentNodes = keepSilentNodes;
    settings.rotateDaily = rotateDaily;
    session.setCaptureSettings(settings);
    // The history as the window keeps it (on, in the shared data folder, for a year, unless its
    // settings say otherwise), or where and whether the command line says.
    StoreSettings storeSettings = windowStoreSettings();
    // Overrides the window's setting for this run. Without --no-store the setting stands, so a
    // store switched off there stays off.
    if (noStore)
        storeSettings.enabled = false;
    session.setStoreSettings(storeSettings);
    session.setStoreFile(storeFile);
    // Connected before the capture starts, as are the handlers below, so that the first opening of
    // the store or its failure is reported. They print to standard error.
    QObject::connect(&session, &MonitorSession::storeOpened, &session, [](const QString &path) {
        std::fprintf(stderr, "kelvaro-cli: history kept in %s\n", qPrintable(path));
    });
    QObject::connect(
        &session, &MonitorSession::storeOpenFailed, &session, [](const QString &reason) {
            std::fprintf(stderr, "kelvaro-cli: history not kept: %s\n", qPrintable(reason));
        });
    QObject::connect(
        &session, &MonitorSession::storeWriteFailed, &session, [](const QString &reason) {
            std::fprintf(stderr, "kelvaro-cli: history not written: %s\n", qPrintable(reason));
        });
    QObject::connect(&session, &MonitorSession::storeWriteResumed, &session,
                     [](qint64 readingsLost) {
                         std::fprintf(stderr,
                                      "kelvaro-cli: history written again; %lld readings lost in "
                                      "the gap\n",
                                      static_cast<long long>(readingsLost));
                     });
    // Time runs as the machine's unless a run that compresses it asks otherwise.
    std::unique_ptr<CompressedTime> time;
    // With a scale of 1, no start time and no steps, no clock object is made and the session keeps
    // its own clocks.
    if (timeScale != 1 || startTime.isValid() || !clockSteps.isEmpty()) {
        // Without --start-time the compressed clock sets out from the present moment, so that
        // --time-scale can be used alone.
        time = std::make_unique<CompressedTime>(
            timeScale, startTime.isValid() ? startTime : QDateTime::currentDateTime(), clockSteps);
        CompressedTime *clock = time.get();
        // Hands over both clocks and the scale together, so that timers, wall time and the
        // session's own reckoning run at the same rate.
        session.setClocks(
            clock, [clock] { return clock->wallNow(); }, timeScale);
    }
    CaptureOutput output(&session, port);
    if (nodeTimeout > 0)
        output.printSweep();
    CliPublishing publishing(mqtt);
    // The ports are listed only when the broker or the metrics need a name for the network. A
    // plain capture skips that and keeps an empty identity.
    const QString identity
        = mqtt.wanted() || !metricsOption.isNull() ? networkIdentity(port) : QString();
    // The site the metrics name: the monitor as publishing names it, else the dongle.
    const QString site
        = mqtt.choice.monitorId.isEmpty() ? monitorNameOf(identity) : mqtt.choice.monitorId;
    // The function gathers current figures each time it is called. It refers to session,
    // publishing, mqtt and site, which are declared before the server and so outlive it.
    MetricsServer metrics([&session, &publishing, &mqtt, &site] {
        MonitorCounters counters;
        counters.packets = session.livePackets();
        counters.damagedFrames = session.damagedFrames();
        counters.logGapPackets = session.logGapPackets();
        // Filled in only when a broker is in use, and the write errors below only when a store is
        // open; otherwise those counters stay as MonitorCounters starts them.
        if (mqtt.wanted())
            counters.mqttDroppedEvents = publishing.droppedEvents();
        if (!session.storePath().isEmpty())
            counters.storeWriteErrors = session.storeWriteErrors();
        return takeSnapshot(session.model(), session.notes(), site,
                            session.state() == MonitorSession::State::Online, counters);
    });
    // Before the broker and the port: a metrics port in use leaves both untouched.
    if (!metricsOption.isNull()) {
        const ListenResult listening = metrics.listen(metricsAddress.address);
        if (!listening)
            return fail(RunError, QStringLiteral("--metrics: %1").arg(listening.reason));
        // Prints the address the server really listens on, not the option's text: with PORT 0 the
        // system picks the port, and this line is where the user learns it.
        std::fprintf(stderr, "kelvaro-cli: metrics at http://%s/metrics\n",
                     qPrintable(metrics.listenAddress().text()));
    }
    if (mqtt.wanted()) {
        // A broker that cannot be reached at the start ends the command here, before the serial
        // port is opened and before a log is written.
        const int status = publishing.start(session.model(), false, identity);
        if (status != 0)
            return status;
        // Watchers take a site's alerts from the broker: the rules run here, with the capture.
        QObject::connect(&session.alerts(), &AlertMonitor::alertRaised, &session,
                         [&publishing](const Alert &alert) { publishing.publishAlert(alert); });
        // The path becomes known only when the store opens, so the publisher is told through the
        // signal. The connection is made before startCapture, so that the first opening is not
        // missed.
        QObject::connect(
            &session, &MonitorSession::storeOpened, &session,
            [&publishing](const QString &path) { publishing.answerHistoryFrom(path); });
    }
    std::unique_ptr<CliAlerts> alerts;
    if (alertArguments.wanted)
        alerts = std::make_unique<CliAlerts>(&session.alerts(), alertArguments);

    // The port first, so that a port that cannot be opened leaves an existing log untouched;
    // packets queued meanwhile wait for the event loop, which runs only once logging has begun.
    session.choosePort(port);
    if (!logFile.isEmpty())
        session.logTo(logFile);
    QString logError;
    // The failure arrives as a signal while startCapture runs, so it is put aside in logError and
    // looked at once the call has returned. This has to be connected before that call.
    QObject::connect(&session, &MonitorSession::logOpenFailed, &session,
                     [&logError](const QString &name, const LogOpenResult &result) {
                         logError = QStringLiteral("cannot write %1: %2").arg(name, result.reason);
                     });
    const PortOpenResult opened = session.startCapture();
    if (!opened)
        return fail(RunError, QStringLiteral("cannot open %1: %2").arg(port, opened.message));
    // The port is open at this point, so the session is stopped before the command ends with the
    // log's error.
    if (!logError.isEmpty()) {
        session.stop();
        return fail(RunError, logError);
    }
    // Queued, so that quit is called from the event loop. A direct call before exec has begun
    // would have no effect, and the loop would then start and keep running.
    QObject::connect(&output, &CaptureOutput::ended, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // The shared way out for a termination signal and for the end of --seconds: the session is
    // stopped first, then the event loop is left.
    const auto stop = [&session] {
        session.stop();
        QCoreApplication::quit();
    };
    QObject::connect(&termination, &TerminationWatch::terminationRequested, &session, stop);
    // --seconds counts the capture's own time; a run longer than a timer holds (24 days) is
    // timed in steps.
    QDeadlineTimer stopAt(QDeadlineTimer::Forever);
    std::function<void()> stopWhenDue;
    if (seconds > 0) {
        // The limit is given in the capture's time and waited for in real time, so it is divided
        // by the scale: --seconds 86400 with --time-scale 1440 waits 60000 ms, one minute for a
        // day.
        stopAt.setRemainingTime(qint64(double(seconds) * 1000 / timeScale));
        // Calls itself again through the timer until the deadline has passed. It holds a reference
        // to stopWhenDue itself, so that variable has to live as long as the event loop runs,
        // which it does as a local of this function.
        stopWhenDue = [&stopAt, &stopWhenDue, &session, stop] {
            const qint64 remaining = stopAt.remainingTime();
            if (remaining <= 0) {
                stop();
                return;
            }
            // Waits a day at the most, 86400000 ms, which fits the timer's int. A run of 60 days
            // is thus covered by a chain of waits. As the deadline is checked anew each time, a
            // timer that fires a little early is simply set again. With session as its context,
            // the call is dropped once the session is gone.
            QTimer::singleShot(int(std::min<qint64>(remaining, 86400 * 1000)), &session,
                               stopWhenDue);
        };
        stopWhenDue();
    }
    QCoreApplication::exec();
    // Needed for the exit through CaptureOutput::ended, which only quits the loop. After the
    // shared stop above it is a second call.
    session.stop();
    const int published = publishing.stop();
    // An error of the capture itself goes before one of publishing, so the publishing result shows
    // only when the capture ended with 0.
    return output.exitCode() != 0 ? output.exitCode() : published;
}

// Runs the discovery once, with its log messages as progress on standard error, and prints the
// ports on standard output, so that the two can be told apart.
int ports(QStringList args)
{
    if (!args.isEmpty())
        return fail(UsageError, QStringLiteral("ports takes no arguments"));
    IoHandler handler(nullptr);
    // The discovery's progress, on standard error without the category's name.
    QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.serial.debug=true"));
    qSetMessagePattern(QStringLiteral("%{message}"));
    // The logging rule and the pattern have to be set before this call, because the discovery logs
    // while it runs. The rule is cleared right after it.
    const bool found = handler.refreshPortList();
    QLoggingCategory::setFilterRules(QString());
    if (!found)
        return fail(RunError, QStringLiteral("port discovery failed"));
    const QStringList entries = handler.portList();
    for (const QString &entry : entries)
        std::printf("%s\n", qPrintable(entry));
    std::fflush(stdout);
    return 0;
}

int udevRule(QStringList args)
{
    if (args.size() != 1)
        return fail(UsageError, QStringLiteral("udev-rule needs one PORT"));
    // A by-id link, or the link an earlier rule made, leads to the device itself.
    QString device = portPath(args.first());
    // Empty when the path does not exist. The name as given is then kept, so that the lookup below
    // fails with a message about that name.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    if (!canonical.isEmpty())
        device = canonical;
    ComPort discovery(nullptr);
    QStringList entries;
    discovery.enumeratePorts(entries);
    const QList<SystemPort> listed = discovery.listedSystemPorts();
    // port points to an entry of listed, which therefore has to stay in place until the rule has
    // been made. It is null when no listed device has that name.
    const SystemPort *port = systemPortNamed(listed, device);
    if (!port)
        return fail(
            RunError,
            QStringLiteral("%1 is no serial device that the system lists").arg(args.first()));
    // The leading colons are needed: within this namespace the plain name means the command
    // function itself, not the one that builds the rule.
    const QString rule = ::udevRule(*port);
    if (rule.isEmpty())
        return fail(RunError,
                    QStringLiteral("%1 is no USB device: a rule needs its vendor and "
                                   "product id")
                        .arg(args.first()));
    std::fputs(qPrintable(rule), stdout);
    std::fflush(stdout);
    return 0;
}

// A macro and not a constant, because the command table joins it to the string literals beside it,
// which the compiler does only with literals.
#define MQTT_HELP                                                                                  \
    "Publishing: --mqtt mqtt://HOST[:PORT] or mqtts://HOST[:PORT], --mqtt-prefix PREFIX\n"         \
    "(kelvaro), --mqtt-id ID (the host name and the dongle's serial number), --mqtt-user USER,\n"  \
    "--mqtt-password-file FILE (its first line; a regular file only its owner can read, with\n"    \
    "--mqtt-user), --mqtt-ca FILE (the CA that signed the broker's certificate),\n"                \
    "--site-name NAME (the site's name in its retained info; the monitor id without it),\n"        \
    "--ha-discovery (Home Assistant sensors for every node). Exit status 2 for a bad URL,\n"       \
    "prefix or id, 1 for a broker that cannot be reached at the start or refuses messages.\n"

// Like MQTT_HELP, put at the end of a summary as a literal. The replay and capture commands carry
// both texts.
#define ALERTS_HELP                                                                                \
    "Alerts: --alerts prints each alert as a line \"alert HH:MM:SS RULE 0xADDR text\" (\"-\"\n"    \
    "for the monitor's own, \"(replayed)\" after a replay's), with the rules and thresholds\n"     \
    "of the window's Settings; --silent-seconds N, --low-volts V and --cooldown N set them.\n"

// The order here is the order of the usage list. main finds a command by its name in this table,
// so a new one needs nothing but a function above and an entry here.
const Command Commands[] = {
    {"decode", "kelvaro-cli decode [FILE]",
     "Cuts raw serial bytes from FILE (standard input without one) into packets with the\n"
     "monitor's frame extraction and prints each packet's bytes as a log line shows them.\n",
     decode},
    {"replay",
     "kelvaro-cli replay [--profile CODE] [--format csv|json|dot] [--until HH:MM:SS] "
     "[--mqtt URL [--pace] [--as-live]] [--alerts ...] LOG...",
     "Plays the packet logs in order, as fast as they can be read, into a node table and\n"
     "prints the table as CSV. Logs without a ping response are read under tree addressing,\n"
     "or under the profile that --profile CODE names. --format json prints the node list as\n"
     "the window exports it; --format dot prints the tree for Graphviz. --until prints the\n"
     "network as it stood at that logged time: the first time the clock read it at or after\n"
     "the first logged line (on its day, else the next). --mqtt publishes the\n"
     "network as it is replayed under PREFIX/ID/replay (--as-live: under PREFIX/ID, as a\n"
     "capture does), as fast as the broker takes it or, with --pace, at the log's "
     "pace.\n" MQTT_HELP ALERTS_HELP,
     replay},
    {"diff", "kelvaro-cli diff [--profile CODE] [--format json|csv] --from T1 --to T2 LOG...",
     "Plays the packet logs like replay up to two logged moments and prints what changed\n"
     "between them: the nodes that joined, the nodes that went (and whether the table keeps\n"
     "them as lost), the nodes whose parent differs, and how often each node's parent changed\n"
     "in between, moved back or not. T1 and T2 are times of day, HH:MM:SS, read as --until\n"
     "reads them, or ISO 8601 dates and times (local time without an offset); each table is\n"
     "the one replay --until prints. --format json (the default) prints an object of four\n"
     "lists; --format csv a row per change: change,address,parent,from,to,count,time,lost.\n"
     "Exit status 2 for a time that is none or T1 later than T2.\n",
     diffCommand},
    {"history",
     "kelvaro-cli history --node ADDRESS [--from ISO] [--to ISO] [--profile CODE] LOG...\n"
     "       kelvaro-cli history --node ADDRESS [--from ISO] [--to ISO] [--store PATH | --network "
     "IDENTITY]\n"
     "       kelvaro-cli history --prune [--days N] [--store PATH | --network IDENTITY]\n"
     "       kelvaro-cli history --check [--store PATH | --network IDENTITY]",
     "Prints, as CSV, every report of the node at ADDRESS (0x1A2B or decimal): its time,\n"
     "temperature in degrees Celsius, voltage where the profile reports it, and parent. With\n"
     "LOG files it plays them like replay; without, it reads the reading store: the file\n"
     "--store names, the store of network IDENTITY (\"serial:KV-0042 profile 64\"; without\n"
     "its profile, the network's one store), or the only store in the data folder.\n"
     "--from and --to (ISO 8601; local time without an offset) bound the reports printed.\n"
     "--prune removes the store's readings and events older than N days (without --days,\n"
     "the store's own retention, 365 days unless the window set another), in small steps\n"
     "that a capture writing the same store does not wait for.\n"
     "--check runs SQLite's integrity check on the store and prints its store gaps (stretches\n"
     "when it could not be written) and the readings lost in them; status 1 when it fails.\n",
     history},
    {"import", "kelvaro-cli import [--profile CODE] [--network IDENTITY | --store PATH] LOG...",
     "Plays the packet logs like replay and keeps every report, with the parent changes\n"
     "between them, in the reading store of the network the log names (its \"# Network:\"\n"
     "line), of IDENTITY, or in the file PATH. A report the store holds already (the same\n"
     "node, second and place within that second) is kept once: importing a log twice, or\n"
     "the log of a capture the window stored, adds nothing. Prints how many reports were\n"
     "new.\n",
     import},
    {"capture",
     "kelvaro-cli capture PORT [--log FILE] [--rotate daily] [--seconds N] [--baud RATE]\n"
     "                   [--mqtt URL] [--alerts ...] [--metrics [ADDR:]PORT]\n"
     "                   [--store FILE | --no-store]",
     "Pings the dongle at PORT and prints its ping response and every report; --log writes\n"
     "the packet log to FILE (--rotate daily: a file for each day, FILE's name with the date,\n"
     "from midnight to midnight); stops after N seconds or on SIGINT/SIGTERM. --baud opens\n"
     "the line at RATE baud instead of the automatic choice (38400 for a path). A log that\n"
     "cannot be written is reported on standard error and the capture goes on.\n"
     "--mqtt URL publishes the network to an MQTT broker; a broker that goes away is retried\n"
     "and never stops the capture.\n"
     "--metrics [ADDR:]PORT serves the capture's nodes and counters to Prometheus at\n"
     "http://ADDR:PORT/metrics, on loopback (127.0.0.1) without ADDR; ADDR is an IPv4\n"
     "address, [IPv6] or localhost, and PORT 0 takes a free port. The address is printed on\n"
     "standard error; a port in use ends the command with status 1.\n"
     "Every report and what happens to the network are kept in the network's reading store\n"
     "(see history), in the data folder the window uses or the folder its settings name,\n"
     "once the dongle has answered; --store keeps them in FILE instead, --no-store not at\n"
     "all. A store that cannot be written is reported on standard error, its gap recorded,\n"
     "and the capture goes on.\n"
     "--node-timeout S removes nodes silent for S seconds, as the window does, and prints a\n"
     "line for each; with --keep-silent-nodes it keeps them as lost and prints \"lost 0xADDR\".\n"
     "For test runs that put days through minutes: --time-scale X runs the\n"
     "capture's clocks X times as fast, --start-time ISO sets where its wall clock starts, and\n"
     "--clock-step AT:BY steps that wall clock by BY seconds AT seconds into the "
     "capture.\n" MQTT_HELP ALERTS_HELP,
     capture},
    {"remote",
     "kelvaro-cli remote URL --sites [--mqtt-prefix PREFIX] [--mqtt-user USER]\n"
     "                   [--mqtt-password-file FILE] [--mqtt-ca FILE]\n"
     "       kelvaro-cli remote URL --site ID [--format csv|json|dot] [--follow] [...]",
     "Watches the monitors that publish under PREFIX (kelvaro) on the MQTT broker at URL\n"
     "(mqtt://HOST[:PORT] or mqtts://HOST[:PORT]) and publishes nothing into their topics.\n"
     "--sites lists them as CSV from what the broker keeps: site id, name, status (online,\n"
     "offline), network, stack profile, node count, last report, payloads refused.\n"
     "--site ID prints that site's network, built from the broker alone, as replay prints a\n"
     "log's (--format csv, json or dot); --follow then prints a line for each report,\n"
     "removal, lost node, change of the site's link and alert, until SIGINT/SIGTERM.\n"
     "Exit status 2 for a bad URL or prefix, 1 for a broker that cannot be reached or a site\n"
     "that does not publish there.\n",
     remoteCommand},
    {"ports", "kelvaro-cli ports",
     "Lists the serial ports the monitor would list, one a line; the port discovery's\n"
     "progress goes to standard error.\n",
     ports},
    {"udev-rule", "kelvaro-cli udev-rule PORT",
     "Prints a udev rule for the USB dongle at PORT, matched on its vendor id, product id and\n"
     "serial number: it gives the logged-in user the device, keeps ModemManager away from it\n"
     "and makes the link /dev/kelvaro-SERIAL. Save it as /etc/udev/rules.d/70-kelvaro.rules\n"
     "and run: sudo udevadm control --reload && sudo udevadm trigger\n",
     udevRule},
};

// Puts "usage: " before the first command and seven spaces before the others, so that they line
// up. The caller chooses the stream: standard output when help was asked for, standard error when
// the command was missing.
void printUsage(std::FILE *out)
{
    const char *lead = "usage: ";
    for (const Command &command : Commands) {
        std::fprintf(out, "%s%s\n", lead, command.usage);
        lead = "       ";
    }
    std::fputs("Each command answers --help with what it does.\n", out);
}

// Looks at every argument, wherever it stands, so that help can be added to the end of a command
// line already typed. An option's value that reads -h counts as well.
bool asksForHelp(const QStringList &args)
{
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

} // namespace

// Returns the status of the command it runs. Help that was asked for ends with 0, while a missing
// or unknown command ends with UsageError.
int main(int argc, char *argv[])
{
    // Has to exist before arguments() is called and before a command uses timers or the event
    // loop. It lives until main returns, and so outlasts whatever a command creates.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvaro-cli"));
    QStringList args = QCoreApplication::arguments();
    // The first entry is the program's own name. With it gone, an empty list means that no command
    // was given.
    args.removeFirst();
    if (args.isEmpty()) {
        printUsage(stderr);
        return UsageError;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        printUsage(stdout);
        return 0;
    }
    for (const Command &known : Commands) {
        if (command != QLatin1String(known.name))
            continue;
        // Checked before the command runs, so that asking for help opens no port, log or store,
        // even when the other arguments are complete.
        if (asksForHelp(args)) {
            std::printf("usage: %s\n\n%s", known.usage, known.summary);
            return 0;
        }
        return known.run(args);
    }
    return fail(UsageError, QStringLiteral("unknown command %1 (try --help)").arg(command));
}
