/*
 * Writes small logs, runs the kelvaro-cli program on them and checks what its diff command prints
 * and how it exits. The log text is built line by line from a head and reports, stored as files in
 * one temporary folder, and handed to the program by path. Each diff is checked twice: against
 * rows written by hand, and against the difference of two tables that separate replay runs print.
 * One test goes without the program and compares two moments taken from a model and its ledger in
 * memory. The test functions share the folder, and a later row overwrites the files of an earlier
 * one.
 */
#include "dongle/logline.h"
#include "network/networkmodel.h"
#include "protocol/messages.h"
#include "seek/networkdiff.h"
#include "seek/networkledger.h"

#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {
// KELVARO_BIN_DIR has to be a string literal set by the build, since it is joined to the program's
// name at compile time.
const QString CliPath = QStringLiteral(KELVARO_BIN_DIR "/kelvaro-cli");

QTime timeOf(const char *text)
{
    return QTime::fromString(QLatin1String(text), QStringLiteral("HH:mm:ss"));
}

// The lines ahead of a log's packets: its start, the day with a fixed offset (so that no test
// depends on the machine's zone), and a ping response for a profile whose reports name parents.
QByteArray logHead(const char *day, const char *started)
{
    // The time is cut out by position: in "Tue Dec 15 10:00:00 2026" the eight characters from
    // index 11 are 10:00:00. The day of the month must therefore take two characters.
    const QByteArray start(started);
    return "# Logging started: " + start + "\n# Date: " + day + " +0100\n"
        + packetLogLine(timeOf(start.mid(11, 8).constData()), Protocol::pingResponsePacket(65))
        + '\n';
}

// One logged report line at a time of day. A parent of 0 puts the node directly under the sink,
// which has address 0 in these tables.
QByteArray report(const char *time, quint16 address, quint16 parent)
{
    return packetLogLine(timeOf(time),
                         Protocol::dataIndicationPacket({address, 0, 20, 30, parent, true}))
        + '\n';
}

// What one run of the program left. The status stays -1 unless the program ended by itself, so a
// run that failed to start, hung or crashed matches neither of the exit codes 0 and 2 that the
// tests expect.
struct CliRun
{
    int status = -1;
    QByteArray out;
    QByteArray errors;
};

CliRun runCli(const QStringList &args)
{
    QProcess cli;
    cli.start(CliPath, args);
    CliRun run;
    // The two waits bound a run to 5 s for starting and 15 s for finishing, so a hanging program
    // fails its test instead of blocking the whole suite.
    if (!cli.waitForStarted(5000) || !cli.waitForFinished(15000)) {
        cli.kill();
        return run;
    }
    // After a crash the exit code means nothing, so it is replaced by -1.
    run.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = cli.readAllStandardOutput();
    run.errors = cli.readAllStandardError();
    return run;
}

// Each node of a replay's CSV table but the sink, with its parent.
QMap<int, int> parentsOfTable(const QByteArray &csv)
{
    QMap<int, int> parents;
    const QList<QByteArray> lines = csv.trimmed().split('\n');
    // Starts at 1 to pass over the header line. The map is ordered by address, and tableDifference
    // relies on this for the order of its rows.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        // The fields are read as decimal numbers. Address 0 is the sink, and text that is no
        // number also reads as 0 and is left out.
        if (fields.size() > 2 && fields[1].toInt() != 0)
            parents.insert(fields[1].toInt(), fields[2].toInt());
    }
    return parents;
}

// An address as diff prints it, with upper-case digits filled up to four: 3073 becomes 0x0C01. The
// prefix is added last so that its x stays lower case.
QByteArray hex(int address)
{
    return QByteArray("0x") + QByteArray::number(address, 16).toUpper().rightJustified(4, '0');
}

// The joined, gone and parentChanged rows that two tables' set differences give, in diffCsv's
// form without the columns the tables cannot tell (time, lost).
QList<QByteArray> tableDifference(const QMap<int, int> &from, const QMap<int, int> &to)
{
    // Three lists keep the kinds apart, because the rows are compared in order: joined, gone, then
    // moved, each by rising address.
    QList<QByteArray> joined, gone, moved;
    for (auto it = to.cbegin(); it != to.cend(); ++it) {
        // The rows have the six columns change, address, parent, from, to and count. A node 0x0201
        // new under 0x0101 gives "joined,0x0201,0x0101,,,", and a move of 0x0101 from the sink to
        // 0x0102 gives "parentChanged,0x0101,,0x0000,0x0102,".
        if (!from.contains(it.key()))
            joined << "joined," + hex(it.key()) + ',' + hex(it.value()) + ",,,";
        else if (from.value(it.key()) != it.value())
            moved << "parentChanged," + hex(it.key()) + ",," + hex(from.value(it.key())) + ','
                    + hex(it.value()) + ',';
    }
    // A node that is gone has no parent in the later table, so the row names the one it had in the
    // earlier table.
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        if (!to.contains(it.key()))
            gone << "gone," + hex(it.key()) + ',' + hex(it.value()) + ",,,";
    }
    return joined + gone + moved;
}

// The same rows of diffCsv's output.
QList<QByteArray> setChanges(const QByteArray &csv)
{
    QList<QByteArray> rows;
    const QList<QByteArray> lines = csv.trimmed().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // These rows count the moves made between the two moments, which two tables cannot show: a
        // node that moved away and back looks the same in both.
        if (lines[i].startsWith("parentChanges,"))
            continue;
        // Keeping six fields cuts off time and lost:
        // "gone,0x0201,0x0101,,,,2026-12-15T10:00:10+01:00,0" becomes "gone,0x0201,0x0101,,,".
        rows << lines[i].split(',').mid(0, 6).join(',');
    }
    return rows;
}

// The time of day a diff moment names, for replay --until.
QString timeOfDay(const QString &moment)
{
    // A bare time such as 10:00:05 has eight characters and passes unchanged. From
    // 2026-12-15T12:00:00+01:00 the part 12:00:00 is taken; dropping the offset does no harm
    // because the logs use +0100 too.
    return moment.size() > 8 ? moment.mid(11, 8) : moment;
}
} // namespace

// Tests of the comparison of two moments and of kelvaro-cli diff: the diff of two moments is
// the difference of the tables replay --until prints for them, with the ledger's counts and
// times beside. GUI thread.
class TestNetworkDiff : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the files are still there when the program reads them.
    QTemporaryDir m_dir;

    // Stores the logs as part0.log, part1.log and so on, and returns their paths in the same
    // order. An empty list means a file could not be written, which callers check before running
    // anything. A second file left by an earlier row is not among the paths returned, so it does
    // not reach the program.
    QStringList writeLogs(const QList<QByteArray> &logs)
    {
        QStringList paths;
        for (qsizetype i = 0; i < logs.size(); ++i) {
            QFile file(m_dir.filePath(QStringLiteral("part%1.log").arg(i)));
            if (!file.open(QIODevice::WriteOnly) || file.write(logs[i]) != logs[i].size())
                return {};
            paths << file.fileName();
        }
        return paths;
    }

private slots:
    void diffIsTheTablesDifference_data();
    void diffIsTheTablesDifference();
    void jsonShape();
    void goneNodeKeptAsLost();
    void refusesBadMoments_data();
    void refusesBadMoments();
};

void TestNetworkDiff::diffIsTheTablesDifference_data()
{
    QTest::addColumn<QList<QByteArray>>("logs");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("expected"); // diffCsv's rows after its header
    // Whether the program must say that the log ends before the later moment. It is compared for
    // equality, so an unexpected notice fails a row as well.
    QTest::addColumn<bool>("endsBefore");

    const QByteArray day = logHead("2026-12-15", "Tue Dec 15 10:00:00 2026");
    // Both routers report before 10:00:05, so they are in the earlier table of each row that
    // starts there. The ISO row starts at 10:00:00 and sees 0x0102 join a second later.
    const QByteArray routers = report("10:00:00", 0x0101, 0) + report("10:00:01", 0x0102, 0);
    // A report that changes nothing, after the later moment: the logs do not end before it.
    const QByteArray after = report("10:00:30", 0x0102, 0);

    // The report at 10:00:20 changes no parent; it carries the log past the later moment, so no
    // notice is expected.
    QTest::newRow("a node joins under a router")
        << QList<QByteArray> {day + routers + report("10:00:10", 0x0201, 0x0101)
                              + report("10:00:20", 0x0101, 0)}
        << "10:00:05"
        << "10:00:15" << QByteArray("joined,0x0201,0x0101,,,,2026-12-15T10:00:10+01:00,\n")
        << false;

    // The router re-joins under another parent: its child's record goes with its old place.
    QTest::newRow("a router moves and its child leaves")
        << QList<QByteArray> {day + routers + report("10:00:02", 0x0201, 0x0101)
                              + report("10:00:10", 0x0101, 0x0102) + after}
        << "10:00:05"
        << "10:00:15"
        << QByteArray("gone,0x0201,0x0101,,,,2026-12-15T10:00:10+01:00,0\n"
                      "parentChanged,0x0101,,0x0000,0x0102,,2026-12-15T10:00:10+01:00,\n"
                      "parentChanges,0x0101,,,,1,,\n")
        << false;

    // 0x0201 goes from 0x0101 to 0x0102 and back by 10:00:20. Both tables then show the same
    // parent, so the count of 2 is the whole diff.
    QTest::newRow("a parent change and back: counted twice, no net change")
        << QList<QByteArray> {day + routers + report("10:00:02", 0x0201, 0x0101)
                              + report("10:00:10", 0x0201, 0x0102)
                              + report("10:00:20", 0x0201, 0x0101) + after}
        << "10:00:05"
        << "10:00:25" << QByteArray("parentChanges,0x0201,,,,2,,\n") << false;

    // The child goes with its router's move and reports again under it.
    QTest::newRow("a node gone and back is neither joined nor gone")
        << QList<QByteArray> {day + routers + report("10:00:02", 0x0201, 0x0101)
                              + report("10:00:10", 0x0101, 0x0102)
                              + report("10:00:12", 0x0201, 0x0101) + after}
        << "10:00:05"
        << "10:00:15"
        << QByteArray("parentChanged,0x0101,,0x0000,0x0102,,2026-12-15T10:00:10+01:00,\n"
                      "parentChanges,0x0101,,,,1,,\n")
        << false;

    // The times fall from 23:59:58 to 00:00:05 in the log, and the expected row dates the second
    // one 2026-12-16. The move of 0x0101 at 00:00:20 comes after the later moment and must not
    // appear.
    QTest::newRow("across midnight, the later time on the next day")
        << QList<QByteArray> {logHead("2026-12-15", "Tue Dec 15 23:59:40 2026")
                              + report("23:59:45", 0x0101, 0) + report("23:59:58", 0x0102, 0)
                              + report("00:00:05", 0x0201, 0x0102)
                              + report("00:00:20", 0x0101, 0x0102)}
        << "23:59:50"
        << "00:00:10"
        << QByteArray("joined,0x0102,0x0000,,,,2026-12-15T23:59:58+01:00,\n"
                      "joined,0x0201,0x0102,,,,2026-12-16T00:00:05+01:00,\n")
        << false;

    // The earlier stop lies inside the first log: the second moment plays on from there.
    QTest::newRow("across a file boundary")
        << QList<QByteArray> {day + routers + report("10:00:02", 0x0201, 0x0101)
                                  + report("10:00:20", 0x0202, 0x0102),
                              logHead("2026-12-15", "Tue Dec 15 11:00:00 2026")
                                  + report("11:00:05", 0x0201, 0x0102)
                                  + report("11:00:06", 0x0301, 0x0201)}
        << "10:00:05"
        << "11:00:05"
        << QByteArray("joined,0x0202,0x0102,,,,2026-12-15T10:00:20+01:00,\n"
                      "parentChanged,0x0201,,0x0101,0x0102,,2026-12-15T11:00:05+01:00,\n"
                      "parentChanges,0x0201,,,,1,,\n")
        << false;

    // A moment includes the lines stamped with its own second: 0x0101 reports at 10:00:00 and so
    // is not listed as joined. The last line is at 10:00:10, well before 12:00:00, which brings
    // the notice.
    QTest::newRow("ISO 8601 moments, the log ending before the later one")
        << QList<QByteArray> {day + routers + report("10:00:10", 0x0201, 0x0101)}
        << "2026-12-15T10:00:00+01:00"
        << "2026-12-15T12:00:00+01:00"
        << QByteArray("joined,0x0102,0x0000,,,,2026-12-15T10:00:01+01:00,\n"
                      "joined,0x0201,0x0101,,,,2026-12-15T10:00:10+01:00,\n")
        << true;
}

void TestNetworkDiff::diffIsTheTablesDifference()
{
    QFETCH(QList<QByteArray>, logs);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, expected);
    QFETCH(bool, endsBefore);
    const QStringList paths = writeLogs(logs);
    QVERIFY(!paths.isEmpty());

    const CliRun diff
        = runCli(QStringList {"diff", "--format", "csv", "--from", from, "--to", to} + paths);
    // A log that ends before the later moment is still a success; that case differs by its notice
    // on the error output alone.
    QCOMPARE(diff.status, 0);
    QCOMPARE(diff.out, "change,address,parent,from,to,count,time,lost\n" + expected);
    QCOMPARE(diff.errors.contains("the log ends before " + to.toLatin1()), endsBefore);

    // Each replay reads the logs from the start, so the two tables do not depend on how diff gets
    // from the first moment to the second.
    const CliRun earlier = runCli(QStringList {"replay", "--until", timeOfDay(from)} + paths);
    const CliRun later = runCli(QStringList {"replay", "--until", timeOfDay(to)} + paths);
    QCOMPARE(earlier.status, 0);
    QCOMPARE(later.status, 0);
    QCOMPARE(setChanges(diff.out),
             tableDifference(parentsOfTable(earlier.out), parentsOfTable(later.out)));
}

// Runs without --format, so this also fixes JSON as the default. 0x0101 is back under the sink at
// the end, which leaves parentChanged empty while parentChanges counts 2.
void TestNetworkDiff::jsonShape()
{
    // 0x0101 moves under 0x0102, which takes its child 0x1A2B away, and moves back.
    const QStringList paths
        = writeLogs({logHead("2026-12-15", "Tue Dec 15 10:00:00 2026")
                     + report("10:00:00", 0x0101, 0) + report("10:00:01", 0x0102, 0)
                     + report("10:00:02", 0x1A2B, 0x0101) + report("10:00:10", 0x0C01, 0x0102)
                     + report("10:00:11", 0x0101, 0x0102) + report("10:00:12", 0x0101, 0)});
    QVERIFY(!paths.isEmpty());
    const CliRun diff
        = runCli(QStringList {"diff", "--from", "10:00:05", "--to", "10:00:15"} + paths);
    QCOMPARE(diff.status, 0);
    // Compared byte for byte, so spacing, key order and the final line break are part of what is
    // fixed here.
    QCOMPARE(diff.out, QByteArray(R"({
    "from": "2026-12-15T10:00:05+01:00",
    "to": "2026-12-15T10:00:15+01:00",
    "joined": [
        {"address": "0x0C01", "parent": "0x0102", "time": "2026-12-15T10:00:10+01:00"}
    ],
    "gone": [
        {"address": "0x1A2B", "parent": "0x0101", "time": "2026-12-15T10:00:11+01:00"}
    ],
    "parentChanged": [],
    "parentChanges": [
        {"address": "0x0101", "count": 2}
    ]
}
)"));
    // The comparison above would also accept a mistake made alike in the expected text, so the
    // output is parsed as well.
    QJsonParseError error;
    QJsonDocument::fromJson(diff.out, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
}

// Two ways for a node to be gone: 0x0101 is marked silent and must be listed with lost set, while
// 0x0102 is removed from the model and must be listed without it.
void TestNetworkDiff::goneNodeKeptAsLost()
{
    NetworkModel model;
    model.setProfile(65, NetworkModel::Feed::Playback);
    // Made before the first report, so that it is there for the changes that follow, and after the
    // model it points to, so that it is destroyed first.
    NetworkLedger ledger(&model);
    // The offset of 3600 s is fixed, so the time prints as +01:00 on a machine in any zone.
    const QDateTime start(QDate(2026, 12, 15), QTime(10, 0), Qt::OffsetFromUTC, 3600);
    for (const quint16 address : {quint16(0x0101), quint16(0x0102)})
        model.applyReport(Protocol::dataIndicationPacket({address, 0, 20, 30, 0, true}), start,
                          NetworkModel::Feed::Playback);
    // Has to be taken before the changes below, since the same model and ledger also supply the
    // later moment.
    const NetworkMoment before = NetworkMoment::take(model, ledger, start);
    model.followSilence(0x0101, true);
    model.removeSubtree(0x0102, NetworkModel::RemovalReason::Swept);
    // A tick that removes nothing more dates what went at the latest report, as a sweep does.
    model.sweepOnce(std::numeric_limits<qint64>::max());
    // The later moment is 60 s on, yet the row checked below still carries 10:00:00, the time of
    // the latest report.
    const NetworkDiff diff
        = compareMoments(before, NetworkMoment::take(model, ledger, start.addSecs(60)));

    QCOMPARE(diff.gone.size(), 2);
    QCOMPARE(diff.gone[0].address, quint16(0x0101));
    QCOMPARE(diff.gone[0].lost, true);
    QCOMPARE(diff.gone[1].address, quint16(0x0102));
    QCOMPARE(diff.gone[1].lost, false);
    QVERIFY(diff.joined.isEmpty());
    QCOMPARE(diffCsv(diff).split('\n').value(1),
             QByteArray("gone,0x0101,0x0000,,,,2026-12-15T10:00:00+01:00,1"));
}

void TestNetworkDiff::refusesBadMoments_data()
{
    QTest::addColumn<QStringList>("options");
    // Part of the error output; it names the option at fault, so a refusal for another reason does
    // not pass.
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("a time of day that is none")
        << QStringList {"--from", "24:00:00", "--to", "10:00:15"}
        << QByteArray("--from: \"24:00:00\" is not a time");
    QTest::newRow("a date without a time")
        << QStringList {"--from", "10:00:05", "--to", "2026-12-15"}
        << QByteArray("--to: \"2026-12-15\" is not a time");
    QTest::newRow("no --to") << QStringList {"--from", "10:00:05"} << QByteArray("diff needs --to");
    QTest::newRow("ISO moments out of order")
        << QStringList {"--from", "2026-12-15T10:00:15+01:00", "--to", "2026-12-15T10:00:05+01:00"}
        << QByteArray("--from 2026-12-15T10:00:15+01:00 is later than --to");
    // Both times of day are read from the first logged line (10:00:00): 09:00:00 is the next day.
    QTest::newRow("a time of day before the log's first line lies after the other")
        << QStringList {"--from", "09:00:00", "--to", "10:00:15"}
        << QByteArray("--from 09:00:00 is later than --to 10:00:15");
    QTest::newRow("a format it does not print")
        << QStringList {"--format", "dot", "--from", "10:00:05", "--to", "10:00:15"}
        << QByteArray("--format takes json or csv");
}

void TestNetworkDiff::refusesBadMoments()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, said);
    // The log itself is sound, with one report at 10:00:00, so the refusal has to come from the
    // options.
    const QStringList paths = writeLogs(
        {logHead("2026-12-15", "Tue Dec 15 10:00:00 2026") + report("10:00:00", 0x0101, 0)});
    QVERIFY(!paths.isEmpty());
    const CliRun diff = runCli(QStringList {"diff"} + options + paths);
    // Refused options exit with 2, which differs from the -1 that runCli gives when the program
    // did not run to its end.
    QCOMPARE(diff.status, 2);
    QVERIFY2(diff.errors.contains(said), diff.errors.constData());
    // Nothing may be printed before the refusal, or a script reading the output could take it for
    // a diff.
    QCOMPARE(diff.out, QByteArray());
}

// Supplies main() with a QCoreApplication and no GUI. The moc file is included after it because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestNetworkDiff)
#include "tst_networkdiff.moc"
