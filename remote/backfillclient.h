#pragma once

#include "backfill.h"

#include "publish/mqttlink.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class RemoteNetwork;
class SiteWatch;

// A watcher's side of the back-fill: as a site is opened, asks it over the watcher's link for the
// day before the site's live state began here, takes the chunks that come back on
// PREFIX/.reply/CLIENTID/ and merges their readings into the network's history, older than its
// live samples. The network's history note says what became of it: back-filled, refused and
// why, or no answer. Owned by the SiteWatch; GUI thread.
class BackfillClient : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 SpanSeconds = 24 * 3600;
    static constexpr int DefaultAnswerTimeoutMs = 10000;

    explicit BackfillClient(SiteWatch *watch);
    ~BackfillClient() override;

    // How long a site may stay silent, before its first reply and between two.
    void setAnswerTimeout(int milliseconds) { m_answerTimeoutMs = milliseconds; }
    // Asks the site of network for [from, to]; what the site said goes into the network's history
    // and note. Called as each site is opened.
    void ask(RemoteNetwork *network, qint64 from, qint64 to);
    // Back-fills still waiting for their last chunk.
    int pending() const { return int(m_asked.size()); }

signals:
    // The network's back-fill ended: merged, refused or given up. Its note says which.
    void finished(RemoteNetwork *network);

private:
    struct Asked
    {
        RemoteNetwork *network = nullptr;
        qint64 from = 0;
        qint64 to = 0;
        QTimer timer;
        std::vector<StoredReading> readings;
        QSet<quint32> chunks;
        std::optional<quint32> lastChunk;
    };

    void take(const MqttMessage &message);
    // Merges what came into the network's history and ends the back-fill with note.
    void finish(const QByteArray &correlation, const QString &note, bool merge);
    void forget(RemoteNetwork *network);
    QByteArray replyTopic() const;

    SiteWatch *m_watch = nullptr;
    QByteArray m_clientId;
    int m_answerTimeoutMs = DefaultAnswerTimeoutMs;
    // By correlation data.
    QHash<QByteArray, std::shared_ptr<Asked>> m_asked;
};
