#include "mqttlink.h"

#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QList>
#include <QLoggingCategory>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcPublish, "kelvaro.publish", QtInfoMsg)

namespace {
using Clock = std::chrono::steady_clock;

constexpr int KeepAliveSeconds = 30;
// An attempt that gets no answer within this long counts as failed.
constexpr auto ConnectTimeout = std::chrono::seconds(10);
// Messages handed to libmosquitto and not yet acknowledged; the rest wait in the outbox, where
// retained topics fold into their latest payload and events stay bounded.
constexpr int MaxInFlight = 200;
// The link's pace: it wakes this often to send what the outbox holds and to read the broker's
// acknowledgements, in batches. Waking for every message instead costs a flood of context
// switches at a dongle's rate of a report each 3.9 ms.
constexpr auto LoopPause = std::chrono::milliseconds(50);
// Packets read after each pause at most.
constexpr int MaxReadsPerWake = 20000;
// While stopping it waits on the socket for the last acknowledgements instead.
constexpr int StopWaitMs = 20;

struct Message
{
    QByteArray topic;
    QByteArray payload;
    QByteArray responseTopic;
    QByteArray correlationData;
};

struct Retained
{
    QByteArray payload;
    bool waiting = false;
};

// Every function used: the field that holds it, then its name after "mosquitto_".
#define MOSQUITTO_FUNCTIONS(F)                                                                     \
    F(lib_init, lib_init)                                                                          \
    F(connect_bind_async, connect_bind_async)                                                      \
    F(connect_callback_set, connect_callback_set)                                                  \
    F(destroy, destroy)                                                                            \
    F(disconnect, disconnect)                                                                      \
    F(disconnect_callback_set, disconnect_callback_set)                                            \
    F(int_option, int_option)                                                                      \
    F(loop, loop)                                                                                  \
    F(loop_read, loop_read)                                                                        \
    F(max_inflight_messages_set, max_inflight_messages_set)                                        \
    F(create, new)                                                                                 \
    F(message_v5_callback_set, message_v5_callback_set)                                            \
    F(property_add_binary, property_add_binary)                                                    \
    F(property_add_string, property_add_string)                                                    \
    F(property_free_all, property_free_all)                                                        \
    F(property_read_binary, property_read_binary)                                                  \
    F(property_read_string, property_read_string)                                                  \
    F(publish, publish)                                                                            \
    F(publish_v5, publish_v5)                                                                      \
    F(publish_v5_callback_set, publish_v5_callback_set)                                            \
    F(reason_string, reason_string)                                                                \
    F(socket, socket)                                                                              \
    F(strerror, strerror)                                                                          \
    F(subscribe, subscribe)                                                                        \
    F(subscribe_callback_set, subscribe_callback_set)                                              \
    F(tls_insecure_set, tls_insecure_set)                                                          \
    F(tls_set, tls_set)                                                                            \
    F(username_pw_set, username_pw_set)                                                            \
    F(will_set, will_set)

// libmosquitto's functions, resolved when the first link starts: the library and the TLS
// libraries it pulls in would otherwise be loaded with every program that can publish, the
// window among them, before its first frame.
struct Mosquitto
{
#define MOSQUITTO_FIELD(field, name) decltype(&::mosquitto_##name) field = nullptr;
    MOSQUITTO_FUNCTIONS(MOSQUITTO_FIELD)
#undef MOSQUITTO_FIELD
};

Mosquitto api;

template<typename Function> bool resolve(QLibrary &library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}

// Loads the library once; empty when it is ready, else why it is not.
QString initialiseLibrary()
{
    static std::once_flag once;
    static QString error;
    std::call_once(once, [] {
        QLibrary library(QStringLiteral("mosquitto"), 1);
        if (!library.load()) {
            error = library.errorString();
            return;
        }
        bool resolved = true;
#define MOSQUITTO_RESOLVE(field, name)                                                             \
    resolved = resolved && resolve(library, "mosquitto_" #name, api.field);
        MOSQUITTO_FUNCTIONS(MOSQUITTO_RESOLVE)
#undef MOSQUITTO_RESOLVE
        if (!resolved) {
            error = library.errorString();
            return;
        }
        api.lib_init();
    });
    return error;
}
} // namespace

struct MqttLink::Shared
{
    LinkOptions options;
    MqttLink *owner = nullptr;
    mosquitto *mosq = nullptr;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable room;
    // Guarded by mutex.
    bool stopping = false;
    Clock::time_point stopDeadline;
    QHash<QByteArray, Retained> retained;
    QList<QByteArray> waitingTopics;
    std::deque<Message> events;
    qint64 dropped = 0;
    bool linkUp = false;
    QList<QByteArray> subscriptions;
    // Added while connected and not yet subscribed to.
    QList<QByteArray> newSubscriptions;
    // Arrived and not yet taken by the owner's thread.
    QList<MqttMessage> inbox;
    qint64 droppedMessages = 0;
    // The first refusal since the start.
    QString refusal;

    std::atomic<qint64> acknowledged {0};
    std::atomic<qint64> refused {0};

    // The link's thread only.
    bool connected = false;
    // The attempt under way got as far as a connection: the pauses start again from 1 s.
    bool reachedBroker = false;
    int refusedCode = -1;
    int inFlight = 0;
    // A refusal was reported since the connection.
    bool refusalReported = false;
    // Subscriptions sent and not yet answered, by message id: a refusal names its filter.
    QHash<int, QByteArray> subscribing;

    ~Shared()
    {
        if (mosq)
            api.destroy(mosq);
    }

    // Where an attempt connects: an address, or the host name kept to one address family.
    struct Target
    {
        QByteArray host;
        QByteArray bindAddress;
    };

    void run();
    QList<Target> targets() const;
    QString attempt();
    QString attemptAt(const Target &target);
    void finish();
    void drain();
    void report(State state, const QString &error);
    void deliver();
    int readWaiting();
    int publish(const Message &message, bool retain);
    void subscribe(const QByteArray &filter);
    void refuse(const QString &what);
    QString errorText(int rc) const;

    static void onConnect(mosquitto *, void *object, int code);
    static void onDisconnect(mosquitto *, void *object, int code);
    static void onPublish(mosquitto *, void *object, int mid, int reasonCode,
                          const mosquitto_property *);
    static void onMessage(mosquitto *, void *object, const mosquitto_message *message,
                          const mosquitto_property *properties);
    static void onSubscribe(mosquitto *, void *object, int mid, int count, const int *granted);
};

void MqttLink::Shared::onConnect(mosquitto *, void *object, int code)
{
    auto *shared = static_cast<Shared *>(object);
    if (code != 0) {
        shared->refusedCode = code;
        return;
    }
    shared->connected = true;
    shared->reachedBroker = true;
    shared->refusalReported = false;
    shared->subscribing.clear();
    QList<QByteArray> subscriptions;
    {
        // The broker may have lost everything while away: every retained topic goes again.
        std::lock_guard lock(shared->mutex);
        shared->linkUp = true;
        shared->waitingTopics.clear();
        for (auto it = shared->retained.begin(); it != shared->retained.end(); ++it) {
            it->waiting = true;
            shared->waitingTopics.append(it.key());
        }
        // A clean session: the broker forgot the subscriptions with the connection.
        shared->newSubscriptions.clear();
        subscriptions = shared->subscriptions;
    }
    for (const QByteArray &filter : std::as_const(subscriptions))
        shared->subscribe(filter);
    const QByteArray &status = shared->options.statusTopic;
    if (!status.isEmpty()
        && api.publish(shared->mosq, nullptr, status.constData(), 6, "online", 1, true)
            == MOSQ_ERR_SUCCESS)
        ++shared->inFlight;
    shared->report(State::Connected, QString());
}

void MqttLink::Shared::onDisconnect(mosquitto *, void *object, int)
{
    auto *shared = static_cast<Shared *>(object);
    shared->connected = false;
    std::lock_guard lock(shared->mutex);
    shared->linkUp = false;
    shared->room.notify_all();
}

void MqttLink::Shared::onPublish(mosquitto *, void *object, int, int reasonCode,
                                 const mosquitto_property *)
{
    auto *shared = static_cast<Shared *>(object);
    if (shared->inFlight > 0)
        --shared->inFlight;
    // 0x10, no subscribers, is success; from 0x80 on the broker refused the message.
    if (reasonCode < 0x80) {
        ++shared->acknowledged;
        return;
    }
    ++shared->refused;
    shared->refuse(QStringLiteral("refused a message: %1")
                       .arg(QString::fromUtf8(api.reason_string(reasonCode))));
}

void MqttLink::Shared::onSubscribe(mosquitto *, void *object, int mid, int count,
                                   const int *granted)
{
    auto *shared = static_cast<Shared *>(object);
    const QByteArray filter = shared->subscribing.take(mid);
    // MQTT 5 puts a reason code where a granted QoS stood: from 0x80 on it is a refusal.
    for (int i = 0; i < count; ++i) {
        if (granted[i] >= 0x80) {
            shared->refuse(QStringLiteral("refused the subscription to %1: %2")
                               .arg(QString::fromUtf8(filter),
                                    QString::fromUtf8(api.reason_string(granted[i]))));
            return;
        }
    }
}

void MqttLink::Shared::subscribe(const QByteArray &filter)
{
    int mid = 0;
    if (api.subscribe(mosq, &mid, filter.constData(), 1) == MOSQ_ERR_SUCCESS)
        subscribing.insert(mid, filter);
}

void MqttLink::Shared::refuse(const QString &what)
{
    // The first refusal of a connection says why; the count tells how many followed.
    if (refusalReported)
        return;
    refusalReported = true;
    const QString reason = QStringLiteral("%1 %2").arg(options.broker.toString(), what);
    {
        std::lock_guard lock(mutex);
        if (refusal.isEmpty())
            refusal = reason;
    }
    report(State::Refused, reason);
}

void MqttLink::Shared::onMessage(mosquitto *, void *object, const mosquitto_message *message,
                                 const mosquitto_property *properties)
{
    auto *shared = static_cast<Shared *>(object);
    MqttMessage taken;
    taken.topic = QByteArray(message->topic);
    if (message->payloadlen > 0)
        taken.payload
            = QByteArray(static_cast<const char *>(message->payload), message->payloadlen);
    taken.retained = message->retain;
    char *responseTopic = nullptr;
    if (api.property_read_string(properties, MQTT_PROP_RESPONSE_TOPIC, &responseTopic, false)) {
        taken.responseTopic = QByteArray(responseTopic);
        std::free(responseTopic);
    }
    void *correlation = nullptr;
    uint16_t correlationLength = 0;
    if (api.property_read_binary(properties, MQTT_PROP_CORRELATION_DATA, &correlation,
                                 &correlationLength, false)) {
        taken.correlationData
            = QByteArray(static_cast<const char *>(correlation), correlationLength);
        std::free(correlation);
    }
    bool first = false;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->inbox.size() >= InboxLimit) {
            shared->inbox.removeFirst();
            ++shared->droppedMessages;
        }
        first = shared->inbox.isEmpty();
        shared->inbox.append(std::move(taken));
    }
    // One call takes whatever came meanwhile: a burst of retained state is one batch.
    if (first)
        shared->deliver();
}

int MqttLink::Shared::readWaiting()
{
    // libmosquitto reads one packet a call while nothing of its own is queued: what came during
    // the pause is read now, all of it, up to a bound that keeps a flood from starving the rest.
    const int fd = api.socket(mosq);
    for (int read = 0; fd >= 0 && read < MaxReadsPerWake; ++read) {
        pollfd waiting {fd, POLLIN, 0};
        if (::poll(&waiting, 1, 0) <= 0 || !(waiting.revents & POLLIN))
            return MOSQ_ERR_SUCCESS;
        const int rc = api.loop_read(mosq, 1);
        if (rc != MOSQ_ERR_SUCCESS)
            return rc;
    }
    return MOSQ_ERR_SUCCESS;
}

void MqttLink::Shared::deliver()
{
    MqttLink *link = owner;
    QMetaObject::invokeMethod(
        link,
        [link, self = this] {
            if (link->m_shared.get() != self)
                return;
            QList<MqttMessage> messages;
            {
                std::lock_guard lock(self->mutex);
                messages.swap(self->inbox);
            }
            if (!messages.isEmpty())
                emit link->messagesReceived(messages);
        },
        Qt::QueuedConnection);
}

int MqttLink::Shared::publish(const Message &message, bool retain)
{
    if (message.responseTopic.isEmpty() && message.correlationData.isEmpty())
        return api.publish(mosq, nullptr, message.topic.constData(), int(message.payload.size()),
                           message.payload.constData(), 1, retain);
    mosquitto_property *properties = nullptr;
    if (!message.responseTopic.isEmpty())
        api.property_add_string(&properties, MQTT_PROP_RESPONSE_TOPIC,
                                message.responseTopic.constData());
    if (!message.correlationData.isEmpty())
        api.property_add_binary(&properties, MQTT_PROP_CORRELATION_DATA,
                                message.correlationData.constData(),
                                uint16_t(message.correlationData.size()));
    const int rc
        = api.publish_v5(mosq, nullptr, message.topic.constData(), int(message.payload.size()),
                         message.payload.constData(), 1, retain, properties);
    api.property_free_all(&properties);
    return rc;
}

void MqttLink::Shared::report(State state, const QString &error)
{
    MqttLink *link = owner;
    // A report from a link already stopped must not overwrite its successor's state.
    QMetaObject::invokeMethod(
        link,
        [link, self = this, state, error] {
            if (link->m_shared.get() == self)
                link->setState(state, error);
        },
        Qt::QueuedConnection);
}

QString MqttLink::Shared::errorText(int rc) const
{
    const QString broker = options.broker.toString();
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        return QStringLiteral("%1: %2").arg(broker, QString::fromLocal8Bit(std::strerror(errno)));
    case MOSQ_ERR_EAI:
        return QStringLiteral("%1: unknown host %2").arg(broker, options.broker.host);
    case MOSQ_ERR_TLS:
        return QStringLiteral("%1: TLS handshake failed (certificate not trusted or not issued "
                              "to %2)")
            .arg(broker, options.broker.host);
    case MOSQ_ERR_CONN_LOST:
        return QStringLiteral("%1: connection lost").arg(broker);
    default:
        return QStringLiteral("%1: %2").arg(broker, QString::fromUtf8(api.strerror(rc)));
    }
}

void MqttLink::Shared::drain()
{
    if (!connected)
        return;
    // Taken under the lock and sent outside it: the owner's thread never waits on a socket.
    struct Outgoing
    {
        Message message;
        bool retain;
    };
    std::vector<Outgoing> batch;
    QList<QByteArray> subscribing;
    {
        std::lock_guard lock(mutex);
        subscribing.swap(newSubscriptions);
        const size_t budget = size_t(std::max(0, MaxInFlight - inFlight));
        // Retained state first: after a reconnection the current picture matters more than the
        // events that led to it.
        while (batch.size() < budget && !waitingTopics.isEmpty()) {
            const QByteArray topic = waitingTopics.takeFirst();
            auto found = retained.find(topic);
            if (found == retained.end() || !found->waiting)
                continue;
            found->waiting = false;
            batch.push_back({{topic, found->payload, {}, {}}, true});
            // A deletion needs going out only once.
            if (found->payload.isEmpty())
                retained.erase(found);
        }
        while (batch.size() < budget && !events.empty()) {
            batch.push_back({std::move(events.front()), false});
            events.pop_front();
        }
    }
    for (const QByteArray &filter : std::as_const(subscribing))
        subscribe(filter);
    for (const Outgoing &out : batch) {
        const int rc = publish(out.message, out.retain);
        if (rc == MOSQ_ERR_SUCCESS) {
            ++inFlight;
        } else if (rc != MOSQ_ERR_NO_CONN && rc != MOSQ_ERR_CONN_LOST) {
            // A topic or payload no broker takes: sending it again would fail again.
            ++refused;
            refuse(QStringLiteral("cannot take a message: %1")
                       .arg(QString::fromUtf8(api.strerror(rc))));
        }
    }
    room.notify_all();
}

QList<MqttLink::Shared::Target> MqttLink::Shared::targets() const
{
    QList<QByteArray> addresses = options.addresses;
    if (addresses.isEmpty()) {
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (::getaddrinfo(options.broker.host.toUtf8().constData(), nullptr, &hints, &found) != 0)
            return {};
        for (const addrinfo *at = found; at; at = at->ai_next) {
            char text[INET6_ADDRSTRLEN] = {};
            if (::getnameinfo(at->ai_addr, at->ai_addrlen, text, sizeof text, nullptr, 0,
                              NI_NUMERICHOST)
                    == 0
                && !addresses.contains(text))
                addresses.append(text);
        }
        ::freeaddrinfo(found);
    }
    QList<Target> targets;
    for (const QByteArray &address : std::as_const(addresses)) {
        const QByteArray family = address.contains(':') ? "::" : "0.0.0.0";
        if (!options.broker.tls) {
            // Without TLS the name matters to nobody: each address is tried by itself.
            targets.append({address, QByteArray()});
        } else if (std::none_of(targets.cbegin(), targets.cend(),
                                [&](const Target &t) { return t.bindAddress == family; })) {
            // TLS checks the certificate against the name, so the name is what libmosquitto
            // connects to; binding to a family's wildcard address keeps it to that family's
            // addresses, where it takes the first that does not fail at once.
            targets.append({options.broker.host.toUtf8(), family});
        }
    }
    return targets;
}

QString MqttLink::Shared::attempt()
{
    // libmosquitto connects without waiting to the first address that does not fail at once,
    // and stays there: a name such as localhost that stands for ::1 and 127.0.0.1 would never
    // reach a broker that listens on 127.0.0.1 alone. Each address is tried in turn, in the
    // resolver's order, until one leads to the broker.
    const QList<Target> tried = targets();
    if (tried.isEmpty())
        return errorText(MOSQ_ERR_EAI);
    QString error;
    for (const Target &target : tried) {
        error = attemptAt(target);
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return error;
        }
        // The broker answered: another address leads to the same broker.
        if (reachedBroker || refusedCode >= 0)
            return error;
        api.disconnect(mosq);
    }
    if (tried.size() > 1)
        error += QStringLiteral(" (%1 addresses tried)").arg(tried.size());
    return error;
}

QString MqttLink::Shared::attemptAt(const Target &target)
{
    connected = false;
    reachedBroker = false;
    refusedCode = -1;
    inFlight = 0;
    int rc = api.connect_bind_async(
        mosq, target.host.constData(), options.broker.port, KeepAliveSeconds,
        target.bindAddress.isEmpty() ? nullptr : target.bindAddress.constData());
    if (rc != MOSQ_ERR_SUCCESS)
        return errorText(rc);
    const auto deadline = Clock::now() + ConnectTimeout;
    for (;;) {
        bool ending = false;
        {
            std::lock_guard lock(mutex);
            ending = stopping;
            if (ending
                && (!connected || (waitingTopics.isEmpty() && events.empty() && inFlight == 0)
                    || Clock::now() > stopDeadline))
                return QString();
        }
        // The acknowledgements that came meanwhile first: they make room for the outbox.
        rc = api.loop(mosq, ending ? StopWaitMs : 0, 1);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = readWaiting();
        if (rc == MOSQ_ERR_SUCCESS)
            drain();
        if (refusedCode >= 0)
            return QStringLiteral("%1: %2").arg(options.broker.toString(),
                                                QString::fromUtf8(api.reason_string(refusedCode)));
        if (rc != MOSQ_ERR_SUCCESS)
            return errorText(rc);
        if (!ending) {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, LoopPause, [this] { return stopping; });
        }
        if (!connected && Clock::now() > deadline)
            return QStringLiteral("%1: no answer within 10 s").arg(options.broker.toString());
    }
}

void MqttLink::Shared::run()
{
    int failures = 0;
    for (;;) {
        const QString error = attempt();
        {
            std::unique_lock lock(mutex);
            if (stopping)
                break;
            linkUp = false;
        }
        if (reachedBroker)
            failures = 0;
        qCDebug(lcPublish) << error;
        report(State::Retrying, error);
        // Drops whatever the failed attempt left behind; the next attempt starts clean.
        api.disconnect(mosq);
        connected = false;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(retryDelayMs(failures++)),
                      [this] { return stopping; });
        if (stopping)
            break;
    }
    finish();
}

void MqttLink::Shared::finish()
{
    if (connected) {
        // A clean stop says so itself; the will is for the links that drop.
        int mid = 0;
        const QByteArray &status = options.statusTopic;
        if (!status.isEmpty()
            && api.publish(mosq, &mid, status.constData(), 7, "offline", 1, true)
                == MOSQ_ERR_SUCCESS) {
            ++inFlight;
            const auto deadline = Clock::now() + std::chrono::seconds(1);
            while (connected && inFlight > 0 && Clock::now() < deadline)
                if (api.loop(mosq, StopWaitMs, 1) != MOSQ_ERR_SUCCESS)
                    break;
        }
        api.disconnect(mosq);
        api.loop(mosq, StopWaitMs, 1);
    }
    connected = false;
}

MqttLink::MqttLink(QObject *parent)
    : QObject(parent)
{
}

MqttLink::~MqttLink()
{
    stop();
}

int MqttLink::retryDelayMs(int failedAttempts)
{
    return failedAttempts >= 6 ? 60000 : 1000 << failedAttempts;
}

bool MqttLink::start(const LinkOptions &options, QString &error)
{
    stop();
    const QString missing = initialiseLibrary();
    if (!missing.isEmpty()) {
        error = QStringLiteral("cannot load libmosquitto: %1").arg(missing);
        return false;
    }
    auto shared = std::make_shared<Shared>();
    shared->options = options;
    shared->owner = this;
    const QByteArray clientId = options.clientId.toUtf8();
    shared->mosq = api.create(clientId.constData(), true, shared.get());
    if (!shared->mosq) {
        error = QStringLiteral("cannot make an MQTT client: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    mosquitto *mosq = shared->mosq;
    // MQTT 5: requests carry their response topic and correlation data, and the broker says
    // why it refuses a message.
    api.int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // The outbox keeps its own bound; libmosquitto sends what it is handed at once.
    api.max_inflight_messages_set(mosq, MaxInFlight);
    api.connect_callback_set(mosq, &Shared::onConnect);
    api.subscribe_callback_set(mosq, &Shared::onSubscribe);
    api.disconnect_callback_set(mosq, &Shared::onDisconnect);
    api.publish_v5_callback_set(mosq, &Shared::onPublish);
    api.message_v5_callback_set(mosq, &Shared::onMessage);
    if (!options.statusTopic.isEmpty()) {
        const int rc = api.will_set(mosq, options.statusTopic.constData(), 7, "offline", 1, true);
        // A will the library refuses would leave the link without one, and its status with it.
        if (rc != MOSQ_ERR_SUCCESS) {
            error = QStringLiteral("cannot use the status topic: %1")
                        .arg(QString::fromUtf8(api.strerror(rc)));
            return false;
        }
    }
    shared->subscriptions = options.subscriptions;
    if (!options.user.isEmpty()) {
        const QByteArray user = options.user.toUtf8();
        const QByteArray password = options.password.toUtf8();
        api.username_pw_set(mosq, user.constData(),
                            options.password.isEmpty() ? nullptr : password.constData());
    }
    if (options.broker.tls) {
        if (options.caFile.isEmpty()) {
            api.int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            const QFileInfo ca(options.caFile);
            const QByteArray path = QFile::encodeName(ca.absoluteFilePath());
            if (!ca.isFile() || !ca.isReadable()
                || api.tls_set(mosq, path.constData(), nullptr, nullptr, nullptr, nullptr)
                    != MOSQ_ERR_SUCCESS) {
                error = QStringLiteral("cannot read the CA file %1").arg(options.caFile);
                return false;
            }
        }
        api.tls_insecure_set(mosq, false);
    }
    m_shared = shared;
    m_stoppedCounts = {};
    m_error.clear();
    setState(State::Connecting, QString());
    shared->thread = std::thread([shared] { shared->run(); });
    return true;
}

void MqttLink::stop(int timeoutMs)
{
    if (!m_shared)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->stopDeadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    }
    m_shared->wake.notify_all();
    m_shared->thread.join();
    // Kept for the owner's last word on the link: the last acknowledgements came while stopping.
    m_stoppedCounts = {m_shared->dropped, m_shared->acknowledged.load(), m_shared->refused.load(),
                       m_shared->refusal};
    m_shared.reset();
    setState(State::Off, QString());
}

void MqttLink::setRetained(const QByteArray &topic, const QByteArray &payload)
{
    if (!m_shared)
        return;
    std::lock_guard lock(m_shared->mutex);
    Retained &entry = m_shared->retained[topic];
    entry.payload = payload;
    // Only while connected: a reconnection sends every topic anyway.
    if (m_shared->linkUp && !entry.waiting) {
        entry.waiting = true;
        m_shared->waitingTopics.append(topic);
    }
}

void MqttLink::sendEvent(const QByteArray &topic, const QByteArray &payload)
{
    sendRequest(topic, payload, QByteArray(), QByteArray());
}

void MqttLink::sendRequest(const QByteArray &topic, const QByteArray &payload,
                           const QByteArray &responseTopic, const QByteArray &correlationData)
{
    if (!m_shared)
        return;
    std::lock_guard lock(m_shared->mutex);
    auto &events = m_shared->events;
    if (events.size() >= size_t(qMax(1, m_shared->options.eventLimit))) {
        events.pop_front();
        ++m_shared->dropped;
    }
    events.push_back({topic, payload, responseTopic, correlationData});
}

void MqttLink::subscribe(const QByteArray &filter)
{
    if (!m_shared)
        return;
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->subscriptions.contains(filter))
        return;
    m_shared->subscriptions.append(filter);
    if (m_shared->linkUp)
        m_shared->newSubscriptions.append(filter);
    m_shared->wake.notify_all();
}

void MqttLink::waitForRoom(int timeoutMs)
{
    if (!m_shared)
        return;
    std::unique_lock lock(m_shared->mutex);
    const size_t half = size_t(qMax(1, m_shared->options.eventLimit / 2));
    m_shared->room.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this, half] {
        return !m_shared->linkUp || m_shared->events.size() < half;
    });
}

qint64 MqttLink::droppedEvents() const
{
    if (!m_shared)
        return m_stoppedCounts.dropped;
    std::lock_guard lock(m_shared->mutex);
    return m_shared->dropped;
}

qint64 MqttLink::droppedMessages() const
{
    if (!m_shared)
        return 0;
    std::lock_guard lock(m_shared->mutex);
    return m_shared->droppedMessages;
}

qint64 MqttLink::refusedMessages() const
{
    return m_shared ? m_shared->refused.load() : m_stoppedCounts.refused;
}

QString MqttLink::firstRefusal() const
{
    if (!m_shared)
        return m_stoppedCounts.refusal;
    std::lock_guard lock(m_shared->mutex);
    return m_shared->refusal;
}

qint64 MqttLink::acknowledged() const
{
    return m_shared ? m_shared->acknowledged.load() : m_stoppedCounts.acknowledged;
}

int MqttLink::retainedTopics() const
{
    if (!m_shared)
        return 0;
    std::lock_guard lock(m_shared->mutex);
    return int(m_shared->retained.size());
}

int MqttLink::waitingEvents() const
{
    if (!m_shared)
        return 0;
    std::lock_guard lock(m_shared->mutex);
    return int(m_shared->events.size());
}

void MqttLink::setState(State state, const QString &error)
{
    if (state == State::Connected || !error.isEmpty())
        m_error = error;
    if (state == m_state && error.isEmpty())
        return;
    m_state = state;
    emit stateChanged(state, error);
}
