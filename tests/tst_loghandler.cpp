#include "dongle/loghandler.h"
#include "support/permissionsenforced.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QRegularExpression startPattern(QStringLiteral("^# Logging started: (.+)$"));
const QRegularExpression stopPattern(QStringLiteral("^# Logging stopped: (.+)$"));
const QRegularExpression
    packetPattern(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d) ((?:[0-9a-f]{2} )*)$"));

// The log is read back as raw bytes: LF only, every line complete.
QStringList readLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot open>")};
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\r'))
        return {QStringLiteral("<contains CR>")};
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        return {QStringLiteral("<last line unterminated>")};
    QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

// The stamp of a start or stop line, in Qt's text date form.
QDateTime stampOf(const QRegularExpression &kind, const QString &line)
{
    const QRegularExpressionMatch match = kind.match(line);
    return match.hasMatch() ? QDateTime::fromString(match.captured(1), Qt::TextDate) : QDateTime();
}

QDateTime toSecond(const QDateTime &when)
{
    return when.addMSecs(-when.time().msec());
}

// Labels every line by its kind, so a whole file's shape compares in one go.
QString shapeOf(const QStringList &lines)
{
    QStringList kinds;
    for (const QString &line : lines) {
        if (startPattern.match(line).hasMatch())
            kinds << QStringLiteral("start");
        else if (stopPattern.match(line).hasMatch())
            kinds << QStringLiteral("stop");
        else if (packetPattern.match(line).hasMatch())
            kinds << QStringLiteral("packet");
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

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path(const QString &name) const { return dir->filePath(name); }
};

void TestLogHandler::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestLogHandler::packetLine_data()
{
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
    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY(log.startLogging(path(QStringLiteral("a.log"))));
    log.logPacket(packet);
    const QDateTime after = QDateTime::currentDateTime();

    // Read while still open: each line is in the file when its call returns.
    const QStringList lines = readLog(path(QStringLiteral("a.log")));
    QCOMPARE(lines.size(), 2);
    const QDateTime started = stampOf(startPattern, lines.at(0));
    QVERIFY2(started.isValid(), qPrintable(lines.at(0)));
    QVERIFY(started >= toSecond(before) && started <= after);

    const QRegularExpressionMatch match = packetPattern.match(lines.at(1));
    QVERIFY2(match.hasMatch(), qPrintable(lines.at(1)));
    QCOMPARE(match.captured(2), bytes);
    const QTime logged = QTime::fromString(match.captured(1), QStringLiteral("hh:mm:ss"));
    QVERIFY(logged.isValid());
    if (before.date() == after.date())
        QVERIFY(logged >= toSecond(before).time() && logged <= after.time());
}

void TestLogHandler::emptyNameBeforeAnyNameWritesNothing()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    LogHandler log;
    const LogOpenResult nothing = log.startLogging(QString());
    QVERIFY(!nothing);
    QCOMPARE(nothing.reason, QStringLiteral("no log file chosen"));
    log.logPacket(QByteArray::fromHex("006101"));
    log.stopLogging();
    QVERIFY(QDir(dir->path()).isEmpty());

    // Nothing was held back either: the first named file starts clean.
    QVERIFY(log.startLogging(path(QStringLiteral("a.log"))));
    QCOMPARE(shapeOf(readLog(path(QStringLiteral("a.log")))), QStringLiteral("start"));
}

void TestLogHandler::twoCapturesInOneFile()
{
    const QString file = path(QStringLiteral("a.log"));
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
    QVERIFY(log.startLogging(QString()));
    log.logPacket(QByteArray::fromHex("0261014000"));
    log.logPacket(QByteArray::fromHex("006102"));
    log.stopLogging();
    QVERIFY(log.startLogging(QString()));
    log.logPacket(QByteArray::fromHex("006101"));
    log.stopLogging();

    const QStringList lines = readLog(file);
    QCOMPARE(shapeOf(lines), QStringLiteral("start,packet,packet,stop,start,packet,stop"));
    QCOMPARE(stampOf(startPattern, lines.at(0)), toSecond(chosen));
    QCOMPARE(lines.at(2).mid(9), QStringLiteral("00 61 02 "));
    QCOMPARE(lines.at(5).mid(9), QStringLiteral("00 61 01 "));
}

void TestLogHandler::secondFileLeavesFirstWithoutStopLine()
{
    LogHandler log;
    QVERIFY(log.startLogging(path(QStringLiteral("first.log"))));
    log.logPacket(QByteArray::fromHex("006101"));
    QVERIFY(log.startLogging(path(QStringLiteral("second.log"))));
    log.logPacket(QByteArray::fromHex("006102"));
    log.stopLogging();

    QCOMPARE(shapeOf(readLog(path(QStringLiteral("first.log")))), QStringLiteral("start,packet"));
    const QStringList second = readLog(path(QStringLiteral("second.log")));
    QCOMPARE(shapeOf(second), QStringLiteral("start,packet,stop"));
    QCOMPARE(second.at(1).mid(9), QStringLiteral("00 61 02 "));
}

void TestLogHandler::stopTwiceWritesOneStopLine()
{
    LogHandler log;
    QVERIFY(log.startLogging(path(QStringLiteral("a.log"))));
    log.stopLogging();
    log.stopLogging();
    log.logPacket(QByteArray::fromHex("006101"));
    QCOMPARE(shapeOf(readLog(path(QStringLiteral("a.log")))), QStringLiteral("start,stop"));
}

void TestLogHandler::destructorWritesStopLine()
{
    {
        LogHandler log;
        QVERIFY(log.startLogging(path(QStringLiteral("a.log"))));
        log.logPacket(QByteArray::fromHex("006101"));
    }
    QCOMPARE(shapeOf(readLog(path(QStringLiteral("a.log")))), QStringLiteral("start,packet,stop"));
}

void TestLogHandler::unwritableFileStaysClosedAndSaysWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "no-such-folder/a.log"
                                    << "No such file or directory";
    QTest::newRow("path under a regular file") << "plain-file/a.log"
                                               << "Not a directory";
    QTest::newRow("name of a folder") << "folder"
                                      << "Is a directory";
    QTest::newRow("read-only file") << "read-only.log"
                                    << "Permission denied";
}

void TestLogHandler::unwritableFileStaysClosedAndSaysWhy()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QFile plain(path(QStringLiteral("plain-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QFile readOnly(path(QStringLiteral("read-only.log")));
    QVERIFY(readOnly.open(QIODevice::WriteOnly));
    readOnly.close();
    QVERIFY(readOnly.setPermissions(QFileDevice::ReadOwner));
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder")));
    const QStringList before = QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    LogHandler log;
    // Root, too, meets the read-only file's mode.
    PermissionsEnforced asAUser;
    QVERIFY(asAUser.isActive());
    const LogOpenResult chosen = log.startLogging(path(name));
    QVERIFY(!chosen);
    QCOMPARE(chosen.reason, reason);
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
    QCOMPARE(QFileInfo(plain).size(), 0);
    QCOMPARE(QFileInfo(readOnly).size(), 0);

    // A good name afterwards works as from scratch.
    QVERIFY(log.startLogging(path(QStringLiteral("good.log"))));
    log.logPacket(QByteArray::fromHex("006101"));
    log.stopLogging();
    QCOMPARE(shapeOf(readLog(path(QStringLiteral("good.log")))),
             QStringLiteral("start,packet,stop"));
}

QTEST_GUILESS_MAIN(TestLogHandler)
#include "tst_loghandler.moc"
