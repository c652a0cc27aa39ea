/*
 * Runs the message handler against a pseudo-terminal whose master side is played by a scripted
 * dongle, and checks what reaches the signals, the network model and the packet log. Bytes sent by
 * the dongle are read from the port, queued, and passed through handlePacket() to the dispatcher,
 * which updates the model and writes the log. init() builds a new set of these objects for each
 * test and cleanup() takes them down from the handler outwards. Waiting is done with QTRY macros,
 * since packets and ping checks arrive through the event loop.
 */
#include "dongle/iohandler.h"
#include "dongle/loghandler.h"
#include "dongle/packetdispatcher.h"
#include "network/networkmodel.h"
#include "network/noderecord.h"
#include "serial/comport.h"
#include "support/messagelog.h"
#include "support/scripteddongle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <memory>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// LEN 02, CMD 61 01, then the profile code with its low byte first: 40 00 is 0x0040, which is 64.
// The start byte and checksum are not part of it.
const QByteArray PingResponse64 = QByteArray::fromHex("0261014000");

// A sensor report from address 0x0001 under the sink: 21 degrees, 3.0 V.
// LEN, CMD, address, 4 unread bytes, temperature, voltage, parent.
const QByteArray Report = QByteArray::fromHex("0a4687 0100 00000000 15 1e 0000");

// The log's lines without its date comments, which tst_loghandler follows.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text ending in a line feed splits into one empty string too many, which removeLast() drops.
    // An empty file gives a single empty string and so ends as an empty list.
    QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    lines.removeLast();
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("# Date: ")); });
    return lines;
}
} // namespace

// Stands in for the main window: records which of the signals it connects to came, when, and
// how many lines the packet log held at that moment.
class RecordingOwner : public QObject
{
    Q_OBJECT
public:
    // These three lists grow together in record(), so one index means the same signal in each of
    // them.
    QStringList events;
    QList<qint64> eventTimes;
    QList<int> logLinesSeen;
    QElapsedTimer clock;
    QString logPath;

    // Connects with this object as context, so the connections end when the owner is deleted, and
    // the lambdas cannot run on a dead owner.
    void watch(PacketDispatcher *dispatcher, IoHandler *io)
    {
        connect(dispatcher, &PacketDispatcher::dataReceived, this,
                [this] { record(QStringLiteral("dataReceived")); });
        connect(dispatcher, &PacketDispatcher::pingReceived, this,
                [this] { record(QStringLiteral("pingReceived")); });
        connect(io, &IoHandler::noPingResponse, this,
                [this] { record(QStringLiteral("noPingResponse")); });
    }

private:
    // Runs inside the signal's emission, so the line count shows what was on disk at that moment.
    // With no logPath set it stores 0 and leaves the file alone.
    void record(const QString &event)
    {
        events << event;
        eventTimes << clock.elapsed();
        logLinesSeen << (logPath.isEmpty() ? 0 : int(readLines(logPath).size()));
    }
};

// The live message handler end to end: the real port and reader on a pseudo-terminal, a
// scripted dongle on its master side.
class TestIoHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void baudRateFor_data();
    void baudRateFor();
    void lineSpeedOfOpenedPort_data();
    void lineSpeedOfOpenedPort();
    void pingRequestWrittenOnOpen();
    void pingNotWritten_data();
    void pingNotWritten();
    void pingCheck_data();
    void pingCheck();
    void pingCheckBelongsToItsOpen_data();
    void pingCheckBelongsToItsOpen();
    void pingResponseProfile_data();
    void pingResponseProfile();
    void unknownMessagesAreLogged_data();
    void unknownMessagesAreLogged();
    void dataIndicationReachesNodeTable();
    void reportsWaitForPingResponse_data();
    void reportsWaitForPingResponse();
    void captureWritesExactLog();
    void emptyQueueLogsNothing();
    void packetsQueuedAtCloseAreLogged();
    void headlessOwnerAndGarbage();
    void vanishedPortFailsQuietly();
    void unpluggedDuringCapture();
    void missingLogFolder();
    void refreshReplacesPortList();

private:
    std::unique_ptr<ScriptedDongle> dongle;
    std::unique_ptr<RecordingOwner> owner;
    std::unique_ptr<NetworkModel> model;
    std::unique_ptr<PacketDispatcher> dispatcher;
    std::unique_ptr<IoHandler> io;
    std::unique_ptr<QTemporaryDir> dir;

    // Opens the dongle's port and starts the owner's clock with it.
    PortOpenResult open(const QString &portText = QStringLiteral("Virtual dongle"));
};

void TestIoHandler::initTestCase()
{
    // Turns QStandardPaths to its test locations, so settings or data written there do not mix
    // with the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestIoHandler::init()
{
    // The dispatcher is given the model's raw pointer and the handler the dispatcher's, so they
    // are built in this order. The previous model can be replaced here because cleanup() has
    // already deleted the dispatcher that pointed to it.
    model = std::make_unique<NetworkModel>();

    dongle = std::make_unique<ScriptedDongle>();
    QVERIFY(dongle->isOpen());
    owner = std::make_unique<RecordingOwner>();
    dispatcher = std::make_unique<PacketDispatcher>(model.get());
    io = std::make_unique<IoHandler>(dispatcher.get());
    owner->watch(dispatcher.get(), io.get());
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestIoHandler::cleanup()
{
    // The reverse of the building order: the handler goes before the dispatcher it points to, and
    // the dongle goes last, so that the pseudo-terminal outlives the handler using it.
    io.reset();
    dispatcher.reset();
    owner.reset();
    dongle.reset();
}

PortOpenResult TestIoHandler::open(const QString &portText)
{
    // Started before the open, so a recorded time also includes the time the open takes. A check
    // that runs 1000 ms after the open can then not be recorded as earlier than 1000.
    owner->clock.start();
    return io->openPort(dongle->portPath(), portText);
}

void TestIoHandler::baudRateFor_data()
{
    QTest::addColumn<QString>("portText");
    QTest::addColumn<int>("baud");
    // The rows fix a case-sensitive search for the whole device name anywhere in the text: 9600
    // where it is found, 38400 for all else, the empty text included.
    QTest::newRow("Brontel UART entry") << "Brontel Application UART (ttyACM0)" << 9600;
    QTest::newRow("name inside a longer text")
        << "USB Brontel Application UART v2 (ttyACM1)" << 9600;
    QTest::newRow("other capitalisation") << "brontel application UART (ttyACM0)" << 38400;
    QTest::newRow("name cut short") << "Brontel Application (ttyACM0)" << 38400;
    QTest::newRow("other device") << "FT232R USB UART (ttyUSB0)" << 38400;
    QTest::newRow("empty text") << "" << 38400;
}

void TestIoHandler::baudRateFor()
{
    QFETCH(QString, portText);
    QFETCH(int, baud);
    QCOMPARE(IoHandler::baudRateFor(portText), baud);
}

void TestIoHandler::lineSpeedOfOpenedPort_data()
{
    QTest::addColumn<QString>("portText");
    // A rate of 0 stands for none set, which leaves the choice to the port's description. The
    // speed column holds termios constants, which need not equal the rate in figures.
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("speed");
    QTest::newRow("Brontel UART at 9600") << "Brontel Application UART (pts)" << 0 << int(B9600);
    QTest::newRow("anything else at 38400") << "Virtual dongle (pts)" << 0 << int(B38400);
    QTest::newRow("a set rate comes before the description")
        << "Brontel Application UART (pts)" << 57600 << int(B57600);
}

void TestIoHandler::lineSpeedOfOpenedPort()
{
    QFETCH(QString, portText);
    QFETCH(int, set);
    QFETCH(int, speed);
    // Set before the open, as the line settings are read back right after it.
    io->setBaudRate(set);
    QVERIFY(open(portText));
    // A pseudo-terminal keeps one set of line settings, read here from the master side.
    termios tio {};
    QCOMPARE(::tcgetattr(dongle->masterFd(), &tio), 0);
    QCOMPARE(int(cfgetospeed(&tio)), speed);
    // Unlike the termios value above, this is the plain rate: 57600 where one was set, otherwise
    // what baudRateFor() gives for the same text.
    QCOMPARE(io->openedBaudRate(), set > 0 ? set : IoHandler::baudRateFor(portText));
    QVERIFY(io->closePort());
}

void TestIoHandler::pingRequestWrittenOnOpen()
{
    QVERIFY(open());
    // Start byte fe, LEN 00, CMD 21 01, then the checksum, which is the XOR of the bytes after the
    // start byte: 00 ^ 21 ^ 01 = 20.
    QTRY_COMPARE(dongle->received(), QByteArray::fromHex("fe00210120"));
    QVERIFY(io->closePort());
    // With nothing left open, a second close returns false.
    QVERIFY(!io->closePort());
}

void TestIoHandler::pingNotWritten_data()
{
    QTest::addColumn<bool>("withPresenter");
    QTest::newRow("through the window's presenter") << true;
    QTest::newRow("to its logging category without one") << false;
}

void TestIoHandler::pingNotWritten()
{
    QFETCH(bool, withPresenter);

    // Suspend the slave's output (as an XOFF would) from a second descriptor, opened before the
    // handler's exclusive open, so the ping cannot be written.
    const int slave = ::open(QFile::encodeName(dongle->portPath()).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    QCOMPARE(::tcflow(slave, TCOOFF), 0);

    QStringList warnings;
    if (withPresenter) {
        // Installed before the open, because the ping is sent, and its failure reported, during
        // the open itself.
        io->setWarningPresenter(
            [&warnings](const QString &title, const QString &text) { warnings << title << text; });
    }
    MessageLog messages;
    QVERIFY(open());
    // The capture goes on; the missing answer is reported by the ping check.
    if (withPresenter)
        QTRY_COMPARE(owner->events, QStringList {"noPingResponse"});
    const QString title = QStringLiteral("Ping");
    const QString text = QStringLiteral("Not able to send Ping\nCheck that dongle is connected.");
    // In the row without a presenter no event loop has run since open(), so the message must have
    // been logged before open() returned.
    const QStringList logged = messages.messages(QStringLiteral("kelvaro.dongle"));
    if (withPresenter) {
        QCOMPARE(warnings, QStringList({title, text}));
        QCOMPARE(logged, QStringList());
    } else {
        QCOMPARE(logged, QStringList {title + QStringLiteral(": ") + text});
    }
    // Read while the slave's output is still suspended: no part of the request may have reached
    // the master.
    QCOMPARE(dongle->received(), QByteArray());

    ::tcflow(slave, TCOON);
    ::close(slave);
    QVERIFY(io->closePort());
}

void TestIoHandler::pingCheck_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("answered at once") << PingResponse64 << 0 << QStringList {"pingReceived"};
    QTest::newRow("unanswered") << QByteArray() << 0 << QStringList {"noPingResponse"};
    // 1500 ms lies past the 1000 ms check, so both signals come: first the missing answer is
    // reported, then the late one is still accepted.
    QTest::newRow("answered after 1500 ms")
        << PingResponse64 << 1500 << QStringList {"noPingResponse", "pingReceived"};
}

void TestIoHandler::pingCheck()
{
    QFETCH(QByteArray, response);
    QFETCH(int, delayMs);
    QFETCH(QStringList, events);

    // An empty response makes the row without an answer. The script is set before the open, which
    // sends the request at once.
    dongle->answerPings(response, delayMs);
    QVERIFY(open());
    // Started after the handler's own 1000 ms check, so it fires after it.
    bool checkDone = false;
    QTimer::singleShot(1000, this, [&checkDone] { checkDone = true; });
    // The events are compared only after the check's time has passed. Compared earlier, the row
    // answered at once would pass even if a false noPingResponse followed.
    QTRY_VERIFY(checkDone);
    QTRY_COMPARE(owner->events, events);

    // Only lower bounds are tested, as a busy machine can deliver a signal late but must not
    // deliver it early.
    for (int i = 0; i < events.size(); ++i) {
        if (events.at(i) == QLatin1String("noPingResponse"))
            QVERIFY(owner->eventTimes.at(i) >= 1000);
        else
            QVERIFY(owner->eventTimes.at(i) >= delayMs);
    }
    // One open sends one request; a missing answer does not lead to another.
    QCOMPARE(dongle->pingRequests(), 1);
    if (!response.isEmpty())
        QCOMPARE(model->profile().code, 64);
}

void TestIoHandler::pingCheckBelongsToItsOpen_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("closed before the check") << false << QStringList {};
    QTest::newRow("closed and opened again: one verdict, the second open's")
        << true << QStringList {"noPingResponse"};
}

// A dongle pulled out (or a Pause) within the first second: the late check of that open must
// not report a missing answer over the state the window shows by then.
void TestIoHandler::pingCheckBelongsToItsOpen()
{
    QFETCH(bool, reopen);
    QFETCH(QStringList, events);

    QVERIFY(open());
    // The close comes at about 200 ms, while the first check is due at 1000 ms and that of a
    // second open at about 1200 ms. The wait below ends near 1700 ms, after both.
    QTest::qWait(200);
    QVERIFY(io->closePort());
    if (reopen)
        QVERIFY(open());
    // Past both opens' checks.
    QTest::qWait(1500);
    QCOMPARE(owner->events, events);
}

void TestIoHandler::pingResponseProfile_data()
{
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<int>("code");
    QTest::newRow("64") << PingResponse64 << 64;
    QTest::newRow("57") << QByteArray::fromHex("0261013900") << 57;
    // The code's second byte is the high one: 00 01 is 0x0100, or 256. Reading only the first
    // byte, or swapping the two, would give 0 or 1.
    QTest::newRow("high byte gives 256") << QByteArray::fromHex("0261010001") << 256;
    QTest::newRow("LEN 1 reads the missing byte as 0") << QByteArray::fromHex("01610141") << 65;
    QTest::newRow("LEN 0 reads both bytes as 0") << QByteArray::fromHex("006101") << 0;
}

void TestIoHandler::pingResponseProfile()
{
    QFETCH(QByteArray, response);
    QFETCH(int, code);

    // No row expects 99, so the final comparison shows that the response wrote the profile, also
    // where the expected code is 0.
    model->setProfile(99);
    QVERIFY(open());
    // Ping responses are taken whenever they come, also unasked.
    dongle->sendPacket(response);
    QTRY_COMPARE(owner->events, QStringList {"pingReceived"});
    QCOMPARE(model->profile().code, code);
}

void TestIoHandler::unknownMessagesAreLogged_data()
{
    QTest::addColumn<QByteArray>("packet");
    // Each row is close to a known message but differs in its CMD: 61 02 instead of 61 01, 87 46
    // instead of 46 87, and the request 21 01 that the monitor itself sends.
    QTest::newRow("ping response with CMD1 02") << QByteArray::fromHex("006102");
    QTest::newRow("data indication, CMD bytes swapped")
        << QByteArray::fromHex("0a8746 0100 00000000 15 1e 0000");
    QTest::newRow("ping request from the dongle") << QByteArray::fromHex("002101");
}

void TestIoHandler::unknownMessagesAreLogged()
{
    QFETCH(QByteArray, packet);

    LogHandler log;
    const QString path = dir->filePath(QStringLiteral("capture.log"));
    QVERIFY(log.startLogging(path));
    dispatcher->setLogHandler(&log);
    QSignalSpy unknown(dispatcher.get(), &PacketDispatcher::unknownMessage);
    QVERIFY(open());
    dongle->sendPacket(packet);
    QTRY_COMPARE(unknown.count(), 1);

    const QStringList lines = readLines(path);
    // One line is the start comment and the other the packet. The first nine characters of a
    // packet line are the time and a space, as in "10:00:00 ", and each byte is followed by a
    // space, the last one too.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1).mid(9), QString::fromLatin1(packet.toHex(' ') + ' '));
    // One node is what the model holds with no report handled, so the unknown packet has added
    // none.
    QCOMPARE(model->nodeCount(), 1);
    QVERIFY(owner->events.isEmpty());
}

void TestIoHandler::dataIndicationReachesNodeTable()
{
    dongle->answerPings(PingResponse64);
    QVERIFY(open());
    // Reports are held back until a ping response has come, so the answer is awaited before the
    // times around the report are taken.
    QTRY_COMPARE(owner->events, QStringList {"pingReceived"});
    const QDateTime before = QDateTime::currentDateTime();
    dongle->sendPacket(Report);
    QTRY_COMPARE(owner->events, QStringList({"pingReceived", "dataReceived"}));
    const QDateTime after = QDateTime::currentDateTime();

    const NodeRecord *record = model->node(1);
    QVERIFY(record);
    QCOMPARE(record->temperature, quint8(21));
    QCOMPARE(record->voltage, quint8(30));
    // Stamped with its date when handled, to the millisecond, not when the file or capture began.
    QVERIFY(record->lastSeen >= before && record->lastSeen <= after);
}

void TestIoHandler::reportsWaitForPingResponse_data()
{
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QStringList>("events");

    // In both rows the dongle sends two reports. They lead to dataReceived only after
    // pingReceived, and to no dataReceived at all if the answer stays away.
    QTest::newRow("answered after two reports")
        << true << QStringList {"pingReceived", "dataReceived", "dataReceived"};
    QTest::newRow("never answered") << false << QStringList {"noPingResponse"};
}

void TestIoHandler::reportsWaitForPingResponse()
{
    QFETCH(bool, answered);
    QFETCH(QStringList, events);

    // A dongle that kept sending while the monitor was away: reports come before the answer.
    // 0x1435 names parent 0x0005, which only the PRO profile reads; tree addressing would put
    // it under 0x0001 instead.
    const QByteArray child = QByteArray::fromHex("0a4687 3514 00000000 15 1e 0500");
    // Its temperature is 0x16 where the child's is 0x15, so the check at the end can tell that the
    // parent's values come from its own report.
    const QByteArray parent = QByteArray::fromHex("0a4687 0500 00000000 16 1e 0000");
    LogHandler log;
    const QString path = dir->filePath(QStringLiteral("capture.log"));
    QVERIFY(log.startLogging(path));
    dispatcher->setLogHandler(&log);
    // The 300 ms delay leaves time for both reports to be sent ahead of the answer. Its bytes 41
    // 00 give profile code 65.
    if (answered)
        dongle->answerPings(QByteArray::fromHex("0261014100"), 300);
    QVERIFY(open());
    dongle->sendPacket(child);
    dongle->sendPacket(parent);
    QTRY_COMPARE_WITH_TIMEOUT(owner->events, events, 3000);
    QVERIFY(io->closePort());
    log.stopLogging();

    // Logged as they came, before the response.
    QStringList logged = readLines(path).mid(1, answered ? 3 : 2);
    // Cuts off the time and the space after it, since the clock's value cannot be known
    // beforehand.
    for (QString &line : logged)
        line = line.mid(9);
    QStringList expected {QString::fromLatin1(child.toHex(' ') + ' '),
                          QString::fromLatin1(parent.toHex(' ') + ' ')};
    if (answered)
        expected << QStringLiteral("02 61 01 41 00 ");
    QCOMPARE(logged, expected);

    // Reports without an answer stay in the log only. Closing the port does not pass them on to
    // the model either, which keeps its single node.
    if (!answered) {
        QCOMPARE(model->nodeCount(), 1);
        return;
    }
    // Handled in arrival order under the response's profile: the child first, under a
    // placeholder for its parent, which the parent's own report then fills in.
    const NodeRecord *record = model->node(0x1435);
    QVERIFY(record);
    QCOMPARE(record->shortAddress, 0x1435);
    QCOMPARE(record->parentAddress, 0x0005);
    // Depth 2 shows that the child hangs below 0x0005 and not directly below the sink.
    QCOMPARE(record->depth, 2);
    record = model->node(0x0005);
    QVERIFY(record);
    QCOMPARE(record->shortAddress, 0x0005);
    QCOMPARE(record->nodeType, int(Router));
    QCOMPARE(int(record->temperature), 0x16);
    // The sink, 0x0005 and 0x1435: the parent's report reused the placeholder, as a second record
    // would make four.
    QCOMPARE(model->nodeCount(), 3);
}

void TestIoHandler::captureWritesExactLog()
{
    LogHandler log;
    const QString path = dir->filePath(QStringLiteral("capture.log"));
    QVERIFY(log.startLogging(path));
    dispatcher->setLogHandler(&log);
    // Lets record() count the log's lines at every signal from here on.
    owner->logPath = path;
    dongle->answerPings(PingResponse64);
    QVERIFY(open());
    QTRY_COMPARE(owner->events, QStringList {"pingReceived"});
    dongle->sendPacket(Report);
    QTRY_COMPARE(owner->events, QStringList({"pingReceived", "dataReceived"}));
    // An unknown packet raises none of the signals the owner records, so a spy is needed to know
    // when it has been handled.
    QSignalSpy unknown(dispatcher.get(), &PacketDispatcher::unknownMessage);
    dongle->sendPacket(QByteArray::fromHex("00fe0a"));
    QTRY_COMPARE(unknown.count(), 1);
    QVERIFY(io->closePort());
    log.stopLogging();

    // The window's slots ran before their packet's line was written.
    QCOMPARE(owner->logLinesSeen, QList<int>({1, 2}));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Anchored at both ends, so no extra line can slip in. The date comment comes once, ahead of
    // the first packet, and packet lines start at LEN, without the start byte or checksum.
    const QRegularExpression format(
        QStringLiteral("^# Logging started: \\S+ \\S+ \\d{1,2} \\d\\d:\\d\\d:\\d\\d \\d{4}\\n"
                       "# Date: \\d{4}-\\d\\d-\\d\\d [+-]\\d{4}\\n"
                       "\\d\\d:\\d\\d:\\d\\d 02 61 01 40 00 \\n"
                       "\\d\\d:\\d\\d:\\d\\d 0a 46 87 01 00 00 00 00 00 15 1e 00 00 \\n"
                       "\\d\\d:\\d\\d:\\d\\d 00 fe 0a \\n"
                       "# Logging stopped: \\S+ \\S+ \\d{1,2} \\d\\d:\\d\\d:\\d\\d \\d{4}\\n$"));
    QVERIFY2(format.match(QString::fromLatin1(bytes)).hasMatch(), bytes.constData());
}

void TestIoHandler::emptyQueueLogsNothing()
{
    LogHandler log;
    const QString path = dir->filePath(QStringLiteral("capture.log"));
    QVERIFY(log.startLogging(path));
    dispatcher->setLogHandler(&log);
    QSignalSpy empty(dispatcher.get(), &PacketDispatcher::emptyPacket);
    // Called directly with no port opened, so the queue is empty. That is announced by
    // emptyPacket, and the log keeps just its start comment.
    io->handlePacket();
    QCOMPARE(empty.count(), 1);
    QCOMPARE(readLines(path).size(), 1);
}

void TestIoHandler::packetsQueuedAtCloseAreLogged()
{
    LogHandler log;
    const QString path = dir->filePath(QStringLiteral("capture.log"));
    QVERIFY(log.startLogging(path));
    dispatcher->setLogHandler(&log);
    QVERIFY(open());
    // Packets with LEN 01, CMD 01 01 and the loop's number as the one data byte, so the log can be
    // checked for order as well as count.
    for (int i = 0; i < 5; ++i)
        dongle->sendPacket(QByteArray::fromHex("0101010" + QByteArray::number(i)));
    // The GUI thread must not run its event loop here: the reader queues the packets while
    // their handlePacket() calls wait, as when a stop comes in the middle of a burst.
    QThread::msleep(400);
    // The queued packets must be logged before closePort() returns, because the log is stopped on
    // the next line.
    QVERIFY(io->closePort());
    log.stopLogging();

    const QStringList lines = readLines(path);
    // The start comment, five packets and the stop comment make seven.
    QVERIFY2(lines.size() == 7, qPrintable(lines.join(QLatin1Char('|'))));
    for (int i = 0; i < 5; ++i)
        QVERIFY2(lines.at(1 + i).endsWith(QStringLiteral(" 01 01 01 0%1 ").arg(i)),
                 qPrintable(lines.at(1 + i)));
    QVERIFY(lines.last().startsWith(QStringLiteral("# Logging stopped: ")));

    // The calls queued for those packets find nothing left, and log nothing.
    QSignalSpy empty(dispatcher.get(), &PacketDispatcher::emptyPacket);
    // The event loop first runs here, and each of the five waiting calls reports an empty queue.
    QTRY_COMPARE(empty.count(), 5);
    QCOMPARE(readLines(path).size(), 7);
}

void TestIoHandler::headlessOwnerAndGarbage()
{
    // Makes the test fail on Qt's warnings about a connection or slot, which a handler with no
    // owner must not cause.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("connect|slot")));
    // Nothing watches the handler.
    io = std::make_unique<IoHandler>(dispatcher.get());
    QSignalSpy pinged(dispatcher.get(), &PacketDispatcher::pingReceived);
    QSignalSpy data(dispatcher.get(), &PacketDispatcher::dataReceived);
    QVERIFY(io->openPort(dongle->portPath(), QString()));

    // Noise, a frame with a bad FCS, a start byte announcing 255 bytes that never come.
    QByteArray garbage = QByteArray::fromHex("00ff13fe0261014000aa");
    // As 37 is odd, the low byte of i * 37 + 11 takes every value within 256 steps, the start byte
    // fe among them. The noise is the same on each run.
    for (int i = 0; i < 300; ++i)
        garbage += char(i * 37 + 11);
    // The announced length would swallow the two good packets sent next, so the reader must find
    // its way back to them.
    dongle->sendBytes(garbage + QByteArray::fromHex("feff"));
    dongle->sendPacket(PingResponse64);
    dongle->sendPacket(Report);
    QTRY_COMPARE(data.count(), 1);
    QVERIFY(pinged.count() >= 1);
    QCOMPARE(model->profile().code, 64);
    QVERIFY(io->closePort());
}

void TestIoHandler::vanishedPortFailsQuietly()
{
    // Copied first, since the dongle that knows the path is deleted on the next line.
    const QString path = dongle->portPath();
    dongle.reset();
    QVERIFY(!io->openPort(path, QString()));
    QVERIFY(!io->openPort(QStringLiteral("ttyNoSuchPort"), QString()));
    bool checkDone = false;
    QTimer::singleShot(1000, this, [&checkDone] { checkDone = true; });
    QTRY_VERIFY(checkDone);
    // No ping was sent, so no ping check follows a failed open.
    QVERIFY(owner->events.isEmpty());
    QVERIFY(!io->closePort());
}

void TestIoHandler::unpluggedDuringCapture()
{
    dongle->answerPings(PingResponse64);
    QVERIFY(open());
    QTRY_COMPARE(owner->events, QStringList {"pingReceived"});
    dongle->unplug();
    QElapsedTimer closing;
    closing.start();
    // The close still returns true, as the handler held the port open although the device had
    // gone. The limit below catches a close that hangs on the dead port.
    QVERIFY(io->closePort());
    QVERIFY(closing.elapsed() < 5000);
}

void TestIoHandler::missingLogFolder()
{
    LogHandler log;
    // The log cannot be opened, yet the handler is still passed to the dispatcher: packets must go
    // on reaching the model and the window, and no folder or file may appear.
    QVERIFY(!log.startLogging(dir->filePath(QStringLiteral("no-such-folder/capture.log"))));
    dispatcher->setLogHandler(&log);
    dongle->answerPings(PingResponse64);
    QVERIFY(open());
    dongle->sendPacket(Report);
    QTRY_COMPARE(owner->events, QStringList({"pingReceived", "dataReceived"}));
    QVERIFY(QDir(dir->path()).isEmpty());
}

void TestIoHandler::refreshReplacesPortList()
{
    const QString name = dongle->portPath();
    ComPort::setExtraPorts({dongle->portPath()});
    // The list must hold the port exactly once after a refresh, and no longer hold it when a
    // second refresh follows its removal.
    QVERIFY(io->refreshPortList());
    QCOMPARE(io->portList().filter(name).size(), 1);

    ComPort::setExtraPorts({});
    QVERIFY(io->refreshPortList());
    QCOMPARE(io->portList().filter(name).size(), 0);
}

QTEST_GUILESS_MAIN(TestIoHandler)
#include "tst_iohandler.moc"
