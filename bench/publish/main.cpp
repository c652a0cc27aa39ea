// Publishing under a flood: the virtual dongle sends reports of 1000 nodes at the dongle's full
// line rate (one report each 3.9 ms) into `kelvaro-cli capture --mqtt` against a local mosquitto
// for SECONDS; a subscriber counts the node states that arrive. The companion's CPU time per
// report is printed beside the same capture without publishing, measured in the same run, and
// beside the line's 3.9 ms. A last run floods the pseudo-terminal as fast as it takes, far
// beyond any dongle, where states of one node fold into the latest while the broker lags.
// Usage: bench-publish [SECONDS]   (default 60)

#include "support/mqttbroker.h"
#include "support/simprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>

namespace {
constexpr int Nodes = 1000;
// A report's frame at 38400 baud.
constexpr double LineMsPerReport = 3.9;

double childrenCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Run
{
    qint64 reports = 0;
    qint64 states = 0;
    double cpuMs = 0;
    bool ok = false;
};

Run capture(int seconds, bool lineRate, const MqttBroker *broker, MqttSubscriber *subscriber)
{
    Run run;
    QProcess sim;
    QString farEnd;
    QStringList simArgs {"--seed", "11", "--nodes", QString::number(Nodes), "--count", "100000000"};
    if (lineRate)
        simArgs << "--rate" << QString::number(1000.0 / LineMsPerReport);
    if (subscriber)
        subscriber->clear();
    if (!startSim(sim, simArgs, farEnd)) {
        std::fprintf(stderr, "bench-publish: the virtual dongle did not start\n");
        return run;
    }
    QStringList args {"capture", farEnd, "--seconds", QString::number(seconds)};
    if (broker)
        args << "--mqtt" << broker->url() << "--mqtt-id"
             << "bench";
    QProcess cli;
    // The reports are counted from the printed lines, read as they come.
    const double cpuBefore = childrenCpuMs();
    cli.start(QStringLiteral(KELVARO_BIN_DIR "/kelvaro-cli"), args);
    qint64 lines = 0;
    QByteArray pending;
    while (cli.state() != QProcess::NotRunning || cli.bytesAvailable() > 0) {
        cli.waitForReadyRead(200);
        pending += cli.readAllStandardOutput();
        const qsizetype end = pending.lastIndexOf('\n');
        if (end < 0)
            continue;
        for (const QByteArray &line : pending.left(end).split('\n'))
            lines += line.startsWith("report ") ? 1 : 0;
        pending.remove(0, end + 1);
    }
    cli.waitForFinished(-1);
    run.cpuMs = childrenCpuMs() - cpuBefore;
    sim.kill();
    sim.waitForFinished();
    run.reports = lines;
    if (subscriber) {
        // The last states may still be on their way.
        QElapsedTimer settle;
        settle.start();
        qint64 seen = -1;
        while (settle.elapsed() < 10000) {
            const qint64 now = subscriber->under("kelvaro/bench/node/").size();
            if (now == seen)
                break;
            seen = now;
            QThread::msleep(500);
        }
        for (const SeenMessage &message : subscriber->under("kelvaro/bench/node/"))
            run.states += message.topic.endsWith("/state") && !message.topic.contains("0x0000");
    }
    run.ok = cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
    if (!run.ok)
        std::fprintf(stderr, "bench-publish: capture ended with %d: %s\n", cli.exitCode(),
                     cli.readAllStandardError().constData());
    return run;
}

void print(const char *what, const Run &run)
{
    const double perReport = run.reports > 0 ? run.cpuMs * 1e3 / double(run.reports) : 0;
    std::printf("%-19s %9lld reports %9lld states  %8.0f ms CPU  %6.1f us/report  %5.2f %% of "
                "the line's %.1f ms\n",
                what, qlonglong(run.reports), qlonglong(run.states), run.cpuMs, perReport,
                perReport / (LineMsPerReport * 10.0), LineMsPerReport);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    if (MqttBroker::program().isEmpty()) {
        std::fprintf(stderr, "bench-publish: the mosquitto broker is not installed\n");
        return 1;
    }
    MqttBroker broker;
    MqttSubscriber subscriber;
    if (!broker.start() || !subscriber.start(broker.port())) {
        std::fprintf(stderr, "bench-publish: the broker did not start\n");
        return 1;
    }
    QElapsedTimer wait;
    wait.start();
    while (!subscriber.isSubscribed() && wait.elapsed() < 5000)
        QThread::msleep(20);

    std::printf("%d nodes, %d s each\n", Nodes, seconds);
    const Run plain = capture(seconds, true, nullptr, nullptr);
    print("line rate, capture", plain);
    const Run published = capture(seconds, true, &broker, &subscriber);
    print("line rate, --mqtt", published);
    const Run flood = capture(seconds, false, &broker, &subscriber);
    print("pty flood, --mqtt", flood);
    return plain.ok && published.ok && flood.ok ? 0 : 1;
}
