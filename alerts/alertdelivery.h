#pragma once

#include "alert.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>

#include <deque>
#include <optional>

class QProcess;

// A command line cut into words, or why it cannot be.
struct [[nodiscard]] CommandWords
{
    QStringList words;
    QString error;

    explicit operator bool() const { return error.isEmpty(); }
};

// Delivers live alerts beyond the window: a desktop notification through the session bus's
// notification service when one is there, and the user's command run per alert with the alert's
// fields as its last arguments (never through a shell). Replayed alerts go nowhere. GUI thread.
class AlertDelivery : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxRunning = 4;
    static constexpr int MaxQueued = 100;

    explicit AlertDelivery(QObject *parent = nullptr);
    ~AlertDelivery() override;

    // The bus whose notification service is asked (tests: a private bus).
    void setBus(const QDBusConnection &bus) { m_bus = bus; }
    void setNotifying(bool notifying) { m_notifying = notifying; }
    // Program and fixed arguments, split as splitCommand() does; empty: no command. A line that
    // cannot be split leaves no command, and says why.
    CommandWords setCommand(const QString &command);
    // Words as a shell splits them, and nothing else a shell does: blanks separate words, single
    // quotes keep everything up to the next one, double quotes group with \" and \\ escaped,
    // a backslash outside quotes keeps the next character. A quote left open is an error.
    static CommandWords splitCommand(const QString &command);
    // A command still running this long is killed (tests shorten it).
    void setCommandTimeout(int milliseconds) { m_timeout = milliseconds; }

    void deliver(const Alert &alert);

    // The fields a command receives after its own arguments: ISO time with its UTC offset, rule,
    // 0xADDR (empty for the monitor's own alerts), node name, text.
    static QStringList commandArguments(const Alert &alert);
    int runningCount() const { return int(m_running.size()); }
    int queuedCount() const { return int(m_queue.size()); }
    qint64 droppedCount() const { return m_dropped; }

signals:
    // A command that failed, hung or could not keep up, in a line for the user.
    void problem(const QString &text);

private:
    void notify(const Alert &alert);
    void startNext();
    void finished(QProcess *process, const QString &failure);

    // The session bus is reached at the first notification: connecting holds up the window's
    // start.
    std::optional<QDBusConnection> m_bus;
    bool m_notifying = true;
    QStringList m_command;
    int m_timeout = 10000;
    QList<QProcess *> m_running;
    std::deque<QStringList> m_queue;
    qint64 m_dropped = 0;
};
