/*
 * Checks the back-fill's request and reply encoding on its own, then plays a site and its watcher
 * against each other in this process through a mosquitto broker. In the broker tests a store is
 * written and a Site started on it before anything asks for history. Opening the site in a
 * SiteWatch then sends a request to the site's request topic, and the answer merges into the
 * network's NodeHistory or leaves a note of the refusal. The anonymous namespace holds the
 * builders these tests share, and the tests that need the broker are skipped where it is not
 * installed.
 */
#include "support/mqttbroker.h"

#include "fixtures/tablefixture.h"
#include "inspect/nodehistory.h"
#include "network/networkmodel.h"
#include "publish/brokerurl.h"
#include "publish/mqttlink.h"
#include "publish/networkpublisher.h"
#include "remote/backfill.h"
#include "remote/backfillclient.h"
#include "remote/backfillresponder.h"
#include "remote/remotenetwork.h"
#include "remote/sitewatch.h"
#include "store/readingstore.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
// The topics in the test rows spell this prefix out, as in "kelvaro/hall/request", so a change
// here has to be made there too.
const QByteArray Prefix = "kelvaro";
constexpr qint64 Day = 24 * 3600;

// A macro and not a function, because QSKIP returns from the function it stands in: inside a
// helper it would leave the helper and the test would run on. The do/while makes it one statement
// that takes a semicolon.
#define SKIP_WITHOUT_MOSQUITTO()                                                                   \
    do {                                                                                           \
        if (MqttBroker::program().isEmpty())                                                       \
            QSKIP("the mosquitto broker is not installed");                                        \
    } while (false)

// The defaults describe a reading with parent 0 that is the first of its second (order 0) and
// carries sensor data, so a test names just what it varies.
StoredReading reading(quint16 address, qint64 second, quint8 temperature, quint8 voltage,
                      quint16 parent = 0, quint16 order = 0, bool sensorData = true)
{
    StoredReading r;
    r.address = address;
    r.second = second;
    r.order = order;
    r.temperature = temperature;
    r.voltage = voltage;
    r.parent = parent;
    r.hasSensorData = sensorData;
    return r;
}

QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// 2026-01-01T00:00:00Z as a chunk's base, little-endian.
const char *const Base = "00b9556900000000";

// Builds the 19 bytes before a chunk's readings: version and kind, a four-byte index of 0, the
// caller's five bytes, and the eight-byte base. The caller's bytes are the flags and then the
// count, low byte first, so "0102000000" is flags 0x01 and two readings.
QByteArray chunkHeader(const char *flagsAndCount)
{
    return bytes("0101") + bytes("00000000") + bytes(flagsAndCount) + bytes(Base);
}

// The broker's URL has to parse, since the result is dereferenced without a test. Each link gets
// its own client id because an MQTT broker drops a connection when another arrives with the same
// id.
LinkOptions linkTo(const MqttBroker &broker, const QByteArray &statusTopic = QByteArray())
{
    LinkOptions options;
    QString error;
    options.broker = *parseBrokerUrl(broker.url(), error);
    options.clientId = uniqueClientId();
    options.statusTopic = statusTopic;
    return options;
}

// A site as a capture runs it: a model, its publisher and the responder on one link, answering
// from the store at storePath (none: no history recorded), or without a responder at all.
struct Site
{
    // The publisher is given pointers to the model and the link, and the responder one to the
    // link, so these two members have to outlive both.
    NetworkModel model;
    MqttLink link;
    std::unique_ptr<NetworkPublisher> publisher;
    std::unique_ptr<BackfillResponder> responder;

    // Returns true once the link is connected, and false when it cannot start or takes longer than
    // 5 s. With answers false the responder stays null, which makes the silent site; an empty
    // storePath with answers true makes the one that has no history to give.
    bool start(const MqttBroker &broker, const QString &id, bool answers,
               const QString &storePath = QString())
    {
        PublishOptions options;
        options.prefix = QString::fromUtf8(Prefix);
        options.monitorId = id;
        QString error;
        // The status topic is derived from the prefix and the monitor id, so both are set in the
        // options before the link starts.
        if (!link.start(linkTo(broker, options.statusTopic()), error))
            return false;
        publisher = std::make_unique<NetworkPublisher>(&model, &link, options);
        publisher->publishAll();
        if (answers) {
            responder = std::make_unique<BackfillResponder>(&link, options);
            responder->setStorePath(storePath);
        }
        return QTest::qWaitFor([this] { return link.state() == MqttLink::State::Connected; }, 5000);
    }
    ~Site()
    {
        // The users of the link go before the link is stopped. Left to the members' own order,
        // they would still hold their pointer to it while it stops.
        responder.reset();
        publisher.reset();
        link.stop(1000);
    }
};

// Feeds the site's model a report of each node every ten minutes over 25 hours up to
// newest (the oldest first), and returns the readings the site's store keeps of them. One node
// reports twice within one second, once.
std::vector<StoredReading> reportDayAndMore(NetworkModel &model, const QList<quint16> &nodes,
                                            qint64 newest)
{
    // Gives 151 readings for each node and one more for the first node: k runs from 150 to 0 in
    // steps of 600 s, and 150 * 600 s is 25 hours.
    std::vector<StoredReading> kept;
    const auto report
        = [&](quint16 address, qint64 second, int temperature, int voltage, quint16 order) {
              // The kept reading is built from the record the model returns, not from the
              // arguments, so the store holds the values as the model decoded them.
              const NodeRecord *record
                  = model.applyReport(TableFixture::dataIndication(address, temperature, voltage),
                                      QDateTime::fromSecsSinceEpoch(second));
              // QVERIFY can stand here because the lambda returns nothing, unlike the function
              // around it. On a null record it leaves the lambda alone: the test is marked failed
              // and the loop goes on.
              QVERIFY(record);
              kept.push_back(reading(address, second, record->temperature, record->voltage,
                                     quint16(record->parentAddress), order, !record->noSensorData));
          };
    for (int k = 150; k >= 0; --k) {
        const qint64 second = newest - 600 * k;
        for (const quint16 address : nodes)
            report(address, second, 18 + k % 7, 28 + k % 3, 0);
        // At k = 10 the first node has just reported 21 degrees in this second; now it reports 40
        // in the same one. Order 1 is what tells the two stored readings apart.
        if (k == 10)
            report(nodes.first(), second, 40, 29, 1);
    }
    return kept;
}

bool writeStore(const QString &path, std::vector<StoredReading> readings)
{
    ReadingStore store;
    if (!store.open(path, ReadingStore::OpenMode::CreateIfMissing,
                    StoreInfo {QStringLiteral("serial:KV-7"), 65}))
        return false;
    return bool(store.write(readings));
}

// A watcher with the site open once its retained state is in.
bool watchAndOpen(SiteWatch &watch, const MqttBroker &broker, const QString &siteId,
                  int answerTimeoutMs = BackfillClient::DefaultAnswerTimeoutMs)
{
    // False stands for a watcher that did not start, that did not settle within 10 s, that does
    // not know the site, or that could not open it.
    WatchOptions options;
    QString error;
    options.broker = *parseBrokerUrl(broker.url(), error);
    options.prefix = QString::fromUtf8(Prefix);
    // Set before the site is opened, because opening it is what sends the first request.
    watch.backfill().setAnswerTimeout(answerTimeoutMs);
    if (!watch.start(options, error))
        return false;
    // The wait turns the event loop until the signal comes. If it times out, the && stops there
    // and the site is neither looked up nor opened.
    QSignalSpy settled(&watch, &SiteWatch::settled);
    return settled.wait(10000) && watch.directory().site(siteId) && watch.open(siteId);
}
} // namespace

// The back-fill: its wire format read back and refused, and a watched site's last day coming
// from the site's store through a real broker into the network's history.
class TestBackfill : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared. A slot ending in _data fills the table for
    // the test of the same name, which then runs once for each row.
    void requests_data();
    void requests();
    void chunksReadBack();
    void hostileReplies_data();
    void hostileReplies();
    void replyTopics_data();
    void replyTopics();
    void historyTakesOlderSamplesOnce();
    void siteHistoryComesThroughTheBroker();
    void requestsASiteDoesNotAnswer_data();
    void requestsASiteDoesNotAnswer();
    void refusalsAndSilenceGiveTheirNotes_data();
    void refusalsAndSilenceGiveTheirNotes();
};

void TestBackfill::requests_data()
{
    QTest::addColumn<QByteArray>("payload");
    // Empty when taken; else a part of the reason.
    QTest::addColumn<QString>("refusal");
    // Tells a span over the limit from the other refusals, because a site answers that one with a
    // reason of its own, "span too long".
    QTest::addColumn<bool>("spanTooLong");

    QTest::newRow("a day") << QByteArray(R"({"from":1767225600,"to":1767312000})") << QString()
                           << false;
    QTest::newRow("two nodes") << QByteArray(
        R"({"from":1767225600,"to":1767232800,"nodes":["0x1A2B","0x0001"]})")
                               << QString() << false;
    // 1767398400 - 1767225600 is 172800 s, so the limit itself is still taken; the next row goes
    // one second over and is refused.
    QTest::newRow("48 h exactly") << QByteArray(R"({"from":1767225600,"to":1767398400})")
                                  << QString() << false;
    QTest::newRow("48 h and a second")
        << QByteArray(R"({"from":1767225600,"to":1767398401})") << "a span of 172801 s" << true;
    QTest::newRow("from after to")
        << QByteArray(R"({"from":1767225601,"to":1767225600})") << "after" << false;
    QTest::newRow("fractional second")
        << QByteArray(R"({"from":1767225600.5,"to":1767232800})") << "whole seconds" << false;
    QTest::newRow("seconds as text")
        << QByteArray(R"({"from":"1767225600","to":1767232800})") << "whole seconds" << false;
    QTest::newRow("no to") << QByteArray(R"({"from":1767225600})") << "whole seconds" << false;
    // 1e300 has no fraction, so a test for whole numbers alone would let it through, yet it does
    // not fit a 64-bit integer. Past 2^53 a double no longer holds each whole second.
    QTest::newRow("second past 2^53")
        << QByteArray(R"({"from":1e300,"to":1e300})") << "whole seconds" << false;
    QTest::newRow("nodes not a list")
        << QByteArray(R"({"from":1,"to":2,"nodes":"0x1A2B"})") << "list of addresses" << false;
    // 6699 is 0x1A2B, the address the accepted row gives as text: the form is refused here, not
    // the value.
    QTest::newRow("node as a number")
        << QByteArray(R"({"from":1,"to":2,"nodes":[6699]})") << "list of addresses" << false;
    QTest::newRow("a JSON list") << QByteArray("[1,2]") << "JSON object" << false;
    QTest::newRow("not JSON") << QByteArray("from=1&to=2") << "JSON object" << false;
    // The text around the padding takes 26 bytes, 24 before it and 2 after, so 999 letters bring
    // the request to 1025 bytes. It is valid JSON with valid seconds, which leaves its size as the
    // reason to refuse it.
    QTest::newRow("1 KB and a byte")
        << QByteArray(R"({"from":1,"to":2,"pad":")") + QByteArray(1025 - 26, 'x') + "\"}"
        << "a request of 1025 bytes" << false;
}

void TestBackfill::requests()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, refusal);
    QFETCH(bool, spanTooLong);
    // Starts as the opposite of what the row expects, so the comparison below passes only if
    // decodeRequest has written the flag, on success as well as on refusal.
    bool tooLong = !spanTooLong;
    const auto decoded = Backfill::decodeRequest(payload, &tooLong);
    QCOMPARE(tooLong, spanTooLong);
    if (!refusal.isEmpty()) {
        QVERIFY(!decoded);
        QVERIFY2(decoded.error.contains(refusal), qPrintable(decoded.error));
        return;
    }
    QVERIFY2(decoded, qPrintable(decoded.error));
    // What was decoded is encoded and decoded again, and has to give the same request. The flag's
    // pointer is left out here, as it is optional.
    const auto again = Backfill::decodeRequest(Backfill::encodeRequest(*decoded.value));
    QVERIFY(again);
    QCOMPARE(again.value->from, decoded.value->from);
    QCOMPARE(again.value->to, decoded.value->to);
    QCOMPARE(again.value->nodes, decoded.value->nodes);
}

// Every field a reading carries, runs of one node that come again (hour by hour, as the store
// reads), two reports in one second; and a long span that needs several chunks.
void TestBackfill::chunksReadBack()
{
    const qint64 t = 1767225600;
    // Node 0x1A2B has two readings in one second, told apart by order, and comes again after
    // another node. 0x0001 carries no sensor data, and the last reading takes the highest parent
    // and order, 0xFFFF and 65535.
    const std::vector<StoredReading> few {
        reading(0x1A2B, t, 21, 30, 0x0001),         reading(0x1A2B, t + 60, 21, 31, 0x0001),
        reading(0x1A2B, t + 60, 22, 31, 0x0002, 1), reading(0x0001, t + 5, 0xFF, 0xFF, 0, 0, false),
        reading(0x1A2B, t + 3600, 23, 30, 0x0002),  reading(0xFFFE, t + 7199, 0, 0, 0xFFFF, 65535),
    };
    QByteArray payload;
    // encodeChunk takes a half-open range and returns how many readings it put into the payload;
    // here all six fit.
    QCOMPARE(Backfill::encodeChunk(3, true, few.data(), few.data() + few.size(), payload),
             qsizetype(few.size()));
    const auto decoded = Backfill::decodeReply(payload);
    QVERIFY2(decoded, qPrintable(decoded.error));
    QVERIFY(decoded.value->chunk);
    QCOMPARE(decoded.value->chunk->index, quint32(3));
    QVERIFY(decoded.value->chunk->last);
    QVERIFY(decoded.value->chunk->readings == few);
    QVERIFY(payload.size() <= Backfill::ChunkHeaderBytes + qsizetype(few.size()) * 32);

    // Two days of 200 nodes each minute, with temperatures that wander: cut as the site cuts.
    std::vector<StoredReading> days;
    // 48 * 200 * 60 makes 576000 readings, hour by hour and node by node within the hour. Time
    // thus steps back wherever the node changes, and rises within each node's run of 60.
    for (qint64 hour = 0; hour < 48; ++hour)
        for (quint16 node = 1; node <= 200; ++node)
            for (qint64 minute = 0; minute < 60; ++minute)
                days.push_back(reading(node, t + hour * 3600 + minute * 60,
                                       quint8(15 + (node + minute) % 9), 30, quint16(node / 10)));
    std::vector<StoredReading> back;
    qsizetype at = 0;
    quint32 index = 0;
    bool sawLast = false;
    // Each call encodes as many readings as one chunk takes, and the next starts behind them. The
    // check that taken is above 0 also keeps this loop from running for ever.
    while (at < qsizetype(days.size())) {
        const qsizetype taken = Backfill::encodeChunk(index, true, days.data() + at,
                                                      days.data() + days.size(), payload);
        QVERIFY(taken > 0);
        QVERIFY(payload.size() <= Backfill::MaxChunkBytes);
        const auto chunk = Backfill::decodeReply(payload);
        QVERIFY2(chunk && chunk.value->chunk, qPrintable(chunk.error));
        QCOMPARE(chunk.value->chunk->index, index);
        at += taken;
        // The calls pass true for the last mark each time, yet a chunk may carry it only if it
        // reaches the end of the range. Otherwise a receiver would stop at the first chunk.
        QCOMPARE(chunk.value->chunk->last, at == qsizetype(days.size()));
        sawLast = chunk.value->chunk->last;
        back.insert(back.end(), chunk.value->chunk->readings.cbegin(),
                    chunk.value->chunk->readings.cend());
        ++index;
    }
    QVERIFY(sawLast);
    // Without this the data could shrink to a single chunk and the cutting would go untested.
    QVERIFY(index > 1);
    QVERIFY(back == days);

    const QByteArray refusal = Backfill::encodeRefusal(Backfill::Refusal::Busy, "busy");
    const auto refused = Backfill::decodeReply(refusal);
    QVERIFY(refused && refused.value->refusal);
    QCOMPARE(refused.value->refusal->code, Backfill::Refusal::Busy);
    QCOMPARE(refused.value->refusal->reason, QStringLiteral("busy"));
    // A reason past the bound is cut on a character, never inside one.
    const QString longReason = QString(150, QChar(0x00E9));
    // The character takes two bytes in UTF-8, so 150 of them are 300 bytes, and the bound of 200
    // bytes leaves 100.
    const auto cut
        = Backfill::decodeReply(Backfill::encodeRefusal(Backfill::Refusal::Busy, longReason));
    QVERIFY(cut);
    QCOMPARE(cut.value->refusal->reason, QString(100, QChar(0x00E9)));
}

void TestBackfill::hostileReplies_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reason");

    // Node 0x1A2B at the base, 21 °C, 3.3 V.
    const QByteArray one = bytes("2d2b1a00152a");
    QTest::newRow("empty") << QByteArray() << "0 bytes";
    QTest::newRow("version only") << bytes("01") << "1 bytes";
    QTest::newRow("version 2") << bytes("0201") << "version 2";
    QTest::newRow("kind 3") << bytes("0103") << "kind 3";
    // The first 11 bytes run up to the end of the count, so 15 keep four of the base's eight.
    QTest::newRow("header cut in the base") << chunkHeader("0101000000").left(15) << "header";
    QTest::newRow("chunk flags beyond the last bit")
        << chunkHeader("0301000000") + one << "flags 0x03";
    // The count reads 2147483647 while the six bytes of one reading follow, so it has to be held
    // against the bytes that are there before it is relied on.
    QTest::newRow("count beyond its bytes") << chunkHeader("01ffffff7f") + one << "says it holds";
    // The count says one reading, but two bytes of another follow it. Bytes left over are refused,
    // not passed over.
    QTest::newRow("count one short of its bytes")
        << chunkHeader("0101000000") + one + one.left(2) << "after a chunk";
    QTest::newRow("reading cut in its address")
        << chunkHeader("0102000000") + one + bytes("01") << "cut short";
    // The same reading as the valid one except for bit 0x40 in its flags, so that bit alone is the
    // cause of the refusal.
    QTest::newRow("unknown reading flag")
        << chunkHeader("0101000000") + bytes("6d2b1a00152a") << "flags 0x6d";
    // A later reading may leave its address out and belong to the node before it, as the second
    // readings in the two rows on going back do. The first one has no node before it.
    QTest::newRow("first reading names no node")
        << chunkHeader("0101000000") + bytes("2c00152a") << "names no node";
    QTest::newRow("seconds run past four bytes")
        << chunkHeader("0101000000") + bytes("212b1a8080808001") << "seconds run on";
    QTest::newRow("order of 0 written out")
        << chunkHeader("0101000000") + bytes("232b1a0000") << "order of 0";
    // With seven bits to a byte, low bits first, 80 80 04 is 4 * 16384 = 65536, one more than a
    // 16-bit order holds.
    QTest::newRow("order past 65535")
        << chunkHeader("0101000000") + bytes("232b1a00808004") << "order runs on";
    // Seconds count from the chunk's base, not from the reading before: the first stands at 0x3C,
    // 60 s, and the second at 0.
    QTest::newRow("run goes back in time")
        << chunkHeader("0102000000") + bytes("212b1a3c") + bytes("2000") << "goes back";
    // Within a run the second and order together have to rise, so an equal pair is refused just
    // like an earlier one.
    QTest::newRow("same second, same order")
        << chunkHeader("0102000000") + one + bytes("2000") << "goes back";
    // The body alone is 262144 bytes, which is the limit, and the 19 bytes of header take the
    // reply over it.
    QTest::newRow("past 256 KB") << chunkHeader("0100000000") + QByteArray(256 * 1024, '\0')
                                 << "at most 262144";
    QTest::newRow("refusal without a code") << bytes("0102") << "without its reason";
    QTest::newRow("refusal's reason past 200 bytes")
        << bytes("010201") + QByteArray(201, 'x') << "201 bytes";
    QTest::newRow("refusal's reason not UTF-8") << bytes("010211a1a1b5") << "not UTF-8";
}

void TestBackfill::hostileReplies()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, reason);
    const auto decoded = Backfill::decodeReply(payload);
    QVERIFY(!decoded);
    // The reason is checked as well as the refusal, so a row cannot pass because some other check
    // turned its payload down first.
    QVERIFY2(decoded.error.contains(reason), qPrintable(decoded.error));
}

void TestBackfill::replyTopics_data()
{
    QTest::addColumn<QByteArray>("topic");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("a client's") << QByteArray("kelvaro/.reply/kelvaro-12-ab/backfill") << true;
    QTest::newRow("one level") << QByteArray("kelvaro/.reply/x") << true;
    QTest::newRow("a site's status") << QByteArray("kelvaro/hall/status") << false;
    QTest::newRow("another prefix") << QByteArray("other/.reply/x") << false;
    // What follows the reply root has to be at least one level, and the rows after this one refuse
    // empty levels at either end of the name.
    QTest::newRow("the reply root") << QByteArray("kelvaro/.reply/") << false;
    QTest::newRow("an empty level") << QByteArray("kelvaro/.reply//x") << false;
    QTest::newRow("a trailing slash") << QByteArray("kelvaro/.reply/x/") << false;
    // MQTT allows wildcards in subscriptions but not in the topic of a published message, so a
    // reply could not be sent to either of these two.
    QTest::newRow("a wildcard") << QByteArray("kelvaro/.reply/+/x") << false;
    QTest::newRow("a multi-level wildcard") << QByteArray("kelvaro/.reply/#") << false;
    // "kelvaro/.reply/" is 15 bytes, and 242 more make 257.
    QTest::newRow("past 256 bytes")
        << QByteArray("kelvaro/.reply/") + QByteArray(242, 'x') << false;
}

void TestBackfill::replyTopics()
{
    QFETCH(QByteArray, topic);
    QFETCH(bool, allowed);
    QCOMPARE(Backfill::isReplyTopic(Prefix, topic), allowed);
}

// Older samples go before the live ones, in time order, within the bounds; a reading the
// history holds already (a live report the store kept too) and a second merge add nothing.
void TestBackfill::historyTakesOlderSamplesOnce()
{
    NetworkModel model;
    // Made before the reports are applied, because it takes its live samples from the model as
    // they arrive.
    NodeHistory history(&model);
    const qint64 t = 1767225600;
    // Live stamps carry milliseconds; the store keeps the second.
    model.applyReport(TableFixture::dataIndication(0x1A2B, 21, 30),
                      QDateTime::fromMSecsSinceEpoch(t * 1000 + 250));
    model.applyReport(TableFixture::dataIndication(0x1A2B, 22, 30),
                      QDateTime::fromMSecsSinceEpoch((t + 60) * 1000));
    const NodeHistory::Sample live = history.node(0x1A2B)->samples.front();

    const auto sample = [](qint64 ms, quint8 temperature) {
        NodeHistory::Sample s;
        s.msecsSinceEpoch = ms;
        s.temperature = temperature;
        s.voltage = 30;
        s.hasSensorData = true;
        return s;
    };
    // The live sample as a store would give it back, at the whole second and so 250 ms earlier.
    // The merge has to know it by its second and values, not by the exact stamp.
    NodeHistory::Sample same = live;
    same.msecsSinceEpoch = t * 1000;
    std::vector<NodeHistory::Sample> older {sample((t - 120) * 1000, 19), same,
                                            sample((t - 60) * 1000, 20),
                                            // Another report in the live one's second.
                                            sample(t * 1000, 25)};
    QSignalSpy merged(&history, &NodeHistory::historyMerged);
    // Three of the four are new: the ones at t - 120 and t - 60, and the one at t with 25 degrees,
    // which shares the live sample's second but not its temperature. They are handed over out of
    // time order, and the whole batch gives one signal.
    QCOMPARE(history.addHistoric(0x1A2B, older), qint64(3));
    QCOMPARE(merged.count(), 1);
    const NodeHistory::Node *node = history.node(0x1A2B);
    QList<qint64> seconds;
    for (const NodeHistory::Sample &s : node->samples)
        seconds.append(s.msecsSinceEpoch / 1000);
    QCOMPARE(seconds, (QList<qint64> {t - 120, t - 60, t, t, t + 60}));
    // Two live reports and three merged ones; the merge also moves the first report back to t -
    // 120 and leaves the last where it was.
    QCOMPARE(node->reports, qint64(5));
    QCOMPARE(node->firstReport.toSecsSinceEpoch(), t - 120);
    QCOMPARE(node->lastReport.toSecsSinceEpoch(), t + 60);
    QCOMPARE(history.sampleCount(), qint64(5));

    // A merge that adds nothing gives no signal either, so the count of signals stays at 1.
    QCOMPARE(history.addHistoric(0x1A2B, older), qint64(0));
    QCOMPARE(merged.count(), 1);
    QCOMPARE(history.sampleCount(), qint64(5));

    // More than a node keeps: the latest stay.
    std::vector<NodeHistory::Sample> many;
    // The samples lie one second apart and are ten too many, so the first ten go and the oldest
    // left is at t - 100000 + 10. No live report named this node: historic samples alone are
    // enough to create it.
    for (int i = 0; i < NodeHistory::MaxSamplesPerNode + 10; ++i)
        many.push_back(sample((t - 100000 + i) * 1000, 20));
    history.addHistoric(0x2C3D, many);
    const NodeHistory::Node *full = history.node(0x2C3D);
    QCOMPARE(qsizetype(full->samples.size()), qsizetype(NodeHistory::MaxSamplesPerNode));
    QCOMPARE(full->samples.front().msecsSinceEpoch, (t - 100000 + 10) * 1000);
    QCOMPARE(history.sampleCount(), qint64(5 + NodeHistory::MaxSamplesPerNode));
}

// A site captures three nodes for 25 hours into its store and publishes them; a watcher opens
// it and its history then holds every stored reading of the last day once, the live reports
// among them.
void TestBackfill::siteHistoryComesThroughTheBroker()
{
    SKIP_WITHOUT_MOSQUITTO();
    MqttBroker broker;
    QVERIFY(broker.start());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.kvstore"));
    // Readings fall 150 s after each ten minutes before now: the day's edge, wherever the
    // watcher puts it while this test runs, lies between two of them.
    const qint64 newest = QDateTime::currentSecsSinceEpoch() - 150;
    // Equals the time now less a day. The readings are 150 s, 750 s and so on old: the 144th is
    // 85950 s old and inside the day's 86400, the next 86550 s and outside. The test thus has 450
    // s before the oldest expected one drops out.
    const qint64 dayStart = newest + 150 - Day;
    const QList<quint16> nodes {0x1A2B, 0x2C3D, 0x0F10};
    Site site;
    const std::vector<StoredReading> stored = reportDayAndMore(site.model, nodes, newest);
    // The store is complete before the site starts, so the responder has the whole history to read
    // when the watcher's request comes.
    QVERIFY(writeStore(path, stored));
    QVERIFY(site.start(broker, QStringLiteral("hall"), true, path));

    SiteWatch watch;
    QVERIFY(watchAndOpen(watch, broker, QStringLiteral("hall")));
    RemoteNetwork *network = watch.network(QStringLiteral("hall"));
    // The note marks the end of the back-fill. The wait turns the event loop, which the site in
    // this process needs as much as the watcher does.
    QTRY_COMPARE_WITH_TIMEOUT(network->historyNote(), QStringLiteral("history: 24 h back-filled"),
                              15000);
    QCOMPARE(network->linkText(), QStringLiteral("online; history: 24 h back-filled"));

    qint64 expectedInAll = 0;
    for (const quint16 address : nodes) {
        std::vector<StoredReading> expected;
        std::copy_if(
            stored.cbegin(), stored.cend(), std::back_inserter(expected),
            [&](const StoredReading &r) { return r.address == address && r.second >= dayStart; });
        // Stable, so that the two readings of one second stay in the order they were kept, order 0
        // before order 1, as the history is expected to hold them.
        std::stable_sort(
            expected.begin(), expected.end(),
            [](const StoredReading &a, const StoredReading &b) { return a.second < b.second; });
        expectedInAll += qint64(expected.size());
        const NodeHistory::Node *node = network->history().node(address);
        QVERIFY(node);
        // A node's latest report reaches the watcher both live and from the store, so equal sizes
        // also show that it was not taken twice.
        QCOMPARE(qsizetype(node->samples.size()), qsizetype(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            const NodeHistory::Sample &s = node->samples.at(i);
            // Compared by the second, the precision the store keeps.
            QCOMPARE(s.msecsSinceEpoch / 1000, expected[i].second);
            QCOMPARE(s.temperature, expected[i].temperature);
            QCOMPARE(s.voltage, expected[i].voltage);
            QCOMPARE(s.parent, expected[i].parent);
        }
    }
    QCOMPARE(network->history().sampleCount(), expectedInAll);
    // A day of ten-minute reports of three nodes, and the second report within one second.
    QCOMPARE(expectedInAll, qint64(3 * 144 + 1));
}

// Requests a site must not answer at all, and malformed ones it refuses, sent as any client
// on the broker could.
void TestBackfill::requestsASiteDoesNotAnswer_data()
{
    QTest::addColumn<QByteArray>("responseTopic");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("correlation");
    // Empty: no answer; else a part of the refusal's reason.
    QTest::addColumn<QString>("refusal");

    // A request for one day that a site would answer, so in the rows that use it the cause lies in
    // the response topic or the correlation. Where those two are sound and the payload is at
    // fault, the site has somewhere to reply and sends a refusal.
    const QByteArray day = R"({"from":1767225600,"to":1767312000})";
    const QByteArray reply = "kelvaro/.reply/tester/backfill";
    QTest::newRow("reply into a site's topics")
        << QByteArray("kelvaro/yard/status") << day << QByteArray("c1") << QString();
    QTest::newRow("reply into another prefix")
        << QByteArray("other/.reply/tester") << day << QByteArray("c1") << QString();
    QTest::newRow("no response topic") << QByteArray() << day << QByteArray("c1") << QString();
    QTest::newRow("correlation past 64 bytes") << reply << day << QByteArray(65, 'c') << QString();
    QTest::newRow("not JSON") << reply << QByteArray("{") << QByteArray("c1")
                              << "malformed request";
    QTest::newRow("past 1 KB") << reply << QByteArray(2000, ' ') << QByteArray("c1")
                               << "a request of 2000 bytes";
    // 1767402000 - 1767225600 is 176400 s, 49 hours, one more than a request may span.
    QTest::newRow("49 hours") << reply << QByteArray(R"({"from":1767225600,"to":1767402000})")
                              << QByteArray("c1") << "span too long";
}

void TestBackfill::requestsASiteDoesNotAnswer()
{
    SKIP_WITHOUT_MOSQUITTO();
    QFETCH(QByteArray, responseTopic);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, correlation);
    QFETCH(QString, refusal);
    MqttBroker broker;
    QVERIFY(broker.start());
    // Subscribed before the site starts, so that what the site publishes from its first message on
    // can be checked below.
    MqttSubscriber everything;
    QVERIFY(everything.start(broker.port()));
    QVERIFY(QTest::qWaitFor([&] { return everything.isSubscribed(); }, 5000));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.kvstore"));
    QVERIFY(writeStore(path, {reading(0x1A2B, 1767225600, 21, 30)}));
    Site site;
    QVERIFY(site.start(broker, QStringLiteral("hall"), true, path));

    MqttLink requester;
    QString error;
    LinkOptions options = linkTo(broker);
    options.subscriptions.append("kelvaro/.reply/#");
    QVERIFY(requester.start(options, error));
    QVERIFY(QTest::qWaitFor([&] { return requester.state() == MqttLink::State::Connected; }, 5000));
    // Both spies stand before the request is sent, or an early answer could be missed.
    QSignalSpy replies(&requester, &MqttLink::messagesReceived);
    QSignalSpy answered(site.responder.get(), &BackfillResponder::answered);
    requester.sendRequest("kelvaro/hall/request", payload, responseTopic, correlation);
    if (refusal.isEmpty()) {
        // The counter shows that the request has arrived and was dropped. Silence alone would look
        // the same as a request still on its way.
        QTRY_COMPARE(site.responder->unanswered(), qint64(1));
        // Nothing of the site's went anywhere but its own tree.
        QTest::qWait(300);
        QCOMPARE(answered.count(), 0);
        // The request itself went to "kelvaro/hall/request", so it passes this check along with
        // the site's own messages.
        for (const SeenMessage &seen : everything.messages())
            QVERIFY2(seen.topic.startsWith("kelvaro/hall/"), seen.topic.constData());
        return;
    }
    QVERIFY(replies.wait(5000));
    const MqttMessage message = replies.first().first().value<QList<MqttMessage>>().first();
    QCOMPARE(message.topic, responseTopic);
    // The correlation has to come back unchanged, since it is what lets a requester match a reply
    // to its request.
    QCOMPARE(message.correlationData, correlation);
    const auto reply = Backfill::decodeReply(message.payload);
    QVERIFY2(reply && reply.value->refusal, qPrintable(reply.error));
    QVERIFY2(reply.value->refusal->reason.contains(refusal),
             qPrintable(reply.value->refusal->reason));
}

void TestBackfill::refusalsAndSilenceGiveTheirNotes_data()
{
    // The kind picks the set-up in the test body by its text, so a renamed kind has to be changed
    // there as well.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("note");
    QTest::newRow("span too long") << "span"
                                   << "history: the site refused: span too long";
    QTest::newRow("no store recorded") << "no store"
                                       << "history: the site refused: no history recorded";
    QTest::newRow("busy") << "busy"
                          << "history: the site refused: busy";
    QTest::newRow("silent site") << "silent"
                                 << "history: the site did not answer within 1 s";
}

void TestBackfill::refusalsAndSilenceGiveTheirNotes()
{
    SKIP_WITHOUT_MOSQUITTO();
    QFETCH(QString, kind);
    QFETCH(QString, note);
    MqttBroker broker;
    QVERIFY(broker.start());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.kvstore"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::vector<StoredReading> readings;
    // One reading an hour over two days, so any back-fill that got through would show as more than
    // the single live sample checked at the end.
    for (qint64 hour = 0; hour < 48; ++hour)
        readings.push_back(reading(0x0001, now - hour * 3600, 20, 30));
    QVERIFY(writeStore(path, readings));
    Site site;
    site.model.applyReport(TableFixture::dataIndication(0x0001, 20, 30),
                           QDateTime::fromSecsSinceEpoch(now));
    QVERIFY(site.start(broker, QStringLiteral("hall"), kind != QLatin1String("silent"),
                       kind == QLatin1String("no store") ? QString() : path));

    // Another program holds the store (a prune, a copy): the readers wait for it, every place
    // is taken and the next request is refused while the capture's thread goes on.
    sqlite3 *holder = nullptr;
    // Captures the pointer by reference because it is set later; closing a null one does nothing
    // in SQLite. Declared after the site, it runs before the site's destructor, so readers waiting
    // for the lock are let go before the responder is taken down.
    const auto release = qScopeGuard([&holder] { sqlite3_close(holder); });
    MqttLink crowd;
    if (kind == QLatin1String("busy")) {
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &holder), SQLITE_OK);
        // BEGIN EXCLUSIVE takes the lock at once, not at the first write, and the connection keeps
        // it until it is closed.
        QCOMPARE(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        QString error;
        QVERIFY(crowd.start(linkTo(broker), error));
        const int crowded = BackfillResponder::Concurrent + BackfillResponder::QueueLimit;
        // 47 hours lie within the limit, so these requests are queued and not refused for their
        // span.
        const QByteArray request = Backfill::encodeRequest({now - 47 * 3600, now, {}});
        for (int i = 0; i < crowded; ++i)
            crowd.sendRequest("kelvaro/hall/request", request, "kelvaro/.reply/crowd/x",
                              QByteArray::number(i));
        // Each running and waiting place has to be taken before the watcher asks, or its request
        // could find one free and would not be refused.
        QTRY_COMPARE(site.responder->pending(), crowded);
    }

    SiteWatch watch;
    // The silent site is given 1 s, the figure its note names. The others get 10 s so that the
    // refusal arrives before the time runs out, and both lie within the 15 s waited below.
    QVERIFY(watchAndOpen(watch, broker, QStringLiteral("hall"),
                         kind == QLatin1String("silent") ? 1000 : 10000));
    RemoteNetwork *network = watch.network(QStringLiteral("hall"));
    // Opening a site asks for a day, which is allowed, so the span over the limit has to be asked
    // for here.
    if (kind == QLatin1String("span"))
        watch.backfill().ask(network, now - 49 * 3600, now);
    QTRY_VERIFY2_WITH_TIMEOUT(network->historyNote().startsWith(note),
                              qPrintable(network->historyNote()), 15000);
    // Live data only: the site's one node as it reported, nothing of the store.
    QCOMPARE(network->history().sampleCount(), qint64(1));
    // A refused request and one that timed out are both finished and must not stay on the client's
    // list.
    QCOMPARE(watch.backfill().pending(), 0);
}

// Runs on a QCoreApplication: the links, timers and signal waits need an event loop, but nothing
// here needs a display.
QTEST_GUILESS_MAIN(TestBackfill)
#include "tst_backfill.moc"
