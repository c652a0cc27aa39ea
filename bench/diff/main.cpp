// "bench-diff [LINES NODES]": how long `kelvaro-cli diff` takes on a log of a million packet
// lines of a changing 1000-node network, as a user runs it: the first run builds the log's seek
// index into the cache folder, every later one loads it and restores the checkpoints nearest the
// two moments. Each run is the whole process, start to exit.
#include "fixtures/logfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Milliseconds a diff between the two times of day takes; -1 when it failed.
double timeDiff(const QString &cli, const QString &home, const QString &log, const QTime &from,
                const QTime &to)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(cli,
                  {QStringLiteral("diff"), QStringLiteral("--from"),
                   from.toString(QStringLiteral("HH:mm:ss")), QStringLiteral("--to"),
                   to.toString(QStringLiteral("HH:mm:ss")), log});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    LogFixture::ChangingNetwork shape;
    shape.packetLines = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    shape.maxNodes = argc > 2 ? QByteArray(argv[2]).toInt() : 1000;
    shape.maxGap = 1;
    shape.startSecond = 8 * 3600;
    shape.movePercent = 1;
    shape.silentPercent = 0;

    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("diff.log"));
    {
        QFile file(log);
        const QByteArray text = LogFixture::changingNetworkLog(shape);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "bench-diff: cannot write %s\n", qPrintable(log));
            return 1;
        }
        std::printf("log: %d packet lines, %d nodes, %.1f MB\n", shape.packetLines, shape.maxNodes,
                    double(text.size()) / 1e6);
    }
    const QString cli = QDir(QCoreApplication::applicationDirPath()).filePath("kelvaro-cli");
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);

    // About a million seconds of lines half a second apart on average: the log spans 8:00 on
    // its first day to the early hours of the next; times of day between 9:00 and 23:00 name
    // moments on the first day.
    const double first = timeDiff(cli, home, log, QTime(9, 0), QTime(20, 0));
    std::printf("first diff, building the index: %.0f ms\n", first);
    std::vector<double> runs;
    QRandomGenerator random(7);
    for (int i = 0; i < 30; ++i) {
        const int a = 9 * 3600 + random.bounded(14 * 3600);
        const int b = 9 * 3600 + random.bounded(14 * 3600);
        const double ms = timeDiff(cli, home, log, QTime(0, 0).addSecs(std::min(a, b)),
                                   QTime(0, 0).addSecs(std::max(a, b)));
        if (ms < 0) {
            std::fprintf(stderr, "bench-diff: a diff failed\n");
            return 1;
        }
        runs.push_back(ms);
    }
    std::sort(runs.begin(), runs.end());
    std::printf("30 diffs with the index built: median %.0f ms, 95th percentile %.0f ms, slowest "
                "%.0f ms (goal: 200 ms)\n",
                runs[runs.size() / 2], runs[runs.size() * 95 / 100], runs.back());
    const double empty = timeDiff(cli, home, log, QTime(9, 0), QTime(9, 0));
    std::printf("a diff of one moment with itself: %.0f ms\n", empty);
    return 0;
}
