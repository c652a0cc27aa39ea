// Seek: generates a log of a million packet lines of a 1000-node network that keeps changing
// (nodes move to other parents, a week of days without dates, a clock step), builds its seek
// index and seeks to random places, forward and back, into a model with the nodes' histories.
// Prints the index's build time beside a plain replay of the same file, the checkpoints'
// memory, and the seeks' times: into the model and histories alone, then with the graph and the
// node list following the model as in the window (offscreen), each seek counted until the graph
// has painted. "bench-seek LINES NODES CHECKPOINT_EVERY" sets the sizes.

#include "dongle/logreplay.h"
#include "fixtures/logfixture.h"
#include "graph/networkview.h"
#include "inspect/nodehistory.h"
#include "inspect/nodelistmodel.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"
#include "seek/logindex.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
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
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LogFixture::ChangingNetwork shape;
    shape.packetLines = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    shape.maxNodes = argc > 2 ? QByteArray(argv[2]).toInt() : 1000;
    shape.maxGap = 1;
    shape.startSecond = 8 * 3600;
    shape.movePercent = 1;
    shape.silentPercent = 0;
    LogIndex::Options options;
    if (argc > 3)
        options.checkpointEvery = QByteArray(argv[3]).toInt();

    QTemporaryDir dir;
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
    const qint64 lineBytes = index.packetCount() * qint64(2 * sizeof(qint64));
    std::printf("index built in %.0f ms (a plain replay of the file: %.0f ms); %d checkpoints, "
                "one every %d packet lines; the log spans %.1f days\n",
                milliseconds(buildNs), milliseconds(replayNs), index.checkpointCount(),
                options.checkpointEvery, double(index.span()) / 86400e3);
    std::printf("memory: checkpoints %.1f MB (counted), the whole index %.1f MB on the heap, of "
                "which %.1f MB the lines' places and offsets\n",
                double(index.checkpointBytes()) / 1e6, double(indexHeap) / 1e6,
                double(lineBytes) / 1e6);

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
