#include "protocol/frame.h"
#include "protocol/messages.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
const QString SimPath = QStringLiteral(KELVARO_BIN_DIR "/kelvaro-sim");
const QString CliPath = QStringLiteral(KELVARO_BIN_DIR "/kelvaro-cli");

// One row of the companion's node table.
struct CsvNode
{
    int shortAddress = 0;
    int parentAddress = 0;
    QString nodeType;
};

QMap<int, CsvNode> parseCsv(const QByteArray &csv)
{
    QMap<int, CsvNode> nodes;
    const QList<QByteArray> lines = csv.trimmed().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        if (fields.size() != 12)
            continue;
        CsvNode node {fields[1].toInt(), fields[2].toInt(), QString::fromLatin1(fields[5])};
        nodes.insert(node.shortAddress, node);
    }
    return nodes;
}

// The source address and the reported parent of a data indication in log byte text.
bool reportFields(const QByteArray &text, int &address, int &parent)
{
    const QByteArray packet = QByteArray::fromHex(text);
    if (packet.size() < 11 || Protocol::commandOf(packet) != Protocol::DataIndicationCommand)
        return false;
    const Protocol::DataIndication report = Protocol::parseDataIndication(packet);
    address = report.shortAddress;
    parent = report.hasParent ? report.parent : -1;
    return true;
}

QByteArray runCli(const QStringList &args, int &exitCode, QByteArray *errors = nullptr,
                  const QByteArray &input = QByteArray())
{
    QProcess cli;
    cli.start(CliPath, args);
    if (!cli.waitForStarted(5000))
        return "not started";
    if (!input.isEmpty())
        cli.write(input);
    cli.closeWriteChannel();
    if (!cli.waitForFinished(15000))
        cli.kill();
    exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    if (errors)
        *errors = cli.readAllStandardError();
    return cli.readAllStandardOutput();
}

// Starts the virtual dongle and reads the far end's path from its first line.
bool startSim(QProcess &sim, const QStringList &args, QString &farEnd)
{
    sim.start(SimPath, args);
    if (!sim.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!sim.canReadLine() && clock.elapsed() < 5000)
        sim.waitForReadyRead(100);
    farEnd = QString::fromLocal8Bit(sim.readLine()).trimmed();
    return farEnd.startsWith('/');
}

// Opens the far end as the monitor would: raw, not the controlling terminal.
int openFarEnd(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    termios raw {};
    if (fd < 0 || ::tcgetattr(fd, &raw) != 0)
        return -1;
    ::cfmakeraw(&raw);
    return ::tcsetattr(fd, TCSANOW, &raw) == 0 ? fd : -1;
}

// Reads what arrives until size bytes are there or ms milliseconds have passed.
QByteArray readFor(int fd, int ms, qsizetype size = -1)
{
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    pollfd waitFor {fd, POLLIN, 0};
    while ((size < 0 || received.size() < size) && clock.elapsed() < ms) {
        char buffer[256];
        if (::poll(&waitFor, 1, 50) == 1) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                received.append(buffer, int(got));
        }
    }
    return received;
}

const QByteArray PingRequest = Protocol::pingRequestFrame();

using Protocol::frameOf;
} // namespace

class TestTools : public QObject
{
    Q_OBJECT
private slots:
    void captureAndReplayHoldEverythingSent_data();
    void captureAndReplayHoldEverythingSent();
    void simWaitsForPingAndForTheFarEndToRead();
    void simKeepsItsPace();
    void simEndsCleanlyOnSigterm();
    void captureStopsWithoutPingResponse();
    void decodeReadsFileAndStandardInput();
    void cliRejectsBadInvocations_data();
    void cliRejectsBadInvocations();

private:
    QTemporaryDir dir;
};

void TestTools::captureAndReplayHoldEverythingSent_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("nodes");
    QTest::newRow("PRO profile, free addresses with reported parents") << 65 << 14;
    QTest::newRow("code 57, tree-addressing slots") << 57 << 20;
}

void TestTools::captureAndReplayHoldEverythingSent()
{
    QFETCH(int, profile);
    QFETCH(int, nodes);
    const int reports = 500;
    const QString tag = QString::number(profile);
    const QString sentLog = dir.filePath("sent" + tag + ".txt");
    const QString captureLog = dir.filePath("capture" + tag + ".log");

    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim,
                     {"--seed", "4711", "--profile", tag, "--nodes", QString::number(nodes),
                      "--count", QString::number(reports), "--sent-log", sentLog},
                     farEnd));

    int exitCode = -1;
    const QByteArray printed
        = runCli({"capture", farEnd, "--log", captureLog, "--seconds", "2"}, exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(sim.readAllStandardError().contains(QByteArray::number(reports + 1) + " frames sent"));

    QFile sentFile(sentLog);
    QVERIFY(sentFile.open(QIODevice::ReadOnly));
    QList<QByteArray> sent = sentFile.readAll().split('\n');
    sent.removeAll(QByteArray());
    QFile logFile(captureLog);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    QList<QByteArray> logged;
    for (const QByteArray &line : logFile.readAll().split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            logged << line.mid(9);
    }
    QCOMPARE(sent.size(), reports + 1);
    // Every report carries a running number, so equal lists mean each frame logged once.
    QCOMPARE(logged, sent);
    QCOMPARE(printed.count("report 0x"), reports);
    QCOMPARE(printed.count("ping " + tag.toLatin1()), 1);

    QMap<int, int> simulated; // address -> parent of its last report
    for (const QByteArray &line : sent) {
        int address = 0;
        int parent = 0;
        if (reportFields(line, address, parent))
            simulated.insert(address, parent);
    }
    QCOMPARE(simulated.size(), nodes);

    const QMap<int, CsvNode> table = parseCsv(runCli({"replay", captureLog}, exitCode));
    QCOMPARE(exitCode, 0);
    QCOMPARE(table.value(0).nodeType, QStringLiteral("Sink"));
    QCOMPARE(table.size(), nodes + 1);
    for (auto it = simulated.cbegin(); it != simulated.cend(); ++it) {
        QVERIFY2(table.contains(it.key()), qPrintable(QString::number(it.key())));
        const CsvNode &node = table[it.key()];
        QVERIFY(node.nodeType == "Router" || node.nodeType == "Source");
        if (it.value() >= 0)
            QCOMPARE(node.parentAddress, it.value());
    }
}

void TestTools::simWaitsForPingAndForTheFarEndToRead()
{
    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim, {"--seed", "3", "--profile", "57", "--count", "5"}, farEnd));
    const int fd = openFarEnd(farEnd);
    QVERIFY(fd >= 0);

    pollfd waitFor {fd, POLLIN, 0};
    QCOMPARE(::poll(&waitFor, 1, 500), 0); // a freshly opened port hears nothing unasked

    QCOMPARE(::write(fd, PingRequest.constData(), size_t(PingRequest.size())),
             ssize_t(PingRequest.size()));
    QCOMPARE(::poll(&waitFor, 1, 5000), 1);
    // Nothing read yet: the dongle must not hang up on bytes still on their way.
    QVERIFY(!sim.waitForFinished(1000));

    const int expected = 7 + 5 * 13;
    const QByteArray received = readFor(fd, 5000, expected);
    QCOMPARE(received.size(), expected);
    QCOMPARE(received.left(7), frameOf(QByteArray::fromHex("0261013900")));
    QVERIFY(sim.waitForFinished(5000));
    ::close(fd);
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(sim.readAllStandardError().contains("6 frames sent"));
}

void TestTools::simKeepsItsPace()
{
    // Five nodes every 50 ms: a report every 10 ms, about 150 in the time read.
    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim, {"--seed", "2", "--profile", "57", "--nodes", "5", "--interval", "50"},
                     farEnd));
    const int fd = openFarEnd(farEnd);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, PingRequest.constData(), size_t(PingRequest.size())),
             ssize_t(PingRequest.size()));
    const QByteArray received = readFor(fd, 1500);
    ::close(fd);
    const qsizetype reports = received.count(QByteArray::fromHex("fe084687"));
    QVERIFY2(reports >= 75 && reports <= 170, qPrintable(QString::number(reports)));
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

void TestTools::simEndsCleanlyOnSigterm()
{
    const QString link = dir.filePath("dongle-link");
    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim, {"--link", link}, farEnd));
    QCOMPARE(QFileInfo(link).symLinkTarget(), farEnd);
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(sim.readAllStandardError().contains("0 frames sent"));
}

void TestTools::captureStopsWithoutPingResponse()
{
    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim, {"--no-ping-reply", "--nodes", "3", "--interval", "100"}, farEnd));
    const QString log = dir.filePath("noping.log");
    int exitCode = -1;
    QByteArray errors;
    QElapsedTimer clock;
    clock.start();
    runCli({"capture", farEnd, "--log", log, "--seconds", "10"}, exitCode, &errors);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(exitCode, 1);
    QVERIFY(errors.contains("no ping response"));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QVERIFY(lines.first().startsWith("# Logging started: "));
    QVERIFY(lines.last().startsWith("# Logging stopped: "));
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

void TestTools::decodeReadsFileAndStandardInput()
{
    // Stray bytes, a frame, a frame with a wrong check byte, a frame with 0xFE inside.
    const QByteArray bytes = QByteArray::fromHex("1337")
        + frameOf(QByteArray::fromHex("0261014000"))
        + frameOf(QByteArray::fromHex("0146870a")).chopped(1) + "\x55"
        + frameOf(QByteArray::fromHex("00fe0a"));
    const QByteArray expected = "02 61 01 40 00 \n00 fe 0a \n";
    const QString path = dir.filePath("raw.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    int exitCode = -1;
    QCOMPARE(runCli({"decode", path}, exitCode), expected);
    QCOMPARE(exitCode, 0);
    QCOMPARE(runCli({"decode"}, exitCode, nullptr, bytes), expected);
    QCOMPARE(exitCode, 0);
}

void TestTools::cliRejectsBadInvocations_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("named");

    const QString missing = dir.filePath("missing.log");
    QTest::newRow("no command") << QStringList {} << 2 << "usage";
    QTest::newRow("unknown command") << QStringList {"play"} << 2 << "play";
    QTest::newRow("replay without a log") << QStringList {"replay"} << 2 << "LOG";
    QTest::newRow("replay of a missing log") << QStringList {"replay", missing} << 1 << missing;
    QTest::newRow("decode of a missing file") << QStringList {"decode", missing} << 1 << missing;
    QTest::newRow("capture on a missing port")
        << QStringList {"capture", "/dev/kelvaro-no-such-port"} << 1 << "/dev/kelvaro-no-such-port";
    QTest::newRow("capture with zero seconds")
        << QStringList {"capture", "/dev/null", "--seconds", "0"} << 2 << "--seconds";
    QTest::newRow("capture with an unknown option")
        << QStringList {"capture", "/dev/null", "--fast"} << 2 << "--fast";
}

void TestTools::cliRejectsBadInvocations()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, named);
    int code = -1;
    QByteArray errors;
    const QByteArray printed = runCli(args, code, &errors);
    QCOMPARE(code, exitCode);
    QVERIFY(printed.isEmpty());
    QVERIFY2(errors.contains(named.toLocal8Bit()), errors.constData());
}

QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"
