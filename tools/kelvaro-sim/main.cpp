/*
 * Command line front end of a virtual dongle: it turns options into a SimOptions, opens the dongle
 * and runs the event loop until the dongle finishes or a termination signal arrives. Options are
 * checked for range and for combinations before anything is opened, and a failure ends with status
 * 2 and a message on stderr. Stdout carries just the path to open, while the seed and the final
 * frame count go to stderr.
 */
#include "numberoption.h"
#include "terminationwatch.h"
#include "virtualdongle.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <optional>
#include <type_traits>

namespace {
// Returns the exit status, so main can report and leave in one statement.
int fail(const QString &message)
{
    std::fprintf(stderr, "kelvaro-sim: %s\n", qPrintable(message));
    return 2;
}

// Reads an option as a number within [low, high]; false with a message naming it otherwise.
template<typename Number>
bool numberOption(const QCommandLineParser &parser, const QString &name, Number low, Number high,
                  Number &value, QString &error)
{
    // An absent option counts as success and leaves value alone, so the default already stored
    // there stays.
    if (!parser.isSet(name))
        return true;
    const QString text = parser.value(name);
    const std::optional<double> number = boundedNumber(text, double(low), double(high));
    // The range is checked before the cast, because converting an out-of-range double to an
    // integer is undefined. For integer types the round trip then rejects fractions: 2.5 becomes
    // 2, which differs from 2.5. Floating-point types skip that test.
    if (!number || (std::is_integral_v<Number> && *number != double(Number(*number)))) {
        error = QStringLiteral("--%1: %2 is not a number from %3 to %4")
                    .arg(name, text)
                    .arg(low)
                    .arg(high);
        return false;
    }
    value = Number(*number);
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvaro-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A virtual dongle on a pseudo-terminal. Prints the path to open as its first line."));
    parser.addHelpOption();
    parser.addOptions({
        {"link", "Also reach the far end through a symbolic link at PATH.", "PATH"},
        {"profile", "Stack profile code in ping responses (default 64).", "CODE"},
        {"no-ping-reply", "Never answer a ping."},
        {"reply-delay", "Answer pings MS milliseconds late.", "MS"},
        {"nodes", "Simulated sensor nodes (default 20).", "N"},
        {"interval", "Each node reports every MS milliseconds (default 2000).", "MS"},
        {"seed", "Seed of the simulated network, for repeatable runs.", "SEED"},
        {"churn", "Nodes fall silent, come back and change parents."},
        {"noise", "Mix stray bytes and damaged frames into the stream."},
        {"replay", "Send the packets of a log file instead of a simulated network.", "LOG"},
        {"speed", "With --replay: divide the logged gaps by X (default 1).", "X"},
        {"count", "Send N reports as fast as the line takes them, then exit.", "N"},
        {"rate", "Send R reports per second.", "R"},
        {"sent-log", "Write every frame sent, as log byte fields, to FILE.", "FILE"},
    });
    // Handles --help and unknown options by itself, ending the process without returning here.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));

    SimOptions options;
    // Set before the options are read, so --seed replaces it. The cast keeps the low 32 bits of
    // the clock, which is enough to make runs differ.
    options.seed = quint32(QDateTime::currentMSecsSinceEpoch());
    QString error;
    // The chain stops at the first bad option, so error names that one. Both limits and the target
    // must have the same type for the template to be deduced, hence the casts for seed and count.
    // Their largest values, 4294967295 and 1099511627776, are below 2^53 and so pass through
    // double exactly.
    if (!numberOption(parser, "profile", 0, 65535, options.profile, error)
        || !numberOption(parser, "reply-delay", 0, 600000, options.replyDelayMs, error)
        || !numberOption(parser, "nodes", 1, 2000, options.nodes, error)
        || !numberOption(parser, "interval", 1, 3600000, options.intervalMs, error)
        || !numberOption(parser, "seed", quint32(0), quint32(0xFFFFFFFF), options.seed, error)
        || !numberOption(parser, "speed", 0.001, 1e6, options.speed, error)
        || !numberOption(parser, "count", qint64(0), qint64(1) << 40, options.count, error)
        || !numberOption(parser, "rate", 0.001, 1e6, options.rate, error))
        return fail(error);
    options.pingReply = !parser.isSet("no-ping-reply");
    options.churn = parser.isSet("churn");
    options.noise = parser.isSet("noise");
    options.replayLog = parser.value("replay");
    options.link = parser.value("link");
    options.sentLog = parser.value("sent-log");
    if (!options.replayLog.isEmpty() && (parser.isSet("count") || parser.isSet("rate")))
        return fail(QStringLiteral("--replay goes with neither --count nor --rate"));
    // Asks whether the option was set rather than looking at its value, since speed holds a
    // default either way.
    if (options.replayLog.isEmpty() && parser.isSet("speed"))
        return fail(QStringLiteral("--speed needs --replay"));

    // Set up before the dongle, so a failure here returns with nothing opened yet.
    TerminationWatch termination;
    if (!termination.isWatching())
        return fail(QStringLiteral("cannot watch for SIGINT and SIGTERM"));
    VirtualDongle dongle(options);
    if (!dongle.open(error))
        return fail(error);
    QObject::connect(&termination, &TerminationWatch::terminationRequested, &app,
                     &QCoreApplication::quit);
    QObject::connect(&dongle, &VirtualDongle::finished, &app, &QCoreApplication::quit);

    std::printf("%s\n", qPrintable(dongle.farEnd()));
    // A program reading this through a pipe waits for the path, and without the flush it could
    // stay in the buffer for the whole run.
    std::fflush(stdout);
    // Lets a run with a clock-based seed be repeated through --seed; a replay takes its packets
    // from the log instead.
    if (options.replayLog.isEmpty())
        std::fprintf(stderr, "kelvaro-sim: seed %u\n", options.seed);

    // Both quit connections are in place by now, and either one ends the loop with the same exit
    // status.
    app.exec();
    std::fprintf(stderr, "kelvaro-sim: %lld frames sent\n",
                 static_cast<long long>(dongle.framesSent()));
    return 0;
}
