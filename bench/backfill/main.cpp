// The back-fill through a local mosquitto: a site's store holds the last 24 hours of NODES nodes
// reporting once a minute (200: 288,000 readings); a watcher opens the site and the time from its
// request to the last sample in the network's history is printed beside the goal of 5 s and
// beside reading the same span from the store alone, measured in the same run. A subscriber to
// the replies counts their bytes: bytes per reading on the wire and the largest chunk.
// Usage: bench-backfill [NODES]   (default 200)

#include "support/mqttbroker.h"

#include "fixtures/tablefixture.h"
#include "publish/brokerurl.h"
#include "publish/mqttlink.h"
#include "publish/networkpublisher.h"
#include "remote/backfill.h"
#include "remote/backfillclient.h"
#include "remote/backfillresponder.h"
#include "remote/remotenetwork.h"
#include "remote/sitewatch.h"
#include "store/readingstore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <random>
#include <vector>

namespace {
constexpr double GoalMs = 5000;
constexpr qint64 SetupSeconds = 60;

// Waits in the event loop until done() or timeoutMs.
template<typename Done> bool waitFor(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int nodes = argc > 1 ? std::clamp(atoi(argv[1]), 1, 60000) : 200;
    if (MqttBroker::program().isEmpty()) {
        std::fprintf(stderr, "bench-backfill: the mosquitto broker is not installed\n");
        return 1;
    }
    MqttBroker broker;
    MqttSubscriber replies;
    if (!broker.start() || !replies.start(broker.port())) {
        std::fprintf(stderr, "bench-backfill: the broker did not start\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.kvstore"));

    // Each node's temperature wanders by a degree now and then, its supply sags slowly; one in
    // ten moves to another parent once an hour.
    // The watcher asks for the day before it opens the site, and a day of minutes leaves it a
    // minute to open in: the last reading lies a little ahead, past the time the setup takes.
    const qint64 newest = QDateTime::currentSecsSinceEpoch() + SetupSeconds;
    const qint64 oldest = newest - 24 * 3600 + 60;
    std::mt19937 random(7);
    std::vector<StoredReading> readings;
    readings.reserve(size_t(nodes) * 1440);
    // The site's model takes every report, and the store keeps what the record held after each,
    // as a capture's recorder does.
    NetworkModel model;
    struct Node
    {
        quint16 address;
        int temperature;
        int voltage;
        quint16 parent;
    };
    std::vector<Node> site;
    for (int n = 0; n < nodes; ++n)
        site.push_back({quint16(0x0100 + n * 7), 18 + int(random() % 6), 33, 0});
    for (qint64 second = oldest; second <= newest; second += 60) {
        for (size_t n = 0; n < site.size(); ++n) {
            Node &node = site[n];
            if (random() % 8 == 0)
                node.temperature += random() % 2 ? 1 : -1;
            if (random() % 240 == 0 && node.voltage > 24)
                --node.voltage;
            if (n % 10 == 1 && (second - oldest) % 3600 == 0)
                node.parent = node.parent == 0 ? site.front().address : 0;
            const NodeRecord *record
                = model.applyReport(TableFixture::dataIndication(node.address, node.temperature,
                                                                 node.voltage, node.parent),
                                    QDateTime::fromSecsSinceEpoch(second));
            if (!record)
                continue;
            StoredReading r;
            r.second = second;
            r.address = node.address;
            r.temperature = record->temperature;
            r.voltage = record->voltage;
            r.parent = quint16(record->parentAddress);
            r.hasSensorData = !record->noSensorData;
            readings.push_back(r);
        }
    }
    const qint64 readingCount = qint64(readings.size());
    {
        ReadingStore store;
        std::vector<StoredReading> written = readings;
        if (!store.open(path, ReadingStore::OpenMode::CreateIfMissing,
                        StoreInfo {QStringLiteral("serial:BENCH"), 65})
            || !store.write(written)) {
            std::fprintf(stderr, "bench-backfill: the store could not be written\n");
            return 1;
        }
    }

    // The reference: the same span read from the store and cut into chunks, without a broker.
    QElapsedTimer clock;
    clock.start();
    qint64 readBack = 0;
    qint64 chunkBytes = 0;
    {
        ReadingStore store;
        if (!store.open(path)) {
            std::fprintf(stderr, "bench-backfill: the store could not be read\n");
            return 1;
        }
        for (qint64 start = oldest; start <= newest; start += 3600) {
            const auto hour = store.everyNodesReadings(start, std::min(newest, start + 3599));
            readBack += qint64(hour.value.size());
            QByteArray chunk;
            for (size_t at = 0; at < hour.value.size();) {
                at += size_t(Backfill::encodeChunk(0, false, hour.value.data() + at,
                                                   hour.value.data() + hour.value.size(), chunk));
                chunkBytes += chunk.size();
            }
        }
    }
    const double referenceMs = double(clock.nsecsElapsed()) / 1e6;

    MqttLink siteLink;
    PublishOptions publishing;
    publishing.monitorId = QStringLiteral("bench");
    LinkOptions siteOptions;
    QString error;
    siteOptions.broker = *parseBrokerUrl(broker.url(), error);
    siteOptions.clientId = uniqueClientId();
    siteOptions.statusTopic = publishing.statusTopic();
    if (!siteLink.start(siteOptions, error)) {
        std::fprintf(stderr, "bench-backfill: %s\n", qPrintable(error));
        return 1;
    }
    NetworkPublisher publisher(&model, &siteLink, publishing);
    publisher.publishAll();
    BackfillResponder responder(&siteLink, publishing);
    responder.setStorePath(path);

    SiteWatch watch;
    WatchOptions watching;
    watching.broker = siteOptions.broker;
    if (!watch.start(watching, error)) {
        std::fprintf(stderr, "bench-backfill: %s\n", qPrintable(error));
        return 1;
    }
    bool settled = false;
    QObject::connect(&watch, &SiteWatch::settled, &app, [&settled] { settled = true; });
    if (!waitFor([&] { return settled && watch.directory().site(QStringLiteral("bench")); }, 30000)
        || !waitFor([&] { return replies.isSubscribed(); }, 5000)) {
        std::fprintf(stderr, "bench-backfill: the site's state did not come\n");
        return 1;
    }
    if (QDateTime::currentSecsSinceEpoch() > newest + 50) {
        std::fprintf(stderr,
                     "bench-backfill: the setup took more than %lld s; run it again on a "
                     "quieter machine\n",
                     static_cast<long long>(SetupSeconds + 50));
        return 1;
    }
    waitFor([newest] { return QDateTime::currentSecsSinceEpoch() > newest; }, 120000);
    replies.clear();
    bool finished = false;
    QObject::connect(&watch.backfill(), &BackfillClient::finished, &app,
                     [&finished] { finished = true; });
    clock.restart();
    RemoteNetwork *network = watch.open(QStringLiteral("bench"));
    if (!waitFor([&] { return finished; }, 60000)) {
        std::fprintf(stderr, "bench-backfill: no back-fill within 60 s\n");
        return 1;
    }
    const double backfillMs = double(clock.nsecsElapsed()) / 1e6;

    qint64 wireBytes = 0;
    qsizetype largest = 0;
    int chunks = 0;
    // The subscriber's copies may trail the watcher's by a moment.
    QThread::msleep(300);
    for (const SeenMessage &message : replies.under("kelvaro/.reply/")) {
        wireBytes += message.payload.size();
        largest = std::max(largest, message.payload.size());
        ++chunks;
    }
    const qint64 inHistory = network->history().sampleCount();
    std::printf("%d nodes, %lld readings over 24 h in the store\n", nodes,
                static_cast<long long>(readingCount));
    std::printf("request to last sample in history %8.0f ms   (goal %.0f ms)\n", backfillMs,
                GoalMs);
    std::printf("store read and cut alone          %8.0f ms   (%lld readings, %.2f bytes each)\n",
                referenceMs, static_cast<long long>(readBack),
                readBack > 0 ? double(chunkBytes) / double(readBack) : 0.0);
    std::printf("on the wire: %d chunks, %lld bytes, %.2f bytes per reading, largest chunk %lld "
                "bytes (bound %lld)\n",
                chunks, static_cast<long long>(wireBytes),
                readingCount > 0 ? double(wireBytes) / double(readingCount) : 0.0,
                static_cast<long long>(largest), static_cast<long long>(Backfill::MaxChunkBytes));
    std::printf("samples in history %lld; note \"%s\"\n", static_cast<long long>(inHistory),
                qPrintable(network->historyNote()));
    return inHistory == readingCount ? 0 : 1;
}
