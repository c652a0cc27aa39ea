/*
 * Runs a LogHandler against real files in a temporary folder and compares the bytes it leaves
 * there with the lines expected. readLog() turns a file into lines, or into a single marker when
 * its bytes break the format, and shapeOf() reduces lines to their kinds so that one comparison
 * covers a whole file. Tests about time replace the handler's clocks, and tests about failing
 * writes replace its line writer; both are put in place before startLogging(), which already
 * stamps and writes the first lines. Each test starts in an empty folder made by init(), so file
 * names can repeat between tests.
 */
#include "dongle/loghandler.h"
#include "dongle/logline.h"
#include "support/fulldisk.h"
#include "support/permissionsenforced.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

namespace {
// The capture takes any text, so a malformed stamp still matches here and shows up later as an
// invalid date from stampOf().
const QRegularExpression startPattern(QStringLiteral("^# Logging started: (.+)$"));
const QRegularExpression stopPattern(QStringLiteral("^# Logging stopped: (.+)$"));
// Each byte is two lower-case digits and a space, the last byte included, so a line that lost its
// final space does not match. The time and its space fill nine characters, which is why tests cut
// out the bytes with mid(9).
const QRegularExpression
    packetPattern(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d) ((?:[0-9a-f]{2} )*)$"));
const QRegularExpression datePattern(QStringLiteral("^# Date: \\d{4}-\\d\\d-\\d\\d [+-]\\d{4}$"));
const QRegularExpression stepPattern(QStringLiteral("^# Clock stepped by -?\\d+ s$"));

// The log is read back as raw bytes: LF only, every line complete.
QStringList readLog(const QString &path)
{
    // Problems come back as a one-line list in angle brackets. Such a line matches none of the
    // patterns above, so a failed comparison shows the reason in its own output.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot open>")};
    // The file was opened without QIODevice::Text, so no line ending is translated on the way and
    // a CR would still be visible here.
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\r'))
        return {QStringLiteral("<contains CR>")};
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        return {QStringLiteral("<last line unterminated>")};
    // Text that ends in LF splits into one string too many: "a\nb\n" gives "a", "b" and "", and
    // removeLast() drops the last. An empty file gives a single empty string and so ends as an
    // empty list.
    QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

// The stamp of a start or stop line, in Qt's text date form.
QDateTime stampOf(const QRegularExpression &kind, const QString &line)
{
    // A line of another kind gives an invalid QDateTime, which fails the caller's comparison with
    // a real time.
    const QRegularExpressionMatch match = kind.match(line);
    return match.hasMatch() ? QDateTime::fromString(match.captured(1), Qt::TextDate) : QDateTime();
}

// Logged stamps have no milliseconds, so a time read from a clock must lose its own before the two
// are compared: 10:00:00.750 becomes 10:00:00.000.
QDateTime toSecond(const QDateTime &when)
{
    return when.addMSecs(-when.time().msec());
}

// The log's wall clock and its monotonic one: time passes on both, a step moves the wall clock
// alone. Outlives the handlers it is attached to.
struct TestClocks
{
    explicit TestClocks(const QDateTime &start)
        : wall(std::make_shared<QDateTime>(start))
    {
    }
    void attach(LogHandler &log)
    {
        // The function shares ownership of the wall clock, but the monotonic clock is handed over
        // as a plain address into this object, so the handler must not use it after this object is
        // gone.
        log.setClock([clock = wall] { return *clock; });
        log.setMonotonicClock(&monotonic);
    }
    void pass(qint64 seconds)
    {
        *wall = wall->addSecs(seconds);
        // The monotonic clock counts milliseconds. Both clocks must advance by the same amount
        // here, or the difference would be logged as a step.
        monotonic.advance(seconds * 1000);
    }
    // The clocks now disagree by exactly this many seconds, which is the number expected in the "#
    // Clock stepped by" line.
    void step(qint64 seconds) { *wall = wall->addSecs(seconds); }

    std::shared_ptr<QDateTime> wall;
    ManualClock monotonic;
};

// Labels every line by its kind, so a whole file's shape compares in one go.
QString shapeOf(const QStringList &lines)
{
    QStringList kinds;
    // A network line is recognised by networkOfComment() finding a name in it, and the label keeps
    // that name. A line of no known kind keeps its whole text after "bad: ", so the failure
    // message shows it.
    for (const QString &line : lines) {
        if (startPattern.match(line).hasMatch())
            kinds << QStringLiteral("start");
        else if (stopPattern.match(line).hasMatch())
            kinds << QStringLiteral("stop");
        else if (packetPattern.match(line).hasMatch())
            kinds << QStringLiteral("packet");
        else if (datePattern.match(line).hasMatch())
            kinds << QStringLiteral("date");
        else if (stepPattern.match(line).hasMatch())
            kinds << QStringLiteral("step");
        else if (!networkOfComment(line.toUtf8()).isEmpty())
            kinds << QStringLiteral("network ") + networkOfComment(line.toUtf8());
        else
            kinds << QStringLiteral("bad: ") + line;
    }
    return kinds.join(QLatin1Char(','));
}
} // namespace

// Packet log format and the open/append/truncate state table, read back from real files.
class TestLogHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void packetLine_data();
    void packetLine();
    void emptyNameBeforeAnyNameWritesNothing();
    void twoCapturesInOneFile();
    void secondFileLeavesFirstWithoutStopLine();
    void stopTwiceWritesOneStopLine();
    void destructorWritesStopLine();
    void unwritableFileStaysClosedAndSaysWhy_data();
    void unwritableFileStaysClosedAndSaysWhy();
    void dailyFileName_data();
    void dailyFileName();
    void newFileAtMidnight();
    void midnightWithoutPackets();
    void datesAndClockSteps();
    void writeFailureMarksTheGap_data();
    void writeFailureMarksTheGap();
    void fullDiskSaysSo_data();
    void fullDiskSaysSo();
    void namesItsNetwork();

private:
    // Held by pointer because a QTemporaryDir gets its folder when constructed: a new folder needs
    // a new object.
    std::unique_ptr<QTemporaryDir> dir;
    QString path(const QString &name) const { return dir->filePath(name); }
};

void TestLogHandler::init()
{
    // Qt Test calls init() before each test function and each data row. The assignment also
    // destroys the previous QTemporaryDir, which removes its folder with everything in it.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestLogHandler::packetLine_data()
{
    // The expected text includes the space after the last byte, as packetPattern captures it.
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("bytes");

    QTest::newRow("LEN 0 gives three byte fields") << QByteArray::fromHex("006101") << "00 61 01 ";
    QTest::newRow("ping response") << QByteArray::fromHex("0261014000") << "02 61 01 40 00 ";
    QTest::newRow("00 0a ff fe lower-case, zero-padded")
        << QByteArray::fromHex("04aabb000afffe") << "04 aa bb 00 0a ff fe ";
    QTest::newRow("unknown command still logged")
        << QByteArray::fromHex("018746ee") << "01 87 46 ee ";
}

void TestLogHandler::packetLine()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, bytes);

    LogHandler log;
    // This test runs on the real clock, so the stamps can only be bracketed between before and
    // after. The lower bound is cut to the second further down: a start at 10:00:00.750 is logged
    // as 10:00:00, which would fall below the uncut bound.
    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY(log.startLogging(path(QStringLiteral("a.log"))));
    log.logPacket(packet);
    const QDateTime after = QDateTime::currentDateTime();

    // Read while still open: each line is in the file when its call returns.
    const QStringList lines = readLog(path(QStringLiteral("a.log")));
    // Start, date and packet; there is no stop line yet because the handler is still logging.
    QCOMPARE(lines.size(), 3);
    const QDateTime started = stampOf(startPattern, lines.at(0));
    QVERIFY2(started.isValid(), qPrintable(lines.at(0)));
    QVERIFY(started >= toSecond(before) && started <= after);
    // The expected date comes from the start line itself, so the check also holds when midnight
    // falls between before and the start.
    QCOMPARE(lines.at(1).toLatin1(), dateComment(started.date(), started.offsetFromUtc()));

    const QRegularExpressionMatch match = packetPattern.match(lines.at(2));
    QVERIFY2(match.hasMatch(), qPrintable(lines.at(2)));
    QCOMPARE(match.captured(2), bytes);
    const QTime logged = QTime::fromString(match.captured(1), QStringLiteral("hh:mm:ss"));
    QVERIFY(logged.isValid());
    // A packet line has only a time of day. Across midnight, 23:59:59 and 00:00:00 cannot be
    // ordered by it, so the range is checked only within one day.
    if (before.date() == after.date())
        QVERIFY(logged >= toSecond(before).time() && logged <= after.time());
}

void TestLogHandler::emptyNameBeforeAnyNameWritesNothing()
{
    // Turns any Qt warning into a failure. Writing to a QFile that is not open prints one, so a
    // packet that reached an unopened file would be noticed.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    LogHandler log;
    // An empty name stands for the file chosen before, and here there is none to fall back on.
    const LogOpenResult nothing = log.startLogging(QString());
    QVERIFY(!nothing);
    QCOMPARE(nothing.reason, QStringLiteral("no log file chosen"));
    log.logPacket(QByteArray::fromHex("006101"));
    log.stopLogging();
    QVERIFY(QDir(dir->path()).isEmpty());

    // Nothing was held back either: the first named file starts clean.
    QVERIFY(log.startLogging(path(QStringLiteral("a.log"))));
    QCOMPARE(shapeOf(readLog(path(QStringLiteral("a.log")))), QStringLiteral("start,date"));
}

void TestLogHandler::twoCapturesInOneFile()
{
    const QString file = path(QStringLiteral("a.log"));
    // Naming a file must empty it first. If this line survived, the shape below would start with
    // "bad: left over from before".
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("left over from before\n");
    old.close();

    LogHandler log;
    const QDateTime chosen = QDateTime::currentDateTime();
    QVERIFY(log.startLogging(file));
    // Let the clock pass a second boundary, so that a start line stamped at the capture's
    // start would differ from the one stamped when the file was chosen.
    QTRY_VERIFY(toSecond(QDateTime::currentDateTime()) > toSecond(chosen));
    // The chosen file is still open and holds no packet, so this call goes on with it: the
    // expected shape has one start line before the first packet, stamped when the file was chosen.
    QVERIFY(log.startLogging(QString()));
    log.logPacket(QByteArray::fromHex("0261014000"));
    log.logPacket(QByteArray::fromHex("006102"));
    log.stopLogging();
    // After a stop the same empty name opens the file again and appends a new start and date line,
    // keeping the first capture.
    QVERIFY(log.startLogging(QString()));
    log.logPacket(QByteArray::fromHex("006101"));
    log.stopLogging();

    const QStringList lines = readLog(file);
    // Each capture is dated anew: a reader may meet it alone, in a file cut from a longer one.
    QCOMPARE(shapeOf(lines),
             QStringLiteral("start,date,packet,packet,stop,start,date,packet,stop"));
    QCOMPARE(stampOf(startPattern, lines.at(0)), toSecond(chosen));
    QCOMPARE(lines.at(3).mid(9), QStringLiteral("00 61 02 "));
    QCOMPARE(lines.at(7).mid(9), QStringLiteral("00 61 01 "));
}

void TestLogHandler::secondFileLeavesFirstWithoutStopLine()
{
    LogHandler log;
    QVERIFY(log.startLogging(path(QStringLiteral("first.log"))));
    log.logPacket(QByteArray::fromHex("006101"));
    // Naming another file while one is open drops the first at its last packet. Only the file in
    // use when stopLogging() runs gets a stop line.
    QVERIFY(log.startLogging(path(QStringLiteral("second.log"))));
    log.logPacket(QByteArray::fromHex("006102"));
    log.stopLogging();

    QCOMPARE(shapeOf(readLog(path(QStringLiteral("first.log")))),
             QStringLiteral("start,date,packet"));
    const QStringList second = readLog(path(QStringLiteral("second.log")));
    QCOMPARE(shapeOf(second), QStringLiteral("start,date,packet,stop"));
    QCOMPARE(second.at(2).mid(9), QStringLiteral("00 61 02 "));
}

void TestLogHandler::stopTwiceWritesOneStopLine()
{
    LogHandler log;
    QVERIFY(log.startLogging(path(QStringLiteral("a.log"))));
    log.stopLogging();
    log.stopLogging();
    // A packet after the stop is dropped; it neither reopens the file nor appears after the stop
    // line.
    log.logPacket(QByteArray::fromHex("006101"));
    QCOMPARE(shapeOf(readLog(path(QStringLiteral("a.log")))), QStringLiteral("start,date,stop"));
}

void TestLogHandler::destructorWritesStopLine()
{
    {
        // The inner scope ends the handler before the file is read, so the stop line can come only
        // from its destructor.
        LogHandler log;
        QVERIFY(log.startLogging(path(QStringLiteral("a.log"))));
        log.logPacket(QByteArray::fromHex("006101"));
    }
    QCOMPARE(shapeOf(readLog(path(QStringLiteral("a.log")))),
             QStringLiteral("start,date,packet,stop"));
}

void TestLogHandler::unwritableFileStaysClosedAndSaysWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    // The first four reasons are the system's error texts for a failed open. The two last rows
    // need a look at the file type instead, since opening a FIFO or a device need not fail.
    QTest::newRow("missing folder") << "no-such-folder/a.log"
                                    << "No such file or directory";
    QTest::newRow("path under a regular file") << "plain-file/a.log"
                                               << "Not a directory";
    QTest::newRow("name of a folder") << "folder"
                                      << "Is a directory";
    QTest::newRow("read-only file") << "read-only.log"
                                    << "Permission denied";
    // Nobody reads it: an open that waited for a reader would never return.
    QTest::newRow("FIFO") << "fifo"
                          << "a FIFO, not a regular file";
    QTest::newRow("link to a device") << "device"
                                      << "a device, not a regular file";
}

void TestLogHandler::unwritableFileStaysClosedAndSaysWhy()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // Every row sets up all the obstacles and then tries just one, so the checks at the end can
    // show that the others were left alone as well.
    QFile plain(path(QStringLiteral("plain-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QFile readOnly(path(QStringLiteral("read-only.log")));
    QVERIFY(readOnly.open(QIODevice::WriteOnly));
    readOnly.close();
    // The mode is changed only after the file exists, since creating it needs write access.
    QVERIFY(readOnly.setPermissions(QFileDevice::ReadOwner));
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder")));
    QCOMPARE(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), path(QStringLiteral("device"))));
    // Compared again at the end, to show that neither failed start left a new entry in the folder.
    const QStringList before = QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    LogHandler log;
    // Root, too, meets the read-only file's mode.
    PermissionsEnforced asAUser;
    QVERIFY(asAUser.isActive());
    const LogOpenResult chosen = log.startLogging(path(name));
    QVERIFY(!chosen);
    QCOMPARE(chosen.reason, reason);
    // The name is kept although it could not be opened. The retry with an empty name below depends
    // on that.
    QCOMPARE(log.fileName(), path(name));
    log.logPacket(QByteArray::fromHex("006101"));
    log.stopLogging();
    // A capture start retries the same bad name for appending, and is told the same.
    const LogOpenResult retried = log.startLogging(QString());
    QVERIFY(!retried);
    QCOMPARE(retried.reason, reason);
    log.logPacket(QByteArray::fromHex("006101"));
    log.stopLogging();
    QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // Both files must still be empty: the packets logged after the failed starts went nowhere.
    QCOMPARE(QFileInfo(plain).size(), 0);
    QCOMPARE(QFileInfo(readOnly).size(), 0);

    // A good name afterwards works as from scratch.
    QVERIFY(log.startLogging(path(QStringLiteral("good.log"))));
    log.logPacket(QByteArray::fromHex("006101"));
    log.stopLogging();
    QCOMPARE(shapeOf(readLog(path(QStringLiteral("good.log")))),
             QStringLiteral("start,date,packet,stop"));
}

void TestLogHandler::dailyFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("daily");
    QTest::newRow("with extension") << "/var/log/k/capture.log"
                                    << "/var/log/k/capture-2026-03-29.log";
    // Only a dot after the last slash starts an extension. Splitting at the last dot of the whole
    // path would give "/home/a-2026-03-29.b/capture".
    QTest::newRow("dots in the folder, none in the name") << "/home/a.b/capture"
                                                          << "/home/a.b/capture-2026-03-29";
    // With two dots in the name the date goes before the last one; the first would give
    // "net-2026-03-29.kelvaro.log".
    QTest::newRow("relative, two dots") << "net.kelvaro.log"
                                        << "net.kelvaro-2026-03-29.log";
}

void TestLogHandler::dailyFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, daily);
    QCOMPARE(LogHandler::dailyFileName(name, QDate(2026, 3, 29)), daily);
}

void TestLogHandler::newFileAtMidnight()
{
    TestClocks clocks(QDateTime(QDate(2026, 3, 28), QTime(23, 59, 58)));
    LogHandler log;
    clocks.attach(log);
    // Set before startLogging(), so that the first file already carries its date and "capture.log"
    // itself is never created.
    log.setRotateDaily(true);
    QVERIFY(log.startLogging(path("capture.log")));
    const QByteArray ping = QByteArray::fromHex("0261014000");
    // From 23:59:58 the first packet falls at 23:59:59 and the second, two seconds on, at 00:00:01
    // of the 29th. No event loop runs in between, so that second packet has to bring about the
    // change of file itself.
    clocks.pass(1);
    log.logPacket(ping);
    clocks.pass(2);
    log.logPacket(ping);
    // A clock stepped back over midnight stays with the new day's file, and says so.
    clocks.step(-11);
    log.logPacket(ping);
    // The clock goes from 23:59:50 to 00:00:05 and so passes midnight a second time. Only the stop
    // line follows, with no further file and no date line ahead of it.
    clocks.pass(15);
    log.stopLogging();

    QVERIFY(!QFile::exists(path("capture.log")));
    const QStringList first = readLog(path("capture-2026-03-28.log"));
    QCOMPARE(shapeOf(first), QStringLiteral("start,date,packet,stop"));
    QCOMPARE(stampOf(startPattern, first.at(0)), QDateTime(QDate(2026, 3, 28), QTime(23, 59, 58)));
    QCOMPARE(first.at(2), QStringLiteral("23:59:59 02 61 01 40 00 "));
    // The old file is closed when the change is made, at 00:00:01, and not stamped with midnight;
    // the new file starts at the same second.
    QCOMPARE(stampOf(stopPattern, first.at(3)), QDateTime(QDate(2026, 3, 29), QTime(0, 0, 1)));
    const QStringList second = readLog(path("capture-2026-03-29.log"));
    QCOMPARE(shapeOf(second), QStringLiteral("start,date,packet,step,date,packet,stop"));
    QCOMPARE(stampOf(startPattern, second.at(0)), QDateTime(QDate(2026, 3, 29), QTime(0, 0, 1)));
    QCOMPARE(second.at(2), QStringLiteral("00:00:01 02 61 01 40 00 "));
    QCOMPARE(second.at(3), QStringLiteral("# Clock stepped by -11 s"));
    // Eleven seconds before 00:00:01 is 23:59:50 on the 28th. The date line must name that day,
    // although the file is the 29th's, because the packet after it carries only a time.
    const QDateTime stepped(QDate(2026, 3, 28), QTime(23, 59, 50));
    QCOMPARE(second.at(4).toLatin1(), dateComment(stepped.date(), stepped.offsetFromUtc()));
    QCOMPARE(second.at(5), QStringLiteral("23:59:50 02 61 01 40 00 "));
    QCOMPARE(log.fileName(), path("capture-2026-03-29.log"));
}

void TestLogHandler::midnightWithoutPackets()
{
    // Starts 100 ms before midnight. Only the wall clock is replaced, and its later jump of 300 ms
    // is small enough to leave no step line in either file.
    auto clock = std::make_shared<QDateTime>(QDate(2026, 10, 24), QTime(23, 59, 59, 900));
    LogHandler log;
    log.setClock([clock] { return *clock; });
    log.setRotateDaily(true);
    QVERIFY(log.startLogging(path("quiet.log")));
    // The day's file ends at midnight even when the network says nothing.
    *clock = QDateTime(QDate(2026, 10, 25), QTime(0, 0, 0, 200));
    // QTRY_VERIFY runs the event loop while it waits. No call is made on the handler after the
    // start, so its own timer has to open the new file.
    QTRY_VERIFY(QFile::exists(path("quiet-2026-10-25.log")));
    QCOMPARE(shapeOf(readLog(path("quiet-2026-10-24.log"))), QStringLiteral("start,date,stop"));
    QCOMPARE(shapeOf(readLog(path("quiet-2026-10-25.log"))), QStringLiteral("start,date"));
}

void TestLogHandler::datesAndClockSteps()
{
    // A fixed offset of two hours keeps the expected text independent of the machine's time zone
    // and lets the test change the offset itself.
    TestClocks clocks(QDateTime(QDate(2026, 10, 24), QTime(23, 59, 58), Qt::OffsetFromUTC, 7200));
    LogHandler log;
    clocks.attach(log);
    // Daily rotation is left off, so midnight adds a date line to this one file and does not end
    // it.
    const QString file = path("autumn.log");
    QVERIFY(log.startLogging(file));
    const QByteArray ping = QByteArray::fromHex("0261014000");
    log.logPacket(ping);
    // Midnight while the network is silent: the check dates the log at once.
    clocks.pass(3);
    log.checkClocks();
    log.logPacket(ping);
    // 10798 seconds after 00:00:01 is 02:59:59, the last second before the change of offset.
    clocks.pass(3 * 3600 - 2);
    log.logPacket(ping);
    // Summer time ends: the same instant an hour earlier on the wall, which is no step.
    clocks.pass(1);
    *clocks.wall = clocks.wall->toOffsetFromUtc(3600);
    // toOffsetFromUtc() keeps the instant, so both clocks still agree: 03:00:00 at +0200 has
    // become 02:00:00 at +0100. The log gets a new date line for the offset and no step line.
    log.logPacket(ping);
    // The clock set back 30 s, noticed by the check its owner runs every second.
    clocks.step(-30);
    log.checkClocks();
    QCOMPARE(readLog(file).constLast(), QStringLiteral("# Clock stepped by -30 s"));
    log.logPacket(ping);
    log.stopLogging();

    const QStringList lines = readLog(file);
    // Everything between the first and last line is compared word for word. No date line follows
    // the step of 30 s, since 01:59:30 has the same date and offset as 02:00:00.
    QCOMPARE(lines.mid(1, lines.size() - 2),
             QStringList({"# Date: 2026-10-24 +0200", "23:59:58 02 61 01 40 00 ",
                          "# Date: 2026-10-25 +0200", "00:00:01 02 61 01 40 00 ",
                          "02:59:59 02 61 01 40 00 ", "# Date: 2026-10-25 +0100",
                          "02:00:00 02 61 01 40 00 ", "# Clock stepped by -30 s",
                          "01:59:30 02 61 01 40 00 "}));
    QCOMPARE(shapeOf({lines.constFirst(), lines.constLast()}), QStringLiteral("start,stop"));
}

void TestLogHandler::writeFailureMarksTheGap_data()
{
    QTest::addColumn<bool>("partial");
    QTest::newRow("nothing of the line written") << false;
    QTest::newRow("half a line written") << true;
}

void TestLogHandler::writeFailureMarksTheGap()
{
    QFETCH(bool, partial);
    TestClocks clocks(QDateTime(QDate(2026, 5, 4), QTime(10, 0, 0)));
    const std::shared_ptr<QDateTime> &clock = clocks.wall;
    // Shared with the line writer, which the handler keeps, so the test can switch the failure on
    // and off while logging.
    auto failing = std::make_shared<bool>(false);
    LogHandler log;
    clocks.attach(log);
    // A disk that fills up takes part of the first line it cannot hold, then nothing.
    auto halfWritten = std::make_shared<bool>(!partial);
    // In the row without a partial write halfWritten starts out true, so the first failure already
    // writes nothing. Otherwise the first failing line, 24 characters with or without its LF, is
    // cut to 12: "10:01:00 02 ".
    log.setLineWriter([failing, halfWritten](QFile &file, const QByteArray &line) -> qint64 {
        if (!*failing)
            return file.write(line);
        if (*halfWritten)
            return -1;
        *halfWritten = true;
        return file.write(line.left(line.size() / 2));
    });
    QSignalSpy failed(&log, &LogHandler::writeFailed);
    QSignalSpy resumed(&log, &LogHandler::writeResumed);
    const QByteArray ping = QByteArray::fromHex("0261014000");
    QVERIFY(log.startLogging(path("full.log")));
    log.logPacket(ping);

    *failing = true;
    // The three lost packets fall at 10:01:00, 10:01:10 and 10:01:20. The loop leaves the clock at
    // 10:01:30, and the 100 seconds after it bring the first good packet to 10:03:10.
    clocks.pass(60);
    const QDateTime gapStart = *clock;
    for (int i = 0; i < 3; ++i) {
        log.logPacket(ping);
        clocks.pass(10);
    }
    // One signal reports the whole gap, however many packets fail within it.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(resumed.size(), 0);
    // The running total counts a gap while it is still open.
    QCOMPARE(log.packetsNotWritten(), 3);
    *failing = false;
    clocks.pass(100);
    log.logPacket(QByteArray::fromHex("00610f"));
    log.stopLogging();

    QCOMPARE(failed.size(), 1);
    QCOMPARE(resumed.size(), 1);
    QCOMPARE(resumed.first().first().toLongLong(), 3);
    QStringList lines = readLog(path("full.log"));
    // Start, date, packet, gap, packet and stop make six lines; the remains of the cut line add a
    // seventh.
    QCOMPARE(lines.size(), partial ? 7 : 6);
    if (partial) {
        // What the failed write left is a line of its own, which a reader skips as malformed.
        QCOMPARE(lines.at(3), QStringLiteral("10:01:00 02 "));
        // With the remains taken out, both rows share the same indexes below.
        lines.removeAt(3);
    }
    QCOMPARE(lines.at(2), QStringLiteral("10:00:00 02 61 01 40 00 "));
    // The clock has not moved since the first good packet, so the gap ends at that packet's time
    // and not at the last lost one's.
    QCOMPARE(lines.at(3),
             QStringLiteral("# Log gap: 3 packets not written from %1 to %2")
                 .arg(gapStart.toString(Qt::TextDate), clock->toString(Qt::TextDate)));
    QCOMPARE(lines.at(4), QStringLiteral("10:03:10 00 61 0f "));
    QVERIFY(stopPattern.match(lines.at(5)).hasMatch());

    // A later gap, in another stretch of logging, adds to the total; its own count starts again.
    QVERIFY(log.startLogging(path("full-again.log")));
    *failing = true;
    // halfWritten is true in both rows by now, so these two failures leave no part of a line
    // behind.
    log.logPacket(ping);
    log.logPacket(ping);
    *failing = false;
    log.logPacket(ping);
    QCOMPARE(resumed.size(), 2);
    QCOMPARE(resumed.last().first().toLongLong(), 2);
    // Three from the first gap and two from this one: stopping and choosing another file does not
    // reset the total.
    QCOMPARE(log.packetsNotWritten(), 5);
}

void TestLogHandler::fullDiskSaysSo_data()
{
    QTest::addColumn<qint64>("roomLeft");
    QTest::newRow("no room for any of the line") << qint64(0);
    // The write takes part of the line and reports no error of its own.
    QTest::newRow("room for part of the line") << qint64(5);
}

// The reason a user is shown, in the window, the companion and the alert alike, is the system's.
void TestLogHandler::fullDiskSaysSo()
{
    QFETCH(qint64, roomLeft);
    FullDisk disk(roomLeft);
    LogHandler log;
    // The function holds a copy of disk, yet fill() and empty() are called on the test's own
    // object, so the copies have to share one state.
    log.setLineWriter(
        [disk](QFile &file, const QByteArray &line) { return disk.write(file, line); });
    QSignalSpy failed(&log, &LogHandler::writeFailed);
    QSignalSpy resumed(&log, &LogHandler::writeResumed);
    // Started while the disk still has room, so that the start and date lines are written whole.
    QVERIFY(log.startLogging(path("full.log")));
    disk.fill();
    log.logPacket(QByteArray::fromHex("0261014000"));
    log.logPacket(QByteArray::fromHex("0261014000"));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("No space left on device"));

    disk.empty();
    log.logPacket(QByteArray::fromHex("00610f"));
    log.stopLogging();
    QCOMPARE(resumed.size(), 1);
    QCOMPARE(resumed.first().first().toLongLong(), 2);
    const QStringList lines = readLog(path("full.log"));
    QCOMPARE(lines.size(), roomLeft > 0 ? 6 : 5);
    // Counted from the end, the gap line is third whether or not part of a failed line stands
    // before it.
    QVERIFY2(lines.at(lines.size() - 3).startsWith(QStringLiteral("# Log gap: 2 packets")),
             qPrintable(lines.join(QLatin1Char('\n'))));
}

// The network follows every start line, and a new one is named at once while the file is open;
// a day's new file names it again.
void TestLogHandler::namesItsNetwork()
{
    auto clock = std::make_shared<QDateTime>(QDate(2026, 12, 17), QTime(23, 59, 59, 500));
    LogHandler log;
    log.setClock([clock] { return *clock; });
    log.setRotateDaily(true);
    log.setNetworkIdentity(QStringLiteral("serial:KV-1"));
    QVERIFY(log.startLogging(path("named.log")));
    // Giving the same name again adds no line: the expected shape has it once, after the start
    // line.
    log.setNetworkIdentity(QStringLiteral("serial:KV-1"));
    log.logPacket(QByteArray::fromHex("0261014000"));
    // The LF inside the name comes out as a space; written as it stands, it would make "forged" a
    // line of its own.
    log.setNetworkIdentity(QStringLiteral("port:/dev/ttyACM0\nforged"));
    *clock = QDateTime(QDate(2026, 12, 18), QTime(0, 0, 1));
    // As in midnightWithoutPackets(), the new file comes from the handler's timer while events are
    // processed here.
    QTRY_VERIFY(QFile::exists(path("named-2026-12-18.log")));
    log.stopLogging();
    QCOMPARE(shapeOf(readLog(path("named-2026-12-17.log"))),
             QStringLiteral("start,network serial:KV-1,date,packet,"
                            "network port:/dev/ttyACM0 forged,stop"));
    QCOMPARE(shapeOf(readLog(path("named-2026-12-18.log"))),
             QStringLiteral("start,network port:/dev/ttyACM0 forged,date,stop"));
}

// The tests need an event loop for the handler's timer but no GUI. The moc output is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestLogHandler)
#include "tst_loghandler.moc"
