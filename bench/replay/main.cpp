// Fast replay: generates a log of a million packet lines, replays it through the companion's
// replay path and sets its pace beside `wc -l` reading the same file, and beside reading and
// parsing the lines alone.

#include "logreplay.h"

#include "dongle/logline.h"
#include "network/nodedb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {
constexpr int Lines = 1000000;
constexpr int Nodes = 30;

// A stretch of logging from a PRO network: one ping response, then reports from routers and
// sensor nodes in turn, several a second, as a busy dongle logs them.
bool writeLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "# Logging started: Tue Dec 15 10:00:00 2026\n10:00:00 02 61 01 41 00 \n";
    text.reserve(64 * 1024 * 1024);
    for (int i = 1; i < Lines; ++i) {
        const int second = i / 20;
        const int node = i % Nodes;
        const int address = 0x1000 + node * 0x0101;
        const int parent = node < 5 ? 0 : 0x1000 + (node % 5) * 0x0101;
        const bool router = node < 5;
        char line[80];
        const int length = std::snprintf(
            line, sizeof line,
            "%02d:%02d:%02d 0a 46 87 %02x %02x %02x %02x 00 00 %02x %02x %02x %02x \n",
            10 + second / 3600 % 14, second / 60 % 60, second % 60, address & 0xFF, address >> 8,
            i & 0xFF, i >> 8 & 0xFF, router ? 0xFF : 18 + i % 7, router ? 0xFF : 30, parent & 0xFF,
            parent >> 8);
        text.append(line, length);
    }
    text += "# Logging stopped: Tue Dec 15 23:00:00 2026\n";
    return file.write(text) == text.size();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.log");
    if (!dir.isValid() || !writeLog(path)) {
        std::fprintf(stderr, "bench-replay: cannot write %s\n", qPrintable(path));
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    QProcess wc;
    wc.start("wc", {"-l", path});
    wc.waitForFinished(-1);
    const qint64 wcMs = std::max<qint64>(1, clock.elapsed());
    const QByteArray wcOut = wc.readAllStandardOutput().trimmed();

    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return 1;
    // Reading and parsing alone, to tell the log format's share from the node table's.
    clock.restart();
    LogReader reader(&log);
    LogLine line;
    qint64 packetLines = 0;
    while (reader.next(line))
        packetLines += line.kind == LogLineKind::Packet;
    const qint64 parseMs = std::max<qint64>(1, clock.elapsed());

    log.seek(0);
    clock.restart();
    LogReplay replay;
    replay.replay(&log);
    const qint64 replayMs = std::max<qint64>(1, clock.elapsed());

    std::printf("log: %s (%lld bytes)\n", wcOut.constData(), static_cast<long long>(log.size()));
    std::printf("wc -l:  %6lld ms, %12.0f lines/s\n", static_cast<long long>(wcMs),
                (Lines + 2) * 1000.0 / double(wcMs));
    std::printf("parse:  %6lld ms, %12.0f lines/s (%lld packet lines)\n",
                static_cast<long long>(parseMs), (Lines + 2) * 1000.0 / double(parseMs),
                static_cast<long long>(packetLines));
    std::printf("replay: %6lld ms, %12.0f lines/s (%lld packet lines, %d nodes in the table)\n",
                static_cast<long long>(replayMs), (Lines + 2) * 1000.0 / double(replayMs),
                static_cast<long long>(replay.packetLines()), NodeDb::nodeCount());
    return 0;
}
