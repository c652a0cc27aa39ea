// Seek: generates a log of a million packet lines of a 1000-node network that keeps changing
// (nodes move to other parents, a week of days without dates, a clock step), builds its seek
// index and seeks to random places, forward and back, into a model with the nodes' histories.
// Prints the index's build time beside a plain replay of the same file, the checkpoints'
// memory, and the seeks' times: into the model and histories alone, then with the graph and the
// node list following the model as in the window (offscreen), each seek counted until the graph
// has painted. "bench-seek LINES NODES CHECKPOINT_EVERY" sets the sizes.
//
// "bench-seek month [DAYS] [FOLDER]": one file of DAYS daily logs (30 by default) of a
// 1000-node network reporting once a minute, written to FOLDER (/tmp by default) unless it is
// there already; builds its index into a cache folder beside it (time, peak memory, checkpoints,
// cache file size), seeks 200 times by place and 200 times by stamp into a model with the
// nodes' histories and a ledger, then loads the index from its cache file and seeks again.

#include "dongle/logreplay.h"
#include "fixtures/logfixture.h"
#include "graph/networkview.h"
#include "inspect/nodehistory.h"
#include "inspect/nodelistmodel.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"
#include "protocol/messages.h"
#include "seek/logindex.h"
#include "seek/networkledger.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {
qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks);
}

double milliseconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

struct SeekTimes
{
    QList<double> restores;
    QList<double> seeks;
};

// 200 seeks to random places of index into model, each timed to its end; afterSeek runs inside the
// timing (the views catching up).
template<typename AfterSeek>
SeekTimes seekAtRandom(const LogIndex &index, QFile &log, NetworkModel &model, NodeHistory &history,
                       AfterSeek afterSeek)
{
    QRandomGenerator random(7);
    QElapsedTimer clock;
    SeekTimes times;
    for (int i = 0; i < 200; ++i) {
        const qint64 position = index.startPosition() + random.bounded(index.span() + 1);
        // As LogIndex::seek() does it, with the restore timed on its own.
        clock.start();
        model.beginRestore();
        const LogIndex::Resume from = index.restoreBefore(position, model, &history);
        times.restores.append(milliseconds(clock.nsecsElapsed()));
        index.replayUpTo(&log, from, position, model);
        model.endRestore();
        afterSeek();
        times.seeks.append(milliseconds(clock.nsecsElapsed()));
    }
    std::sort(times.seeks.begin(), times.seeks.end());
    std::sort(times.restores.begin(), times.restores.end());
    return times;
}

// The process's peak resident memory (kB) since the last reset; a reset starts a new peak.
qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// days daily logs of nodes nodes, one after the other in one file: each day from midnight with
// its start line and a ping response, every node reporting once a minute, its reports spread
// over the minute; one report in a hundred comes from a node that moved to another parent.
bool writeMonthLog(const QString &path, int days, int nodes)
{
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(3);
    const auto address = [](int node) { return quint16(0x0100 + node); };
    std::vector<quint16> parent(size_t(nodes), 0);
    for (int node = 1; node < nodes; ++node)
        parent[size_t(node)] = random.bounded(8) == 0 ? 0 : address(random.bounded(node));
    const QDate first(2026, 11, 1);
    QByteArray chunk;
    quint32 counter = 0;
    for (int day = 0; day < days; ++day) {
        chunk += "# Logging started: "
            + QDateTime(first.addDays(day), QTime(0, 0)).toString(Qt::TextDate).toLatin1() + '\n';
        chunk += packetLogLine(QTime(0, 0), Protocol::pingResponsePacket(65)) + '\n';
        for (int minute = 0; minute < 24 * 60; ++minute) {
            for (int node = 0; node < nodes; ++node) {
                // Parents come before their children: a move keeps the tree a tree.
                if (node > 0 && random.bounded(100) == 0)
                    parent[size_t(node)] = address(random.bounded(node));
                Protocol::DataIndication report;
                report.shortAddress = address(node);
                report.unread = ++counter;
                const bool router = node & 1;
                report.temperature = router ? Protocol::NoReading : quint8(15 + random.bounded(10));
                report.voltage = router ? Protocol::NoReading : quint8(26 + random.bounded(8));
                report.parent = parent[size_t(node)];
                report.hasParent = true;
                const QTime time = QTime(0, 0).addSecs(minute * 60 + node * 60 / nodes);
                chunk += packetLogLine(time, Protocol::dataIndicationPacket(report));
                chunk += '\n';
            }
            if (chunk.size() > (8 << 20)) {
                if (file.write(chunk) != chunk.size())
                    return false;
                chunk.clear();
            }
        }
    }
    if (file.write(chunk) != chunk.size() || !file.flush())
        return false;
    file.close();
    QFile::remove(path);
    return file.rename(path);
}

struct Spread
{
    double median = 0;
    double p95 = 0;
    double slowest = 0;
};

Spread spreadOf(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.at(times.size() * 95 / 100), times.last()};
}

// 200 seeks by place and 200 by stamp at random into a model with histories and a ledger.
void seekMonth(const LogIndex &index, QFile &log, const char *what)
{
    NetworkModel model;
    NodeHistory history(&model);
    NetworkLedger ledger(&model);
    QRandomGenerator random(7);
    QElapsedTimer clock;
    QList<double> byPlace;
    QList<double> byStamp;
    for (int i = 0; i < 200; ++i) {
        const qint64 position
            = index.startPosition() + qint64(random.bounded(double(index.span())));
        clock.start();
        index.seek(&log, position, model, &history, &ledger);
        byPlace.append(milliseconds(clock.nsecsElapsed()));
    }
    const qint64 firstMs = index.firstStamp().toMSecsSinceEpoch();
    const qint64 spanMs = index.lastStamp().toMSecsSinceEpoch() - firstMs;
    for (int i = 0; i < 200; ++i) {
        const QDateTime moment
            = QDateTime::fromMSecsSinceEpoch(firstMs + qint64(random.bounded(double(spanMs))));
        clock.start();
        index.seekToStamp(&log, moment, model, &history, &ledger);
        byStamp.append(milliseconds(clock.nsecsElapsed()));
    }
    const Spread place = spreadOf(byPlace);
    const Spread stamp = spreadOf(byStamp);
    std::printf("%s: 200 seeks by place: median %.1f ms, 95th percentile %.1f ms, slowest %.1f ms; "
                "200 by stamp: median %.1f ms, 95th percentile %.1f ms, slowest %.1f ms (goal: "
                "under 200 ms); %d nodes; peak resident %.1f MB\n",
                what, place.median, place.p95, place.slowest, stamp.median, stamp.p95,
                stamp.slowest, model.nodeCount() - 1, double(peakResidentKb()) / 1024);
}

int runMonth(int days, const QString &folder)
{
    const int nodes = 1000;
    const QString path
        = QDir(folder).filePath(QStringLiteral("kelvaro-month-%1d-%2n.log").arg(days).arg(nodes));
    QElapsedTimer clock;
    if (!QFile::exists(path)) {
        clock.start();
        if (!writeMonthLog(path, days, nodes)) {
            std::fprintf(stderr, "bench-seek: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("log written in %.0f s\n", double(clock.elapsed()) / 1e3);
    }
    std::printf("log: %s, %d days of %d nodes, %.2f GB\n", qPrintable(path), days, nodes,
                double(QFileInfo(path).size()) / 1e9);

    LogIndex::Options options;
    options.cacheFolder = QDir(folder).filePath(QStringLiteral("kelvaro-month-cache"));
    QDir(options.cacheFolder).removeRecursively();
    resetPeakResident();
    clock.start();
    LogIndex index;
    if (index.build(path, options) != LogIndex::Status::Built) {
        std::fprintf(stderr, "bench-seek: the index was not built\n");
        return 1;
    }
    const qint64 buildMs = clock.elapsed();
    std::printf("index built in %.1f s (%.2f million lines/s), %lld packet lines; %d checkpoints, "
                "the last %lld lines apart; cache file %.1f MB; the index holds %.2f MB; peak "
                "resident %.1f MB\n",
                double(buildMs) / 1e3, double(index.packetCount()) / double(buildMs) / 1e3,
                static_cast<long long>(index.packetCount()), index.checkpointCount(),
                static_cast<long long>(index.checkpointSpacing()),
                double(QFileInfo(index.cacheFile()).size()) / 1e6,
                double(index.memoryBytes()) / 1e6, double(peakResidentKb()) / 1024);

    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return 1;
    seekMonth(index, log, "built");

    clock.start();
    LogIndex loaded;
    if (loaded.build(path, options) != LogIndex::Status::Built || !loaded.loadedFromCache()) {
        std::fprintf(stderr, "bench-seek: the index was not loaded from its cache file\n");
        return 1;
    }
    std::printf("index loaded from its cache file in %.0f ms\n",
                milliseconds(clock.nsecsElapsed()));
    seekMonth(loaded, log, "loaded");
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "month") {
        return runMonth(argc > 2 ? QByteArray(argv[2]).toInt() : 30,
                        argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("/tmp"));
    }
    LogFixture::ChangingNetwork shape;
    shape.packetLines = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    shape.maxNodes = argc > 2 ? QByteArray(argv[2]).toInt() : 1000;
    shape.maxGap = 1;
    shape.startSecond = 8 * 3600;
    shape.movePercent = 1;
    shape.silentPercent = 0;
    QTemporaryDir dir;
    LogIndex::Options options;
    options.cacheFolder = dir.filePath(QStringLiteral("cache"));
    if (argc > 3)
        options.checkpointEvery = QByteArray(argv[3]).toInt();

    const QString path = dir.filePath(QStringLiteral("seek.log"));
    {
        QFile file(path);
        const QByteArray text = LogFixture::changingNetworkLog(shape);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "bench-seek: cannot write %s\n", qPrintable(path));
            return 1;
        }
        std::printf("log: %d packet lines, %d nodes, %.1f MB\n", shape.packetLines, shape.maxNodes,
                    double(text.size()) / 1e6);
    }

    QElapsedTimer clock;
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return 1;
    clock.start();
    {
        LogReplay replay;
        replay.replay(&log);
    }
    const qint64 replayNs = clock.nsecsElapsed();

    const qint64 heapBefore = heapInUse();
    clock.restart();
    LogIndex index;
    if (index.build(path, options) != LogIndex::Status::Built) {
        std::fprintf(stderr, "bench-seek: the index was not built\n");
        return 1;
    }
    const qint64 buildNs = clock.nsecsElapsed();
    const qint64 indexHeap = heapInUse() - heapBefore;
    std::printf("index built in %.0f ms (a plain replay of the file: %.0f ms); %d checkpoints, "
                "one every %d packet lines; the log spans %.1f days\n",
                milliseconds(buildNs), milliseconds(replayNs), index.checkpointCount(),
                options.checkpointEvery, double(index.span()) / 86400e3);
    std::printf("memory: the index holds %.2f MB (counted), %.1f MB on the heap; its cache file "
                "%.1f MB\n",
                double(index.memoryBytes()) / 1e6, double(indexHeap) / 1e6,
                double(QFileInfo(index.cacheFile()).size()) / 1e6);

    NetworkModel model;
    NodeHistory history(&model);
    const SeekTimes alone = seekAtRandom(index, log, model, history, [] {});
    std::printf("of which restoring the checkpoint: median %.1f ms, slowest %.1f ms\n",
                alone.restores.at(alone.restores.size() / 2), alone.restores.last());
    std::printf("200 seeks to random places: median %.1f ms, 95th percentile %.1f ms, slowest "
                "%.1f ms (goal: under 200 ms); %d nodes, %lld samples at the last\n",
                alone.seeks.at(alone.seeks.size() / 2),
                alone.seeks.at(alone.seeks.size() * 95 / 100), alone.seeks.last(),
                model.nodeCount() - 1, static_cast<long long>(history.sampleCount()));

    NetworkModel shown;
    NodeHistory shownHistory(&shown);
    NetworkNotes notes(&shown);
    NodeListModel list(&shown, &shownHistory, &notes);
    NetworkView view(&shown, &notes);
    view.resize(1280, 800);
    view.show();
    QApplication::processEvents();
    const SeekTimes withViews = seekAtRandom(index, log, shown, shownHistory, [&view] {
        view.viewport()->repaint();
        QApplication::processEvents();
    });
    std::printf("the same with the graph (1280 x 800, painted) and the node list following: median "
                "%.1f ms, 95th percentile %.1f ms, slowest %.1f ms\n",
                withViews.seeks.at(withViews.seeks.size() / 2),
                withViews.seeks.at(withViews.seeks.size() * 95 / 100), withViews.seeks.last());
    return 0;
}
