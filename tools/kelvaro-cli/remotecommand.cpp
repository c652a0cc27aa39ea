/*
 * Runs the remote command from start to end: it checks the options, connects to a broker, waits
 * for the retained state, and then prints either the list of sites or one site's network. A
 * SiteWatch supplies all the data, and local event loops turn its signals into waits with a time
 * limit. The order matters: the connection must be up before settling is waited for, and the site
 * must be in the directory before it is opened. With --follow the snapshot is written first, then
 * a line for each change until termination is requested.
 */
#include "remotecommand.h"

#include "clialerts.h"
#include "clioptions.h"
#include "clipublishing.h"
#include "nodecsv.h"
#include "terminationwatch.h"

#include "inspect/nodeexport.h"
#include "inspect/nodelistmodel.h"
#include "protocol/address.h"
#include "publish/publishchoice.h"
#include "remote/sitewatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {
// How long the broker has to answer, and then to hand over its retained state.
constexpr int ConnectWaitMs = 15000;
// An upper limit, not a fixed delay: the wait ends earlier when the watch reports that it has
// settled.
constexpr int SettleWaitMs = 10000;

// Flushes after each line, because stdout into a pipe or a file is usually block buffered and
// followed changes would otherwise show up late.
void printLine(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Writes by length rather than as a C string, in the encoding the bytes already have.
void writeOut(const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

// Prepares free text for a CSV cell; numbers and fixed words go into a row without it.
QByteArray field(const QString &text)
{
    return csvField(text).toUtf8();
}

QByteArray sitesCsv(const SiteDirectory &directory)
{
    QByteArray csv = "site,name,status,network,profile,nodes,lastReport,refused\n";
    for (const SiteDirectory::Site &site : directory.sites()) {
        // A site's online flag has three states: unset gives "unknown", and only a set flag is
        // read as online or offline. In the same way a missing profile leaves its cell empty, so
        // it can't be mistaken for profile 0.
        const QList<QByteArray> fields {
            field(site.id),
            field(site.name()),
            QByteArray(!site.online       ? "unknown"
                           : *site.online ? "online"
                                          : "offline"),
            field(site.info ? site.info->network : QString()),
            site.info && site.info->profile ? QByteArray::number(*site.info->profile)
                                            : QByteArray(),
            QByteArray::number(site.nodes.size()),
            isoWithOffset(site.lastReport()),
            QByteArray::number(site.refused),
        };
        csv += fields.join(',') + '\n';
    }
    return csv;
}

// Prints what changes in the watched network, a line each, as the capture prints its own.
void followChanges(RemoteNetwork *network)
{
    // The lambdas keep this raw pointer into the network. Each connection has the network as its
    // context object, so none of them is called after the network is gone.
    const NetworkModel *model = &network->model();
    QObject::connect(model, &NetworkModel::reportApplied, network, [model](quint16 address) {
        const NodeRecord *record = model->node(address);
        // The signal carries just an address, so the record is looked up again, and a report
        // without a record prints nothing.
        if (!record)
            return;
        printLine(QString::asprintf(
            "report %s parent=%s depth=%d type=%s temperature=%d voltage=%d",
            qPrintable(Protocol::addressText(address)),
            qPrintable(Protocol::addressText(quint16(record->parentAddress))), record->depth,
            nodeTypeName(record->nodeType).constData(), record->temperature, record->voltage));
    });
    QObject::connect(model, &NetworkModel::nodeRemoved, network,
                     [](quint16 address, NetworkModel::RemovalReason reason) {
                         // Other removal reasons are passed over without a line.
                         if (reason == NetworkModel::RemovalReason::Swept)
                             printLine(QStringLiteral("removed ") + Protocol::addressText(address));
                     });
    QObject::connect(model, &NetworkModel::nodeLost, network, [](quint16 address) {
        printLine(QStringLiteral("lost ") + Protocol::addressText(address));
    });
    QObject::connect(network, &RemoteNetwork::linkChanged, network,
                     [network] { printLine(QStringLiteral("site ") + network->linkText()); });
    QObject::connect(network, &RemoteNetwork::alertReceived, network,
                     [](const Alert &alert) { printLine(alertLine(alert)); });
}
} // namespace

int remoteCommand(QStringList args)
{
    QString prefix = QStringLiteral("kelvaro");
    QString user;
    QString passwordFile;
    QString caFile;
    QString siteId;
    QString format;
    for (const auto &[name, value] :
         {std::pair<QString, QString *> {QStringLiteral("--mqtt-prefix"), &prefix},
          {QStringLiteral("--mqtt-user"), &user},
          {QStringLiteral("--mqtt-password-file"), &passwordFile},
          {QStringLiteral("--mqtt-ca"), &caFile},
          {QStringLiteral("--site"), &siteId},
          {QStringLiteral("--format"), &format}}) {
        // Each option is handled by the same call, which receives args itself and a pointer to the
        // variable to fill. Variables of options that weren't given keep their initial value,
        // which is how the prefix default survives and how isNull below tells that an option is
        // absent.
        if (!takeOption(args, name, *value))
            return fail(UsageError, QStringLiteral("%1 needs a value").arg(name));
    }
    const bool listSites = args.removeAll(QStringLiteral("--sites")) > 0;
    const bool follow = args.removeAll(QStringLiteral("--follow")) > 0;
    // Options and flags have been dealt with by now, so just the URL may remain. A mistyped flag
    // next to the URL makes two entries and is refused by the size; one standing alone is refused
    // by its leading dashes.
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--")))
        return fail(UsageError,
                    QStringLiteral("remote takes one broker URL and --sites or "
                                   "--site ID (try --help)"));
    // True when both or neither are given: --sites with --site compares true with true, and no
    // choice at all compares false with false. Exactly one of them gets past.
    if (listSites == !siteId.isNull())
        return fail(UsageError, QStringLiteral("remote takes either --sites or --site ID"));
    if (listSites && (follow || !format.isNull()))
        return fail(UsageError, QStringLiteral("--format and --follow go with --site ID"));
    // The default is filled in after the check above, which needs a null format to see that
    // --format was not given.
    if (format.isNull())
        format = QStringLiteral("csv");
    if (!QStringList({"csv", "json", "dot"}).contains(format))
        return fail(UsageError, QStringLiteral("--format takes csv, json or dot"));

    WatchOptions options;
    QString error;
    const std::optional<BrokerUrl> broker = parseBrokerUrl(args.first(), error);
    if (!broker)
        return fail(UsageError, error);
    if (const QString problem = watchPrefixProblem(prefix); !problem.isEmpty())
        return fail(UsageError, QStringLiteral("--mqtt-prefix: %1").arg(problem));
    if (!passwordFile.isEmpty() && user.isEmpty())
        return fail(UsageError, QStringLiteral("--mqtt-password-file needs --mqtt-user"));
    options.broker = *broker;
    options.prefix = prefix;
    options.user = user;
    options.caFile = caFile;
    // An unreadable password file counts as a run error, not a usage error, since the command line
    // itself was well formed.
    if (!passwordFile.isEmpty() && !readPasswordFile(passwordFile, options.password, error))
        return fail(RunError, error);

    SiteWatch watch;
    if (!watch.start(options, error))
        return fail(RunError, error);
    {
        QEventLoop wait;
        // Leaving the Connecting state ends the wait whatever the outcome; the state is examined
        // after the loop.
        QObject::connect(&watch, &SiteWatch::stateChanged, &wait, [&wait](MqttLink::State state) {
            if (state != MqttLink::State::Connecting)
                wait.quit();
        });
        // The loop is the timer's context object, so a timer still pending when this block ends
        // can't fire into a destroyed loop.
        QTimer::singleShot(ConnectWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    // Reached by a failure and by a timeout alike. After a timeout there may be no error text, and
    // the message then names the broker that did not answer.
    if (watch.state() != MqttLink::State::Connected) {
        const QString reason = watch.lastError().isEmpty()
            ? QStringLiteral("no answer from %1").arg(options.broker.toString())
            : watch.lastError();
        watch.stop();
        return fail(RunError, reason);
    }
    {
        // The broker hands the retained state over at once; a pause in it means it is all in.
        QEventLoop wait;
        QObject::connect(&watch, &SiteWatch::settled, &wait, &QEventLoop::quit);
        // Running out of time here is not an error: the command goes on with whatever has arrived
        // so far.
        QTimer::singleShot(SettleWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    // A subscription the broker refused shows no site, not an empty network.
    if (watch.state() == MqttLink::State::Refused) {
        const QString reason = watch.lastError();
        watch.stop();
        return fail(RunError, reason);
    }
    if (listSites) {
        writeOut(sitesCsv(watch.directory()));
        watch.stop();
        return 0;
    }
    // Checked before opening, so that an unknown site ends with an error and not with an empty
    // export.
    if (!watch.directory().site(siteId)) {
        watch.stop();
        return fail(RunError,
                    QStringLiteral("no site %1 publishes under %2 at %3")
                        .arg(siteId, prefix, options.broker.toString()));
    }
    RemoteNetwork *network = watch.open(siteId);
    if (format == QLatin1String("json")) {
        NodeListModel list(&network->model(), &network->history(), &network->notes());
        writeOut(nodeListJson(list));
    } else if (format == QLatin1String("dot")) {
        writeOut(networkDot(network->model(), network->notes().names()));
    } else {
        writeOut(nodeTableCsv(network->model().table()));
    }
    if (!follow) {
        watch.stop();
        return 0;
    }
    // Connected after the snapshot is written, so that change lines come after it on stdout.
    followChanges(network);
    TerminationWatch termination;
    QObject::connect(&termination, &TerminationWatch::terminationRequested,
                     QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    // Signal delivery needs a running event loop, so the followed changes are printed from inside
    // this call. A termination request ends it with status 0, and the watch is stopped afterwards.
    const int status = QCoreApplication::exec();
    watch.stop();
    return status;
}
