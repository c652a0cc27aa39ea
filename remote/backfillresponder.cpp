#include "backfillresponder.h"

#include "store/readingblock.h"
#include "store/readingstore.h"

#include <QFileInfo>

#include <functional>

namespace {
// Readings gathered before chunks are cut: far more than one chunk holds, so every chunk but the
// last goes out full.
constexpr size_t GatherReadings = Backfill::MaxChunkBytes / 2;

// Reads the span from the store at path hour by hour and hands each encoded chunk to send, or
// the refusal when the store cannot be read. Runs on a reader thread.
void answerFromStore(const QString &path, const Backfill::Request &request,
                     const std::atomic_bool &stopping,
                     const std::function<void(const QByteArray &payload)> &send)
{
    using Backfill::Refusal;
    if (!QFileInfo::exists(path)) {
        send(
            Backfill::encodeRefusal(Refusal::NoHistory, Backfill::refusalText(Refusal::NoHistory)));
        return;
    }
    ReadingStore store;
    if (const StoreOpenResult opened = store.open(path); !opened) {
        send(Backfill::encodeRefusal(Refusal::Unreadable, opened.reason));
        return;
    }
    std::vector<StoredReading> gathered;
    quint32 index = 0;
    QByteArray chunk;
    // Cuts chunks from what was gathered; the remainder of a chunk that is not full waits for
    // more unless the span is done.
    const auto cut = [&](bool done) {
        size_t at = 0;
        while (at < gathered.size() || (done && index == 0)) {
            const size_t left = gathered.size() - at;
            const qsizetype taken = Backfill::encodeChunk(index, done, gathered.data() + at,
                                                          gathered.data() + gathered.size(), chunk);
            if (size_t(taken) == left && !done)
                break;
            send(chunk);
            ++index;
            at += size_t(taken);
            if (taken == 0)
                break;
        }
        gathered.erase(gathered.begin(), gathered.begin() + qsizetype(at));
    };
    // An hour at a time, so that a long span of many nodes never sits in memory whole.
    for (qint64 start = request.from; start <= request.to && !stopping;) {
        const qint64 end
            = std::min(request.to, (ReadingBlock::hourOf(start) + 1) * ReadingBlock::Seconds - 1);
        const auto read = [&](const StoreAnswer<std::vector<StoredReading>> &answer) {
            if (!answer)
                return false;
            gathered.insert(gathered.end(), answer.value.cbegin(), answer.value.cend());
            return true;
        };
        bool ok = true;
        if (request.nodes.isEmpty()) {
            ok = read(store.everyNodesReadings(start, end));
        } else {
            for (const quint16 address : request.nodes)
                ok = ok && read(store.readings(address, start, end));
        }
        if (!ok) {
            send(Backfill::encodeRefusal(Refusal::Unreadable,
                                         Backfill::refusalText(Refusal::Unreadable)));
            return;
        }
        if (gathered.size() >= GatherReadings)
            cut(false);
        start = end + 1;
    }
    if (!stopping)
        cut(true);
}
} // namespace

BackfillResponder::BackfillResponder(MqttLink *link, const PublishOptions &options, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_prefix(options.prefix.toUtf8())
    , m_requestTopic(options.root() + "/request")
{
    m_readers.setMaxThreadCount(Concurrent);
    connect(m_link, &MqttLink::messagesReceived, this, &BackfillResponder::take);
    m_link->subscribe(m_requestTopic);
}

BackfillResponder::~BackfillResponder()
{
    *m_stopping = true;
    m_readers.clear();
    m_readers.waitForDone();
}

void BackfillResponder::setStorePath(const QString &path)
{
    m_storePath = path;
}

void BackfillResponder::refuse(const MqttMessage &request, Backfill::Refusal code,
                               const QString &detail)
{
    m_link->sendRequest(request.responseTopic, Backfill::encodeRefusal(code, detail), QByteArray(),
                        request.correlationData);
    emit answered(request.correlationData);
}

void BackfillResponder::take(const QList<MqttMessage> &messages)
{
    using Backfill::Refusal;
    for (const MqttMessage &message : messages) {
        if (message.topic != m_requestTopic)
            continue;
        // Kept by the broker, a request would be answered again at every reconnection.
        if (message.retained || !Backfill::isReplyTopic(m_prefix, message.responseTopic)
            || message.correlationData.size() > Backfill::MaxCorrelationBytes) {
            ++m_unanswered;
            continue;
        }
        bool spanTooLong = false;
        const Backfill::Decoded<Backfill::Request> request
            = Backfill::decodeRequest(message.payload, &spanTooLong);
        if (!request) {
            const Refusal code = spanTooLong ? Refusal::SpanTooLong : Refusal::Malformed;
            refuse(message, code,
                   QStringLiteral("%1 (%2)").arg(Backfill::refusalText(code), request.error));
            continue;
        }
        if (m_storePath.isEmpty()) {
            refuse(message, Refusal::NoHistory, Backfill::refusalText(Refusal::NoHistory));
            continue;
        }
        if (m_pending >= Concurrent + QueueLimit) {
            refuse(message, Refusal::Busy, Backfill::refusalText(Refusal::Busy));
            continue;
        }
        ++m_pending;
        const QByteArray topic = message.responseTopic;
        const QByteArray correlation = message.correlationData;
        const QString path = m_storePath;
        const Backfill::Request asked = *request.value;
        std::shared_ptr<std::atomic_bool> stopping = m_stopping;
        m_readers.start([this, topic, correlation, path, asked, stopping] {
            // Posted in order: the chunks reach the link as they were cut, then the count drops.
            answerFromStore(path, asked, *stopping, [&](const QByteArray &payload) {
                QMetaObject::invokeMethod(
                    this,
                    [this, topic, correlation, payload] {
                        m_link->sendRequest(topic, payload, QByteArray(), correlation);
                    },
                    Qt::QueuedConnection);
            });
            QMetaObject::invokeMethod(
                this,
                [this, correlation] {
                    --m_pending;
                    emit answered(correlation);
                },
                Qt::QueuedConnection);
        });
    }
}
