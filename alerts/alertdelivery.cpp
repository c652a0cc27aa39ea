/*
 * Takes each live alert to the desktop's notification service over D-Bus and to the user's
 * command. deliver() queues one argument list per alert, and startNext() moves lists from the
 * queue into a limited number of processes, each with its own time limit. An exit, a failed start
 * or a timeout frees a place and calls startNext() again, so the queue drains without polling.
 * m_running decides which processes still count: finished() ignores one that is no longer in it.
 */
#include "alertdelivery.h"

#include "network/isotime.h"
#include "network/nodename.h"
#include "protocol/address.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTimer>

namespace {
const QString NotificationService = QStringLiteral("org.freedesktop.Notifications");
} // namespace

AlertDelivery::AlertDelivery(QObject *parent)
    : QObject(parent)
{
}

AlertDelivery::~AlertDelivery()
{
    // Disconnected before the kill, so that the exit does not call finished(), which would change
    // m_running during this loop and start the next queued command. The wait is at most a second
    // per process, so four running commands can hold up destruction for about four seconds.
    for (QProcess *process : std::as_const(m_running)) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
    }
}

CommandWords AlertDelivery::setCommand(const QString &command)
{
    CommandWords split = splitCommand(command);
    // A line that cannot be split replaces the old command with none, so the previous one does not
    // keep running unnoticed.
    m_command = split ? split.words : QStringList();
    return split;
}

CommandWords AlertDelivery::splitCommand(const QString &command)
{
    // Quotes may open and close inside a word. For example, a "b c"d '' gives three words: a, then
    // b cd, then an empty one.
    CommandWords split;
    QString word;
    // A word begins with its first character or quote: '' is an empty argument.
    bool inWord = false;
    // The quote now open; a null character means outside quotes.
    QChar quote;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command.at(i);
        if (quote == u'\'') {
            if (c == u'\'')
                quote = QChar();
            else
                word += c;
        } else if (quote == u'"') {
            // Within double quotes a shell takes a backslash only before these; $ and ` have no
            // meaning here, but are unescaped as a shell would.
            if (c == u'\\' && i + 1 < command.size()
                && QStringView(u"\"\\$`").contains(command.at(i + 1)))
                word += command.at(++i);
            else if (c == u'"')
                quote = QChar();
            else
                word += c;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            // A run of blanks ends a word once; the further blanks find inWord false and add
            // nothing.
            if (inWord)
                split.words << word;
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u'\\') {
                // No quote is open in this branch, so the checks after the loop leave this error
                // in place.
                if (i + 1 == command.size()) {
                    split.error = tr("The command ends in a backslash that escapes nothing.");
                    break;
                }
                word += command.at(++i);
            } else {
                word += c;
            }
        }
    }
    if (quote == u'\'')
        split.error = tr("A single quote in the command is not closed.");
    else if (quote == u'"')
        split.error = tr("A double quote in the command is not closed.");
    // Words gathered before the error are dropped, so a caller cannot run half a command line.
    if (!split)
        split.words.clear();
    else if (inWord)
        split.words << word;
    return split;
}

QStringList AlertDelivery::commandArguments(const Alert &alert)
{
    // Scripts read these by position, so a missing address or name is passed as an empty argument
    // rather than left out; the text stays fifth.
    return {isoTimeWithOffset(alert.at), alertRuleName(alert.rule),
            alert.address < 0 ? QString() : Protocol::addressText(quint16(alert.address)),
            alert.nodeName, alert.text};
}

void AlertDelivery::deliver(const Alert &alert)
{
    // A log's alerts are history: they never reach the desktop or the user's command.
    if (alert.replayed)
        return;
    // Comes before the command checks, so neither a missing command nor a full queue costs the
    // user the notification.
    if (m_notifying)
        notify(alert);
    if (m_command.isEmpty())
        return;
    // When full, the new alert is dropped and the waiting ones keep their order. The count is a
    // running total, so the third drop reports 3, not 1.
    if (int(m_queue.size()) >= MaxQueued) {
        ++m_dropped;
        emit problem(tr("Alert command cannot keep up: %n alerts not handed to it", nullptr,
                        int(m_dropped)));
        return;
    }
    // The first word is the program. With the command "hook -v", the list is -v followed by the
    // five alert fields.
    m_queue.push_back(m_command.mid(1) + commandArguments(alert));
    startNext();
}

void AlertDelivery::notify(const Alert &alert)
{
    // A bus given through setBus() beforehand is kept.
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    // Without a notification service (no desktop, a bare session) the dock is enough.
    if (!m_bus->isConnected() || !m_bus->interface()
        || !m_bus->interface()->isServiceRegistered(NotificationService))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        NotificationService, QStringLiteral("/org/freedesktop/Notifications"), NotificationService,
        QStringLiteral("Notify"));
    QString summary = alertRuleTitle(alert.rule);
    // A watched site's alert says whose it is before anything else.
    if (!alert.site.isEmpty())
        summary = NodeName::shown(alert.site) + QStringLiteral(": ") + summary;
    if (alert.address >= 0)
        summary += QLatin1Char(' ') + Protocol::addressText(quint16(alert.address));
    if (!alert.nodeName.isEmpty())
        summary += QLatin1Char(' ') + NodeName::shown(alert.nodeName);
    // Order and types must match the service's Notify signature, hence the unsigned 0, which asks
    // for a new notification instead of replacing one. The final -1 leaves the display time to the
    // service.
    call << QCoreApplication::applicationName() << 0u << QStringLiteral("kelvaro") << summary
         << alert.text << QStringList() << QVariantMap() << -1;
    // The reply is not awaited, so a slow service does not block the GUI thread.
    m_bus->asyncCall(call);
}

void AlertDelivery::startNext()
{
    while (int(m_running.size()) < MaxRunning && !m_queue.empty()) {
        auto *process = new QProcess(this);
        process->setProgram(m_command.first());
        process->setArguments(m_queue.front());
        m_queue.pop_front();
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        // Listed before start(), because finished() ignores a process it does not find here and a
        // failed start would then keep its place.
        m_running.append(process);
        // A child of the process, so the limit is deleted along with it.
        auto *limit = new QTimer(process);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, process, [this, process] {
            const QString failure = tr("Alert command %1 killed after %2 s")
                                        .arg(process->program())
                                        .arg(m_timeout / 1000.0);
            m_running.removeOne(process);
            // Cuts the handlers below, so the kill is not reported a second time as a crash.
            process->disconnect(this);
            // It goes once the system has taken it back; its place is free at once.
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            process->kill();
            emit problem(failure);
            startNext();
        });
        connect(process, &QProcess::finished, this,
                [this, process](int code, QProcess::ExitStatus status) {
                    // Checked first because the exit code means nothing after a crash.
                    if (status == QProcess::CrashExit)
                        finished(process, tr("Alert command %1 crashed").arg(process->program()));
                    else if (code != 0)
                        finished(process,
                                 tr("Alert command %1 ended with status %2")
                                     .arg(process->program())
                                     .arg(code));
                    else
                        finished(process, QString());
                });
        connect(process, &QProcess::errorOccurred, this,
                [this, process](QProcess::ProcessError error) {
                    // A process that fails to start emits no finished signal, so this is its only
                    // way out of m_running. Other errors are left alone here; a crash, for one,
                    // arrives through the handler above.
                    if (error == QProcess::FailedToStart)
                        finished(process,
                                 tr("Alert command %1 could not be started: %2")
                                     .arg(process->program(), process->errorString()));
                });
        limit->start(m_timeout);
        process->start();
    }
}

void AlertDelivery::finished(QProcess *process, const QString &failure)
{
    // Each process is finished once, whichever of its signals came first.
    if (!m_running.removeOne(process))
        return;
    // Runs inside one of the process's own signals, so the object is deleted later from the event
    // loop, not here.
    process->disconnect(this);
    process->deleteLater();
    if (!failure.isEmpty())
        emit problem(failure);
    startNext();
}
