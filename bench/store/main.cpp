// The reading store: generates a store of 200 nodes reporting once a minute for 30 days and prints
// its bytes per reading beside the goal and beside a plain row a reading (an indexed table of the
// same readings); times a 30-day chart of single nodes from it beside reading the same node's
// plain rows; and imports a log of a million report lines (200 nodes, once a minute each) beside
// LogReplay alone on the same file, then imports it again. "bench-store DAYS NODES" sets the
// store's size.

#include "dongle/logline.h"
#include "dongle/logreplay.h"
#include "protocol/messages.h"
#include "store/logimport.h"
#include "store/readingstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {
// Packet lines in the generated log, the opening ping response included, so the reports number one
// fewer. The two header lines are not counted.
constexpr int LogLines = 1000000;
constexpr int ChartBuckets = 1200;
// Odd, so that the median is the time of one real run: index 10 of 21 sorted values, with ten on
// either side.
constexpr int ChartRuns = 21;
// 2026-12-01 00:00 UTC.
constexpr qint64 Start = 1796083200;

// What one node reports minute by minute: a temperature that wanders, a supply that sags, now
// and then another router as parent; one node in ten a router without readings, under the sink.
struct SimulatedNode
{
    quint16 address = 0;
    // Seconds into each minute at which the node reports, drawn once from 0 to 59 so that the
    // nodes don't all report together.
    int offset = 0;
    int temperature = 21;
    int voltage = 33;
    quint16 parent = 0;
    bool router = false;
};

// Draws from random in a fixed order, offset then temperature, node by node; the same seed
// therefore gives the same nodes. Addresses run up from 0x0100 and stay distinct for up to 65,280
// nodes, after which quint16 wraps.
std::vector<SimulatedNode> makeNodes(int count, std::mt19937 &random)
{
    std::vector<SimulatedNode> nodes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SimulatedNode &node = nodes[size_t(i)];
        node.address = quint16(0x0100 + i);
        node.offset = int(random() % 60);
        node.temperature = 17 + int(random() % 8);
        node.router = i % 10 == 0;
        // Rounds the index down to the router that heads its group of ten: node 37 gets the
        // address of node 30, 0x011E.
        node.parent = node.router ? 0 : quint16(0x0100 + (i / 10) * 10);
    }
    return nodes;
}

// Advances the node by one minute and returns its report. The node and the generator both carry
// state from call to call, so two runs give equal readings only when they start from the same seed
// and visit minutes and nodes in the same order.
StoredReading nextReading(SimulatedNode &node, qint64 minute, std::mt19937 &random)
{
    // One roll decides every change for this minute. A roll below 100 (one report in ten) moves
    // the temperature by a degree, up when odd, so 57 warms and 58 cools; 500 and 501, one chance
    // in a thousand each, lower the voltage or change the parent.
    const unsigned roll = random() % 1000;
    if (roll < 100)
        node.temperature = std::clamp(node.temperature + (roll % 2 ? 1 : -1), 5, 40);
    if (roll == 500 && node.voltage > 20)
        --node.voltage;
    if (roll == 501 && !node.router)
        node.parent = quint16(0x0100 + (random() % 20) * 10);
    StoredReading reading;
    // With an offset of 0 to 59 and a jitter of 0 to 2, a report may fall up to 61 seconds after
    // its minute begins. Two reports of one node are still 58 to 62 seconds apart, so its times
    // strictly increase.
    reading.second = Start + minute * 60 + node.offset + int(random() % 3);
    reading.address = node.address;
    reading.parent = node.parent;
    reading.hasSensorData = !node.router;
    reading.temperature = node.router ? Protocol::NoReading : quint8(node.temperature);
    reading.voltage = node.router ? Protocol::NoReading : quint8(node.voltage);
    return reading;
}

// Takes a copy to sort, which leaves the caller's values in run order; timeCharts still reads its
// first run from them. The values must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The same readings as plain rows, indexed by node and time as a chart would read them: their
// bytes a reading, and the median time to read one node's span through a new connection.
std::pair<double, double> plainRows(const QString &path, int days, int nodes, std::mt19937 random)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // The closing BEGIN leaves a transaction open over all the inserts below, until the COMMIT;
    // without it each row would be a transaction of its own.
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; CREATE TABLE readings (time INTEGER, address INTEGER,"
                 " temperature INTEGER, voltage INTEGER, parent INTEGER, sensor INTEGER);"
                 "CREATE INDEX readings_by_node ON readings (address, time); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO readings VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    std::vector<SimulatedNode> simulated = makeNodes(nodes, random);
    qint64 rows = 0;
    for (qint64 minute = 0; minute < qint64(days) * 24 * 60; ++minute) {
        for (SimulatedNode &node : simulated) {
            const StoredReading r = nextReading(node, minute, random);
            sqlite3_bind_int64(insert, 1, r.second);
            sqlite3_bind_int(insert, 2, r.address);
            sqlite3_bind_int(insert, 3, r.temperature);
            sqlite3_bind_int(insert, 4, r.voltage);
            sqlite3_bind_int(insert, 5, r.parent);
            sqlite3_bind_int(insert, 6, r.hasSensorData);
            sqlite3_step(insert);
            // A stepped statement has to be reset before new values can be bound to it for the
            // next row.
            sqlite3_reset(insert);
            ++rows;
        }
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Closing the last connection moves the write-ahead log into the main file, so the size read
    // next covers all the rows. The statement is finalized first because sqlite3_close refuses
    // while one is open.
    sqlite3_close(db);
    const double bytes = double(QFileInfo(path).size()) / double(rows);

    // The same seed as in timeCharts, with one draw a run, so both time the same nodes in the same
    // order.
    std::mt19937 pick(3);
    std::vector<double> times;
    for (int run = 0; run < ChartRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT time, temperature, voltage, parent, sensor FROM readings"
                           " WHERE address = ? AND time BETWEEN ? AND ?",
                           -1, &select, nullptr);
        sqlite3_bind_int(select, 1, 0x0100 + int(pick() % unsigned(nodes)));
        sqlite3_bind_int64(select, 2, Start);
        // BETWEEN includes both ends, hence the last second of the span and not the first of the
        // day after.
        sqlite3_bind_int64(select, 3, Start + qint64(days) * 86400 - 1);
        std::vector<StoredReading> read;
        while (sqlite3_step(select) == SQLITE_ROW) {
            StoredReading r;
            r.second = sqlite3_column_int64(select, 0);
            r.temperature = quint8(sqlite3_column_int(select, 1));
            r.voltage = quint8(sqlite3_column_int(select, 2));
            r.parent = quint16(sqlite3_column_int(select, 3));
            r.hasSensorData = sqlite3_column_int(select, 4) != 0;
            read.push_back(r);
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return {bytes, median(times)};
}

void appendReportLine(QByteArray &text, qint64 second, const Protocol::DataIndication &report)
{
    // Only the time of day goes into the line, so the day is dropped here: second 86400 is written
    // as 00:00:00 again. At 200 nodes that happens every 288,000 reports, and the log passes
    // midnight three times.
    const QTime time = QTime(0, 0).addSecs(int(second % 86400));
    text += packetLogLine(time, Protocol::dataIndicationPacket(report));
    text += '\n';
}

// Writes two header lines, one ping response and then the reports. False when the file can't be
// opened or takes fewer bytes than the text holds.
bool writeLog(const QString &path, int nodes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::mt19937 random(7);
    std::vector<SimulatedNode> simulated = makeNodes(nodes, random);
    // Reports a minute apart, the nodes spread over it in turn.
    QByteArray text = "# Logging started: Tue Dec 1 00:00:00 2026\n# Network: serial:BENCH\n";
    // Room set aside at once, so that a million appends don't keep moving a growing buffer.
    text.reserve(64 * 1024 * 1024);
    text += packetLogLine(QTime(0, 0), Protocol::pingResponsePacket(65)) + '\n';
    for (int i = 0; i < LogLines - 1; ++i) {
        SimulatedNode &node = simulated[size_t(i % nodes)];
        const StoredReading r = nextReading(node, i / nodes, random);
        Protocol::DataIndication report;
        report.shortAddress = r.address;
        report.temperature = r.temperature;
        report.voltage = r.voltage;
        report.parent = r.parent;
        report.hasParent = true;
        // The simulated second is not used here; times are spread evenly so that they never step
        // back within a minute. With 200 nodes, report 399 is node 199 in minute 1: 60 + 199 * 60
        // / 200 = 119 seconds.
        appendReportLine(text, Start % 86400 + (i / nodes) * 60 + (i % nodes) * 60 / nodes, report);
    }
    return file.write(text) == text.size();
}

// Fills the store through ReadingStore and prints its cost; returns the exit status for main, 0 on
// success. The time covers generating the readings as well as writing them.
int buildStore(const QString &path, int days, int nodes)
{
    ReadingStore store;
    if (!store.open(path, ReadingStore::OpenMode::CreateIfMissing,
                    StoreInfo {QStringLiteral("serial:BENCH profile 57"), 57})) {
        std::fprintf(stderr, "bench-store: cannot make %s\n", qPrintable(path));
        return 1;
    }
    std::mt19937 random(1);
    std::vector<SimulatedNode> simulated = makeNodes(nodes, random);
    QElapsedTimer clock;
    clock.start();
    std::vector<StoredReading> hour;
    for (qint64 minute = 0; minute < qint64(days) * 24 * 60; ++minute) {
        for (SimulatedNode &node : simulated)
            hour.push_back(nextReading(node, minute, random));
        // Minutes 59, 119 and so on end a batch, 12,000 readings at 200 nodes. Whole days are a
        // multiple of 60 minutes, so the last minute ends one too and nothing is left over after
        // the loop.
        if (minute % 60 == 59) {
            if (!store.write(hour)) {
                std::fprintf(stderr, "bench-store: a write failed\n");
                return 1;
            }
            hour.clear();
        }
    }
    const double seconds = double(clock.elapsed()) / 1000;
    // Closed before the file is measured below.
    store.close();
    const qint64 readings = qint64(days) * 24 * 60 * nodes;
    const double bytes = double(QFileInfo(path).size()) / double(readings);
    std::printf("store of %d nodes x %d days, a report a minute: %lld readings written in %.1f s "
                "(hourly transactions)\n",
                nodes, days, static_cast<long long>(readings), seconds);
    std::printf("  %.2f bytes a reading on disk (%.1f MB)  [goal: at most 24]\n", bytes,
                double(QFileInfo(path).size()) / 1e6);
    return 0;
}

void timeCharts(const QString &path, int days, int nodes, double plainMs)
{
    std::mt19937 random(3);
    std::vector<double> times;
    qint64 readings = 0;
    for (int run = 0; run < ChartRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        // A new connection each time, as a chart opened on a node would.
        ReadingStore store;
        if (!store.open(path))
            return;
        const quint16 node = quint16(0x0100 + int(random() % unsigned(nodes)));
        const auto chart = store.chart(node, Start, Start + qint64(days) * 86400 - 1, ChartBuckets);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Overwritten each run; the count printed is that of the last node charted.
        readings = chart.value.readings;
    }
    std::printf("%d-day chart of one node (%lld readings into %d buckets with their extremes and "
                "parent changes), %d runs, each opening the store:\n",
                days, static_cast<long long>(readings), ChartBuckets, ChartRuns);
    std::printf("  median %.1f ms, slowest %.1f ms, first %.1f ms  [goal: at most 100 ms; the "
                "same node's plain rows read alone, unreduced: median %.1f ms]\n",
                median(times), *std::max_element(times.cbegin(), times.cend()), times.front(),
                plainMs);
}

// Seconds for LogReplay alone, or for the import through the same replay.
double replayLog(const QString &logPath, const QString &storePath, qint64 *added = nullptr)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    QElapsedTimer clock;
    clock.start();
    LogReplay replay;
    // The look-ahead and the replay use the same open file, and both fall within the measured
    // time.
    replay.lookAhead({&log});
    if (storePath.isEmpty()) {
        replay.replay(&log);
        return double(clock.nsecsElapsed()) / 1e9;
    }
    LogImport importer(replay);
    if (!importer.open(storePath,
                       StoreInfo {identityWithProfile(logNetworkIdentity(&log), 65), 65}))
        return -1;
    replay.replay(&log);
    // The import has to be finished before its count is read and the clock stopped, so the time
    // includes that last work. Failures return -1, which timeImport tests for.
    if (!importer.finish())
        return -1;
    if (added)
        *added = importer.writer().readingsAdded();
    return double(clock.nsecsElapsed()) / 1e9;
}

int timeImport(const QTemporaryDir &dir)
{
    const QString logPath = dir.filePath(QStringLiteral("bench-import.log"));
    if (!writeLog(logPath, 200))
        return 1;
    const QString storePath = dir.filePath(QStringLiteral("bench-import.sqlite"));
    const double replaySeconds = replayLog(logPath, QString());
    qint64 added = 0;
    const double importSeconds = replayLog(logPath, storePath, &added);
    qint64 again = -1;
    // The same store path again, so this run meets the readings the first import left there.
    const double againSeconds = replayLog(logPath, storePath, &again);
    if (importSeconds < 0 || againSeconds < 0) {
        std::fprintf(stderr, "bench-store: the import failed\n");
        return 1;
    }
    // The ping response is a line but not a report, so the import rates leave it out while the
    // LogReplay rate counts lines.
    const double reports = LogLines - 1;
    std::printf("import of a %d-line log (200 nodes, a report a minute each, %.1f MB):\n", LogLines,
                double(QFileInfo(logPath).size()) / 1e6);
    std::printf("  %.0f reports/s (%.2f s, %lld new; store %.2f bytes a reading)  [goal: at least "
                "300,000]\n",
                reports / importSeconds, importSeconds, static_cast<long long>(added),
                double(QFileInfo(storePath).size()) / reports);
    std::printf("  again, all held already: %.0f reports/s (%.2f s, %lld new)\n",
                reports / againSeconds, againSeconds, static_cast<long long>(again));
    std::printf("  LogReplay alone on the same file: %.0f lines/s (%.2f s)\n",
                LogLines / replaySeconds, replaySeconds);
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Zero, negative or non-numeric arguments become 1, which keeps the divisions and remainders
    // by the node count valid.
    const int days = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const int nodes = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    if (const int status = buildStore(path, days, nodes); status != 0)
        return status;
    const QString plainPath = dir.filePath(QStringLiteral("plain.sqlite"));
    // Seed 1 as in buildStore, and the same order of draws, so the plain table holds exactly the
    // readings of the store.
    const auto [plainBytes, plainMs] = plainRows(plainPath, days, nodes, std::mt19937(1));
    // Each database is deleted once measured, so that the large files don't all occupy the disk
    // together; the directory removes what remains.
    QFile::remove(plainPath);
    std::printf("  a plain row a reading, indexed by node and time (the same readings): %.2f bytes "
                "a reading\n",
                plainBytes);
    timeCharts(path, days, nodes, plainMs);
    QFile::remove(path);
    return timeImport(dir);
}
