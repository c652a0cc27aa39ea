#pragma once

#include "backfill.h"

#include "publish/mqttlink.h"
#include "publish/networkpublisher.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>

// A site's side of the back-fill: takes the requests that come on ROOT/request over the site's
// publishing link and answers each from the site's store, read on a worker thread of its own so
// the capture never waits on it. At most Concurrent requests are read at a time and QueueLimit
// wait; past that a request is refused as busy. A request whose response topic lies outside
// PREFIX/.reply/, with oversized correlation data or kept by the broker is not answered at all:
// a request must never make a site publish into another site's topics. The link's thread (the
// capture's); the store is read on the pool's threads.
class BackfillResponder : public QObject
{
    Q_OBJECT
public:
    static constexpr int Concurrent = 2;
    static constexpr int QueueLimit = 4;

    // The link outlives the responder.
    BackfillResponder(MqttLink *link, const PublishOptions &options, QObject *parent = nullptr);
    ~BackfillResponder() override;

    // The store the capture records into; empty while none is (requests are refused with
    // "no history recorded").
    void setStorePath(const QString &path);
    const QString &storePath() const { return m_storePath; }

    // Requests being read or waiting for a reader.
    int pending() const { return m_pending; }
    // Requests dropped without an answer: no topic a reply may go to, or oversized
    // correlation data.
    qint64 unanswered() const { return m_unanswered; }

    QByteArray requestTopic() const { return m_requestTopic; }

signals:
    // The last reply to a request went to the link.
    void answered(const QByteArray &correlationData);

private:
    void take(const QList<MqttMessage> &messages);
    void refuse(const MqttMessage &request, Backfill::Refusal code, const QString &detail);

    MqttLink *m_link = nullptr;
    QByteArray m_prefix;
    QByteArray m_requestTopic;
    QString m_storePath;
    int m_pending = 0;
    qint64 m_unanswered = 0;
    // Set when the responder goes: readers still running stop at their next step.
    std::shared_ptr<std::atomic_bool> m_stopping = std::make_shared<std::atomic_bool>(false);
    QThreadPool m_readers;
};
