// Fast replay: for stable networks of 50, 1000, 5000 and 10,000 nodes, generates a log of a
// million packet lines (every report after the first round merges into a known node), replays
// it through the companion's replay path and sets its pace beside `wc -l` reading the same file
// and beside reading and parsing the lines alone.
// "bench-replay NODES..." measures those sizes only.

#include "dongle/logreplay.h"

#include "dongle/logline.h"
#include "protocol/messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {
constexpr int Lines = 1000000;
constexpr int FanOut = 20;

int addressOf(int node)
{
    return 0x0100 + node;
}

// Node k (from 1) hangs under node (k - 1) / FanOut, node 0 being the sink: a PRO network whose
// parents report before their children, routers without sensor readings.
int parentOf(int node)
{
    const int parent = (node - 1) / FanOut;
    return parent == 0 ? 0 : addressOf(parent);
}

void appendPacketLine(QByteArray &text, int second, const QByteArray &packet)
{
    char time[16];
    const int length = std::snprintf(time, sizeof time, "%02d:%02d:%02d ", 10 + second / 3600 % 14,
                                     second / 60 % 60, second % 60);
    text.append(time, length).append(packetFields(packet)).append('\n');
}

bool writeLog(const QString &path, int nodes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "# Logging started: Tue Dec 15 10:00:00 2026\n";
    text.reserve(64 * 1024 * 1024);
    appendPacketLine(text, 0, Protocol::pingResponsePacket(65));
    for (int i = 1; i < Lines; ++i) {
        const int node = 1 + (i - 1) % nodes;
        const bool router = node * FanOut < nodes;
        Protocol::DataIndication report;
        report.shortAddress = quint16(addressOf(node));
        report.unread = quint32(i & 0xFFFF);
        report.temperature = router ? Protocol::NoReading : quint8(18 + i % 7);
        report.voltage = router ? Protocol::NoReading : 30;
        report.parent = quint16(parentOf(node));
        report.hasParent = true;
        appendPacketLine(text, i / 20, Protocol::dataIndicationPacket(report));
    }
    text += "# Logging stopped: Tue Dec 15 23:00:00 2026\n";
    return file.write(text) == text.size();
}

double linesPerSecond(qint64 ms)
{
    return (Lines + 2) * 1000.0 / double(std::max<qint64>(1, ms));
}

// Returns the replay's lines per second.
double measure(const QString &path, int nodes)
{
    QElapsedTimer clock;
    clock.start();
    QProcess wc;
    wc.start("wc", {"-l", path});
    wc.waitForFinished(-1);
    const qint64 wcMs = clock.elapsed();

    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    // Reading and parsing alone, to tell the log format's share from the node table's.
    clock.restart();
    LogReader reader(&log);
    LogLine line;
    qint64 packetLines = 0;
    while (reader.next(line))
        packetLines += line.kind == LogLineKind::Packet;
    const qint64 parseMs = clock.elapsed();

    log.seek(0);
    clock.restart();
    LogReplay replay;
    replay.replay(&log);
    const qint64 replayMs = clock.elapsed();

    const double replayRate = linesPerSecond(replayMs);
    std::printf("%6d %10lld %12.0f %12.0f %12.0f %8d\n", nodes, static_cast<long long>(packetLines),
                linesPerSecond(wcMs), linesPerSecond(parseMs), replayRate, replay.nodeCount());
    return replayRate;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QList<int> sizes {50, 1000, 5000, 10000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.append(QByteArray(argv[i]).toInt());
    }
    QTemporaryDir dir;
    std::printf("lines per second over a log of %d lines; records = nodes + the sink\n", Lines + 2);
    std::printf("%6s %10s %12s %12s %12s %8s\n", "nodes", "packets", "wc -l", "parse", "replay",
                "records");
    QList<double> rates;
    for (int nodes : std::as_const(sizes)) {
        const QString path = dir.filePath(QStringLiteral("bench-%1.log").arg(nodes));
        if (!dir.isValid() || !writeLog(path, nodes)) {
            std::fprintf(stderr, "bench-replay: cannot write %s\n", qPrintable(path));
            return 1;
        }
        rates.append(measure(path, nodes));
        QFile::remove(path);
    }
    if (rates.size() > 1)
        std::printf("largest network's rate / smallest's: %.2f\n", rates.last() / rates.first());
    return 0;
}
