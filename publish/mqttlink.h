#pragma once

#include "brokerurl.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// What a link needs to reach its broker and say it is gone.
struct LinkOptions
{
    BrokerUrl broker;
    QString clientId;
    QString user;
    QString password;
    // The CA certificate (PEM) that signed the broker's certificate; mqtts:// only.
    QString caFile;
    // Where the link says "online" once connected; the broker says "offline" there for a link
    // that drops, and the link does on a clean stop. Empty for a link that only watches: it says
    // nothing about itself.
    QByteArray statusTopic;
    // Topic filters subscribed to after every connection; what arrives on them is told by
    // messagesReceived().
    QList<QByteArray> subscriptions;
    // Events kept while the broker cannot be reached; the oldest go first.
    int eventLimit = 1000;
    // The broker's addresses in the order they are tried, in place of those its host name
    // resolves to at each attempt; a test's stand-in for a resolver that gives several.
    QList<QByteArray> addresses;
};

// A message that came from the broker.
struct MqttMessage
{
    QByteArray topic;
    QByteArray payload;
    // Sent by the broker from what it kept, not published since the subscription.
    bool retained = false;
    // The request/response properties its sender set; empty without.
    QByteArray responseTopic;
    QByteArray correlationData;
};

// One connection to an MQTT broker (MQTT 5), held up by a thread of its own that runs
// libmosquitto's loop, connects, retries with a growing pause and republishes the retained state
// after each reconnection. The owner's thread only fills an outbox under a short lock, so a slow or
// absent broker never holds up the caller. State changes arrive in the owner's thread.
class MqttLink : public QObject
{
    Q_OBJECT
public:
    // Refused: connected, but the broker refused a message or a subscription (an MQTT 5 reason
    // code of 0x80 or more, such as "not authorized"), or one could not be sent at all; what
    // was refused is not coming back, so this lasts until the next connection.
    enum class State { Off, Connecting, Connected, Refused, Retrying };
    Q_ENUM(State)

    explicit MqttLink(QObject *parent = nullptr);
    ~MqttLink() override;

    // Checks the options and starts connecting; false with a one-line reason (a CA file that
    // cannot be read) and nothing started.
    [[nodiscard]] bool start(const LinkOptions &options, QString &error);
    // Sends what is waiting (up to timeoutMs while connected), says "offline" on the status
    // topic, disconnects and ends the thread.
    void stop(int timeoutMs = 3000);

    // The retained message on topic is now payload; an empty payload deletes it. Only the latest
    // payload of a topic is kept, and every retained topic goes out again after a reconnection.
    void setRetained(const QByteArray &topic, const QByteArray &payload);
    // An event, sent once, in order; while the broker is away only the latest eventLimit wait.
    void sendEvent(const QByteArray &topic, const QByteArray &payload);
    // An event that carries a response topic and correlation data: a request, or a reply to
    // one (a reply names no response topic).
    void sendRequest(const QByteArray &topic, const QByteArray &payload,
                     const QByteArray &responseTopic, const QByteArray &correlationData);
    // Adds a topic filter to the subscriptions, subscribed to at once while connected.
    void subscribe(const QByteArray &filter);
    // Blocks the caller until the outbox holds fewer than half the event limit, the link is not
    // connected, or timeoutMs passed: for a replay that goes at the broker's pace, never for a
    // capture.
    void waitForRoom(int timeoutMs);

    State state() const { return m_state; }
    // The last failure as one line; empty while none happened since the last connection.
    QString lastError() const { return m_error; }
    // The counts below (events dropped, messages acknowledged and refused) are the link's since
    // it started, and stay once it stopped.
    // Events dropped because the outbox was full.
    qint64 droppedEvents() const;
    // Messages the broker acknowledged.
    qint64 acknowledged() const;
    // Retained topics the link keeps for the next reconnection.
    int retainedTopics() const;
    // Events waiting in the outbox.
    int waitingEvents() const;
    // Messages that came while the owner's thread was too far behind, and were dropped.
    qint64 droppedMessages() const;
    // Published messages the broker refused (an MQTT 5 reason code of 0x80 or more) or that
    // could not be sent.
    qint64 refusedMessages() const;
    // Why the broker first refused a message or subscription, as one line; empty while it did not.
    QString firstRefusal() const;

    // The pauses between attempts: 1 s, doubling up to 60 s.
    static int retryDelayMs(int failedAttempts);

    // Messages held for the owner's thread at most; past it the oldest go.
    static constexpr int InboxLimit = 100000;

signals:
    void stateChanged(MqttLink::State state, const QString &error);
    // What came on the subscriptions since the last time, in order of arrival.
    void messagesReceived(const QList<MqttMessage> &messages);

private:
    struct Shared;
    void setState(State state, const QString &error);

    std::shared_ptr<Shared> m_shared;
    // The counts of the link last stopped, until the next start.
    struct Counts
    {
        qint64 dropped = 0;
        qint64 acknowledged = 0;
        qint64 refused = 0;
        QString refusal;
    };
    Counts m_stoppedCounts;
    State m_state = State::Off;
    QString m_error;
};
