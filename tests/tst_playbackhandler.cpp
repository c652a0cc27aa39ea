/*
 * Plays small written logs through a real playback handler, dispatcher and network model, and
 * checks which packets come out, when, with what time stamps, and what the node table holds
 * afterwards. A test writes its log with writeLog() and starts it with play(); packets then go
 * from the handler through the dispatcher into the model, while the Owner notes the resulting
 * signals and their times. Playback runs beside the test, so results are polled with the QTRY
 * macros, and wait() followed by processEvents() brings out signals still queued. init() and
 * cleanup() rebuild the objects for each data row, so speed, pause and profile do not carry over.
 */
#include "dongle/logline.h"
#include "dongle/logreplay.h"
#include "dongle/packetdispatcher.h"
#include "dongle/playbackhandler.h"
#include "dongle/playbackpacer.h"
#include "fixtures/tablefixture.h"
#include "network/networkmodel.h"
#include "network/noderecord.h"
#include "network/nodetable.h"
#include "support/messagelog.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// Stands in for the main window: records the handler's signals in the order they come, and
// answers playbackStopped() with another stop request as the window does. GUI thread.
class Owner : public QObject
{
    Q_OBJECT
public:
    // Takes the address of the test's handler pointer, not the handler itself, because init()
    // creates the owner first. The pointer is read when a stop arrives, by which time it is set.
    explicit Owner(PlaybackHandler **handler)
        : handler(handler)
    {
        clock.start();
    }

    QStringList events;
    // Runs parallel to events: eventTimes[i] is the moment of events[i], in milliseconds on clock.
    QList<qint64> eventTimes;
    // Counts deliveries of playbackStopped(). Clearing the lists does not reset it, so a test that
    // plays twice compares with an earlier reading, or expects one stop for both runs together.
    int stops = 0;

    // Appends to both lists together. A test that clears just one of them can no longer match
    // times to events by index.
    void note(const QString &event)
    {
        events << event;
        eventTimes << clock.elapsed();
    }
    // With this as the context object, Qt runs the slots in the owner's thread: a signal emitted
    // from another thread is queued and noted when the test next handles events, while one emitted
    // in the test's own thread is noted at once.
    void watch(PacketDispatcher *dispatcher, PlaybackHandler *playback)
    {
        connect(dispatcher, &PacketDispatcher::dataReceived, this, [this] { note("data"); });
        connect(dispatcher, &PacketDispatcher::pingReceived, this, [this] { note("ping"); });
        connect(dispatcher, &PacketDispatcher::unknownMessage, this, [this] { note("unknown"); });
        connect(dispatcher, &PacketDispatcher::emptyPacket, this, [this] { note("empty"); });
        connect(playback, &PlaybackHandler::noPingResponse, this, [this] { note("no ping"); });
        connect(playback, &PlaybackHandler::playbackStopped, this, &Owner::stopPlayback);
    }
    // Leaves out the stop entries, so a test can compare packets whether or not the end of
    // playback has been delivered yet. "no ping" entries stay in.
    QStringList packetEvents() const
    {
        QStringList packets = events;
        packets.removeAll("stopped");
        return packets;
    }

    // Restarted by play(), so noted times count from the start of the latest playback.
    QElapsedTimer clock;

    void stopPlayback()
    {
        // The stop is counted and noted before the next request goes out. That request must not
        // bring a second playbackStopped(): tests handle the remaining events and then expect the
        // count to be unchanged.
        ++stops;
        note("stopped");
        (*handler)->stop();
    }

private:
    PlaybackHandler **handler;
};

class TestPlaybackHandler : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void playsFile_data();
    void playsFile();
    void stampsRecordsWithTheirLoggedTime_data();
    void stampsRecordsWithTheirLoggedTime();
    void extraByteFieldsIgnored();
    void waitsTheLoggedGaps();
    void stopCutsLongWaitShort();
    void nextPlaybackWaitsInFullAfterStops_data();
    void nextPlaybackWaitsInFullAfterStops();
    void profileForReportsAhead_data();
    void profileForReportsAhead();
    void playRightAfterStop_data();
    void playRightAfterStop();
    void packetWithoutBytesGivesEmptyPacket();
    void checkPingReportsMissingPing();
    void tracesTimeFieldsThroughItsCategory();
    void speedScalesTheLoggedGaps_data();
    void speedScalesTheLoggedGaps();
    void stepsThroughAPausedLog();
    void seekShowsTheTableOfAFreshReplay();

private:
    QString writeLog(const QByteArray &content);
    void play(const QString &file);

    QTemporaryDir dir;
    // Goes on counting across tests, giving play1.log, play2.log and so on, so no log overwrites
    // an earlier one in the shared directory.
    int fileCount = 0;
    PlaybackHandler *handler = nullptr;
    Owner *owner = nullptr;
    NetworkModel *model = nullptr;
    PacketDispatcher *dispatcher = nullptr;
    const NodeRecord *recordOf(int address) const { return model->node(quint16(address)); }
};

namespace {
// Dates the stretch that follows it: the stamping test expects packets after this line to lie on
// the day named here. Changing the date means changing the expected stamps too.
const QByteArray StartLine = "# Logging started: Tue Dec 15 10:00:00 2026\n";
const QByteArray StopLine = "# Logging stopped: Tue Dec 15 10:09:00 2026\n";
// The byte text is LEN, two command bytes, then LEN bytes of payload. Here LEN is 02 and the
// payload 40 00 is the profile, low byte first: 0x0040 = 64. The blank at the end lets a test
// append more fields.
const QByteArray Ping64 = "02 61 01 40 00 ";
// LEN 00 makes a complete packet of three bytes without payload. It leaves the model's profile
// alone, which suits tests that look at timing.
const QByteArray Unknown0101 = "00 01 01 ";
const QByteArray Ping65 = "02 61 01 41 00 ";

// A data indication from address, in the log's byte text.
QByteArray reportText(int address, int temperature = 21, int voltage = 33)
{
    // LEN 08 covers the address, low byte first, four zero bytes, temperature and voltage. For
    // address 5182 = 0x143E the text begins 08 46 87 3e 14, and the default 21 and 33 appear as 15
    // and 21.
    return QString::asprintf("08 46 87 %02x %02x 00 00 00 00 %02x %02x ", address & 0xFF,
                             address >> 8, temperature, voltage)
        .toLatin1();
}

// What a table shows of every node, in table order, for comparing two tables.
QStringList tableText(const NodeTable &table)
{
    // Rows follow the table index, so two tables compare equal only if their order matches as well
    // as their values. The ISO form ends at whole seconds, as the log's time fields do.
    QStringList rows;
    for (int i = 0; i < table.count(); ++i) {
        const NodeRecord *r = table.at(i);
        rows << QStringLiteral("%1 parent %2 depth %3 type %4 t %5 v %6 seen %7")
                    .arg(r->shortAddress)
                    .arg(r->parentAddress)
                    .arg(r->depth)
                    .arg(r->nodeType)
                    .arg(r->temperature)
                    .arg(r->voltage)
                    .arg(r->lastSeen.toString(Qt::ISODate));
    }
    return rows;
}

// A data indication that carries a reported parent, read only under the PRO profiles.
QByteArray proReportText(int address, int parent)
{
    // LEN is 0a, two more than in reportText(), to take in the parent's two bytes at the end. A
    // parent of 0x0005 is written 05 00.
    return QString::asprintf("0a 46 87 %02x %02x 00 00 00 00 15 1e %02x %02x ", address & 0xFF,
                             address >> 8, parent & 0xFF, parent >> 8)
        .toLatin1();
}

} // namespace

void TestPlaybackHandler::init()
{
    // Qt Test calls init() before each test function and each data row. The order follows the
    // constructors: the dispatcher needs the model, the handler needs the dispatcher, and watch()
    // needs both emitters to exist.
    model = new NetworkModel;
    dispatcher = new PacketDispatcher(model);
    owner = new Owner(&handler);
    handler = new PlaybackHandler(dispatcher);
    owner->watch(dispatcher, handler);
}

void TestPlaybackHandler::cleanup()
{
    // The handler goes first, while the dispatcher it plays into and the owner that listens still
    // exist; the model goes last because the dispatcher was built on it. Setting the pointers to
    // null keeps a stale one from being used before the next init().
    delete handler;
    handler = nullptr;
    delete owner;
    owner = nullptr;
    delete dispatcher;
    dispatcher = nullptr;
    delete model;
    model = nullptr;
}

QString TestPlaybackHandler::writeLog(const QByteArray &content)
{
    // A failed open or a short write ends the whole run through qFatal(), since later results
    // would mean nothing. The file is closed when this function returns, so its content is on disk
    // before playback opens it.
    const QString path = dir.filePath(QStringLiteral("play%1.log").arg(++fileCount));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestPlaybackHandler::play(const QString &file)
{
    // The logs must be set before start(), and the clock is restarted just before it, so that
    // noted times include the wait before the first packet.
    handler->setLogs(LogSet(file));
    owner->clock.restart();
    handler->start();
}

void TestPlaybackHandler::playsFile_data()
{
    // A content of "-" stands for a file that does not exist. The profile column is the code the
    // model ends with, 0 where no ping response was played, and skipped counts lines without a
    // complete packet.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("skipped");

    // Comment lines are neither packets nor skipped lines, so both counts stay at nothing, and
    // playback still has to report its end.
    QTest::newRow("only comment lines") << StartLine + StopLine << QStringList {} << 0 << 0;
    QTest::newRow("missing file") << QByteArray("-") << QStringList {} << 0 << 0;
    QTest::newRow("ping response sets profile 64")
        << StartLine + "10:00:00 " + Ping64 + "\n" + StopLine << QStringList {"ping"} << 64 << 0;
    QTest::newRow("command 0x0101 is unknown") << StartLine + "10:00:00 " + Unknown0101 + "\n"
                                               << QStringList {"unknown"} << 0 << 0;
    // The end of the file has to finish playback just as a stop line does, without losing the last
    // packet.
    QTest::newRow("last packet line without stop line")
        << StartLine + "10:00:00 " + Ping64 + "\n10:00:00 " + reportText(1) + "\n"
        << QStringList {"ping", "data"} << 64 << 0;
    QTest::newRow("last line without line end")
        << StartLine + "10:00:00 " + Unknown0101 + "\n10:00:00 " + Ping64
        << QStringList {"unknown", "ping"} << 64 << 0;
    QTest::newRow("CR LF line ends") << "# Logging started\r\n10:00:00 " + Ping64 + "\r\n10:00:00 "
            + reportText(1) + "\r\n# Logging stopped\r\n"
                                     << QStringList {"ping", "data"} << 64 << 0;
    // The second stretch begins an hour earlier by the clock than the first. The row passes only
    // if that step is not waited out as 23 hours, because the QTRY macros give up after five
    // seconds by default.
    QTest::newRow("two stretches with comments between")
        << StartLine + "10:00:00 " + Unknown0101 + "\n" + StopLine + "# note\n" + StartLine
            + "09:00:00 " + Ping64 + "\n" + StopLine
        << QStringList {"unknown", "ping"} << 64 << 0;
    // Three lines are skipped: the blank one, the one with just a time, and a ping response cut to
    // its first 11 characters, "02 61 01 40". Its LEN of 02 calls for five bytes and four are
    // there.
    QTest::newRow("empty, time-only and truncated lines skipped")
        << "\n10:00:00\n10:00:00 " + Ping64.left(11) + "\n10:00:00 " + Unknown0101 + "\n"
        << QStringList {"unknown"} << 0 << 3;
}

void TestPlaybackHandler::playsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, events);
    QFETCH(int, profile);
    QFETCH(int, skipped);

    play(content == "-" ? dir.filePath("no such.log") : writeLog(content));
    QTRY_COMPARE(owner->stops, 1);
    QTRY_COMPARE(owner->packetEvents(), events);
    // Once the thread has ended nothing new can be emitted, so handling the queued events now
    // shows whether the owner's own stop request led to a second end. The last entry being
    // "stopped" proves that no packet was delivered after it.
    QVERIFY(handler->wait(2000));
    QCoreApplication::processEvents();
    QCOMPARE(owner->stops, 1);
    QCOMPARE(owner->events.last(), QStringLiteral("stopped"));
    QCOMPARE(model->profile().code, profile);
    QCOMPARE(handler->skippedLines(), skipped);
}

void TestPlaybackHandler::stampsRecordsWithTheirLoggedTime_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<int>>("addresses");
    QTest::addColumn<QList<QDateTime>>("stamps");

    // Lines without any date lie on the day they are played, past midnight on the next.
    const QDate today = QDate::currentDate();
    const QDate started(2026, 12, 15);
    // Builds a stamp with a fixed offset from UTC in seconds, so the expected value does not
    // depend on the time zone of the machine running the test.
    const auto at = [](const QDate &day, const QTime &time, int offset) {
        return QDateTime(day, time, Qt::OffsetFromUTC, offset);
    };
    QTest::newRow("new node stamped with its line") << "10:15:02 " + reportText(1)
            + "\n" << QList<int> {1} << QList<QDateTime> {QDateTime(today, QTime(10, 15, 2))};
    QTest::newRow("lines queued back to back across midnight keep their own stamps")
        << "23:59:59 " + reportText(1) + "\n00:00:01 " + reportText(5182) + "\n"
        << QList<int> {1, 5182}
        << QList<QDateTime> {QDateTime(today, QTime(23, 59, 59)),
                             QDateTime(today.addDays(1), QTime(0, 0, 1))};
    // A step back of one second is not a change of day: 10:15:01 after 10:15:02 keeps the date,
    // and the record takes the earlier stamp because its line came later.
    QTest::newRow("a later report of a known node takes its own stamp")
        << "10:15:02 " + reportText(1, 20) + "\n10:15:01 " + reportText(1, 22) + "\n"
        << QList<int> {1} << QList<QDateTime> {QDateTime(today, QTime(10, 15, 1))};
    QTest::newRow("old log: the start line dates its stretch, an hour back is the next day")
        << StartLine + "23:59:58 " + reportText(1) + "\n00:00:03 " + reportText(5182) + "\n"
        << QList<int> {1, 5182}
        << QList<QDateTime> {QDateTime(started, QTime(23, 59, 58)),
                             QDateTime(started.addDays(1), QTime(0, 0, 3))};
    // 02:59:59 at +0200 is 00:59:59 UTC and 02:00:01 at +0100 is 01:00:01 UTC, so the packets lie
    // two seconds apart although the local clock goes back by almost an hour.
    QTest::newRow("date comments: the autumn change keeps the local times and their offsets")
        << StartLine + "# Date: 2026-10-25 +0200\n02:59:59 " + reportText(1)
            + "\n# Date: 2026-10-25 +0100\n02:00:01 " + reportText(5182) + "\n"
        << QList<int> {1, 5182}
        << QList<QDateTime> {at(QDate(2026, 10, 25), QTime(2, 59, 59), 7200),
                             at(QDate(2026, 10, 25), QTime(2, 0, 1), 3600)};
}

void TestPlaybackHandler::stampsRecordsWithTheirLoggedTime()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<int>, addresses);
    QFETCH(QList<QDateTime>, stamps);

    play(writeLog(content));
    QTRY_COMPARE(owner->stops, 1);
    // The difference is the number of packet lines: each line ends in one newline and each comment
    // line has one '#'. The row with the date comments has 5 newlines and 3 '#', which leaves 2
    // packets. New rows must keep to this form.
    QTRY_COMPARE(owner->packetEvents().size(), content.count('\n') - content.count('#'));
    for (int i = 0; i < addresses.size(); ++i) {
        const NodeRecord *record = recordOf(addresses[i]);
        QVERIFY2(record, qPrintable(QString::number(addresses[i])));
        // QDateTime compares instants, so equal moments written with different offsets would pass
        // here. The next two checks pin down the local time and the offset as well.
        QCOMPARE(record->lastSeen, stamps[i]);
        QCOMPARE(record->lastSeen.time(), stamps[i].time());
        QCOMPARE(record->lastSeen.offsetFromUtc(), stamps[i].offsetFromUtc());
    }
}

void TestPlaybackHandler::extraByteFieldsIgnored()
{
    // Under profile 64 the two fields past LEN + 3 would be read as the reported parent.
    play(writeLog("10:00:00 " + Ping64 + "\n10:00:00 " + reportText(0x1234) + "05 00 \n"));
    QTRY_COMPARE(owner->packetEvents(), (QStringList {"ping", "data"}));
    const NodeRecord *record = recordOf(0x1234);
    QVERIFY(record);
    // LEN 08 ends the packet after eleven bytes. Had the appended 05 00 been taken in, the
    // reported parent would be 5 here.
    QCOMPARE(record->reportedParent, quint16(0));
    QCOMPARE(record->parentAddress, 0);
    QCOMPARE(record->depth, 1);
}

void TestPlaybackHandler::waitsTheLoggedGaps()
{
    // The first two packets share a second and must follow each other without a wait. The comment
    // between the second and third must not break the two-second gap.
    play(writeLog(StartLine + "10:00:00 " + Unknown0101 + "\n10:00:00 " + Unknown0101 + "\n"
                  + "# comments take no part in the timing\n10:00:02 " + Unknown0101 + "\n"));
    QTRY_COMPARE_WITH_TIMEOUT(owner->stops, 1, 10000);
    QCOMPARE(owner->packetEvents(), (QStringList {"unknown", "unknown", "unknown"}));
    const QList<qint64> times = owner->eventTimes;
    // The bounds leave room for a busy machine: the first two packets must be out within a second,
    // and the logged 2000 ms may measure 1900 to 3499.
    QVERIFY2(times[1] < 1000, qPrintable(QString::number(times[1])));
    const qint64 gap = times[2] - times[1];
    QVERIFY2(gap >= 1900 && gap < 3500, qPrintable(QString::number(gap)));
}

void TestPlaybackHandler::stopCutsLongWaitShort()
{
    play(writeLog("10:00:00 " + Unknown0101 + "\n10:01:00 " + Ping64 + "\n"));
    // Waiting for the first packet puts the handler into the one-minute gap before stop() is
    // called, so the test covers a wait that has to be interrupted.
    QTRY_COMPARE(owner->packetEvents(), QStringList {"unknown"});
    QElapsedTimer waited;
    waited.start();
    handler->stop();
    QTRY_COMPARE(owner->stops, 1);
    QVERIFY(handler->wait(2000));
    QVERIFY2(waited.elapsed() < 5000, qPrintable(QString::number(waited.elapsed())));
    QCoreApplication::processEvents();
    QCOMPARE(owner->stops, 1);
    QCOMPARE(owner->packetEvents(), QStringList {"unknown"});
    // The ping response after the gap must not slip out when the wait is cut short; it would have
    // set the profile to 64.
    QCOMPARE(model->profile().code, 0);
}

void TestPlaybackHandler::nextPlaybackWaitsInFullAfterStops_data()
{
    QTest::addColumn<bool>("stoppedRunFirst");
    QTest::addColumn<int>("idleStops");
    // Stop requests made while nothing plays must leave nothing behind that would cut short the
    // first wait of the next run.
    QTest::newRow("stops while nothing plays") << false << 5;
    QTest::newRow("after a run stopped by the user, and idle stops") << true << 3;
}

void TestPlaybackHandler::nextPlaybackWaitsInFullAfterStops()
{
    QFETCH(bool, stoppedRunFirst);
    QFETCH(int, idleStops);

    // Together with the owner's own request, sent when playbackStopped() arrives, the stopped run
    // receives four stops. Any that outlived the run would show up as a shortened gap below.
    if (stoppedRunFirst) {
        play(writeLog("10:00:00 " + Unknown0101 + "\n10:01:00 " + Unknown0101 + "\n"));
        QTRY_COMPARE(owner->packetEvents().size(), 1);
        // The window sends several stop requests when a playback ends by hand.
        for (int i = 0; i < 3; ++i)
            handler->stop();
        QTRY_COMPARE(owner->stops, 1);
        QVERIFY(handler->wait(2000));
    }
    for (int i = 0; i < idleStops; ++i)
        handler->stop(); // as captures starting and stopping do
    // Both lists are cleared so that index 0 is the first packet of the new run. The stop count
    // goes on, hence the earlier reading.
    owner->events.clear();
    owner->eventTimes.clear();
    const int stopsBefore = owner->stops;

    play(writeLog("10:00:00 " + Unknown0101 + "\n10:00:02 " + Unknown0101 + "\n"));
    QTRY_COMPARE_WITH_TIMEOUT(owner->stops, stopsBefore + 1, 10000);
    QCOMPARE(owner->packetEvents(), (QStringList {"unknown", "unknown"}));
    const qint64 gap = owner->eventTimes[1] - owner->eventTimes[0];
    QVERIFY2(gap >= 1900, qPrintable(QString::number(gap)));
}

void TestPlaybackHandler::profileForReportsAhead_data()
{
    QTest::addColumn<QByteArray>("earlierLog"); // played to its end first
    QTest::addColumn<int>("shownProfile"); // the program's last ping response; -1: none yet
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("parent");
    QTest::addColumn<int>("depth");

    // The report's address and its parent field disagree on purpose: tree addressing derives
    // parent 5182 from address 5183, while the PRO profiles take the field's 0x0005. The parent
    // found thus shows which profile was in force. The depth is 2 either way.
    const QByteArray report = "10:00:00 " + proReportText(5183, 0x0005) + "\n";
    QTest::newRow("reports before the response follow its profile")
        << QByteArray() << -1 << report + "10:00:00 " + Ping65 + "\n"
        << 0x0005 << 2;
    QTest::newRow("no response, the program last saw PRO: reported parents")
        << QByteArray() << 65 << report << 0x0005 << 2;
    QTest::newRow("no response, none seen yet: tree addressing")
        << QByteArray() << -1 << report << 5182 << 2;
    // The earlier log leaves 65 behind from a playback, then 57 arrives from the live line. The
    // report must follow 57, so a profile learned from a log must not carry over to the next one.
    QTest::newRow("no response, 57 shown after a PRO playback: tree addressing") << "10:00:00 "
            + Ping65 + "\n" << 57 << report << 5182 << 2;
    QTest::newRow("response first")
        << QByteArray() << -1 << "10:00:00 " + Ping65 + "\n" + report << 0x0005 << 2;
}

void TestPlaybackHandler::profileForReportsAhead()
{
    QFETCH(QByteArray, earlierLog);
    QFETCH(int, shownProfile);
    QFETCH(QByteArray, content);
    QFETCH(int, parent);
    QFETCH(int, depth);

    if (!earlierLog.isEmpty()) {
        play(writeLog(earlierLog));
        QTRY_COMPARE(owner->stops, 1);
        QVERIFY(handler->wait(2000));
        // Drops the nodes of the earlier log, so the record checked below can come only from the
        // second one.
        model->clear();
    }
    // The profile the program last saw comes from the live line, not from this playback.
    if (shownProfile >= 0)
        model->setProfile(quint16(shownProfile), NetworkModel::Feed::Live);
    const int stopsBefore = owner->stops;

    play(writeLog(content));
    QTRY_COMPARE(owner->stops, stopsBefore + 1);
    // The events were not cleared, so packets of both logs are counted. These logs hold no comment
    // lines, which makes each newline one packet.
    QTRY_COMPARE(owner->packetEvents().size(), content.count('\n') + earlierLog.count('\n'));
    const NodeRecord *record = recordOf(5183);
    QVERIFY(record);
    QCOMPARE(record->parentAddress, parent);
    QCOMPARE(record->depth, depth);
    QCOMPARE(TableFixture::tableProblem(model->table()), QString());
}

void TestPlaybackHandler::playRightAfterStop_data()
{
    QTest::addColumn<bool>("endedFirst");
    // The two rows differ in where the old run stands when play() is called: already finished with
    // its end signal undelivered, or possibly still on its way out.
    QTest::newRow("stopped run ended, its end still queued") << true;
    QTest::newRow("stopped run still finishing") << false;
}

void TestPlaybackHandler::playRightAfterStop()
{
    QFETCH(bool, endedFirst);

    play(writeLog("10:00:00 " + Unknown0101 + "\n10:01:00 " + Unknown0101 + "\n"));
    QTRY_COMPARE(owner->packetEvents().size(), 1);
    handler->stop();
    // No event is handled in between, as when Play follows Stop within milliseconds.
    if (endedFirst)
        QVERIFY(handler->wait(2000));
    // The stop count is left alone: the single stop expected below covers both runs. It must be
    // the new run's, because both of its packets have to be there when it comes.
    owner->events.clear();
    play(writeLog("10:00:00 " + Unknown0101 + "\n10:00:01 " + Unknown0101 + "\n"));

    // The stopped run's end must neither stop nor shorten the new one.
    QTRY_COMPARE_WITH_TIMEOUT(owner->stops, 1, 5000);
    QCOMPARE(owner->packetEvents(), (QStringList {"unknown", "unknown"}));
    QVERIFY(handler->wait(2000));
    QCoreApplication::processEvents();
    QCOMPARE(owner->stops, 1);
}

void TestPlaybackHandler::packetWithoutBytesGivesEmptyPacket()
{
    // dispatch() is called straight from the test's thread, so the signal reaches the owner before
    // the call returns and needs no polling.
    dispatcher->dispatch(QByteArray(), QDateTime::currentDateTime());
    QCOMPARE(owner->events, QStringList {"empty"});
}

void TestPlaybackHandler::checkPingReportsMissingPing()
{
    // With no ping response seen, checkPing() reports at once. After one has been played the same
    // call must stay silent, so the final list has a single "no ping" ahead of the "ping".
    handler->checkPing();
    QCOMPARE(owner->events, QStringList {"no ping"});
    play(writeLog("10:00:00 " + Ping64 + "\n"));
    QTRY_COMPARE(owner->stops, 1);
    handler->checkPing();
    QCOMPARE(owner->packetEvents(), (QStringList {"no ping", "ping"}));
}

void TestPlaybackHandler::tracesTimeFieldsThroughItsCategory()
{
    // Two packet lines stand among a start line, a CR LF end, a blank line and a stop line. The
    // trace must give the two time fields and nothing for the rest.
    const QString log = writeLog(StartLine + "10:00:00 " + Unknown0101 + "\r\n\n10:00:00 "
                                 + Unknown0101 + "\n" + StopLine);
    MessageLog messages;
    // Off unless asked for.
    play(log);
    QVERIFY(handler->wait(5000));
    QCOMPARE(messages.messages(QStringLiteral("kelvaro.playback")), QStringList());

    QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.playback.debug=true"));
    play(log);
    const bool stopped = handler->wait(5000);
    // Filter rules hold for the whole process. They are put back before the check, because a
    // failing QVERIFY returns at once and would leave tracing on for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(stopped);
    QCOMPARE(messages.messages(QStringLiteral("kelvaro.playback")),
             (QStringList {"10:00:00", "10:00:00"}));
}

// A QCoreApplication is enough, as no widgets are involved. The moc output is included because
// Q_OBJECT classes are declared in this source file; the slots defined below are already declared
// in the class.
QTEST_GUILESS_MAIN(TestPlaybackHandler)
#include "tst_playbackhandler.moc"

void TestPlaybackHandler::speedScalesTheLoggedGaps_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("loggedSeconds");
    QTest::addColumn<int>("shortest");
    QTest::addColumn<int>("longest");

    // Expected waits are the logged gap divided by the speed: 16 s / 16 = 1000 ms and 32 s / 64 =
    // 500 ms. The lower bounds lie ten per cent below that, the upper ones allow for load. Speed 0
    // means no waiting.
    QTest::newRow("16 s at 16x") << 16.0 << 16 << 900 << 3000;
    QTest::newRow("32 s at 64x") << 64.0 << 32 << 450 << 2500;
    QTest::newRow("an hour as fast as possible") << 0.0 << 3600 << 0 << 1000;
}

void TestPlaybackHandler::speedScalesTheLoggedGaps()
{
    QFETCH(double, speed);
    QFETCH(int, loggedSeconds);
    QFETCH(int, shortest);
    QFETCH(int, longest);

    handler->setSpeed(speed);
    const QTime later = QTime(10, 0).addSecs(loggedSeconds);
    play(writeLog("10:00:00 " + Unknown0101 + "\n" + later.toString("hh:mm:ss").toLatin1() + " "
                  + Unknown0101 + "\n"));
    QTRY_COMPARE_WITH_TIMEOUT(owner->stops, 1, 10000);
    QCOMPARE(owner->packetEvents(), (QStringList {"unknown", "unknown"}));
    const qint64 gap = owner->eventTimes[1] - owner->eventTimes[0];
    QVERIFY2(gap >= shortest && gap < longest, qPrintable(QString::number(gap)));
    // The position counts logged time, not elapsed time: after the one-hour row it stands
    // 3,600,000 ms past the start although that row played in under a second.
    QCOMPARE(handler->position() - handler->span().first, loggedSeconds * 1000ll);
}

void TestPlaybackHandler::stepsThroughAPausedLog()
{
    // Gaps of ten minutes: only the steps and the pause's end can play them in the test's time.
    handler->setPaused(true);
    play(writeLog("10:00:00 " + Ping64 + "\n10:10:00 " + reportText(1) + "\n10:20:00 "
                  + reportText(2) + "\n10:30:00 " + Unknown0101 + "\n"));
    // The span runs from the first packet at 10:00:00 to the last at 10:30:00, which is 1,800,000
    // ms. It has to be known while the log is paused and nothing has been played.
    QTRY_COMPARE(handler->span().length(), 1800000ll);
    QVERIFY(handler->isRunning());
    QCOMPARE(owner->events, QStringList());

    // A step goes through the ping response to the first report, and pauses after it.
    handler->step();
    QTRY_COMPARE(owner->events, (QStringList {"ping", "data"}));
    QTRY_VERIFY(handler->isPaused());
    QCOMPARE(handler->position() - handler->span().first, 600000ll);
    handler->step();
    QTRY_COMPARE(owner->events, (QStringList {"ping", "data", "data"}));
    QTRY_VERIFY(handler->isPaused());

    // The speed is changed before the pause ends; at the normal speed the last gap, 10:20:00 to
    // 10:30:00, would be waited out in full.
    handler->setSpeed(0);
    handler->setPaused(false);
    QTRY_COMPARE(owner->stops, 1);
    QCOMPARE(owner->events, (QStringList {"ping", "data", "data", "unknown", "stopped"}));
}

void TestPlaybackHandler::seekShowsTheTableOfAFreshReplay()
{
    // Forty minutes of a network with silences: nodes come, change parents and values, and a
    // stretch ends and a later one starts.
    QList<QPair<int, QByteArray>> lines; // seconds after 10:00:00, packet
    lines << qMakePair(0, QByteArray::fromHex("0261014000"));
    // The fixed seed gives the same log on each run, so a failure can be repeated.
    QRandomGenerator random(18);
    int second = 0;
    for (int i = 0; i < 200; ++i) {
        // Each fiftieth packet comes after a silence of 300 s, the others 0 to 7 s after the one
        // before. Several packets can therefore share a second, and a seek to it has to take in
        // all of them.
        second += i % 50 == 49 ? 300 : int(random.bounded(0, 8));
        const int address = 1 + int(random.bounded(12));
        lines << qMakePair(second,
                           TableFixture::dataIndication(address, int(random.bounded(15, 30)),
                                                        int(random.bounded(25, 34))));
    }
    // Gives the log up to and including the second upTo. Stopping at the first later line is right
    // because the seconds in lines do not decrease.
    const auto logText = [&lines](int upTo) {
        QByteArray text = StartLine;
        for (const auto &[at, packet] : lines) {
            if (at > upTo)
                break;
            text += packetLogLine(QTime(10, 0).addSecs(at), packet) + "\n";
        }
        return text;
    };
    const QString log = writeLog(logText(second));
    handler->setPaused(true);
    play(log);
    QTRY_VERIFY(!handler->span().isEmpty());
    const qint64 start = handler->span().first;

    // The targets go back and forth, return to 1500, and touch both ends. Going back must undo
    // later reports, and reaching a place twice must give the same table.
    for (const int at : {1500, 200, 1500, second, 0, 901, 350}) {
        handler->seek(start + at * 1000ll);
        // The yardstick is a new replay of the log cut off at the target, built without any
        // seeking. The buffer reads from upTo, which must outlive it.
        LogReplay fresh;
        QByteArray upTo = logText(at);
        QBuffer buffer(&upTo);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        fresh.lookAhead({&buffer});
        fresh.replay(&buffer);
        QTRY_COMPARE(tableText(model->table()), tableText(fresh.model().table()));
        QCOMPARE(handler->position(), start + at * 1000ll);
        QVERIFY(handler->isPaused());
    }
}
