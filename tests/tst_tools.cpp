/*
 * Runs the built command line tool and the dongle simulator as separate processes and judges them
 * from outside, by exit code, standard output, standard error and the files and stores they leave
 * behind. Expected results come from hand-written log lines, from frames built in memory or from
 * the simulator's own record of what it sent, so a run is compared with its input. Runs that go
 * from start to end pass through one blocking helper, while a test that must act on a running
 * capture holds its own process. Where rows vary a test, a function with the suffix _data fills a
 * table and the test of the same name fetches one row per call. The tests share one temporary
 * folder and the process environment, so a test that changes TZ or the data folder puts it back
 * before others run.
 */
#include "protocol/frame.h"
#include "protocol/messages.h"
#include "serial/frameextractor.h"
#include "store/readingstore.h"
#include "support/frames.h"
#include "support/simprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <algorithm>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The build passes KELVARO_BIN_DIR as a string literal: the two parts are joined at compile time,
// which a value known only at run time could not do.
const QString CliPath = QStringLiteral(KELVARO_BIN_DIR "/kelvaro-cli");

// One row of the companion's node table.
struct CsvNode
{
    // Read as a decimal number. toInt() gives 0 for text it cannot read, and 0 is also the key
    // under which the tests look up the sink.
    int shortAddress = 0;
    int parentAddress = 0;
    QString nodeType;
    // A clock time such as 10:00:07, empty for a node that has not reported itself.
    QString lastSeen;
    // The same moment with its day and UTC offset, such as 2026-12-15T10:00:07+01:00, empty under
    // the same condition.
    QString lastSeenIso;
};

// Keys the rows by short address, so a second row for an address would replace the first. The map
// is sorted: keys() comes out ascending and last() is the highest address, which the --until test
// relies on. Empty output gives an empty map, since the split then yields one empty line and the
// loop starts at the second.
QMap<int, CsvNode> parseCsv(const QByteArray &csv)
{
    QMap<int, CsvNode> nodes;
    const QList<QByteArray> lines = csv.trimmed().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        // A line with any other number of fields is left out, so a changed table shows up as a
        // missing node in the tests and not as values read from shifted columns.
        if (fields.size() != 13)
            continue;
        // The order follows the members of CsvNode: address, parent, type, then the two stamps
        // from the last two of the 13 columns.
        CsvNode node {fields[1].toInt(), fields[2].toInt(), QString::fromLatin1(fields[5]),
                      QString::fromLatin1(fields[11]), QString::fromLatin1(fields[12])};
        nodes.insert(node.shortAddress, node);
    }
    return nodes;
}

// The source address and the reported parent of a data indication in log byte text.
bool reportFields(const QByteArray &text, int &address, int &parent)
{
    // fromHex() skips the spaces between bytes, but it would take the digits of a clock time as
    // bytes too, so the text must come without its time stamp.
    const QByteArray packet = QByteArray::fromHex(text);
    // A report without a parent has 11 bytes: the length byte 08, two command bytes and 8 bytes of
    // data. The size is tested first so that shorter text, such as the 5 bytes of a ping response,
    // is turned away before parsing.
    if (packet.size() < 11 || Protocol::commandOf(packet) != Protocol::DataIndicationCommand)
        return false;
    const Protocol::DataIndication report = Protocol::parseDataIndication(packet);
    address = report.shortAddress;
    // -1 cannot be a 16-bit address, so callers can tell a report that names no parent from one
    // that names the sink, 0.
    parent = report.hasParent ? report.parent : -1;
    return true;
}

// Runs the tool to its end and returns its standard output; the exit code and, if asked for,
// standard error go out through the arguments. It blocks for up to about 20 seconds in all. The
// child inherits this process's environment, so a test sets TZ or XDG_DATA_HOME with qputenv()
// before calling. An empty home leaves the environment as it is.
QByteArray runCli(const QStringList &args, int &exitCode, QByteArray *errors = nullptr,
                  const QByteArray &input = QByteArray(), const QString &home = QString())
{
    QProcess cli;
    if (!home.isEmpty()) {
        // The child gets a changed copy, so this process and later runs keep their own HOME.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        // When set, the XDG variables take precedence over the folders below HOME, so they have to
        // go for the new home to count.
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        cli.setProcessEnvironment(environment);
    }
    cli.start(CliPath, args);
    // exitCode is not touched on this path, which is why callers start it at -1: a tool that could
    // not be started then matches neither 0, 1 nor 2.
    if (!cli.waitForStarted(5000))
        return "not started";
    if (!input.isEmpty())
        cli.write(input);
    // Gives the child the end of file once the input is written. Without it a command that reads
    // standard input, such as decode without a file, would wait until the timeout.
    cli.closeWriteChannel();
    if (!cli.waitForFinished(15000))
        cli.kill();
    // A crash is told as -1, which no exit code of a Unix process (0 to 255) can be mistaken for.
    exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    if (errors)
        *errors = cli.readAllStandardError();
    return cli.readAllStandardOutput();
}

// Opens the far end as the monitor would: raw, not the controlling terminal.
int openFarEnd(const QString &path)
{
    // Without O_NOCTTY the terminal could become the controlling terminal of a test started
    // without one, and the hang-up when the simulator leaves would then reach the test as a
    // signal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    // The present settings are read into this first, because cfmakeraw() changes flags in an
    // existing set and does not build one from nothing.
    termios raw {};
    if (fd < 0 || ::tcgetattr(fd, &raw) != 0)
        return -1;
    ::cfmakeraw(&raw);
    // Raw mode has to be in force before the first byte moves. A terminal's default mode echoes
    // what arrives back to the sender, holds input until a newline and translates some control
    // bytes, all of which would spoil binary frames.
    return ::tcsetattr(fd, TCSANOW, &raw) == 0 ? fd : -1;
}

// Reads what arrives until size bytes are there or ms milliseconds have passed.
QByteArray readFor(int fd, int ms, qsizetype size = -1)
{
    // Returned as it stands when the time is up, so a caller that needs a certain amount has to
    // check the size.
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    pollfd waitFor {fd, POLLIN, 0};
    // With size at -1 the clock alone ends the loop. The size is tested between reads, so the
    // result may be longer than asked by what the last read of up to 256 bytes brought; the
    // caller's comparison of sizes then catches surplus bytes too.
    while ((size < 0 || received.size() < size) && clock.elapsed() < ms) {
        char buffer[256];
        // Waits in slices of 50 ms so that the clock is looked at again while the line is quiet;
        // the total can pass ms by about one slice. A hang-up wakes poll() as well, and the read
        // then adds nothing.
        if (::poll(&waitFor, 1, 50) == 1) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                received.append(buffer, int(got));
        }
    }
    return received;
}

// Written as it stands to the far end by the tests that talk to the simulator directly, in the
// place of a capture.
const QByteArray PingRequest = Protocol::pingRequestFrame();

// A packet line of a log: a data indication with a reported parent (read under PRO only).
QByteArray reportLine(const char *time, int address, int parent = 0)
{
    // Both addresses go low byte first: 0x1A2B becomes 2b 1a, and parent 5 becomes 05 00. The
    // length byte 0a counts the 10 data bytes after the two command bytes. The byte 15 is the 21
    // that the tests expect as temperature. The space before the newline belongs to the log's line
    // format.
    return time
        + QString::asprintf(" 0a 46 87 %02x %02x 00 00 00 00 15 1e %02x %02x \n", address & 0xFF,
                            address >> 8, parent & 0xFF, parent >> 8)
              .toLatin1();
}

QByteArray pingLine(const char *time, int code)
{
    // The code goes out in hexadecimal: 65 gives "02 61 01 41 00" and 57 gives "02 61 01 39 00".
    // Readers take the profile for the reports from this line.
    return time + QString::asprintf(" 02 61 01 %02x 00 \n", code).toLatin1();
}

// A GET's status and body; status 0 when no answer came.
QPair<int, QByteArray> httpGet(const QString &url)
{
    // Makes the request look synchronous: a local event loop runs until the reply has finished or
    // ten seconds have passed.
    QNetworkAccessManager manager;
    // A proxy set for the machine must not catch a request to 127.0.0.1.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    // The reply makes progress only while events are handled, so it cannot finish before the
    // connection below is in place, although the request has already been made.
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    // Without this a server that accepts and never answers would hold the test for good.
    QTimer::singleShot(10000, &wait, &QEventLoop::quit);
    wait.exec();
    // After a timeout the status attribute is not set, and toInt() turns the invalid value into 0.
    const QPair<int, QByteArray> answer {
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    // The loop has returned, so this is not called from within one of the reply's own signals. It
    // also comes before the manager, which owns the reply, goes out of scope.
    delete reply;
    return answer;
}

// The address label of each sample of a series in an exposition, with its type label for
// kelvaro_node_info, or its value.
QMap<QString, QString> seriesByAddress(const QByteArray &text, const QByteArray &series)
{
    // Sorted by address text, so the keys() of two series can be compared as lists whatever order
    // the samples came in.
    QMap<QString, QString> values;
    // Asks for four upper-case hexadecimal digits. A sample with an address in another form is
    // filed under the empty key, where the comparisons will find it out of place.
    static const QRegularExpression address(QStringLiteral("address=\"(0x[0-9A-F]{4})\""));
    static const QRegularExpression type(QStringLiteral("type=\"([A-Za-z]+)\""));
    for (const QByteArray &line : text.split('\n')) {
        // The brace ends the name: without it a series whose name merely begins with the one asked
        // for would be taken as well.
        if (!line.startsWith(series + '{'))
            continue;
        const QString sample = QString::fromUtf8(line);
        // A node's type is in a label and not in the sample's value, so for that series the label
        // is taken. For the others the value is what follows the last space; cutting there is
        // right even though a label such as the site may hold spaces.
        const QString value = series == "kelvaro_node_info" ? type.match(sample).captured(1)
                                                            : sample.section(QLatin1Char(' '), -1);
        values.insert(address.match(sample).captured(1), value);
    }
    return values;
}

// The addresses of the report lines a capture printed.
QSet<QString> reportedAddresses(const QByteArray &printed)
{
    // A set, so a node that reports ten times counts once and its size is the number of different
    // nodes.
    QSet<QString> addresses;
    for (const QByteArray &line : printed.split('\n')) {
        // "report " is 7 characters and an address such as 0x1A2B is 6, hence mid(7, 6).
        if (line.startsWith("report 0x"))
            addresses.insert(QString::fromLatin1(line.mid(7, 6)));
    }
    return addresses;
}

// What the reader thread cuts from bytes arriving in reads of 255: it makes passes for as long
// as it runs, and reads that find nothing more leave it with only the buffered bytes.
QByteArray readerExtraction(const QByteArray &bytes)
{
    // Runs the extractor on bytes in memory, with no device and no thread, and prints its packets
    // as the decode command does, so that the same expected text serves both.
    FrameExtractor extractor;
    extractor.reset(FrameExtractor::DefaultReadSize);
    qsizetype offset = 0;
    const auto read = [&](char *dest, int maxBytes) {
        // Never hands out more than is left. At the end the count is 0, which stands for a read
        // that found nothing.
        const qsizetype count = std::min<qsizetype>(maxBytes, bytes.size() - offset);
        std::copy_n(bytes.constData() + offset, count, dest);
        offset += count;
        return int(count);
    };
    QByteArray text;
    // The passes go on well after the bytes have run out, because frames may still be in the
    // extractor's buffer by then and a pass spent on a damaged frame yields none. The bound grows
    // with the input, and the 16 gives an empty or tiny input some passes as well. For 100 bytes
    // that makes 216.
    for (qsizetype pass = 0; pass < 2 * bytes.size() + 16; ++pass) {
        QByteArray packet;
        if (extractor.readPass(read, packet))
            text += packet.toHex(' ') + " \n";
    }
    return text;
}
} // namespace

// Qt Test runs the private slots in the order declared, each one once for every row that its _data
// slot adds. A test that is defined but not declared here as a slot is not run. A failed check
// returns from the slot, so what has to be undone must be undone before the checks or by a guard.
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
    void captureStopsWhenTheLineIsLost();
    void captureTellsWhyItsLogIsNotWritten();
    void captureKeepsSilentNodesAsLost();
    void captureServesMetrics();
    void captureRefusesABusyMetricsPort();
    void replayProfileAndStamps_data();
    void replayProfileAndStamps();
    void replayFormatsAndHistory();
    void importAndHistoryFromTheStore();
    void pruneKeepsTheDaysAsked();
    void checkReportsIntegrityAndGaps_data();
    void checkReportsIntegrityAndGaps();
    void replayPrintsAlerts();
    void decodeReadsFileAndStandardInput_data();
    void decodeReadsFileAndStandardInput();
    void cliRejectsBadInvocations_data();
    void cliRejectsBadInvocations();
    void numberOptionsRefuseWhatIsNoNumberInRange_data();
    void numberOptionsRefuseWhatIsNoNumberInRange();
    void replayUntil_data();
    void replayUntil();
    void replayTakesAFolderOfLogs();
    void logsReadFromAPipe_data();
    void logsReadFromAPipe();
    void undatedLogIsSaidOnce_data();
    void undatedLogIsSaidOnce();
    void cliAnswersEachCommand_data();
    void cliAnswersEachCommand();

private:
    // One folder for the whole run, removed with the object. Files of one test are still there for
    // the next, so names must differ or the file must be opened for writing afresh, which
    // truncates it. Some _data slots put files here too.
    QTemporaryDir dir;
};

// The two codes find a node's parent in different ways: under 65 it is the one the report names,
// under 57 it follows from the node's own address. Each way needs a run of its own.
void TestTools::captureAndReplayHoldEverythingSent_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("nodes");
    QTest::newRow("PRO profile, free addresses with reported parents") << 65 << 14;
    QTest::newRow("code 57, tree-addressing slots") << 57 << 20;
}

// Compares three accounts of one run: the frames the simulator says it sent, the log and store the
// capture wrote, and the node table and histories read back from them. The simulator's log is the
// reference.
void TestTools::captureAndReplayHoldEverythingSent()
{
    QFETCH(int, profile);
    QFETCH(int, nodes);
    // With the answer to the ping this makes 501 frames, which is where the reports + 1 below
    // comes from.
    const int reports = 500;
    // Part of each file name, so the two rows do not write into each other's log or store.
    const QString tag = QString::number(profile);
    const QString sentLog = dir.filePath("sent" + tag + ".txt");
    const QString captureLog = dir.filePath("capture" + tag + ".log");

    QProcess sim;
    QString farEnd;
    // Must come before the capture: it fills in the terminal path that the capture opens. The
    // fixed seed makes a failure repeatable.
    QVERIFY(startSim(sim,
                     {"--seed", "4711", "--profile", tag, "--nodes", QString::number(nodes),
                      "--count", QString::number(reports), "--sent-log", sentLog},
                     farEnd));

    int exitCode = -1;
    QByteArray errors;
    const QString store = dir.filePath("capture" + tag + ".sqlite");
    // The ten seconds are a ceiling. The run is expected to end earlier, when the simulator has
    // sent its count and leaves.
    const QByteArray printed
        = runCli({"capture", farEnd, "--log", captureLog, "--seconds", "10", "--store", store},
                 exitCode, &errors);
    // The dongle leaves once its reports are read, which ends the capture as a pulled-out dongle.
    QCOMPARE(exitCode, 1);
    // Compared whole and not searched, so any further message on standard error fails the test.
    QCOMPARE(errors,
             "kelvaro-cli: history kept in " + store.toLocal8Bit()
                 + "\nkelvaro-cli: lost the line to " + farEnd.toLocal8Bit() + '\n');
    // The capture has ended by now, so the simulator has nothing left to wait for and its summary
    // can be read.
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    QVERIFY(sim.readAllStandardError().contains(QByteArray::number(reports + 1) + " frames sent"));

    QFile sentFile(sentLog);
    QVERIFY(sentFile.open(QIODevice::ReadOnly));
    QList<QByteArray> sent = sentFile.readAll().split('\n');
    // The text ends in a newline, so the split leaves an empty last element that would upset the
    // count.
    sent.removeAll(QByteArray());
    QFile logFile(captureLog);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = logFile.readAll().split('\n');
    // The log names its network as the window names it.
    QCOMPARE(lines.value(1), "# Network: port:" + farEnd.toLocal8Bit());
    QList<QByteArray> logged;
    for (const QByteArray &line : lines) {
        // Comment lines are not frames. The stamp "HH:MM:SS " is 9 characters; what follows has
        // the form of a line in the simulator's log and can be compared directly.
        if (!line.isEmpty() && !line.startsWith('#'))
            logged << line.mid(9);
    }
    // Checked ahead of the contents, so that lost or doubled frames show up as a plain difference
    // of numbers.
    QCOMPARE(sent.size(), reports + 1);
    // Every report carries a running number, so equal lists mean each frame logged once.
    QCOMPARE(logged, sent);
    // The same frames must also have been printed: one line for each report and one for the ping
    // response.
    QCOMPARE(printed.count("report 0x"), reports);
    QCOMPARE(printed.count("ping " + tag.toLatin1()), 1);

    // Built from the reference and not from the capture. A later report overwrites an earlier one,
    // so the map ends with the state the node table should show.
    QMap<int, int> simulated; // address -> parent of its last report
    for (const QByteArray &line : sent) {
        int address = 0;
        int parent = 0;
        // Turns away the ping response, the one line of the reference that is no report.
        if (reportFields(line, address, parent))
            simulated.insert(address, parent);
    }
    // Shows that all nodes have spoken, and that the map is not empty, which firstKey() and
    // lastKey() below require.
    QCOMPARE(simulated.size(), nodes);

    // What the capture kept in its store is what its log holds, report for report.
    for (const int address : {simulated.firstKey(), simulated.lastKey()}) {
        const QString node = QString::number(address);
        int fromLog = -1;
        int fromStore = -1;
        const QByteArray logHistory = runCli({"history", "--node", node, captureLog}, fromLog);
        const QByteArray storeHistory
            = runCli({"history", "--node", node, "--store", store}, fromStore);
        QCOMPARE(fromLog, 0);
        QCOMPARE(fromStore, 0);
        // More than the column line. Two histories without a row would be equal as well and prove
        // nothing.
        QVERIFY(logHistory.count('\n') > 1);
        QCOMPARE(storeHistory, logHistory);
    }

    const QMap<int, CsvNode> table = parseCsv(runCli({"replay", captureLog}, exitCode));
    QCOMPARE(exitCode, 0);
    QCOMPARE(table.value(0).nodeType, QStringLiteral("Sink"));
    // The sink has a row although it sends no report. An exact size also rules out rows for nodes
    // that the simulator never had.
    QCOMPARE(table.size(), nodes + 1);
    for (auto it = simulated.cbegin(); it != simulated.cend(); ++it) {
        QVERIFY2(table.contains(it.key()), qPrintable(QString::number(it.key())));
        const CsvNode &node = table[it.key()];
        // A node known only as another's parent is a Placeholder; each of these has reported, so
        // none may be left as one.
        QVERIFY(node.nodeType == "Router" || node.nodeType == "Source");
        // Reports that carried no parent were stored as -1 and leave nothing to compare with.
        if (it.value() >= 0)
            QCOMPARE(node.parentAddress, it.value());
    }
}

// Speaks to the simulator without the capture in order to see two of its habits alone: silence
// until it is asked, and staying until its bytes have been read.
void TestTools::simWaitsForPingAndForTheFarEndToRead()
{
    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim, {"--seed", "3", "--profile", "57", "--count", "5"}, farEnd));
    const int fd = openFarEnd(farEnd);
    QVERIFY(fd >= 0);

    pollfd waitFor {fd, POLLIN, 0};
    QCOMPARE(::poll(&waitFor, 1, 500), 0); // a freshly opened port hears nothing unasked

    // A short write would leave half a request on the line, so the full length is part of the
    // check.
    QCOMPARE(::write(fd, PingRequest.constData(), size_t(PingRequest.size())),
             ssize_t(PingRequest.size()));
    // Waits for input without reading it. The bytes stay in the terminal, which is the state the
    // next check needs.
    QCOMPARE(::poll(&waitFor, 1, 5000), 1);
    // Nothing read yet: the dongle must not hang up on bytes still on their way.
    QVERIFY(!sim.waitForFinished(1000));

    // A frame is a start byte, the packet and a check byte. The ping response has a packet of 5
    // bytes and so takes 7; a report under code 57 has 11 and takes 13. Five reports make 7 + 65 =
    // 72 bytes.
    const int expected = 7 + 5 * 13;
    // Returns as soon as 72 bytes are there; the five seconds are used up only if some are
    // missing.
    const QByteArray received = readFor(fd, 5000, expected);
    QCOMPARE(received.size(), expected);
    // The first frame is the answer to the ping and carries code 57, 39 in hexadecimal, as given
    // on the command line.
    QCOMPARE(received.left(7), frameOf(QByteArray::fromHex("0261013900")));
    // The far end is still open at this point, so it is the reading, and not a hang-up from this
    // side, that lets the simulator leave.
    QVERIFY(sim.waitForFinished(5000));
    ::close(fd);
    QCOMPARE(sim.exitCode(), 0);
    // The ping response and the five reports.
    QVERIFY(sim.readAllStandardError().contains("6 frames sent"));
}

// Counts the reports that arrive within a fixed time. The limits are wide below and narrow above:
// a busy machine may halve the rate, but a simulator that ignored its interval would go past the
// top.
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
    // No size is given, so this reads for the full 1500 ms.
    const QByteArray received = readFor(fd, 1500);
    ::close(fd);
    // The start byte, the length 08 and the report command: the first four bytes of a report
    // frame, which the ping response does not contain.
    const qsizetype reports = received.count(QByteArray::fromHex("fe084687"));
    QVERIFY2(reports >= 75 && reports <= 170, qPrintable(QString::number(reports)));
    // No --count was given, so the simulator would go on until it is told to stop.
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

// Ending by signal has to run the same tidying as a normal end: exit code 0, the summary printed
// and the link taken away.
void TestTools::simEndsCleanlyOnSigterm()
{
    const QString link = dir.filePath("dongle-link");
    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim, {"--link", link}, farEnd));
    // The link stands for the terminal's changing path, so it must point to the very path
    // announced.
    QCOMPARE(QFileInfo(link).symLinkTarget(), farEnd);
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    // A fresh QFileInfo, since the earlier one could answer from its cache. isSymLink() is true
    // for a dangling link too, where exists() would be false and would hide a link left behind.
    QVERIFY(!QFileInfo(link).isSymLink());
    // Nothing asked the simulator for anything, so it had nothing to send.
    QVERIFY(sim.readAllStandardError().contains("0 frames sent"));
}

// The dongle sends reports but never says which profile they follow. The capture has to give up by
// itself, keep the raw packets in its log and print no reading, because the profile decides how a
// report is read.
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
    const QByteArray printed
        = runCli({"capture", farEnd, "--log", log, "--seconds", "10"}, exitCode, &errors);
    // Far below the ten seconds of --seconds, so the run ended for the missing answer and not
    // because its time was up.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(exitCode, 1);
    QVERIFY(errors.contains("no ping response"));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // trimmed() takes off the last newline, so last() is the closing comment and not an empty
    // string.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QVERIFY(lines.first().startsWith("# Logging started: "));
    QVERIFY(lines.last().startsWith("# Logging stopped: "));
    // The reports came, were logged, and were never read without their profile.
    QVERIFY(std::any_of(lines.cbegin(), lines.cend(),
                        [](const QByteArray &line) { return line.contains(" 46 87 "); }));
    // With no profile known, nothing may be printed as a report, although the log holds such
    // packets.
    QVERIFY2(!printed.contains("report"), printed.constData());

    // Started again on its log, as its service is after a stop, it adds to what is there.
    runCli({"capture", farEnd, "--log", log, "--seconds", "10"}, exitCode, &errors);
    QCOMPARE(exitCode, 1);
    // The same QFile is still open at its old end. Going back to the start reads the first run's
    // part again and what the second run added after it.
    file.seek(0);
    const QList<QByteArray> both = file.readAll().trimmed().split('\n');
    // The first run's lines must stand unchanged at the top: the second run appended and rewrote
    // nothing.
    QCOMPARE(both.mid(0, lines.size()), lines);
    // Each run writes its own start line, so the two runs can be told apart in one file.
    QCOMPARE(std::count_if(
                 both.cbegin(), both.cend(),
                 [](const QByteArray &line) { return line.startsWith("# Logging started: "); }),
             2);
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

// Needs the capture to be running when the simulator goes, so it holds the process itself where
// other tests call runCli().
void TestTools::captureStopsWhenTheLineIsLost()
{
    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim, {"--profile", "65", "--nodes", "3", "--interval", "100"}, farEnd));
    const QString log = dir.filePath("lost.log");
    QProcess cli;
    cli.start(CliPath,
              {"capture", farEnd, "--log", log, "--seconds", "30", "--alerts", "--no-store"});
    QVERIFY(cli.waitForStarted(5000));
    QByteArray printed;
    // The macro evaluates its expression again and again, and each read drains the pipe, so the
    // text is added up across tries. One report shows that the capture is under way before the
    // line is cut.
    QTRY_VERIFY_WITH_TIMEOUT((printed += cli.readAllStandardOutput()).contains("report "), 10000);

    // The dongle goes away: the capture ends at once, as the window's does.
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    // Started after the simulator has gone, so it measures the capture's reaction alone.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(cli.waitForFinished(5000));
    // The capture was given 30 seconds; ending within 3 can only be the answer to the lost line.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 1);
    const QByteArray errors = cli.readAllStandardError();
    // The whole of standard error: one message, and nothing about a store because of --no-store.
    QCOMPARE(errors, "kelvaro-cli: lost the line to " + farEnd.toLocal8Bit() + '\n');
    // Standard output holds results only, and the alert last.
    printed += cli.readAllStandardOutput();
    const QList<QByteArray> lines = printed.trimmed().split('\n');
    // Anchored at both ends, so the alert must fill the last line. The digits are left open, since
    // the time is that of the run.
    QVERIFY2(
        QRegularExpression("^alert \\d\\d:\\d\\d:\\d\\d dongle-lost - the line to the dongle was "
                           "lost$")
            .match(QString::fromLatin1(lines.last()))
            .hasMatch(),
        lines.last().constData());
    // The lines before the alert may be of three forms and no other; an error or a notice that
    // went to standard output by mistake is caught here.
    for (const QByteArray &line : lines.first(lines.size() - 1))
        QVERIFY2(line.startsWith("ping ") || line.startsWith("report ")
                     || line == "unknown message",
                 line.constData());
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Losing the line still closes the log properly, as a normal stop does.
    QVERIFY(file.readAll().trimmed().split('\n').last().startsWith("# Logging stopped: "));
}

// A file that cannot grow takes part of a line and then nothing: the journal gets the system's
// reason, not "Unknown error".
void TestTools::captureTellsWhyItsLogIsNotWritten()
{
    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim, {"--profile", "65", "--nodes", "3", "--interval", "100"}, farEnd));
    const QString log = dir.filePath("limited.log");
    QProcess cli;
    // Room for the log's first lines and part of a packet line.
    cli.setChildProcessModifier([] {
        // A write past the limit sends SIGXFSZ, which ends a process by default. A signal set to
        // be ignored stays so across exec, so in the tool the write fails with an error code that
        // it can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Filled by getrlimit() first, so the hard limit is kept and the soft one alone is
        // lowered.
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // The limit is in bytes and holds for each file the process writes. The modifier runs in
        // the child before the program is loaded, so the test's own files are not affected.
        limit.rlim_cur = 300;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    // --no-store because a store would come under the same limit and add its own complaint.
    cli.start(CliPath, {"capture", farEnd, "--log", log, "--seconds", "30", "--no-store"});
    QVERIFY(cli.waitForStarted(5000));
    QByteArray errors;
    // Adds up what each try reads, as the pipe is emptied by reading; the full message is compared
    // further down.
    QTRY_VERIFY_WITH_TIMEOUT((errors += cli.readAllStandardError()).contains("cannot write"),
                             10000);
    // The failed write does not end the capture, so it has to be stopped from here.
    cli.terminate();
    QVERIFY(cli.waitForFinished(5000));
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    // "File too large" is the system's text for this error. The rest of the line says that the
    // capture keeps running without its log.
    QVERIFY2(errors.contains("kelvaro-cli: cannot write " + log.toLocal8Bit()
                             + ": File too large; the capture goes on\n"),
             errors.constData());
}

// A capture that keeps silent nodes tells when one turns lost and removes none; its clocks run
// five times as fast as the sim's replay of a log in which one node spoke once.
void TestTools::captureKeepsSilentNodesAsLost()
{
    const QString path = dir.filePath(QStringLiteral("onceonly.log"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Node 0x0C01 speaks once at 10:00:00. Node 0x1A2B, its parent, speaks every two seconds up to
    // 10:00:16 and must therefore not be taken for lost.
    QByteArray log = "# Logging started: Tue Dec 15 10:00:00 2026\n" + pingLine("09:59:59", 65)
        + reportLine("10:00:00", 0x0C01, 0x1A2B);
    // Gives 10:00:00, 10:00:02 and so on, the seconds padded to two digits. At five times the
    // speed two seconds pass in 0.4 real seconds, which the capture's clock, scaled by five as
    // well, counts as two again: well below its timeout of 6.
    for (int second = 0; second <= 16; second += 2)
        log += reportLine(
            qPrintable(QStringLiteral("10:00:%1").arg(second, 2, 10, QLatin1Char('0'))), 0x1A2B);
    file.write(log);
    // Flushes the text to disk before the simulator opens the file.
    file.close();
    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim, {"--replay", path, "--speed", "5"}, farEnd));
    int exitCode = -1;
    const QByteArray printed = runCli({"capture", farEnd, "--time-scale", "5", "--node-timeout",
                                       "6", "--keep-silent-nodes", "--seconds", "15"},
                                      exitCode);
    // The capture is over, so what the simulator still does no longer matters; it may even have
    // ended already, and so its end is not checked.
    sim.terminate();
    sim.waitForFinished(5000);
    // The newlines on both sides make this a whole line, so a longer message containing the words
    // does not pass.
    QVERIFY2(printed.contains("\nlost 0x0C01\n"), printed.constData());
    QVERIFY2(!printed.contains("lost 0x1A2B"), printed.constData());
    // Without --keep-silent-nodes a silent node would be dropped from the table; with it the node
    // stays and is called lost.
    QVERIFY2(!printed.contains("removed"), printed.constData());
}

// The capture's Prometheus endpoint, scraped while a noisy virtual dongle reports: every node
// the capture printed is exposed under the site --mqtt-id names, the damaged frames are counted,
// and nothing but /metrics is served.
void TestTools::captureServesMetrics()
{
    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(
        sim, {"--seed", "7", "--profile", "57", "--nodes", "6", "--interval", "100", "--noise"},
        farEnd));
    QProcess cli;
    // The quotes inside the site name test the escaping of label values: the name must come out as
    // hall \"7\" in the exposition. Port 0 lets the system choose a free port, so runs side by
    // side do not collide. The 60 seconds are a ceiling, as the test ends the capture itself.
    cli.start(CliPath,
              {"capture", farEnd, "--seconds", "60", "--mqtt-id", "hall \"7\"", "--metrics",
               "127.0.0.1:0"});
    QVERIFY(cli.waitForStarted(5000));
    // The port the system chose is told on standard error before the capture starts.
    const QRegularExpression announced(
        QStringLiteral("kelvaro-cli: metrics at http://(127\\.0\\.0\\.1:\\d+)/metrics\n"));
    QByteArray errors;
    // The new output is appended inside the expression, so an announcement split over two reads
    // still matches.
    QTRY_VERIFY_WITH_TIMEOUT(
        announced.match(QString::fromLatin1(errors += cli.readAllStandardError())).hasMatch(),
        10000);
    const QString url = QStringLiteral("http://%1/metrics")
                            .arg(announced.match(QString::fromLatin1(errors)).captured(1));

    QByteArray printed;
    QByteArray text;
    // Standard output is drained before the request. An address printed by then must be in the
    // answer, while one printed during or after the request may or may not be, and reading in the
    // other order would lose that certainty. text and printed keep the state of the last try.
    const auto scrape = [&] {
        printed += cli.readAllStandardOutput();
        const QPair<int, QByteArray> answer = httpGet(url);
        text = answer.second;
        // Ready when the answer is good, six different nodes have reported, and the damaged-frame
        // counter exists with a value other than 0. Noise is random, so the test waits for the
        // first damaged frame and does not count on a time.
        return answer.first == 200 && reportedAddresses(printed).size() >= 6
            && text.contains("kelvaro_damaged_frames_total{site=\"hall \\\"7\\\"\"} ")
            && !text.contains("kelvaro_damaged_frames_total{site=\"hall \\\"7\\\"\"} 0\n");
    };
    QTRY_VERIFY_WITH_TIMEOUT(scrape(), 20000);
    const QSet<QString> before = reportedAddresses(printed);
    // Read once more after the scrape, so that nodes which reported between the last drain and the
    // answer are known as well.
    printed += cli.readAllStandardOutput();
    const QSet<QString> after = reportedAddresses(printed);

    QVERIFY2(text.contains("kelvaro_capture_live{site=\"hall \\\"7\\\"\"} 1\n"), text.constData());
    const QMap<QString, QString> types = seriesByAddress(text, "kelvaro_node_info");
    // Reports printed before the scrape are in it; what else it holds was reported since, or is
    // the sink or a router not heard yet.
    for (const QString &address : before)
        QVERIFY2(types.contains(address), qPrintable(address));
    // The reverse check: a node in the exposition that was neither printed nor expected without a
    // report would be an invention.
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        QVERIFY2(after.contains(it.key()) || it.value() == "Sink" || it.value() == "Placeholder",
                 qPrintable(it.key() + ' ' + it.value()));
    }
    // The count must agree with the number of samples in the same answer, so both were taken from
    // one state of the table.
    QVERIFY(text.contains(
        QStringLiteral("kelvaro_nodes{site=\"hall \\\"7\\\"\"} %1\n").arg(types.size()).toUtf8()));
    // Each node has a depth as well. Both key lists are sorted, so equal lists mean equal sets of
    // addresses.
    QCOMPARE(seriesByAddress(text, "kelvaro_node_depth").keys(), types.keys());
    // Not publishing: no MQTT counter.
    QVERIFY(!text.contains("kelvaro_mqtt_dropped_events_total"));
    // Cutting off the 7 letters of "metrics" leaves the address of the root, which must not be
    // served.
    QCOMPARE(httpGet(url.chopped(7)).first, 404);

    cli.terminate();
    QVERIFY(cli.waitForFinished(5000));
    // A stop that was asked for is a success, unlike the exit code 1 of a lost line.
    QCOMPARE(cli.exitCode(), 0);
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
}

void TestTools::captureRefusesABusyMetricsPort()
{
    QTcpServer holder;
    // With no port given the system picks a free one, and holding it in this process makes it busy
    // for the tool for as long as the test lasts.
    QVERIFY(holder.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(holder.serverPort());
    int exitCode = -1;
    QByteArray errors;
    // Refused before the port is opened: /dev/null would fail only later.
    const QByteArray printed
        = runCli({"capture", "/dev/null", "--metrics", address}, exitCode, &errors);
    QCOMPARE(exitCode, 1);
    QVERIFY(printed.isEmpty());
    // Compared whole, so a second complaint about /dev/null would show that the capture had gone
    // on to the port.
    QCOMPARE(errors,
             QStringLiteral("kelvaro-cli: --metrics: cannot listen on %1: The bound address is "
                            "already in use\n")
                 .arg(address)
                 .toUtf8());
}

// Each row varies what a replay knows about the profile and the day: the ping response in the log,
// one in a later file, the option, or nothing.
void TestTools::replayProfileAndStamps_data()
{
    QTest::addColumn<QList<QByteArray>>("logs");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("parent"); // of 5183, whose reports name 0x0005
    QTest::addColumn<QString>("lastSeen");
    QTest::addColumn<QString>("lastSeenIso");
    QTest::addColumn<QByteArray>("said"); // on standard error; empty: nothing

    // Every file starts with a start line of 2026-12-15 10:00:00, local time, which the replay
    // reads in Central European Time.
    const QByteArray early = reportLine("10:00:00", 5183, 5);
    // Seven seconds after the first, so the row that holds both can tell the latest stamp from the
    // first one.
    const QByteArray later = reportLine("10:00:07", 5183, 5);
    // Under code 57 the parent follows from the address: 5183 belongs under 5182 and the 5 in its
    // reports is not used. The rows that are read under 65 expect 5 from the same bytes.
    QTest::newRow("a later report's stamp")
        << QList<QByteArray> {pingLine("09:59:59", 57) + early + later} << QStringList {} << 5182
        << "10:00:07"
        << "2026-12-15T10:00:07+01:00" << QByteArray();
    // With neither a response nor an option, tree addressing is assumed and the user is told so.
    QTest::newRow("no ping response: tree addressing, said")
        << QList<QByteArray> {early} << QStringList {} << 5182 << "10:00:00"
        << "2026-12-15T10:00:00+01:00" << QByteArray("under tree addressing");
    QTest::newRow("no ping response, --profile 65")
        << QList<QByteArray> {early} << QStringList {"--profile", "65"} << 5 << "10:00:00"
        << "2026-12-15T10:00:00+01:00" << QByteArray("under profile 65 (ZigBee PRO)");
    // The profile comes after the reports it applies to, in another file, so the replay has to
    // find it before it can read them.
    QTest::newRow("ping response in a later file places the reports before it")
        << QList<QByteArray> {early, pingLine("10:00:05", 65)} << QStringList {} << 5 << "10:00:00"
        << "2026-12-15T10:00:00+01:00" << QByteArray();
    // Both sources are present and disagree: the log's 57 wins over the option's 65, and the
    // option's defeat is announced.
    QTest::newRow("the log's own response overrules --profile")
        << QList<QByteArray> {pingLine("09:59:59", 57) + early} << QStringList {"--profile", "65"}
        << 5182 << "10:00:00"
        << "2026-12-15T10:00:00+01:00" << QByteArray("--profile 65 is not used");
    // The date comment moves the day on and brings its own offset, so the stamp carries +05:30 and
    // not the zone set for the run.
    QTest::newRow("past midnight, after a date comment with its offset")
        << QList<QByteArray> {pingLine("23:59:59", 57) + "# Date: 2026-12-16 +0530\n"
                              + reportLine("00:00:02", 5183, 5)}
        << QStringList {} << 5182 << "00:00:02"
        << "2026-12-16T00:00:02+05:30" << QByteArray();
}

// Writes one file for each entry of logs, replays them in order and looks at the node 5183 and at
// its parent.
void TestTools::replayProfileAndStamps()
{
    QFETCH(QList<QByteArray>, logs);
    QFETCH(QStringList, options);
    QFETCH(int, parent);
    QFETCH(QString, lastSeen);
    QFETCH(QString, lastSeenIso);
    QFETCH(QByteArray, said);

    QStringList args = QStringList {"replay"} + options;
    // part0.log, part1.log and so on are written anew for each row, since opening for writing
    // truncates them. The QFile goes out of scope at the end of each turn, which flushes the file
    // before the tool reads it.
    for (int i = 0; i < logs.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("part%1.log").arg(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Logging started: Tue Dec 15 10:00:00 2026\n" + logs[i]);
        args << path;
    }
    int exitCode = -1;
    QByteArray errors;
    // A rule rather than a zone name: it needs no time-zone database.
    const QByteArray zone = qgetenv("TZ");
    // In this notation the sign is reversed: CET-1 means one hour ahead of UTC. December lies
    // outside the summer rule, so stamps get +01:00. The child inherits the value.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    const QMap<int, CsvNode> table = parseCsv(runCli(args, exitCode, &errors));
    // Put back before the checks, because a failed one returns at once and would leave the zone to
    // the tests after it.
    zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
    QCOMPARE(exitCode, 0);
    // Standard error is shown on failure, as it tells why the replay did not place the node.
    QVERIFY2(table.contains(5183), errors.constData());
    QCOMPARE(table[5183].parentAddress, parent);
    QCOMPARE(table[5183].lastSeen, lastSeen);
    QCOMPARE(table[5183].lastSeenIso, lastSeenIso);
    // A placeholder keeps a null stamp until it reports.
    QCOMPARE(table[parent].nodeType, QStringLiteral("Placeholder"));
    QCOMPARE(table[parent].lastSeen, QString());
    QCOMPARE(table[parent].lastSeenIso, QString());
    // Without an expected remark standard error must be empty; with one it is enough that the
    // remark is contained.
    if (said.isEmpty())
        QCOMPARE(errors, QByteArray());
    else
        QVERIFY2(errors.contains(said), errors.constData());
}

// One small log read through four outputs: JSON, the dot graph, the history and, by way of both,
// the notations for addresses and options.
void TestTools::replayFormatsAndHistory()
{
    const QString path = dir.filePath(QStringLiteral("formats.log"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Node 0x1A2B reports twice directly under the sink, node 0x0C01 once under 0x1A2B. The counts
    // below follow from this.
    file.write("# Logging started: Tue Dec 15 10:00:00 2026\n" + pingLine("09:59:59", 65)
               + reportLine("10:00:00", 0x1A2B) + reportLine("10:00:05", 0x0C01, 0x1A2B)
               + reportLine("10:00:09", 0x1A2B));
    file.close();
    int exitCode = -1;

    QJsonParseError error;
    const QJsonArray nodes
        = QJsonDocument::fromJson(runCli({"replay", "--format", "json", path}, exitCode), &error)
              .array();
    QCOMPARE(exitCode, 0);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The sink and the two nodes.
    QCOMPARE(nodes.size(), 3);
    // Looked up by address, so the order of the array does not matter. If it is not found the
    // object stays empty and the next comparison fails.
    QJsonObject child;
    for (const QJsonValue &node : nodes) {
        if (node.toObject().value("address").toString() == QLatin1String("0x0C01"))
            child = node.toObject();
    }
    QCOMPARE(child.value("parent").toString(), QStringLiteral("0x1A2B"));
    QCOMPARE(child.value("temperature").toDouble(), 21.0);
    // Has to be present as an explicit null: for a key that is missing value() is undefined, and
    // isNull() is false for that.
    QVERIFY(child.value("voltage").isNull());
    // time() is the clock time in the stamp's own offset, so the comparison holds in whatever zone
    // the test is run.
    QCOMPARE(QDateTime::fromString(child.value("lastReport").toString(), Qt::ISODate).time(),
             QTime(10, 0, 5));

    // Here the option follows the log, while the JSON run had it in front: both orders must work.
    const QByteArray dot = runCli({"replay", path, "--format", "dot"}, exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY(dot.startsWith("digraph "));
    // The arrow goes from a node to its parent. The line after next expects the sink, 0x0000, at
    // the end of the chain.
    QVERIFY2(dot.contains("\"0x0C01\" -> \"0x1A2B\""), dot.constData());
    QVERIFY(dot.contains("\"0x1A2B\" -> \"0x0000\""));

    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // Lower-case digits in the address must name the same node as the 0x1A2B that the tool prints.
    const QList<QByteArray> rows
        = runCli({"history", "--node", "0x1a2b", path}, exitCode).trimmed().split('\n');
    zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
    QCOMPARE(exitCode, 0);
    // The start line dates the reports; TZ places them in Central European Time.
    QCOMPARE(rows,
             QList<QByteArray>({"time,temperature,voltage,parent",
                                "2026-12-15T10:00:00+01:00,21,,0x0000",
                                "2026-12-15T10:00:09+01:00,21,,0x0000"}));
    // Decimal addresses name nodes as well; a node that never reported has no rows.
    QCOMPARE(runCli({"history", "--node", "3073", path}, exitCode).count('\n'), 2);
    // Each count is of newlines: one for the column line and one for each report. 0x0C01 is 12 *
    // 256 + 1 = 3073 and reported once, hence 2; address 7 never reported, hence 1 and still no
    // error.
    QCOMPARE(runCli({"history", "--node", "7", path}, exitCode).count('\n'), 1);
    // A leading zero is no octal: 03073 is 3073 as the names import reads it, 0X0C01 hexadecimal.
    QCOMPARE(runCli({"history", "--node", "03073", path}, exitCode).count('\n'), 2);
    QCOMPARE(runCli({"history", "--node", "0X0C01", path}, exitCode).count('\n'), 2);
}

// A log that names its network fills that network's store in the shared data folder; the store's
// history is the log's, and a second import adds nothing.
void TestTools::importAndHistoryFromTheStore()
{
    // A data folder of its own, so the stores found there are the ones this test creates. Later
    // steps depend on there being exactly one and then exactly two.
    QTemporaryDir data;
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const QByteArray zone = qgetenv("TZ");
    // On Linux this variable decides where Qt looks for an application's data; the tool inherits
    // it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // A guard, since each of the many checks below may return early and the variables have to be
    // put back in that case too.
    const auto restore = qScopeGuard([&] {
        dataHome.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", dataHome);
        zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
    });
    const QString path = dir.filePath(QStringLiteral("network.log"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Four reports, the last two of the same node in the same second but with different parents.
    // Both must be kept, so a duplicate cannot be recognised by node and second alone. The Network
    // comment is what lets the import pick a store without being told.
    const QByteArray log
        = "# Logging started: Tue Dec 15 10:00:00 2026\n# Network: serial:KV-0042\n"
        + pingLine("09:59:59", 65) + reportLine("10:00:00", 0x1A2B)
        + reportLine("10:00:05", 0x0C01, 0x1A2B) + reportLine("10:00:09", 0x1A2B)
        + reportLine("10:00:09", 0x1A2B, 0x3000) + "# Logging stopped: Tue Dec 15 10:00:30 2026\n";
    file.write(log);
    // Flushed before the tool reads the file.
    file.close();
    // The file is named after the network's identity and its profile, percent-encoded: the colon
    // becomes %3A and the spaces %20.
    const QByteArray store = QFile::encodeName(data.path())
        + "/Orvitek/ZigBee Kelvaro/networks/serial%3AKV-0042%20profile%2065.sqlite";
    int exitCode = -1;
    // The total counts the reports read; the two numbers after it split them into stored now and
    // stored before.
    QCOMPARE(runCli({"import", path}, exitCode),
             "imported 4 reports into " + store + ": 4 new, 0 held already\n");
    QCOMPARE(exitCode, 0);
    // The same log twice in one run, after the first import: nothing new.
    QCOMPARE(runCli({"import", path, path}, exitCode),
             "imported 8 reports into " + store + ": 0 new, 8 held already\n");
    // Through a pipe, read once: the network it names is read from what was kept of it.
    QByteArray errors;
    // The same bytes by way of standard input, which cannot be read a second time. The result must
    // not differ from that for the file.
    QCOMPARE(runCli({"import", "/dev/stdin"}, exitCode, &errors, log),
             "imported 4 reports into " + store + ": 0 new, 4 held already\n");
    QCOMPARE(errors, QByteArray());
    QCOMPARE(exitCode, 0);
    // The log's start and stop lines are the capture's, kept once however often it comes in.
    {
        // In a block of its own, so the store is closed again before the tool opens the same file.
        ReadingStore held;
        QVERIFY(held.open(QString::fromLocal8Bit(store)));
        // From the epoch to the largest second, which takes in all events of the store.
        const auto events = held.events(0, std::numeric_limits<qint64>::max());
        QVERIFY(events);
        QStringList marks;
        for (const StoredEvent &event : events.value) {
            // Other kinds, such as a node joining, are left out; the list is about the two marks
            // of the capture.
            if (event.kind == StoreEventKind::CaptureStarted
                || event.kind == StoreEventKind::CaptureStopped)
                marks << storeEventKindName(event.kind) + u' '
                        + QDateTime::fromSecsSinceEpoch(event.second, Qt::UTC)
                              .toString(Qt::ISODate);
        }
        QCOMPARE(marks,
                 QStringList(
                     {"capture-start 2026-12-15T09:00:00Z", "capture-stop 2026-12-15T09:00:30Z"}));
    }

    // The history read from the log is the yardstick for the store's history below.
    const QByteArray fromLog = runCli({"history", "--node", "0x1a2b", path}, exitCode);
    // The column line and three rows, one at 10:00:00 and two at 10:00:09.
    QCOMPARE(fromLog.count('\n'), 4);
    // Neither a log nor a store is named: the folder holds a single store, so that one is meant,
    // and no remark is needed.
    QCOMPARE(runCli({"history", "--node", "0x1a2b"}, exitCode, &errors), fromLog);
    QCOMPARE(errors, QByteArray());
    // The network without its profile names its one store.
    QCOMPARE(runCli({"history", "--node", "6699", "--network", "serial:KV-0042"}, exitCode),
             fromLog);
    // The bounds are given in different offsets and compared as moments: 10:00:05+01:00 is
    // 09:00:05Z. The report at 10:00:00 falls out. Those at 10:00:09+01:00 are exactly at the
    // upper bound, 09:00:09Z, and stay, so the end is inclusive.
    QCOMPARE(runCli({"history", "--node", "0x1a2b", "--store", QString::fromLocal8Bit(store),
                     "--from", "2026-12-15T10:00:05+01:00", "--to", "2026-12-15T09:00:09Z"},
                    exitCode),
             QByteArray("time,temperature,voltage,parent\n"
                        "2026-12-15T10:00:09+01:00,21,,0x0000\n"
                        "2026-12-15T10:00:09+01:00,21,,0x3000\n"));

    // With a second network's store the folder no longer says which.
    QCOMPARE(runCli({"import", "--network", "serial:KV-0099", path}, exitCode).left(9),
             QByteArray("imported "));
    // The choice is left to the user: nothing is printed, the exit code is 2 as for a usage error,
    // and the message lists the candidates by name.
    QCOMPARE(runCli({"history", "--node", "0x1a2b"}, exitCode, &errors), QByteArray());
    QCOMPARE(exitCode, 2);
    QVERIFY2(errors.contains("2 stores in ") && errors.contains("\"serial:KV-0099 profile 65\""),
             errors.constData());
}

// The store drops what is older than the days asked and keeps the rest.
void TestTools::pruneKeepsTheDaysAsked()
{
    const QString store = dir.filePath(QStringLiteral("prune.sqlite"));
    // Counted back from today and not a fixed date, because the 30 days of the prune are counted
    // from the day of the run. A fixed date would fall out of them some day.
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    QByteArray recent = "# Logging started: " + yesterday.toString(Qt::TextDate).toLatin1() + '\n'
        + pingLine("00:00:00", 65);
    // Three reports one second apart, so that the number of kept rows below is known.
    for (int i = 1; i <= 3; ++i)
        recent += reportLine(yesterday.addSecs(i).toString(QStringLiteral("HH:mm:ss")).toLatin1(),
                             0x1A2B);
    // A capture of 2020 with two reports: far outside the 30 days whenever the test is run.
    const QByteArray old = "# Logging started: Fri Jan 10 10:00:00 2020\n"
        + pingLine("10:00:00", 65) + reportLine("10:00:01", 0x1A2B)
        + reportLine("10:00:02", 0x1A2B);
    // Both logs go into the same store, the newer one first, so the old readings are written last
    // and pruning cannot go by the order of writing.
    for (const auto &[name, text] :
         {std::pair {"recent.log", recent}, std::pair {"old.log", old}}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        int exitCode = -1;
        runCli({"import", "--store", store, file.fileName()}, exitCode);
        QCOMPARE(exitCode, 0);
    }
    int exitCode = -1;
    // No node is given: pruning works on the whole store.
    const QByteArray pruned
        = runCli({"history", "--prune", "--days", "30", "--store", store}, exitCode);
    QCOMPARE(exitCode, 0);
    // The old log's start line is its capture's start: an event of 2020, pruned with it.
    QVERIFY2(pruned.startsWith("pruned 2 readings and 1 events from before ")
                 && pruned.endsWith(" (30 days) from " + QFile::encodeName(store) + '\n'),
             pruned.constData());
    // The column line and the three recent reports are left.
    const QByteArray left = runCli({"history", "--node", "0x1a2b", "--store", store}, exitCode);
    QCOMPARE(left.count('\n'), 4);
    QVERIFY2(!left.contains("2020-"), left.constData());
}

void TestTools::checkReportsIntegrityAndGaps_data()
{
    // One gap event is written for each entry, with the entry as the number of readings lost in
    // it.
    QTest::addColumn<QList<qint64>>("gapsLost");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("exitCode");
    // For a whole store the end of the line on standard output, for a damaged one the end of the
    // complaint on standard error.
    QTest::addColumn<QByteArray>("printed");

    QTest::newRow("whole, no gaps")
        << QList<qint64>() << false << 0 << QByteArray("store gaps: 0, readings lost in them: 0");
    // Two events, and 12 + 30 = 42 readings.
    QTest::newRow("whole, two gaps") << QList<qint64> {12, 30} << false << 0
                                     << QByteArray("store gaps: 2, readings lost in them: 42");
    // A full disk that passed before the queue overflowed loses nothing, and is a gap all the same.
    QTest::newRow("a gap that lost nothing")
        << QList<qint64> {0} << false << 0 << QByteArray("store gaps: 1, readings lost in them: 0");
    QTest::newRow("a page of its readings overwritten")
        << QList<qint64>() << true << 1 << QByteArray("does not pass its integrity check");
}

// The check passes a whole store and sums what its gap events say was lost, other events aside;
// a page of readings overwritten fails it. The readings fill pages well past the schema's, so
// that the page overwritten is theirs.
void TestTools::checkReportsIntegrityAndGaps()
{
    QFETCH(QList<qint64>, gapsLost);
    QFETCH(bool, damaged);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, printed);

    // Named after the row, so each row builds its own store and none inherits the damage or the
    // gaps of another.
    const QString path
        = dir.filePath(QStringLiteral("check-%1.sqlite").arg(QTest::currentDataTag()));
    {
        // The block closes the store before its file is overwritten or opened by the tool.
        ReadingStore store;
        QVERIFY(store.open(path, ReadingStore::OpenMode::CreateIfMissing,
                           StoreInfo {"serial:KV-7", 65}));
        std::vector<StoredReading> readings;
        constexpr qint64 Start = 1'800'000'000;
        // 50 nodes with a reading every two minutes for a day: 720 each and 36000 in all, enough
        // to fill far more pages than the schema.
        for (quint16 node = 1; node <= 50; ++node) {
            for (qint64 minute = 0; minute < 24 * 60; minute += 2)
                readings.push_back(StoredReading {Start + minute * 60, 0, node,
                                                  quint8(20 + minute % 7), 33, 0, true});
        }
        // A first event of another kind, which must add nothing to the gaps or their sum.
        QList<StoredEvent> events {{Start, StoreEventKind::Joined, 1, QString(), "joined"}};
        // One gap an hour, starting an hour after Start. The number lost is stored as text, so the
        // check has to turn it back into a number before adding.
        for (qsizetype i = 0; i < gapsLost.size(); ++i)
            events.append({Start + 3600 * (i + 1), StoreEventKind::StoreGap, -1,
                           QString::number(gapsLost[i]), QStringLiteral("gap %1").arg(i)});
        QVERIFY(store.write(readings, events));
    }
    if (damaged) {
        QFile file(path);
        // ReadWrite keeps the contents; WriteOnly would truncate the store.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // SQLite's default page size. The offset below has to be a multiple of it to hit one page
        // exactly.
        constexpr qint64 PageSize = 4096;
        const qint64 pages = file.size() / PageSize;
        // Makes sure that the middle page lies well behind the first ones, which hold the schema.
        QVERIFY2(pages > 20, qPrintable(QString::number(pages)));
        // The division comes first and rounds down, so the result is the start of a page: 101
        // pages give 50 * 4096.
        QVERIFY(file.seek(pages / 2 * PageSize));
        // Fills the page with one value and leaves the file's size as it was, so the damage can be
        // found only by looking into the pages.
        file.write(QByteArray(PageSize, '\x5a'));
    }
    int code = -1;
    QByteArray errors;
    const QByteArray out = runCli({"history", "--check", "--store", path}, code, &errors);
    QCOMPARE(code, exitCode);
    if (exitCode == 0) {
        // The whole line, with the path as the file system encodes it.
        QCOMPARE(out, QFile::encodeName(path) + " passes its integrity check; " + printed + '\n');
        QCOMPARE(errors, QByteArray());
    } else {
        // A store that fails prints nothing on standard output, so a script cannot take part of a
        // report for a result.
        QCOMPARE(out, QByteArray());
        QVERIFY2(errors.contains(QFile::encodeName(path) + ' ' + printed), errors.constData());
    }
}

// A node falls silent, comes back and moves to another parent; the thresholds come from the
// window's settings, and options overrule them.
void TestTools::replayPrintsAlerts()
{
    const QString path = dir.filePath(QStringLiteral("alerts.log"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Node 0x0C01 reports at 10:00:05, then at 10:00:50 and 10:00:55. Its silence is 35 seconds
    // long when the line of 10:00:40 is read and 45 when it returns. Its last report names 0x3000,
    // which leaves 0x1A2B without children.
    file.write("# Logging started: Tue Dec 15 10:00:00 2026\n" + pingLine("09:59:59", 65)
               + reportLine("10:00:00", 0x1A2B) + reportLine("10:00:05", 0x0C01, 0x1A2B)
               + reportLine("10:00:09", 0x1A2B) + reportLine("10:00:40", 0x1A2B)
               + reportLine("10:00:50", 0x0C01, 0x1A2B) + reportLine("10:00:55", 0x0C01, 0x3000));
    file.close();
    int exitCode = -1;
    QByteArray errors;
    QByteArray lines = runCli({"replay", "--alerts", path, "--format", "dot"}, exitCode, &errors);
    QCOMPARE(exitCode, 0);
    QCOMPARE(errors, QByteArray());
    // The graph follows the alerts on standard output and is cut off, so that the alerts can be
    // compared whole.
    lines.truncate(lines.indexOf("digraph"));
    // The time of an alert is that of the log line at which it was noticed: the silence is told at
    // 10:00:40, the next line after the long pause.
    QCOMPARE(lines,
             "alert 10:00:40 node-silent 0x0C01 silent for 35 s (replayed)\n"
             "alert 10:00:50 node-returned 0x0C01 back after 45 s silent (replayed)\n"
             "alert 10:00:55 router-lost-children 0x1A2B no children left (replayed)\n");

    {
        // The block matters: the destructor writes the values out, and the tool, another process,
        // can read them only after that.
        QSettings window(QStringLiteral("Orvitek"), QStringLiteral("ZigBee Kelvaro"));
        // The same move gave no such alert in the first run. This setting is what makes it appear
        // in the second.
        window.setValue(QStringLiteral("Alerts/parent-changed"), true);
        // 30 seconds would report the silence of 35; the option of 36 given below must win over
        // it.
        window.setValue(QStringLiteral("Alerts/SilentSeconds"), 30);
        window.setValue(QStringLiteral("NodeTimeout"), 40);
    }
    lines = runCli({"replay", "--alerts", "--silent-seconds", "36", path}, exitCode);
    // Done before the checks, since a failed one returns at once and the thresholds would reach
    // the runs of later tests.
    QSettings(QStringLiteral("Orvitek"), QStringLiteral("ZigBee Kelvaro")).clear();
    QCOMPARE(exitCode, 0);
    // The table's column line begins with "index,"; what stands before it are the alerts.
    lines.truncate(lines.indexOf("index,"));
    // Silent 35 s, under 36 s; not lost either, under 40 s.
    QCOMPARE(lines,
             "alert 10:00:55 parent-changed 0x0C01 moved from 0x1A2B to 0x3000 (replayed)\n"
             "alert 10:00:55 router-lost-children 0x1A2B no children left (replayed)\n");
}

void TestTools::decodeReadsFileAndStandardInput_data()
{
    // Raw input as it would come from the line. In the first row chopped(1) takes the check byte
    // off a good frame and 0x55 takes its place; the last frame carries the start byte's value
    // inside its packet and must still come out whole.
    QTest::addColumn<QByteArray>("bytes");
    // What decode prints: the packets of the good frames alone, in order, without start and check
    // bytes.
    QTest::addColumn<QByteArray>("expected");

    // Stray bytes, a frame, a frame with a wrong check byte, a frame with 0xFE inside.
    QTest::newRow("stray bytes, bad check byte, 0xFE inside") << QByteArray::fromHex("1337")
            + frameOf(QByteArray::fromHex("0261014000"))
            + frameOf(QByteArray::fromHex("0146870a")).chopped(1) + "\x55"
            + frameOf(QByteArray::fromHex("00fe0a")) << QByteArray("02 61 01 40 00 \n00 fe 0a \n");

    // Damaged frames cost a pass each while every pass reads 255 bytes: at the end of the input
    // most good frames are still buffered.
    QByteArray mixed;
    // Grows along with the input and becomes the expected output.
    QByteArray good;
    for (int i = 0; i < 40; ++i) {
        // Three damaged frames come before each good one, so the reader falls behind the input
        // more and more.
        for (int bad = 0; bad < 3; ++bad) {
            QByteArray damaged = frameOf(packetOf(0x46, 0x87, 8, quint8(i + bad)));
            // Flips one bit of the check byte and leaves the rest intact, so nothing but the check
            // can reject the frame.
            damaged[damaged.size() - 1] = char(damaged.back() ^ 0x01);
            mixed += damaged;
        }
        // The good packets are built from 100 to 139 and the damaged ones from 0 to 41, so a
        // damaged frame that slipped through would be seen in the output.
        const QByteArray packet = packetOf(0x46, 0x87, 8, quint8(100 + i));
        mixed += frameOf(packet);
        good += packet.toHex(' ') + " \n";
    }
    QTest::newRow("40 good frames among 120 damaged ones") << mixed << good;
}

// Puts the same bytes through the extractor in this process, through decode with a file and
// through decode with standard input; all three must give the same text.
void TestTools::decodeReadsFileAndStandardInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(readerExtraction(bytes), expected);

    const QString path = dir.filePath("raw.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    int exitCode = -1;
    QCOMPARE(runCli({"decode", path}, exitCode), expected);
    QCOMPARE(exitCode, 0);
    // Without a file name the command reads standard input until its end, which runCli() provides.
    QCOMPARE(runCli({"decode"}, exitCode, nullptr, bytes), expected);
    QCOMPARE(exitCode, 0);
}

// Exit code 2 stands for a wrong command line and 1 for a correct one that could not be carried
// out. Many usage rows name a file that would itself fail with 1, so getting 2 shows that the
// arguments are judged before the file is touched.
void TestTools::cliRejectsBadInvocations_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // Text that standard error has to contain: the option, path or rule at fault, so that the user
    // learns which part to change.
    QTest::addColumn<QString>("named");

    // Never created. Rows that do get as far as opening it expect 1 and its path in the message.
    const QString missing = dir.filePath("missing.log");
    QTest::newRow("no command") << QStringList {} << 2 << "usage";
    QTest::newRow("unknown command") << QStringList {"play"} << 2 << "play";
    QTest::newRow("replay without a log") << QStringList {"replay"} << 2 << "LOG";
    QTest::newRow("replay of a missing log") << QStringList {"replay", missing} << 1 << missing;
    QTest::newRow("replay with a profile that is no number")
        << QStringList {"replay", "--profile", "PRO", missing} << 2 << "--profile";
    QTest::newRow("replay with a threshold but no alerts")
        << QStringList {"replay", "--low-volts", "2.2", missing} << 2
        << "--low-volts needs --alerts";
    QTest::newRow("capture with a cooldown that is no number")
        << QStringList {"capture", "/dev/null", "--alerts", "--cooldown", "soon"} << 2
        << "--cooldown: \"soon\"";
    QTest::newRow("replay until a time that is none")
        << QStringList {"replay", "--until", "24:00:00", missing} << 2 << "--until: \"24:00:00\"";
    QTest::newRow("replay in a format it has not")
        << QStringList {"replay", "--format", "xml", missing} << 2 << "--format";
    QTest::newRow("history without a node") << QStringList {"history", missing} << 2 << "--node";
    QTest::newRow("history of an address too large")
        << QStringList {"history", "--node", "0x12345", missing} << 2 << "--node";
    QTest::newRow("history of a missing log")
        << QStringList {"history", "--node", "1", missing} << 1 << missing;
    // A read from a store must report that the file is not there, with its path, and not begin an
    // empty one.
    const QString missingStore = dir.filePath("missing.sqlite");
    QTest::newRow("history of a store that is not there")
        << QStringList {"history", "--node", "1", "--store", missingStore} << 1
        << "no store at " + missingStore;
    // Log text under a store's file name, long enough to be looked at. It stands in for any wrong
    // file handed to --store.
    const QString notAStore = dir.filePath("not-a-store.sqlite");
    QFile text(notAStore);
    if (text.open(QIODevice::WriteOnly))
        text.write(reportLine("10:00:00", 1).repeated(10));
    text.close();
    QTest::newRow("history of a file that is no store")
        << QStringList {"history", "--node", "1", "--store", notAStore} << 1
        << notAStore + " is no reading store: it is not an SQLite database";
    // Depends on the empty home that the test gives the tool: with the real one, stores kept by
    // other runs could be found.
    QTest::newRow("history without a store in the data folder")
        << QStringList {"history", "--node", "1"} << 1 << "no reading store in ";
    QTest::newRow("history of logs and a store")
        << QStringList {"history", "--node", "1", "--store", notAStore, missing} << 2
        << "LOG files or a store, not both";
    QTest::newRow("history of a store and a network")
        << QStringList {"history", "--node", "1", "--store", notAStore, "--network", "serial:A"}
        << 2 << "--store or --network, not both";
    QTest::newRow("history from a time that is none")
        << QStringList {"history", "--node", "1", "--from", "yesterday"} << 2
        << "--from: \"yesterday\" is not an ISO 8601 time";
    // 4000 is past the upper limit of 3650. The file is no store either, so the exit code 2 shows
    // that the number is judged first.
    QTest::newRow("prune keeping more days than a store may")
        << QStringList {"history", "--prune", "--days", "4000", "--store", notAStore} << 2
        << "--days: 4000 is not a number of days from 1 to 3650";
    QTest::newRow("check with a node")
        << QStringList {"history", "--check", "--node", "1", "--store", notAStore} << 2
        << "history --check: unexpected --node";
    QTest::newRow("check of a file that is no store")
        << QStringList {"history", "--check", "--store", notAStore} << 1
        << notAStore + " is no reading store";
    // Has a date but no Network comment, so an import cannot tell which store it belongs to.
    const QString unnamed = dir.filePath("unnamed.log");
    QFile log(unnamed);
    if (log.open(QIODevice::WriteOnly))
        log.write("# Logging started: Tue Dec 15 10:00:00 2026\n" + reportLine("10:00:00", 1));
    log.close();
    QTest::newRow("import of a log that names no network")
        << QStringList {"import", unnamed} << 2 << "pass --network IDENTITY or --store PATH";
    QTest::newRow("import into a file that is no store")
        << QStringList {"import", "--store", notAStore, unnamed} << 1
        << notAStore + " is no reading store";
    QTest::newRow("decode of a missing file") << QStringList {"decode", missing} << 1 << missing;
    QTest::newRow("capture on a missing port")
        << QStringList {"capture", "/dev/kelvaro-no-such-port"} << 1
        << "cannot open /dev/kelvaro-no-such-port: no such device";
    QTest::newRow("capture on a folder") << QStringList {"capture", dir.path()} << 1
                                         << "cannot open " + dir.path() + ": not a serial device";
    // /dev/ptmx opens as a terminal of its own: the port is fine, the log is not.
    const QString noFolder = dir.filePath("no-such-folder/a.log");
    QTest::newRow("capture logging into a missing folder")
        << QStringList {"capture", "/dev/ptmx", "--log", noFolder} << 1
        << "cannot write " + noFolder + ": No such file or directory";
    QTest::newRow("capture logging into a folder")
        << QStringList {"capture", "/dev/ptmx", "--log", dir.path()} << 1
        << "cannot write " + dir.path() + ": Is a directory";
    // Nobody reads the FIFO: an open that waited for a reader would hold the capture for ever,
    // past its --seconds and its SIGTERM.
    const QString fifo = dir.filePath("capture.fifo");
    // mkfifo() fails if the path exists, so a FIFO that is already there is used again.
    if (!QFileInfo::exists(fifo))
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    // The refusal has to come from looking at the kind of file. The 5 seconds limit the run if it
    // should start after all.
    QTest::newRow("capture logging into a FIFO")
        << QStringList {"capture", "/dev/ptmx", "--log", fifo, "--seconds", "5"} << 1
        << "cannot write " + fifo + ": a FIFO, not a regular file";
    QTest::newRow("capture logging into a device")
        << QStringList {"capture", "/dev/ptmx", "--log", "/dev/null"} << 1
        << "cannot write /dev/null: a device, not a regular file";
    QTest::newRow("capture with zero seconds")
        << QStringList {"capture", "/dev/null", "--seconds", "0"} << 2 << "--seconds";
    QTest::newRow("udev-rule without a port") << QStringList {"udev-rule"} << 2 << "PORT";
    QTest::newRow("udev-rule of a device the system does not list")
        << QStringList {"udev-rule", "/dev/kelvaro-no-such-port"} << 1
        << "/dev/kelvaro-no-such-port is no serial device";
    QTest::newRow("capture rotating weekly")
        << QStringList {"capture", "/dev/null", "--log", "x.log", "--rotate", "weekly"} << 2
        << "--rotate";
    QTest::newRow("capture at a speed no line has")
        << QStringList {"capture", "/dev/null", "--baud", "12345"} << 2 << "--baud";
    // Keeping silent nodes has a meaning only where silent ones are swept out, and that takes a
    // timeout.
    QTest::newRow("capture keeping silent nodes it never sweeps")
        << QStringList {"capture", "/dev/null", "--keep-silent-nodes"} << 2
        << "--keep-silent-nodes needs --node-timeout";
    QTest::newRow("capture with an unknown option")
        << QStringList {"capture", "/dev/null", "--fast"} << 2 << "--fast";
    QTest::newRow("capture with metrics but no address")
        << QStringList {"capture", "/dev/null", "--metrics"} << 2 << "--metrics needs [ADDR:]PORT";
    QTest::newRow("capture with metrics on a port past 65535")
        << QStringList {"capture", "/dev/null", "--metrics", "127.0.0.1:70000"} << 2
        << "--metrics: \"70000\" is not a port (0 to 65535)";
    // Only an address can be listened on as it stands; a name would need a lookup first, so it is
    // refused with the one exception of localhost.
    QTest::newRow("capture with metrics on a host name")
        << QStringList {"capture", "/dev/null", "--metrics", "example.org:9447"} << 2
        << "--metrics: \"example.org\" is not an IP address (nor localhost)";
}

void TestTools::cliRejectsBadInvocations()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, named);
    int code = -1;
    QByteArray errors;
    // A home of its own: the stores other tests' captures kept are not this one's.
    const QTemporaryDir home;
    // Passing a home also drops the XDG variables in runCli(), so the tool finds neither settings
    // nor stores of the account that runs the tests.
    const QByteArray printed = runCli(args, code, &errors, QByteArray(), home.path());
    QCOMPARE(code, exitCode);
    // Messages belong on standard error, so that a script reading standard output gets nothing
    // from a failed call.
    QVERIFY(printed.isEmpty());
    QVERIFY2(errors.contains(named.toLocal8Bit()), errors.constData());
}

// NaN passes every range check made of comparisons, and a value past what the clocks hold wraps
// round once it is scaled to milliseconds: each must be a usage error like any bad value.
void TestTools::numberOptionsRefuseWhatIsNoNumberInRange_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // The start of the message is enough: it names the option and, where given, the value as it
    // was read.
    QTest::addColumn<QString>("named");

    const QString cli = CliPath;
    const QString sim = simProgram();
    // /dev/null is no serial port and opening it would end with 1. A 2 therefore shows that the
    // number was refused before the port was tried. The one row that expects 1 passes 2147484
    // seconds, 2147484000 ms, just over the 2147483647 an int can hold.
    const QStringList capture {"capture", "/dev/null"};
    // The thresholds need --alerts; without it they would be refused for that reason and the value
    // would go untested.
    const QStringList alerts = capture + QStringList {"--alerts"};
    QTest::newRow("time scale NaN") << cli << capture + QStringList {"--time-scale", "nan"} << 2
                                    << "--time-scale: nan is not a factor from 1 to 100000";
    QTest::newRow("time scale infinite")
        << cli << capture + QStringList {"--time-scale", "inf"} << 2 << "--time-scale: inf";
    // Far above 2147483647, the largest value of a 32-bit int.
    QTest::newRow("seconds past a whole number")
        << cli << capture + QStringList {"--seconds", "99999999999"} << 2 << "--seconds";
    QTest::newRow("node timeout NaN")
        << cli << capture + QStringList {"--node-timeout", "nan"} << 2 << "--node-timeout: nan";
    // In milliseconds this is 9223372036854775000, just 807 below the largest 64-bit value, so
    // adding a single second more would overflow.
    QTest::newRow("clock step past what milliseconds hold")
        << cli << capture + QStringList {"--clock-step", "1:9223372036854775"} << 2
        << "--clock-step: 1:9223372036854775 is not AT:BY";
    // One second past 100 years of 365.25 days: 36525 * 86400 = 3155760000.
    QTest::newRow("clock step a century and more later")
        << cli << capture + QStringList {"--clock-step", "3155760001:0"} << 2 << "--clock-step";
    QTest::newRow("clock step at NaN")
        << cli << capture + QStringList {"--clock-step", "nan:30"} << 2 << "--clock-step";
    QTest::newRow("low volts NaN") << cli << alerts + QStringList {"--low-volts", "nan"} << 2
                                   << "--low-volts: \"nan\" is not a threshold from 0 to 25";
    QTest::newRow("low volts infinite")
        << cli << alerts + QStringList {"--low-volts", "inf"} << 2 << "--low-volts: \"inf\"";
    // Finite, so a test for NaN or infinity lets it through; it takes a comparison with the range
    // of an int to stop it.
    QTest::newRow("silent seconds past an int")
        << cli << alerts + QStringList {"--silent-seconds", "1e300"} << 2
        << "--silent-seconds: \"1e300\"";
    QTest::newRow("cooldown minus infinity")
        << cli << QStringList {"replay", "--alerts", "--cooldown", "-inf", "x.log"} << 2
        << "--cooldown: \"-inf\"";
    // Past 24 days a capture is timed in steps: such a run is no usage error, and the
    // capture goes on to the port.
    QTest::newRow("seconds past what one timer holds")
        << cli << capture + QStringList {"--seconds", "2147484"} << 1 << "cannot open /dev/null";
    // The simulator has to turn down the same values in its own options, with the same exit code.
    QTest::newRow("simulator rate NaN")
        << sim << QStringList {"--rate", "nan"} << 2 << "--rate: nan is not a number";
    QTest::newRow("simulator rate infinite")
        << sim << QStringList {"--rate", "inf"} << 2 << "--rate: inf";
    QTest::newRow("simulator speed NaN")
        << sim << QStringList {"--replay", "x.log", "--speed", "nan"} << 2 << "--speed: nan";
    QTest::newRow("simulator nodes NaN")
        << sim << QStringList {"--nodes", "nan"} << 2 << "--nodes: nan";
    QTest::newRow("simulator interval infinite")
        << sim << QStringList {"--interval", "inf"} << 2 << "--interval: inf";
}

// Starts the process itself, since a row may name the simulator and runCli() runs the command line
// tool alone.
void TestTools::numberOptionsRefuseWhatIsNoNumberInRange()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, named);
    // An empty home, so that settings and stores below the real one play no part.
    const QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    process.setProcessEnvironment(environment);
    process.start(program, args);
    QVERIFY(process.waitForStarted(5000));
    // Ends standard input at once, so a program that read it by mistake would not wait.
    process.closeWriteChannel();
    if (!process.waitForFinished(15000))
        process.kill();
    // A crash must not pass for a refusal, so the way the process ended is checked before its
    // code.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    const QByteArray errors = process.readAllStandardError();
    QVERIFY2(errors.contains(named.toLocal8Bit()), errors.constData());
}

// Covers the help texts and what may appear beside a command's result. Help is a success and goes
// to standard output.
void TestTools::cliAnswersEachCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // The beginning of standard output. An empty text fits any output, so those rows check the
    // exit code and the discovery line alone.
    QTest::addColumn<QString>("printedStart");
    // How often standard error may hold the line about enumerating serial ports.
    QTest::addColumn<int>("discoveryLines");

    QTest::newRow("decode --help")
        << QStringList {"decode", "--help"} << 0 << "usage: kelvaro-cli decode [FILE]\n\n"
        << 0;
    QTest::newRow("replay --help")
        << QStringList {"replay", "--help"} << 0
        << "usage: kelvaro-cli replay [--profile CODE] [--format "
           "csv|json|dot] [--until HH:MM:SS] [--mqtt URL [--pace] [--as-live]] [--alerts ...] "
           "LOG...\n\n"
        << 0;
    // Help is given although the port does not exist: the request for it comes before any attempt
    // to open something.
    QTest::newRow("capture -h after its port")
        << QStringList {"capture", "/dev/kelvaro-no-such-port", "-h"} << 0
        << "usage: kelvaro-cli capture PORT [--log FILE] [--rotate daily] [--seconds N] [--baud "
           "RATE]\n                   [--mqtt URL] [--alerts ...] [--metrics [ADDR:]PORT]\n"
           "                   [--store FILE | --no-store]\n\n"
        << 0;
    QTest::newRow("diff --help")
        << QStringList {"diff", "--help"} << 0
        << "usage: kelvaro-cli diff [--profile CODE] [--format json|csv] --from T1 --to T2 "
           "LOG...\n\n"
        << 0;
    QTest::newRow("import --help")
        << QStringList {"import", "--help"} << 0
        << "usage: kelvaro-cli import [--profile CODE] [--network IDENTITY | --store PATH] "
           "LOG...\n\n"
        << 0;
    QTest::newRow("history --help")
        << QStringList {"history", "--help"} << 0
        << "usage: kelvaro-cli history --node ADDRESS [--from ISO] [--to ISO] [--profile CODE] "
           "LOG...\n"
        << 0;
    QTest::newRow("ports --help") << QStringList {"ports", "--help"} << 0
                                  << "usage: kelvaro-cli ports\n\n"
                                  << 0;
    QTest::newRow("--help") << QStringList {"--help"} << 0 << "usage: kelvaro-cli decode [FILE]\n"
                            << 0;
    QTest::newRow("ports shows the discovery once") << QStringList {"ports"} << 0 << "" << 1;
    // A capture that fails on its port must not show the discovery line, which is of use to the
    // ports command alone.
    QTest::newRow("capture keeps it to itself")
        << QStringList {"capture", "/dev/kelvaro-no-such-port"} << 1 << "" << 0;
}

void TestTools::cliAnswersEachCommand()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, printedStart);
    QFETCH(int, discoveryLines);
    int code = -1;
    QByteArray errors;
    const QByteArray printed = runCli(args, code, &errors);
    QCOMPARE(code, exitCode);
    QVERIFY2(printed.startsWith(printedStart.toLocal8Bit()), printed.constData());
    // The usage lines may not be all there is.
    if (!printedStart.isEmpty())
        QVERIFY(printed.size() > printedStart.size()); // the command's summary follows
    QCOMPARE(int(errors.count("Start enumeration of serial port")), discoveryLines);
    // Limited to runs that succeed and expect no discovery line: the others have something to say
    // on standard error.
    if (exitCode == 0 && discoveryLines == 0)
        QCOMPARE(errors, QByteArray());
}

// Supplies main() with an application that has an event loop, which the network requests need, but
// no window system, so the tests run without a display. The methods defined after it are declared
// in the class above, so their place makes no difference.
QTEST_GUILESS_MAIN(TestTools)
void TestTools::replayUntil_data()
{
    // A clock time without a day, so the replay has to work out which day is meant from the log's
    // first line.
    QTest::addColumn<QString>("until");
    QTest::addColumn<QList<int>>("nodes");
    QTest::addColumn<QString>("lastSeenIso"); // of the last node
    QTest::addColumn<bool>("endsBefore");
    QTest::newRow("before midnight")
        << "23:59:55" << QList<int> {0x0101} << "2026-12-15T23:59:50" << false;
    // The limit is inclusive: the report of 00:00:05 belongs to the state at 00:00:05, and the day
    // has moved on to the 16th.
    QTest::newRow("on a line's own second, the line counts")
        << "00:00:05" << QList<int> {0x0101, 0x0102} << "2026-12-16T00:00:05" << false;
    // The log begins at 23:59:45, so 23:59:40 can only be the evening after. That lies past the
    // last line at 00:10:00, so all nodes are shown and the user is told that the log ended
    // earlier.
    QTest::newRow("before the first line: the next day, after the log's end")
        << "23:59:40" << QList<int> {0x0101, 0x0102, 0x0103} << "2026-12-16T00:10:00" << true;
}

void TestTools::replayUntil()
{
    QFETCH(QString, until);
    QFETCH(QList<int>, nodes);
    QFETCH(QString, lastSeenIso);
    QFETCH(bool, endsBefore);
    const QString path = dir.filePath("midnight.log");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // No comment marks the change of day: the step back from 23:59:50 to 00:00:05 has to be
    // understood as midnight.
    file.write("# Logging started: Tue Dec 15 23:59:45 2026\n" + pingLine("23:59:45", 65)
               + reportLine("23:59:50", 0x0101) + reportLine("00:00:05", 0x0102)
               + reportLine("00:10:00", 0x0103));
    file.close();

    int exitCode = -1;
    QByteArray errors;
    const QMap<int, CsvNode> table
        = parseCsv(runCli({"replay", "--until", until, path}, exitCode, &errors));
    QCOMPARE(exitCode, 0);
    // The sink, 0, is in the table whatever the limit, and the keys come out in ascending order.
    // Nodes that spoke after the limit must be missing.
    QCOMPARE(table.keys(), QList<int> {0} + nodes);
    // The rows give no offset, since it depends on the zone of the machine; the date and time
    // before it do not.
    QVERIFY2(table.last().lastSeenIso.startsWith(lastSeenIso),
             qPrintable(table.last().lastSeenIso));
    // Compared in both directions: the remark has to be there in the last row and absent in the
    // others.
    QCOMPARE(errors.contains("the log ends before " + until.toLatin1()), endsBefore);
}

void TestTools::replayTakesAFolderOfLogs()
{
    // Two days of a network in files named against their order, and a note beside them.
    QTemporaryDir days;
    // Holds the later day but sorts first by name, so reading the folder by name would put the
    // days in the wrong order.
    QFile second(days.filePath("a-second.log"));
    QVERIFY(second.open(QIODevice::WriteOnly));
    // There is no ping response in this file. Its reports can be read with their parents only if
    // the profile of the day before is carried over.
    second.write("# Logging started: Wed Dec 16 00:00:00 2026\n"
                 + reportLine("00:00:05", 0x0102, 0x0101) + reportLine("08:00:00", 0x0103));
    second.close();
    QFile first(days.filePath("b-first.log"));
    QVERIFY(first.open(QIODevice::WriteOnly));
    // Node 0x0102 starts directly under the sink here. Read in the wrong order, this would be its
    // last word and the check of its parent would fail.
    first.write("# Logging started: Tue Dec 15 23:00:00 2026\n" + pingLine("23:00:00", 65)
                + reportLine("23:00:05", 0x0101) + reportLine("23:30:00", 0x0102));
    first.close();
    // Not a log: the folder is still replayed, and the file is named as passed over.
    QFile note(days.filePath("readme.txt"));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("the hall sensor was moved on Tuesday\n");
    note.close();

    int exitCode = -1;
    QByteArray errors;
    const QByteArray fromFolder
        = runCli({"replay", "--format", "json", days.path()}, exitCode, &errors);
    QCOMPARE(exitCode, 0);
    QVERIFY2(errors.contains("readme.txt: passed over"), errors.constData());
    // The same two logs named one by one in the order of their dates. This is the result the
    // folder has to equal, byte for byte.
    const QByteArray fromFiles
        = runCli({"replay", "--format", "json", first.fileName(), second.fileName()}, exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(fromFolder, fromFiles);
    // The first day's ping response reads the second day's reports; 0x0102 moved under 0x0101.
    const QMap<int, CsvNode> table = parseCsv(runCli({"replay", days.path()}, exitCode));
    QCOMPARE(table.keys(), (QList<int> {0, 0x0101, 0x0102, 0x0103}));
    QCOMPARE(table.value(0x0102).parentAddress, 0x0101);
}

// The commands that read logs and print a result. Each is run once on a file and once on a pipe.
void TestTools::logsReadFromAPipe_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::newRow("replay") << QStringList {"replay", "--format", "json"};
    QTest::newRow("history") << QStringList {"history", "--node", "0x0102"};
    QTest::newRow("diff") << QStringList {"diff", "--from", "09:59:59", "--to", "10:00:09"};
}

// A log that arrives through a pipe is read whole: the profile's look-ahead cannot rewind a pipe,
// and a table of nothing is no answer.
void TestTools::logsReadFromAPipe()
{
    QFETCH(QStringList, command);
    // The first report comes before the ping response, so the profile is not known when it is
    // read. The reader has to look ahead for it, and on a pipe what it has passed can only come
    // from what it kept.
    const QByteArray log = "# Logging started: Tue Dec 15 10:00:00 2026\n"
        + reportLine("09:59:59", 0x0101) + pingLine("10:00:00", 65)
        + reportLine("10:00:05", 0x0102, 0x0101) + reportLine("10:00:08", 0x0102, 0x0101);
    const QString path = dir.filePath(QStringLiteral("piped.log"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(log);
    file.close();

    int exitCode = -1;
    // The result for the file is the expected one: the pipe must not change it.
    const QByteArray fromFile = runCli(command + QStringList {path}, exitCode);
    QCOMPARE(exitCode, 0);
    QByteArray errors;
    // /dev/stdin is given as if it were a path; it leads to the pipe through which runCli() sends
    // the log.
    const QByteArray fromPipe
        = runCli(command + QStringList {"/dev/stdin"}, exitCode, &errors, log);
    QCOMPARE(exitCode, 0);
    // More than a header: the node 0x0102 was read.
    QVERIFY2(fromPipe.contains("0x0101") && fromPipe.count('\n') > 1, fromPipe.constData());
    QCOMPARE(fromPipe, fromFile);
}

// Each command is run on the log without and with a date, as the commands share the rule: say it
// once if the day is assumed, say nothing if it is known.
void TestTools::undatedLogIsSaidOnce_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("dated");
    // The two import rows use the same store; the test looks at what is said on standard error,
    // not at how much was new.
    const QString store = dir.filePath(QStringLiteral("undated.sqlite"));
    const QList<std::pair<const char *, QStringList>> commands {
        {"replay", {"replay"}},
        {"history", {"history", "--node", "0x0102"}},
        {"diff", {"diff", "--from", "10:00:01", "--to", "10:00:09"}},
        {"import", {"import", "--store", store}}};
    // Two rows for each of the four commands, eight in all. The name is filled in by addRow(),
    // which formats like printf.
    for (const auto &[name, command] : commands) {
        QTest::addRow("%s, undated", name) << command << false;
        QTest::addRow("%s, dated", name) << command << true;
    }
}

// The lines of a log without a date are placed on a day assumed: the user is told which, once.
void TestTools::undatedLogIsSaidOnce()
{
    QFETCH(QStringList, command);
    QFETCH(bool, dated);
    // Several lines that all lack a day, so a remark made per line or per report would be counted
    // more than once.
    const QByteArray lines = pingLine("10:00:00", 65) + reportLine("10:00:05", 0x0102)
        + reportLine("10:00:08", 0x0102) + reportLine("10:00:09", 0x0103);
    const QString path = dir.filePath(QStringLiteral("undated.log"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The date comment is the only difference between the two forms of the log.
    file.write(dated ? "# Date: 2026-12-16 +0100\n" + lines : lines);
    file.close();

    int exitCode = -1;
    QByteArray errors;
    runCli(command + QStringList {path}, exitCode, &errors);
    QCOMPARE(exitCode, 0);
    // The day assumed is today's, and the message names the file, so the user can tell which of
    // several logs it is about.
    const QByteArray note = "kelvaro-cli: " + path.toLocal8Bit() + ": no date in the log; assuming "
        + QDate::currentDate().toString(Qt::ISODate).toLatin1() + '\n';
    // Counted and not just searched for: a log that is read more than once in a run must not bring
    // the remark a second time.
    QCOMPARE(errors.count("no date"), dated ? 0 : 1);
    if (!dated)
        QVERIFY2(errors.contains(note), errors.constData());
}

#include "tst_tools.moc"
