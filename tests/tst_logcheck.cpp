/*
 * Checks two functions that look at a log before it is used: one accepts a file as a log or gives
 * a reason for refusing it, the other finds the time span of its packet lines. The first test
 * writes each row's content to a real path, because pipes, devices and folders are among the
 * cases. The second reads from a buffer in memory.
 */
#include "dongle/logcheck.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestLogCheck : public QObject
{
    Q_OBJECT
private slots:
    void refusesWhatIsNoLog_data();
    void refusesWhatIsNoLog();
    void spanRunsFromFirstToLastPacketLine_data();
    void spanRunsFromFirstToLastPacketLine();

private:
    // Shared by all rows, so each file is named after its row's tag.
    QTemporaryDir m_dir;
};

void TestLogCheck::refusesWhatIsNoLog_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    // Well formed: LEN 02 is followed by two CMD bytes and two data bytes. One such line is enough
    // to make a file a log, whatever malformed line comes before it.
    const QByteArray packet = "10:00:00 02 61 01 40 00 \n";
    QTest::newRow("a log") << "# Logging started: Tue Dec 15 10:00:00 2026\n" + packet << QString();
    QTest::newRow("a last packet line without its line end") << packet.chopped(1) << QString();
    QTest::newRow("a packet line after a malformed one")
        << "10:00:00 05 46\n" + packet << QString();
    QTest::newRow("empty") << QByteArray() << "is empty";
    QTest::newRow("binary: a PNG's head")
        << QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") << "binary data";
    QTest::newRow("binary: a NUL among log lines")
        << packet + QByteArray(1, '\0') + packet << "binary data";
    QTest::newRow("text without a packet line")
        << QByteArray("# Logging started: Tue Dec 15 10:00:00 2026\nhello world\n")
        << "none of its lines is a packet line";
    QTest::newRow("words that would pass for packet fields")
        << QByteArray("remember the battery in the hall\n") << "none of its lines is a packet line";
    QTest::newRow("only comments") << QByteArray("# Logging started\n# Logging stopped\n")
                                   << "none of its lines is a packet line";
    // LEN 05 announces five data bytes, but the line ends after the CMD bytes; the other line has
    // only a time.
    QTest::newRow("truncated packet lines only")
        << QByteArray("10:00:00 05 46 87\n10:00:01\n") << "none of its lines is a packet line";
    QTest::newRow("missing") << QByteArray("-") << "cannot be read";
    QTest::newRow("a folder") << QByteArray("/") << "is a folder";
    // Refused before any open, which would wait for a pipe's writer or read a device forever.
    QTest::newRow("a named pipe") << QByteArray("|") << "is a named pipe, not a regular file";
    QTest::newRow("a device") << QByteArray("/dev/zero") << "is a device, not a regular file";
}

void TestLogCheck::refusesWhatIsNoLog()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    QString path = m_dir.filePath(QStringLiteral("%1.log").arg(QTest::currentDataTag()));
    // The contents "-", "/" and "|" and those starting with "/dev/" are not written to a file but
    // choose a missing path, a folder, a pipe or a device.
    if (content == "-") {
        path = m_dir.filePath(QStringLiteral("not there.log"));
    } else if (content == "/") {
        path = m_dir.path();
    } else if (content.startsWith("/dev/")) {
        path = QString::fromLatin1(content);
    } else if (content == "|") {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Held open for writing, so that a check that opened the pipe would not wait for ever.
    const int writer = content == "|" ? ::open(QFile::encodeName(path).constData(), O_RDWR) : -1;
    // A failed QVERIFY returns from the test at once, so the descriptor is closed by a guard. It
    // is -1 in rows without a pipe.
    const auto closeWriter = qScopeGuard([writer] {
        if (writer >= 0)
            ::close(writer);
    });
    const LogFileCheck check = checkLogFile(path);
    // An empty reason in the table marks the rows that must be accepted.
    QCOMPARE(check.isLog(), reason.isEmpty());
    if (!reason.isEmpty()) {
        QVERIFY2(check.reason.contains(reason), qPrintable(check.reason));
        // The user is told which file it was.
        QVERIFY2(check.reason.startsWith(QFileInfo(path).fileName()), qPrintable(check.reason));
    }
}

void TestLogCheck::spanRunsFromFirstToLastPacketLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("length");

    // From 10:00:00 to 10:30:05 is 30 * 60 + 5 = 1805 seconds, given in milliseconds.
    QTest::newRow("one stretch") << QByteArray("# Date: 2026-12-16 +0100\n10:00:00 00 01 01 \n"
                                               "# note\n10:30:05 00 01 01 \n")
                                 << qint64(1805000);
    // A time earlier than the one before it counts as the next day: 23:59 to 00:01 is 2 minutes,
    // or 120000 ms, with no second date line.
    QTest::newRow("across midnight") << QByteArray("# Date: 2026-12-16 +0100\n23:59:00 00 01 01 \n"
                                                   "00:01:00 00 01 01 \n")
                                     << qint64(120000);
    // Equal times of day would give 0; the second date line puts seven days between them.
    QTest::newRow("a week") << QByteArray("# Date: 2026-12-16 +0100\n10:00:00 00 01 01 \n"
                                          "# Date: 2026-12-23 +0100\n10:00:00 00 01 01 \n")
                            << qint64(7 * 86400000ll);
    QTest::newRow("no packet line") << QByteArray("# Date: 2026-12-16 +0100\n") << qint64(0);
}

void TestLogCheck::spanRunsFromFirstToLastPacketLine()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, length);

    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const LogSpan span = scanLogSpan(&buffer);
    QCOMPARE(span.length(), length);
    QCOMPARE(span.isEmpty(), !content.contains(" 00 01 01"));
    if (!span.isEmpty()) {
        // The offset is kept in seconds, so +0100 becomes 3600. With it, the first packet's time
        // since the epoch must give back the date and time written in the log.
        QCOMPARE(span.utcOffset, 3600);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(span.first, Qt::OffsetFromUTC, span.utcOffset),
                 QDateTime(QDate(2026, 12, 16),
                           content.contains("23:59") ? QTime(23, 59) : QTime(10, 0),
                           Qt::OffsetFromUTC, 3600));
    }
}

QTEST_GUILESS_MAIN(TestLogCheck)
#include "tst_logcheck.moc"
