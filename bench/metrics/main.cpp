// The metrics endpoint under load: a network of NODES nodes (names given, PRO profile) fed one
// report every 3.9 ms (a saturated 38400-baud line) on the thread that answers the scrapes, as
// in a capture, while a client on another thread scrapes GET /metrics back to back with a
// pause between. Printed: each scrape's latency (request sent to body read) as percentiles,
// beside two references measured in the same run: the same scrapes of the same network with no
// feed running, and of an empty network (the HTTP round trip alone); and the text's own making.
// Exit status 1 when the fed run's slowest scrape misses the goal of 50 ms.
// Usage: bench-metrics [NODES [SCRAPES]]   (default 1000 nodes, 400 scrapes)

#include "fixtures/tablefixture.h"
#include "metrics/metricstext.h"
#include "metricsserver/metricsserver.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr double LineMsPerReport = 3.9;
constexpr double GoalMs = 50;
constexpr int PauseMs = 10;

struct Run
{
    std::vector<double> latenciesMs;
    qint64 bodyBytes = 0;
    qint64 reportsFed = 0;
    qint64 reportsDue = 0;
    int failures = 0;
};

// Node i (1-based) reports to the sink or to a node with a smaller address, so that every parent
// is in the table before its children.
int parentOf(int i)
{
    return i <= 10 ? 0 : i / 10;
}

QByteArray reportOf(int node, int round)
{
    return TableFixture::dataIndication(node, 15 + (node + round) % 12, 30, parentOf(node));
}

// Scrapes url count times from a thread of its own, each scrape a fresh connection.
std::vector<double> scrapeFromAnotherThread(const QUrl &url, int count, Run &run)
{
    std::vector<double> latencies;
    QThread *client = QThread::create([&] {
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy::NoProxy);
        for (int i = 0; i < count; ++i) {
            QNetworkRequest request(url);
            request.setRawHeader("Connection", "close");
            QElapsedTimer clock;
            clock.start();
            QNetworkReply *reply = manager.get(request);
            QEventLoop wait;
            QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
            wait.exec();
            const QByteArray body = reply->readAll();
            latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (reply->error() != QNetworkReply::NoError || body.isEmpty())
                ++run.failures;
            run.bodyBytes = body.size();
            delete reply;
            QThread::msleep(PauseMs);
        }
    });
    QEventLoop waitForClient;
    QObject::connect(client, &QThread::finished, &waitForClient, &QEventLoop::quit);
    client->start();
    waitForClient.exec();
    client->wait();
    delete client;
    return latencies;
}

Run measure(int nodes, bool feed, int scrapes)
{
    Run run;
    NetworkModel model;
    model.setProfile(65);
    NetworkNotes notes(&model);
    const QDateTime start = QDateTime::currentDateTime();
    for (int node = 1; node <= nodes; ++node) {
        model.applyReport(reportOf(node, 0), start);
        notes.rename(quint16(node), QStringLiteral("Room %1").arg(node));
    }
    MetricsServer server([&] {
        MonitorCounters counters;
        counters.packets = run.reportsFed;
        return takeSnapshot(model, notes, QStringLiteral("bench"), true, counters);
    });
    const ListenResult listening = server.listen(ListenAddress());
    if (!listening) {
        std::fprintf(stderr, "bench-metrics: %s\n", qPrintable(listening.reason));
        run.failures = scrapes;
        return run;
    }

    // The line's rate kept on average: each tick applies the reports due since the start.
    QElapsedTimer line;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] {
        run.reportsDue = qint64(double(line.elapsed()) / LineMsPerReport);
        for (; run.reportsFed < run.reportsDue; ++run.reportsFed) {
            const int node = 1 + int(run.reportsFed % nodes);
            model.applyReport(reportOf(node, int(run.reportsFed / nodes)),
                              QDateTime::currentDateTime());
        }
    });
    if (feed && nodes > 0) {
        line.start();
        ticks.start();
    }
    const QUrl url(QStringLiteral("http://%1/metrics").arg(server.listenAddress().text()));
    run.latenciesMs = scrapeFromAnotherThread(url, scrapes, run);
    ticks.stop();
    return run;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p / 100.0 * double(values.size())));
    return values[at];
}

void print(const char *what, const Run &run)
{
    const std::vector<double> &l = run.latenciesMs;
    std::printf("%-30s %7.2f %7.2f %7.2f %7.2f %7.2f ms  %8lld bytes", what, percentile(l, 50),
                percentile(l, 90), percentile(l, 99), percentile(l, 100),
                l.empty() ? 0.0 : *std::min_element(l.begin(), l.end()), qlonglong(run.bodyBytes));
    if (run.reportsDue > 0)
        std::printf("  %lld of %lld reports due fed", qlonglong(run.reportsFed),
                    qlonglong(run.reportsDue));
    if (run.failures > 0)
        std::printf("  %d failed", run.failures);
    std::printf("\n");
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int nodes = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int scrapes = argc > 2 ? std::max(10, atoi(argv[2])) : 400;

    std::printf("%d nodes, %d scrapes each, %d ms between; a report every %.1f ms while fed\n",
                nodes, scrapes, PauseMs, LineMsPerReport);
    std::printf("%-30s %7s %7s %7s %7s %7s\n", "", "median", "p90", "p99", "slowest", "fastest");
    const Run empty = measure(0, false, scrapes);
    print("empty network (HTTP alone)", empty);
    const Run idle = measure(nodes, false, scrapes);
    print("nodes, no feed", idle);
    const Run fed = measure(nodes, true, scrapes);
    print("nodes, fed at the line's rate", fed);

    // The text's making alone, on this thread.
    NetworkModel model;
    model.setProfile(65);
    NetworkNotes notes(&model);
    for (int node = 1; node <= nodes; ++node) {
        model.applyReport(reportOf(node, 0), QDateTime::currentDateTime());
        notes.rename(quint16(node), QStringLiteral("Room %1").arg(node));
    }
    std::vector<double> making;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QByteArray text
            = metricsText(takeSnapshot(model, notes, QStringLiteral("bench"), true, {}));
        making.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (text.isEmpty())
            return 1;
    }
    std::printf("%-30s %7.2f ms median, %.2f ms slowest (snapshot and text, %d nodes)\n",
                "making the text", percentile(making, 50), percentile(making, 100),
                model.nodeCount());

    const double slowest = percentile(fed.latenciesMs, 100);
    const bool met = fed.failures == 0 && slowest < GoalMs;
    std::printf("goal: every scrape under %.0f ms while fed: %s (slowest %.2f ms)\n", GoalMs,
                met ? "met" : "missed", slowest);
    return met ? 0 : 1;
}
