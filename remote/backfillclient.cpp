/*
 * Runs each back-fill as an entry in m_asked, keyed by the random correlation data that its
 * request carries and its replies return. Opening a site leads to ask, which sends the request and
 * starts a timer; take checks each reply and gathers its readings in the entry; finish removes the
 * entry, merges if told to and reports. Nothing reaches the network's history before finish, so a
 * refused reply leaves it untouched even after good chunks. A site that closes, or is asked again,
 * loses its entry through forget.
 */
#include "backfillclient.h"

#include "remotenetwork.h"
#include "sitewatch.h"

#include "publish/networkpublisher.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <algorithm>

namespace {
// Chunks of one reply at most: far past a day of any network a site can capture, short of a
// site that sends without end.
constexpr quint32 MaxChunks = 4096;

QString noteOf(const QString &what)
{
    return BackfillClient::tr("history: %1").arg(what);
}
} // namespace

// The client id is worked out once and kept, so the topic subscribed to, the one named in requests
// and the one take compares with agree.
BackfillClient::BackfillClient(SiteWatch *watch)
    : QObject(watch)
    , m_watch(watch)
    , m_clientId(topicLevel(uniqueClientId()).toUtf8())
{
    connect(watch, &SiteWatch::siteOpened, this, [this](RemoteNetwork *network) {
        // The site's live state begins here; the day before it is the store's.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        ask(network, now - SpanSeconds, now);
    });
    // An entry holds a plain pointer to its network, so it has to go when the site closes.
    connect(watch, &SiteWatch::siteClosing, this, &BackfillClient::forget);
    connect(watch, &SiteWatch::otherMessage, this, &BackfillClient::take);
}

BackfillClient::~BackfillClient() = default;

QByteArray BackfillClient::replyTopic() const
{
    return Backfill::replyRoot(m_watch->options().prefix.toUtf8()) + m_clientId + "/backfill";
}

void BackfillClient::ask(RemoteNetwork *network, qint64 from, qint64 to)
{
    forget(network);
    const QByteArray prefix = m_watch->options().prefix.toUtf8();
    // Subscribed before the request goes out, so that a quick answer is not missed.
    m_watch->link().subscribe(Backfill::replyRoot(prefix) + m_clientId + "/#");
    // 16 bytes filled as four 32-bit random numbers, well within MaxCorrelationBytes.
    QByteArray correlation(16, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(correlation.data()),
                                          correlation.size() / int(sizeof(quint32)));
    auto asked = std::make_shared<Asked>();
    asked->network = network;
    asked->from = from;
    asked->to = to;
    asked->timer.setSingleShot(true);
    asked->timer.setInterval(m_answerTimeoutMs);
    // The timer's slot captures the key, not the shared pointer: an entry whose own timer held it
    // would never be freed.
    connect(&asked->timer, &QTimer::timeout, this, [this, correlation] {
        const auto found = m_asked.constFind(correlation);
        // Counted before finish takes the entry out; readings sent twice still count twice here.
        const size_t came = found != m_asked.cend() ? (*found)->readings.size() : 0;
        const QString silent
            = tr("the site did not answer within %1 s").arg(m_answerTimeoutMs / 1000);
        // What came before the site fell silent is the site's history all the same.
        finish(correlation,
               noteOf(came == 0
                          ? silent
                          : tr("%1; %n reading(s) back-filled", nullptr, int(came)).arg(silent)),
               true);
    });
    m_asked.insert(correlation, asked);
    // nodes stays empty, which asks for every node.
    Backfill::Request request;
    request.from = from;
    request.to = to;
    m_watch->link().sendRequest(prefix + '/' + topicLevel(network->siteId()).toUtf8() + "/request",
                                Backfill::encodeRequest(request), replyTopic(), correlation);
    asked->timer.start();
    network->setHistoryNote(noteOf(tr("asked the site for %1 h").arg(SpanSeconds / 3600)));
}

void BackfillClient::take(const MqttMessage &message)
{
    if (message.topic != replyTopic())
        return;
    // Replies to a back-fill already finished or forgotten find no entry and are dropped here.
    const auto found = m_asked.constFind(message.correlationData);
    if (found == m_asked.cend())
        return;
    // A reference into the entry that finish releases, so each call to finish below is followed by
    // a return.
    Asked &asked = **found;
    const Backfill::Decoded<Backfill::Reply> reply = Backfill::decodeReply(message.payload);
    if (!reply) {
        finish(message.correlationData,
               noteOf(tr("the site's reply was refused: %1").arg(reply.error)), false);
        return;
    }
    if (reply.value->refusal) {
        finish(message.correlationData,
               noteOf(tr("the site refused: %1").arg(reply.value->refusal->reason)), false);
        return;
    }
    const Backfill::Chunk &chunk = *reply.value->chunk;
    // Indexes 0 to 4095 pass, which also bounds the set of indexes kept for one back-fill.
    if (chunk.index >= MaxChunks) {
        finish(message.correlationData,
               noteOf(tr("the site's reply was refused: more than %1 chunks").arg(MaxChunks)),
               false);
        return;
    }
    // A chunk delivered twice adds no readings and does not restart the timer.
    if (asked.chunks.contains(chunk.index))
        return;
    const auto outside
        = [&asked](const StoredReading &r) { return r.second < asked.from || r.second > asked.to; };
    if (std::any_of(chunk.readings.cbegin(), chunk.readings.cend(), outside)) {
        finish(message.correlationData,
               noteOf(tr("the site's reply was refused: a reading outside the span asked for")),
               false);
        return;
    }
    // Checked before the readings are added, and counts duplicates too, as those go only in
    // finish.
    if (asked.readings.size() + chunk.readings.size() > size_t(NodeHistory::MaxSamplesInAll)) {
        finish(message.correlationData,
               noteOf(tr("the site's reply was refused: more readings than the history keeps")),
               false);
        return;
    }
    asked.chunks.insert(chunk.index);
    if (chunk.last)
        asked.lastChunk = chunk.index;
    asked.readings.insert(asked.readings.end(), chunk.readings.cbegin(), chunk.readings.cend());
    // Chunks may come in any order. If 0, then 2 marked last, then 1 arrive, the set grows to 3,
    // which equals 2 + 1, and only then is the reply complete.
    if (asked.lastChunk && asked.chunks.size() == qsizetype(*asked.lastChunk) + 1) {
        finish(message.correlationData, noteOf(tr("%1 h back-filled").arg(SpanSeconds / 3600)),
               true);
        return;
    }
    // Restarting makes the timeout measure the silence since the last new chunk, not the length of
    // the whole reply.
    asked.timer.start();
    asked.network->setHistoryNote(
        noteOf(tr("%n reading(s) arriving", nullptr, int(asked.readings.size()))));
}

void BackfillClient::finish(const QByteArray &correlation, const QString &note, bool merge)
{
    // Taking the entry out first makes a second call for the same key do nothing, while the local
    // pointer keeps the readings alive until the end.
    const std::shared_ptr<Asked> asked = m_asked.take(correlation);
    if (!asked)
        return;
    asked->timer.stop();
    RemoteNetwork *network = asked->network;
    std::vector<StoredReading> &readings = asked->readings;
    if (merge && !readings.empty()) {
        // A reading is known by its node, second and order: one sent twice is taken once.
        const auto key
            = [](const StoredReading &r) { return std::make_tuple(r.address, r.second, r.order); };
        // Sorting puts duplicates side by side, as std::unique needs, and gathers each node into
        // one run in time order for the loop below.
        std::sort(
            readings.begin(), readings.end(),
            [&key](const StoredReading &a, const StoredReading &b) { return key(a) < key(b); });
        readings.erase(std::unique(readings.begin(), readings.end(),
                                   [&key](const StoredReading &a, const StoredReading &b) {
                                       return key(a) == key(b);
                                   }),
                       readings.end());
        NodeHistory &history = network->history();
        for (auto run = readings.cbegin(); run != readings.cend();) {
            const auto runEnd = std::find_if(run, readings.cend(), [run](const StoredReading &r) {
                return r.address != run->address;
            });
            std::vector<NodeHistory::Sample> samples;
            samples.reserve(size_t(runEnd - run));
            for (auto r = run; r != runEnd; ++r) {
                NodeHistory::Sample sample;
                // Order is not carried into the sample: two readings of second 100 both get 100000
                // ms, and only their place in the vector tells which came first.
                sample.msecsSinceEpoch = r->second * 1000;
                sample.parent = r->parent;
                sample.temperature = r->temperature;
                sample.voltage = r->voltage;
                sample.hasSensorData = r->hasSensorData;
                samples.push_back(sample);
            }
            history.addHistoric(run->address, std::move(samples));
            run = runEnd;
        }
    }
    network->setHistoryNote(note);
    emit finished(network);
}

// Ends a back-fill silently, with no note and no finished signal. The timer goes with the entry,
// so no timeout follows.
void BackfillClient::forget(RemoteNetwork *network)
{
    for (auto it = m_asked.begin(); it != m_asked.end();) {
        if ((*it)->network == network)
            it = m_asked.erase(it);
        else
            ++it;
    }
}
