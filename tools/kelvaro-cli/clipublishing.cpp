/*
 * Parses the MQTT options and runs publishing for a capture or a replay. start() turns the parsed
 * arguments into link options, connects, and only then builds the publisher and, for a live
 * capture, the history responder, both on the one link. From then on the link's state changes
 * decide what is told on standard error. stop() takes the parts down in reverse and gives the exit
 * status. m_droppedTold is shared by the reconnect handler and stop(), so that dropped events are
 * not told twice.
 */
#include "clipublishing.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {
void tell(const QString &line)
{
    std::fprintf(stderr, "kelvaro-cli: mqtt: %s\n", qPrintable(line));
}
} // namespace

// Sorts args in one pass: flags set a bool, valued options take the next word, and the rest goes
// back into args in its old order. When a value is missing args is left empty, so the caller must
// not go on after false.
bool takeMqttArguments(QStringList &args, bool replay, MqttArguments &out, QString &error)
{
    const QStringList valued {"--mqtt",      "--mqtt-prefix",        "--mqtt-id",
                              "--mqtt-user", "--mqtt-password-file", "--mqtt-ca",
                              "--site-name"};
    QStringList flags {"--ha-discovery"};
    if (replay)
        flags << "--pace"
              << "--as-live";
    QStringList rest;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (flags.contains(option)) {
            bool &flag = option == QLatin1String("--pace") ? out.pace
                : option == QLatin1String("--as-live")     ? out.asLive
                                                           : out.choice.homeAssistant;
            flag = true;
            continue;
        }
        if (!valued.contains(option)) {
            rest << option;
            continue;
        }
        if (args.isEmpty()) {
            error = QStringLiteral("%1 needs a value").arg(option);
            return false;
        }
        const QString value = args.takeFirst();
        // Runs parallel to valued: --mqtt-ca is at index 5 there and caFile at index 5 here, so
        // the two lists must change together. An option given twice keeps its later value.
        QString *fields[]
            = {&out.choice.brokerUrl, &out.choice.prefix, &out.choice.monitorId, &out.choice.user,
               &out.passwordFile,     &out.choice.caFile, &out.choice.siteName};
        *fields[valued.indexOf(option)] = value;
    }
    args = rest;
    // The values are not quoted: they may be what is wrong (a line end, 100,000 characters).
    if (const QString problem = topicNameProblem(out.choice.prefix); !problem.isEmpty()) {
        error = QStringLiteral("--mqtt-prefix: %1").arg(problem);
        return false;
    }
    if (const QString problem = topicNameProblem(out.choice.monitorId);
        !out.choice.monitorId.isNull() && !problem.isEmpty()) {
        error = QStringLiteral("--mqtt-id: %1").arg(problem);
        return false;
    }
    if (!out.wanted()
        && (out.pace || out.asLive || out.choice.homeAssistant || !out.choice.user.isEmpty()
            || !out.choice.siteName.isEmpty() || !out.passwordFile.isEmpty())) {
        error = QStringLiteral("the publishing options need --mqtt URL");
        return false;
    }
    // A password goes only with a user: alone it would be dropped, and the broker asked for
    // nothing.
    if (!out.passwordFile.isEmpty() && out.choice.user.isEmpty()) {
        error = QStringLiteral("--mqtt-password-file needs --mqtt-user");
        return false;
    }
    return true;
}

CliPublishing::CliPublishing(const MqttArguments &arguments)
    : m_arguments(arguments)
{
}

// The status is lost here, so a command that wants to know of refused messages calls stop() itself
// first; this call then finds no link and does nothing.
CliPublishing::~CliPublishing()
{
    stop();
}

// Runs an event loop of its own while it waits, so other events of the thread are handled inside
// this call. A link whose connection failed stays until stop().
int CliPublishing::start(const NetworkModel &model, bool replay, const QString &networkIdentity)
{
    QString error;
    LinkOptions options;
    PublishOptions publishing;
    if (!prepareOptions(m_arguments.choice, networkIdentity, replay && !m_arguments.asLive, options,
                        publishing, error)) {
        tell(error);
        return 2;
    }
    if (!m_arguments.passwordFile.isEmpty()
        && !readPasswordFile(m_arguments.passwordFile, options.password, error)) {
        tell(error);
        return 1;
    }
    const QString broker = options.broker.toString();

    m_link = std::make_unique<MqttLink>();
    if (!m_link->start(options, error)) {
        tell(error);
        return 1;
    }
    // A broker that cannot be reached at the start is a wrong setting: the command ends at once.
    QEventLoop wait;
    // Any state but Connecting ends the wait, a refusal as well as a connection. With wait as the
    // context object the connection ends with the loop, and the lambda cannot touch one that is
    // gone.
    QObject::connect(m_link.get(), &MqttLink::stateChanged, &wait, [&wait](MqttLink::State state) {
        if (state != MqttLink::State::Connecting)
            wait.quit();
    });
    QTimer::singleShot(15000, &wait, &QEventLoop::quit);
    wait.exec();
    if (m_link->state() != MqttLink::State::Connected) {
        tell(m_link->lastError().isEmpty() ? QStringLiteral("no answer from %1").arg(broker)
                                           : m_link->lastError());
        m_link->stop(0);
        return 1;
    }
    tell(QStringLiteral("publishing under %1 to %2")
             .arg(QString::fromUtf8(publishing.root()), broker));
    // Attached only once the first connection is up, so a Connected seen here is a return.
    QObject::connect(m_link.get(), &MqttLink::stateChanged, m_link.get(),
                     [this](MqttLink::State state, const QString &why) {
                         if (state == MqttLink::State::Retrying)
                             tell(why + QStringLiteral("; retrying"));
                         if (state == MqttLink::State::Refused)
                             tell(why);
                         if (state != MqttLink::State::Connected)
                             return;
                         tell(QStringLiteral("connected again"));
                         const qint64 dropped = m_link->droppedEvents();
                         // droppedEvents() is a running total, so only its growth is told: 30 at
                         // one reconnection and 45 at the next give "30 events", then "15 events".
                         if (dropped > m_droppedTold)
                             tell(QStringLiteral("%1 events were dropped while the broker was "
                                                 "away")
                                      .arg(dropped - m_droppedTold));
                         m_droppedTold = dropped;
                     });
    m_publisher = std::make_unique<NetworkPublisher>(&model, m_link.get(), publishing);
    m_publisher->setWaitForBroker(replay);
    // A replay's store is not the site's: only a live capture answers for its history.
    if (!replay)
        m_backfill = std::make_unique<BackfillResponder>(m_link.get(), publishing);
    m_publisher->publishAll();
    if (replay && m_arguments.pace) {
        // The log's own pace: each report waits until as long after the first as it was logged.
        auto clock = std::make_shared<QElapsedTimer>();
        auto first = std::make_shared<QDateTime>();
        auto lastDue = std::make_shared<qint64>(0);
        // Sleeping in the handler holds up the replay itself, as the model reports in the thread
        // that plays the log. The shared pointers keep the pace after start() returns; the
        // publisher as context ends it when stop() destroys it.
        QObject::connect(&model, &NetworkModel::reportApplied, m_publisher.get(),
                         [clock, first, lastDue](quint16, const QDateTime &stamp) {
                             if (!stamp.isValid())
                                 return;
                             if (!first->isValid()) {
                                 *first = stamp;
                                 clock->start();
                                 return;
                             }
                             // Stamps are dated; one stepped back waits for nothing.
                             const qint64 due = std::max(*lastDue, first->msecsTo(stamp));
                             *lastDue = due;
                             const qint64 ahead = due - clock->elapsed();
                             if (ahead > 0)
                                 QThread::msleep(ulong(ahead));
                         });
    }
    return 0;
}

int CliPublishing::stop()
{
    if (!m_link)
        return 0;
    // The responder and the publisher were given the raw link pointer, so they go before the link
    // does.
    m_backfill.reset();
    m_publisher.reset();
    // A replay's last states may still be on their way.
    m_link->stop(10000);
    const qint64 dropped = m_link->droppedEvents();
    if (dropped > m_droppedTold)
        tell(QStringLiteral("%1 events were dropped while the broker was away")
                 .arg(dropped - m_droppedTold));
    // What the broker refused was not published: the command did not do what it was asked.
    const qint64 refused = m_link->refusedMessages();
    if (refused > 0)
        tell(QStringLiteral("%1; %2 messages refused in all")
                 .arg(m_link->firstRefusal())
                 .arg(refused));
    m_link.reset();
    return refused > 0 ? 1 : 0;
}

// The total goes with the link, so it has to be read before stop().
qint64 CliPublishing::droppedEvents() const
{
    return m_link ? m_link->droppedEvents() : 0;
}

// Has an effect only after a live start(): a path given earlier, or in a replay, is not kept.
void CliPublishing::answerHistoryFrom(const QString &storePath)
{
    if (m_backfill)
        m_backfill->setStorePath(storePath);
}

void CliPublishing::publishAlert(const Alert &alert)
{
    if (m_publisher)
        m_publisher->publishAlert(alert);
}
