/*
 * Checks how a set of log files is gathered, put in order and read as one. Each test builds its
 * own temporary folder of small files, passes the folder or the paths to LogSet::collect or hands
 * the files straight to ConcatenatedFiles, and then looks at the order, the skipped entries, the
 * bytes or the time span that come out. The dates that decide the order stand only in the comment
 * lines dayLog writes, since its packet lines carry a time of day alone.
 */
#include "dongle/logcheck.h"
#include "dongle/logline.h"
#include "dongle/logset.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A day's log as the monitor writes it with daily files: its start line, a packet line an hour
// and its stop line.
QByteArray dayLog(const QString &day, int firstHour, int hours)
{
    // The hours must stay within one day, as QTime takes no hour above 23: firstHour 22 with 2
    // hours gives packets at 22:00:05 and 23:00:05 and a stop line at 23:30.
    const QDate date = QDate::fromString(day, Qt::ISODate);
    QByteArray text = "# Logging started: "
        + QDateTime(date, QTime(firstHour, 0)).toString(Qt::TextDate).toLatin1() + "\n";
    for (int hour = firstHour; hour < firstHour + hours; ++hour)
        text += QTime(hour, 0, 5).toString(QStringLiteral("hh:mm:ss")).toLatin1()
            + " 0a 45 81 11 01 00 00 00 00 15 21 00 00 \n";
    return text + "# Logging stopped: "
        + QDateTime(date, QTime(firstHour + hours - 1, 30)).toString(Qt::TextDate).toLatin1()
        + "\n";
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Comparing the count also catches a short write. The file is closed when the function
    // returns, so its content is on disk before the caller collects it.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    return names;
}
} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the test of
// the same name, which then runs once for each row.
class TestLogSet : public QObject
{
    Q_OBJECT
private slots:
    void ordersLogsByTheirLoggedDates();
    void namesAndSkipsWhatIsNoLog();
    void skipsWhatIsNoRegularFile_data();
    void skipsWhatIsNoRegularFile();
    void readsTheLogsAsOneStream_data();
    void readsTheLogsAsOneStream();
    void placesLinesAcrossFilesOnOneTimeline();
    void cacheKeyFollowsTheFiles();
};

void TestLogSet::ordersLogsByTheirLoggedDates()
{
    QTemporaryDir dir;
    // Names that sort against the logged order: the dates inside decide.
    QVERIFY(writeFile(dir.filePath("b.log"), dayLog("2026-12-01", 8, 3)));
    QVERIFY(writeFile(dir.filePath("a.log"), dayLog("2026-12-03", 8, 3)));
    QVERIFY(writeFile(dir.filePath("c.log"), dayLog("2026-12-02", 8, 3)));

    const LogSet fromFolder = LogSet::collect({dir.path()});
    QCOMPARE(fileNames(fromFolder.files()), QStringList({"b.log", "c.log", "a.log"}));
    QVERIFY(fromFolder.skipped().isEmpty());
    QCOMPARE(fromFolder.displayName(), QFileInfo(dir.path()).fileName() + " (3 logs)");

    const LogSet fromFiles
        = LogSet::collect({dir.filePath("a.log"), dir.filePath("b.log"), dir.filePath("c.log")});
    QCOMPARE(fromFiles.files(), fromFolder.files());
    // Several files named one by one have no common source, unlike the folder above, yet they must
    // give the same paths in the same order.
    QVERIFY(fromFiles.source().isEmpty());
}

void TestLogSet::namesAndSkipsWhatIsNoLog()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("day.log"), dayLog("2026-12-01", 8, 2)));
    QVERIFY(writeFile(dir.filePath("notes.txt"), "remember the battery in the hall\n"));
    QVERIFY(writeFile(dir.filePath("photo.png"), QByteArray::fromHex("89504e470d0a1a0a0000")));
    QVERIFY(QDir(dir.path()).mkdir("older"));

    const LogSet logs = LogSet::collect({dir.path()});
    QCOMPARE(fileNames(logs.files()), QStringList({"day.log"}));
    // The folder has four entries, but only the two files that are no logs are reported: the
    // subfolder is neither read nor named.
    QCOMPARE(logs.skipped().size(), 2);
    QStringList skipped;
    for (const LogSet::Skipped &file : logs.skipped()) {
        QVERIFY2(file.reason.contains(QFileInfo(file.path).fileName()), qPrintable(file.reason));
        skipped << QFileInfo(file.path).fileName();
    }
    // Sorted here because the order in which skipped files are reported is not what this test
    // fixes.
    skipped.sort();
    QCOMPARE(skipped, QStringList({"notes.txt", "photo.png"}));

    // A folder without any log is named too, and nothing is left to play.
    const LogSet none = LogSet::collect({dir.filePath("older")});
    QVERIFY(none.isEmpty());
    QCOMPARE(none.skipped().size(), 1);
    QVERIFY(none.skipped().first().reason.contains("older"));
}

void TestLogSet::skipsWhatIsNoRegularFile_data()
{
    // What is opened: "folder" for the folder holding day.log and the pipe "pipe", else paths.
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("skipped");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a folder holding a named pipe") << QStringList {"folder"} << "pipe"
                                                   << "is a named pipe, not a regular file";
    QTest::newRow("a named pipe named") << QStringList {"pipe", "day.log"} << "pipe"
                                        << "is a named pipe, not a regular file";
    QTest::newRow("a device named") << QStringList {"/dev/null", "day.log"} << "/dev/null"
                                    << "is a device, not a regular file";
}

void TestLogSet::skipsWhatIsNoRegularFile()
{
    QFETCH(QStringList, opened);
    QFETCH(QString, skipped);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("day.log"), dayLog("2026-12-01", 8, 2)));
    const QByteArray pipe = QFile::encodeName(dir.filePath("pipe"));
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
    // Held open for writing, so that a collect that opened the pipe would not wait for ever.
    const int writer = ::open(pipe.constData(), O_RDWR);
    // On Linux, opening a pipe with O_RDWR returns at once, where O_WRONLY would block until a
    // reader came.
    QVERIFY(writer >= 0);
    // A failed check returns from the test early, so the descriptor is closed by a guard and not
    // by a last statement.
    const auto closeWriter = qScopeGuard([writer] { ::close(writer); });
    // The rows cannot know the temporary folder, so their words become paths here: "folder" is the
    // folder itself, "pipe" a path inside it, and "/dev/null" stays as it is.
    for (QString &path : opened) {
        if (path == "folder")
            path = dir.path();
        else if (!path.startsWith('/'))
            path = dir.filePath(path);
    }

    const LogSet logs = LogSet::collect(opened);
    QCOMPARE(fileNames(logs.files()), QStringList({"day.log"}));
    QCOMPARE(logs.skipped().size(), 1);
    QCOMPARE(logs.skipped().first().path,
             skipped.startsWith('/') ? skipped : dir.filePath(skipped));
    QVERIFY2(logs.skipped().first().reason.contains(reason),
             qPrintable(logs.skipped().first().reason));
}

void TestLogSet::readsTheLogsAsOneStream_data()
{
    QTest::addColumn<QList<QByteArray>>("contents");
    QTest::addColumn<QByteArray>("stream");

    QTest::newRow("files ending with line ends")
        << QList<QByteArray> {"one\n", "two\nthree\n"} << QByteArray("one\ntwo\nthree\n");
    // The contents hold 12 bytes and the stream 14: a line end is added after "one" and after
    // "three", and "two" keeps the one it has.
    QTest::newRow("a last line without its end keeps its own line")
        << QList<QByteArray> {"one", "two\n", "three"} << QByteArray("one\ntwo\nthree\n");
    // An empty file has no last line to end, so it adds nothing: 4 + 0 + 4 bytes make 8.
    QTest::newRow("an empty file in between")
        << QList<QByteArray> {"one\n", "", "two\n"} << QByteArray("one\ntwo\n");
}

void TestLogSet::readsTheLogsAsOneStream()
{
    QFETCH(QList<QByteArray>, contents);
    QFETCH(QByteArray, stream);

    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < contents.size(); ++i) {
        files << dir.filePath(QStringLiteral("%1.log").arg(i));
        QVERIFY(writeFile(files.last(), contents.at(i)));
    }
    ConcatenatedFiles device(files);
    QVERIFY(device.open(QIODevice::ReadOnly));
    // The size has to count the added line ends too, or a reader that trusts it would stop short.
    QCOMPARE(device.size(), stream.size());
    QCOMPARE(device.readAll(), stream);

    // Every offset reads what the joined stream holds there, in small and large pieces.
    for (qint64 at = 0; at < stream.size(); ++at) {
        QVERIFY(device.seek(at));
        // Near the end both sides shrink alike: at offset 13 of 14, read(3) and mid(13, 3) each
        // give one byte.
        QCOMPARE(device.read(3), stream.mid(at, 3));
    }
    QVERIFY(!device.seek(stream.size() + 1));
}

void TestLogSet::placesLinesAcrossFilesOnOneTimeline()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("1.log"), dayLog("2026-12-01", 22, 2)));
    QVERIFY(writeFile(dir.filePath("2.log"), dayLog("2026-12-02", 0, 2)));
    const LogSet logs = LogSet::collect({dir.path()});
    const std::unique_ptr<QIODevice> device = logs.open();
    QVERIFY(device);
    const LogSpan span = scanLogSpan(device.get());
    // The span runs from the first packet to the last, three hours apart. The start line at
    // 22:00:00 and the stop line at 01:30 do not widen it.
    const QDateTime first(QDate(2026, 12, 1), QTime(22, 0, 5));
    const QDateTime last(QDate(2026, 12, 2), QTime(1, 0, 5));
    QCOMPARE(span.first, first.toMSecsSinceEpoch());
    QCOMPARE(span.last, last.toMSecsSinceEpoch());

    // The same set, a file missing since: refused with its name, not read short.
    QVERIFY(QFile::remove(dir.filePath("2.log")));
    QString error;
    QVERIFY(!logs.open(&error));
    QVERIFY2(error.contains("2.log"), qPrintable(error));
}

void TestLogSet::cacheKeyFollowsTheFiles()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("1.log"), dayLog("2026-12-01", 8, 2)));
    const LogSet logs = LogSet::collect({dir.path()});
    const QString before = logs.cacheKey();
    // A second collect of an unchanged folder must give the same key.
    QCOMPARE(LogSet::collect({dir.path()}).cacheKey(), before);
    QFile file(dir.filePath("1.log"));
    QVERIFY(file.open(QIODevice::Append));
    file.write("08:30:00 0a 45 81 11 01 00 00 00 00 15 21 00 00 \n");
    file.close();
    // The set was collected before the append, so its key has to be worked out from the files as
    // they are when it is asked for.
    QVERIFY(logs.cacheKey() != before);
}

QTEST_GUILESS_MAIN(TestLogSet)
#include "tst_logset.moc"
