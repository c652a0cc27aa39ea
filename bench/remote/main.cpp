// Watching many sites at once: SITES virtual dongles of NODES nodes each (a report per node each
// INTERVAL ms), each captured by `kelvaro-cli capture --mqtt` under a site id of its own into a
// local mosquitto, and one watcher in this process that opens every site and draws each in a
// graph of its own. For SECONDS it takes, for every report entered, the time from the moment the
// site stamped it (its arrival at the site's dongle port, to the millisecond) to the moment the
// watcher's graph had it: the watcher's latency, broker and both links included.
// Usage: bench-remote [SECONDS] [SITES] [NODES] [INTERVAL]   (default 60 10 200 10000)

#include "graph/networkview.h"
#include "publish/brokerurl.h"
#include "remote/sitewatch.h"
#include "support/mqttbroker.h"
#include "support/simprocess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
double percentile(std::vector<qint64> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return double(values[size_t(p * double(values.size() - 1))]);
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.value(1, QStringLiteral("60")).toInt();
    const int sites = args.value(2, QStringLiteral("10")).toInt();
    const int nodes = args.value(3, QStringLiteral("200")).toInt();
    const int interval = args.value(4, QStringLiteral("10000")).toInt();
    if (MqttBroker::program().isEmpty()) {
        std::fprintf(stderr, "bench-remote: mosquitto is not installed\n");
        return 1;
    }
    MqttBroker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "bench-remote: the broker did not start\n");
        return 1;
    }
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int site = 0; site < sites; ++site) {
        auto sim = std::make_unique<QProcess>();
        QString farEnd;
        if (!startSim(*sim,
                      {"--seed", QString::number(100 + site), "--nodes", QString::number(nodes),
                       "--interval", QString::number(interval)},
                      farEnd)) {
            std::fprintf(stderr, "bench-remote: a virtual dongle did not start\n");
            return 1;
        }
        auto cli = std::make_unique<QProcess>();
        cli->setStandardOutputFile(QProcess::nullDevice());
        cli->start(QStringLiteral(KELVARO_BIN_DIR "/kelvaro-cli"),
                   {"capture", farEnd, "--no-store", "--seconds", QString::number(seconds + 30),
                    "--mqtt", broker.url(), "--mqtt-id", QStringLiteral("site%1").arg(site)});
        processes.push_back(std::move(sim));
        processes.push_back(std::move(cli));
    }

    SiteWatch watch;
    WatchOptions options;
    QString error;
    options.broker = *parseBrokerUrl(broker.url(), error);
    if (!watch.start(options, error)) {
        std::fprintf(stderr, "bench-remote: %s\n", qPrintable(error));
        return 1;
    }
    std::vector<std::unique_ptr<NetworkView>> views;
    std::vector<qint64> latencies;
    bool measuring = false;
    // Opens each site once it is listed; its graph follows its model before the measurement
    // does, so a report is counted once the graph has it.
    auto openListed = [&] {
        for (const SiteDirectory::Site &site : watch.directory().sites()) {
            if (watch.network(site.id))
                continue;
            RemoteNetwork *network = watch.open(site.id);
            auto view = std::make_unique<NetworkView>(&network->model(), &network->notes());
            view->resize(1280, 800);
            view->show();
            const NetworkModel *model = &network->model();
            QObject::connect(model, &NetworkModel::reportApplied, view.get(),
                             [&, model](quint16 address) {
                                 if (!measuring)
                                     return;
                                 if (const NodeRecord *record = model->node(address))
                                     latencies.push_back(QDateTime::currentMSecsSinceEpoch()
                                                         - record->lastSeen.toMSecsSinceEpoch());
                             });
            views.push_back(std::move(view));
        }
    };
    QObject::connect(&watch, &SiteWatch::sitesChanged, &app, openListed);
    // The first reports of every node settle the tree; the measurement starts after them.
    QTimer::singleShot(std::max(5000, interval + 3000), &app, [&] {
        openListed();
        measuring = true;
        std::fprintf(stderr, "bench-remote: %d sites open, measuring for %d s\n", int(views.size()),
                     seconds);
        QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    });
    app.exec();
    watch.stop();
    for (auto &process : processes)
        process->kill();
    for (auto &process : processes)
        process->waitForFinished();

    std::printf("%d sites of %d nodes, a report per node each %d ms: %zu reports in %d s\n",
                int(views.size()), nodes, interval, latencies.size(), seconds);
    std::printf("latency from the site's stamp to the watcher's graph: p50 %.0f ms, p95 %.0f ms, "
                "p99 %.0f ms, max %.0f ms\n",
                percentile(latencies, 0.5), percentile(latencies, 0.95),
                percentile(latencies, 0.99), percentile(latencies, 1.0));
    return latencies.empty() ? 1 : 0;
}
