#pragma once

#include "brokerurl.h"

#include <QByteArray>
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
    // that drops, and the link does on a clean stop.
    QByteArray statusTopic;
    // Events kept while the broker cannot be reached; the oldest go first.
    int eventLimit = 1000;
};

// One connection to an MQTT broker, held up by a thread of its own that runs libmosquitto's
// loop, connects, retries with a growing pause and republishes the retained state after each
// reconnection. The owner's thread only fills an outbox under a short lock, so a slow or
// absent broker never holds up the caller. State changes arrive in the owner's thread.
class MqttLink : public QObject
{
    Q_OBJECT
public:
    enum class State { Off, Connecting, Connected, Retrying };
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
    // Blocks the caller until the outbox holds fewer than half the event limit, the link is not
    // connected, or timeoutMs passed: for a replay that goes at the broker's pace, never for a
    // capture.
    void waitForRoom(int timeoutMs);

    State state() const { return m_state; }
    // The last failure as one line; empty while none happened since the last connection.
    QString lastError() const { return m_error; }
    // Events dropped because the outbox was full.
    qint64 droppedEvents() const;
    // Messages the broker acknowledged.
    qint64 acknowledged() const;
    // Retained topics the link keeps for the next reconnection.
    int retainedTopics() const;
    // Events waiting in the outbox.
    int waitingEvents() const;

    // The pauses between attempts: 1 s, doubling up to 60 s.
    static int retryDelayMs(int failedAttempts);

signals:
    void stateChanged(MqttLink::State state, const QString &error);

private:
    struct Shared;
    void setState(State state, const QString &error);

    std::shared_ptr<Shared> m_shared;
    State m_state = State::Off;
    QString m_error;
};
