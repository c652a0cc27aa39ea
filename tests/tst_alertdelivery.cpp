/*
 * Drives alert delivery for real: notifications travel over a throwaway D-Bus daemon, and commands
 * run as child processes whose output, exit status or timeout is checked. The bus tests start a
 * daemon with startPrivateBus(), work on named connections inside a block, and close those by name
 * before stopping the daemon; without dbus-daemon they are skipped. Tests that deliver to a
 * command turn notifying off first, so only the command acts. The order of the test slots matters,
 * since Qt keeps one session bus connection for the whole process.
 */
#include "alerts/alertdelivery.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

namespace {
// Stands in for the desktop's notification service on a private bus and keeps what it was told.
class NotificationDouble : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One entry per Notify() call with its arguments in signature order: at(3) is the summary,
    // at(4) the body, at(7) the timeout.
    QList<QVariantList> calls;

public slots:
    // The slot's name and parameter types form the D-Bus signature susssasa{sv}i; changing one of
    // them means a caller's message no longer matches.
    uint Notify(const QString &appName, uint replacesId, const QString &icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int timeout)
    {
        calls << QVariantList {appName, replacesId, icon, summary, body, actions, hints, timeout};
        // The id is the number of calls so far, so the first is 1; the notification protocol does
        // not allow 0 as an id.
        return uint(calls.size());
    }
};

// Time, rule, address and name are fixed, so tests can spell out results such as "Node silent
// 0x796F Cellar".
Alert alert(const QString &text, bool replayed = false)
{
    return {QDateTime(QDate(2026, 12, 16), QTime(10, 0, 5), Qt::UTC),
            AlertRule::NodeSilent,
            0x796F,
            QStringLiteral("Cellar"),
            text,
            replayed};
}

// The address of a bus of its own that daemon runs; empty when there is no dbus-daemon.
QString startPrivateBus(QProcess &daemon)
{
    // --nofork keeps the daemon a direct child, so terminate() on this QProcess reaches it;
    // --print-address puts the address on standard output, where it is read below.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {"--session", "--nofork", "--print-address", "--nopidfile"});
    // qWaitFor() runs the event loop while it waits, which lets QProcess take in output until a
    // whole line is there.
    if (!daemon.waitForStarted(5000)
        || !QTest::qWaitFor([&daemon] { return daemon.canReadLine(); }))
        return QString();
    return QString::fromLatin1(daemon.readLine().trimmed());
}

void writeScript(const QString &path, const QByteArray &body)
{
    QFile script(path);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n" + body);
    // Closing writes the text out and gives up the write handle; Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
}
} // namespace

// Tests of alert delivery: the notification call on a private bus, the user's command with its
// arguments, a command that hangs, and replayed alerts going nowhere. GUI thread.
class TestAlertDelivery : public QObject
{
    Q_OBJECT

private slots:
    // First: it must be the one to reach the process's session bus.
    void sessionBusReachedOnlyToNotify();
    void notifiesOnThePrivateBus();
    void commandGetsEachFieldAsOneArgument();
    void commandLineSplitAsAShellDoes_data();
    void commandLineSplitAsAShellDoes();
    void commandTimeCarriesItsOffset_data();
    void commandTimeCarriesItsOffset();
    void hangingCommandsAreKilledAndQueued();

private:
    QTemporaryDir m_dir;
};

// Counts the bus's clients to see when a connection is opened. Each connection has one unique name
// starting with a colon, so the filter leaves out well-known names such as org.freedesktop.DBus.
void TestAlertDelivery::sessionBusReachedOnlyToNotify()
{
    QProcess daemon;
    const QString address = startPrivateBus(daemon);
    if (address.isEmpty())
        QSKIP("no dbus-daemon to start a private bus");
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Must come before the first use of the session bus, because the address is looked up when Qt
    // connects and the connection is then kept.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLatin1());
    {
        QDBusConnection watcher = QDBusConnection::connectToBus(address, "watcher");
        QVERIFY(watcher.isConnected());
        const auto clients = [&watcher] {
            return watcher.interface()->registeredServiceNames().value().filter(
                QRegularExpression(QStringLiteral("^:")));
        };
        // The watcher is itself a client, so with it alone this is 1 and the delivery's connection
        // makes it 2.
        const int before = int(clients().size());
        AlertDelivery delivery;
        // Gives a connection put off to the event loop the chance to show up before the count is
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(clients().size(), before);
        delivery.deliver(alert("silent for 21 s"));
        QTRY_COMPARE(clients().size(), before + 1);
    }
    // Leaving the block drops only the handle; a named connection stays open until it is
    // disconnected by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
    daemon.terminate();
    QVERIFY(daemon.waitForFinished(5000));
}

void TestAlertDelivery::notifiesOnThePrivateBus()
{
    QProcess daemon;
    const QString address = startPrivateBus(daemon);
    if (address.isEmpty())
        QSKIP("no dbus-daemon to start a private bus");
    {
        // Two connections to one daemon: "service" plays the desktop and "monitor" is the
        // delivery's side, so calls cross the bus as between two programs.
        QDBusConnection service = QDBusConnection::connectToBus(address, "service");
        QDBusConnection monitor = QDBusConnection::connectToBus(address, "monitor");
        QVERIFY(service.isConnected() && monitor.isConnected());

        AlertDelivery delivery;
        delivery.setBus(monitor);
        delivery.deliver(alert("before the service")); // nobody there: skipped silently

        NotificationDouble notifications;
        // The object goes up before the name is claimed, so whoever sees the name also finds the
        // object.
        QVERIFY(service.registerObject("/org/freedesktop/Notifications", &notifications,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService("org.freedesktop.Notifications"));
        // Waits until the delivery's own connection can see the name, as an alert sent earlier
        // could still find nobody there.
        QTRY_VERIFY(monitor.interface()->isServiceRegistered("org.freedesktop.Notifications"));
        delivery.deliver(alert("replayed", true)); // never notified
        delivery.deliver(alert("silent for 21 s"));
        // Three alerts have been delivered, but one came before the service and one was replayed,
        // so only the last is counted.
        QTRY_COMPARE(notifications.calls.size(), 1);
        const QVariantList call = notifications.calls.first();
        // In the notification protocol a replaced id of 0 asks for a new notification, and the
        // timeout of -1 checked below leaves its duration to the service.
        QCOMPARE(call.at(1).toUInt(), 0u);
        QCOMPARE(call.at(3).toString(), "Node silent 0x796F Cellar");
        QCOMPARE(call.at(4).toString(), "silent for 21 s");
        QCOMPARE(call.at(7).toInt(), -1);

        // A watched site's alert is named after the site; one it sent again is not news.
        Alert remote = alert("silent for 40 s");
        remote.site = QStringLiteral("Boiler house");
        Alert remoteReplayed = remote;
        remoteReplayed.replayed = true;
        delivery.deliver(remoteReplayed);
        delivery.deliver(remote);
        QTRY_COMPARE(notifications.calls.size(), 2);
        QCOMPARE(notifications.calls.at(1).at(3).toString(),
                 "Boiler house: Node silent 0x796F Cellar");
        QCOMPARE(notifications.calls.at(1).at(4).toString(), "silent for 40 s");
    }
    QDBusConnection::disconnectFromBus("service");
    QDBusConnection::disconnectFromBus("monitor");
    daemon.terminate();
    QVERIFY(daemon.waitForFinished(5000));
}

// The script takes its output file from $1 and shifts it away, so $# counts just the five
// arguments that delivery adds: time, rule, address, name and text. A shell in between would cut
// the text at the semicolon and expand $HOME and the backquotes; finding it unchanged on one line
// shows that none was involved.
void TestAlertDelivery::commandGetsEachFieldAsOneArgument()
{
    const QString script = m_dir.filePath("hook");
    const QString out = m_dir.filePath("hook out");
    // One line per argument, the count first.
    writeScript(script,
                "out=$1; shift; { echo $#; for a in \"$@\"; do echo \"$a\"; done; } > "
                "\"$out\"\n");
    AlertDelivery delivery;
    delivery.setNotifying(false);
    // "hook out" holds a blank, so without the quotes the path would fall into two words.
    QVERIFY(delivery.setCommand(QStringLiteral("\"%1\" \"%2\"").arg(script, out)));
    QSignalSpy problems(&delivery, &AlertDelivery::problem);
    delivery.deliver(alert("said \"low\"; it's $HOME `x` & more", true)); // replayed: never run
    QCOMPARE(delivery.runningCount(), 0);
    delivery.deliver(alert("said \"low\"; it's $HOME `x` & more"));
    // Zero means the script has ended, so its output is complete before the file is read.
    QTRY_COMPARE(delivery.runningCount(), 0);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()),
             "5\n2026-12-16T10:00:05+00:00\nnode-silent\n0x796F\nCellar\n"
             "said \"low\"; it's $HOME `x` & more\n");
    QCOMPARE(problems.count(), 0);

    // A failing command is reported.
    QVERIFY(delivery.setCommand(QStringLiteral("false")));
    delivery.deliver(alert("x"));
    QTRY_COMPARE(problems.count(), 1);
    QCOMPARE(problems.first().first().toString(), "Alert command false ended with status 1");
}

// Each row holds a command line, its expected words and the expected error. A refused line yields
// no words at all: the unclosed quote in hook 'a b gives an empty list, not a list with hook in
// it.
void TestAlertDelivery::commandLineSplitAsAShellDoes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("error");

    QTest::newRow("blanks and tabs separate")
        << "notify-send  -u\tcritical" << QStringList {"notify-send", "-u", "critical"} << "";
    QTest::newRow("single quotes group")
        << "/opt/hook 'a b' c" << QStringList {"/opt/hook", "a b", "c"} << "";
    QTest::newRow("double quotes group")
        << "/opt/hook \"a b\" c" << QStringList {"/opt/hook", "a b", "c"} << "";
    QTest::newRow("single quotes keep double quotes and backslashes")
        << R"(hook 'say "hi" \n')" << QStringList {"hook", R"(say "hi" \n)"} << "";
    QTest::newRow("double quotes keep single quotes")
        << R"(hook "it's")" << QStringList {"hook", "it's"} << "";
    // Only an unquoted blank ends a word: a, "b c", "d e" and f run together as "ab cd ef".
    QTest::newRow("quoted parts join into one word")
        << R"(hook a'b c'"d e"f)" << QStringList {"hook", "ab cd ef"} << "";
    // Within double quotes the backslash disappears before a double quote, a backslash or a dollar
    // sign, but stays before x.
    QTest::newRow("escaped double quote within double quotes")
        << R"(hook "a \"b\" \\ \$HOME \x")" << QStringList {"hook", R"(a "b" \ $HOME \x)"} << "";
    QTest::newRow("backslash outside quotes keeps the next character")
        << R"(my\ hook \'x\')" << QStringList {"my hook", "'x'"} << "";
    QTest::newRow("empty quotes are an empty argument")
        << "hook '' \"\"" << QStringList {"hook", "", ""} << "";
    QTest::newRow("no shell: variables and operators stay words")
        << "hook $HOME ; rm" << QStringList {"hook", "$HOME", ";", "rm"} << "";
    // No words and yet no error, which sets an empty command apart from a refused one.
    QTest::newRow("only blanks") << "   " << QStringList {} << "";
    QTest::newRow("unclosed single quote")
        << "hook 'a b" << QStringList {} << "A single quote in the command is not closed.";
    // The last quote is escaped by the backslash before it and so counts as text, leaving the
    // opening quote without a partner.
    QTest::newRow("unclosed double quote")
        << R"(hook "a \")" << QStringList {} << "A double quote in the command is not closed.";
    QTest::newRow("trailing backslash") << R"(hook a\)" << QStringList {}
                                        << "The command ends in a backslash that escapes nothing.";
}

// Without a shell, and with what a shell user expects of quotes; a line that cannot be split
// runs nothing rather than a guess.
void TestAlertDelivery::commandLineSplitAsAShellDoes()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QFETCH(QString, error);
    const CommandWords split = AlertDelivery::splitCommand(line);
    QCOMPARE(split.error, error);
    QCOMPARE(split.words, words);

    const QString out = m_dir.filePath(QStringLiteral("ran"));
    QFile::remove(out);
    AlertDelivery delivery;
    delivery.setNotifying(false);
    QVERIFY(delivery.setCommand(QStringLiteral("touch '%1'").arg(out)));
    // Lines that split well are set but not followed by an alert, so the table's commands are not
    // started by a delivery here.
    const CommandWords set = delivery.setCommand(line);
    QCOMPARE(set.error, error);
    // A refused line leaves no command behind, not the one set before.
    if (!error.isEmpty()) {
        delivery.deliver(alert("x"));
        // Read straight after deliver(), before the event loop turns, so a command just started or
        // queued would still be counted.
        QCOMPARE(delivery.runningCount() + delivery.queuedCount(), 0);
    }
}

void TestAlertDelivery::commandTimeCarriesItsOffset_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("time");
    // Needs the system's time zone data; without it the zone is invalid and the check below stops
    // the test.
    const QTimeZone berlin("Europe/Berlin");
    QVERIFY(berlin.isValid());

    // UTC gets a numeric offset too, +00:00 and not Z. The next row is the same moment, an hour
    // later on Berlin's clock.
    QTest::newRow("UTC") << QDateTime(QDate(2026, 12, 18), QTime(9, 31, 5), Qt::UTC)
                         << "2026-12-18T09:31:05+00:00";
    QTest::newRow("Berlin in winter")
        << QDateTime(QDate(2026, 12, 18), QTime(10, 31, 5), berlin) << "2026-12-18T10:31:05+01:00";
    QTest::newRow("Berlin in summer")
        << QDateTime(QDate(2026, 7, 1), QTime(10, 31, 5), berlin) << "2026-07-01T10:31:05+02:00";
    // -(3 * 3600 + 1800) is -12600 seconds, which must come out as -03:30.
    QTest::newRow("west of Greenwich, half hours")
        << QDateTime(QDate(2026, 12, 18), QTime(6, 1, 5), Qt::OffsetFromUTC, -(3 * 3600 + 1800))
        << "2026-12-18T06:01:05-03:30";
}

// The hook is told the moment, not a wall-clock reading it must guess the zone of.
void TestAlertDelivery::commandTimeCarriesItsOffset()
{
    QFETCH(QDateTime, at);
    QFETCH(QString, time);
    Alert raised = alert("x");
    raised.at = at;
    QCOMPARE(AlertDelivery::commandArguments(raised).first(), time);
}

// Four run at once, a hundred wait, the rest are counted; each hangs until killed.
void TestAlertDelivery::hangingCommandsAreKilledAndQueued()
{
    const QString script = m_dir.filePath("hang");
    // exec replaces the shell with sleep, so killing the started process ends the sleep itself and
    // leaves no orphan behind.
    writeScript(script, "exec sleep 60\n");
    AlertDelivery delivery;
    delivery.setNotifying(false);
    QVERIFY(delivery.setCommand(script));
    // In milliseconds: 300 appears as "0.3 s" in the message checked below.
    delivery.setCommandTimeout(300);
    QSignalSpy problems(&delivery, &AlertDelivery::problem);
    for (int i = 0; i < 106; ++i)
        delivery.deliver(alert(QString::number(i)));
    // The event loop has not run since the first delivery, so no command has been seen to end yet:
    // 106 alerts are 4 running, 100 waiting and 2 dropped.
    QCOMPARE(delivery.runningCount(), 4);
    QCOMPARE(delivery.queuedCount(), 100);
    QCOMPARE(delivery.droppedCount(), 2);
    QCOMPARE(problems.count(), 2);
    QCOMPARE(problems.last().first().toString(),
             "Alert command cannot keep up: 2 alerts not handed to it");
    // The two dropped alerts gave problems 0 and 1, so the first four kills bring the count to 6
    // and the first kill's message is at index 2.
    QTRY_VERIFY(problems.count() >= 6);
    QCOMPARE(problems.at(2).first().toString(),
             QStringLiteral("Alert command %1 killed after 0.3 s").arg(script));
    // The four places freed by the kills are filled from the queue at once, which takes it from
    // 100 to 96.
    QCOMPARE(delivery.runningCount(), 4);
    QCOMPARE(delivery.queuedCount(), 96);
}

QTEST_GUILESS_MAIN(TestAlertDelivery)
#include "tst_alertdelivery.moc"
