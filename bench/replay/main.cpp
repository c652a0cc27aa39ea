// Fast replay: generates a log of a million packet lines, replays it through the companion's
// replay path and sets its pace beside `wc -l` reading the same file, and beside reading and
// parsing the lines alone.

#include "logreplay.h"

#include "dongle/logline.h"
#include "network/nodedb.h"
#include "protocol/messages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {
constexpr int Lines = 1000000;
constexpr int Nodes = 30;

void appendPacketLine(QByteArray &text, int second, const QByteArray &packet)
{
    char time[16];
    const int length = std::snprintf(time, sizeof time, "%02d:%02d:%02d ", 10 + second / 3600 % 14,
                                     second / 60 % 60, second % 60);
    text.append(time, length).append(packet.toHex(' ')).append(" \n");
}

// A stretch of logging from a PRO network: one ping response, then reports from routers and
// sensor nodes in turn, several a second, as a busy dongle logs them.
bool writeLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "# Logging started: Tue Dec 15 10:00:00 2026\n";
    text.reserve(64 * 1024 * 1024);
    appendPacketLine(text, 0, Protocol::pingResponsePacket(65));
    for (int i = 1; i < Lines; ++i) {
        const int node = i % Nodes;
        const bool router = node < 5;
        Protocol::DataIndication report;
        report.shortAddress = quint16(0x1000 + node * 0x0101);
        report.unread = quint32(i & 0xFFFF);
        report.temperature = router ? Protocol::NoReading : quint8(18 + i % 7);
        report.voltage = router ? Protocol::NoReading : 30;
        report.parent = quint16(router ? 0 : 0x1000 + (node % 5) * 0x0101);
        report.hasParent = true;
        appendPacketLine(text, i / 20, Protocol::dataIndicationPacket(report));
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
