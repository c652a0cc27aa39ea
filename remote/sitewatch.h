#pragma once

#include "backfillclient.h"
#include "remotenetwork.h"
#include "sitedirectory.h"

#include "publish/brokerurl.h"
#include "publish/mqttlink.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

// Where to watch: the broker, the prefix the sites publish under, and a login as the
// publishing settings hold one.
struct WatchOptions
{
    BrokerUrl broker;
    QString prefix = QStringLiteral("kelvaro");
    QString user;
    QString password;
    QString caFile;
};

// Why the sites cannot be watched under prefix; empty when they can. Only a prefix a monitor
// can publish under has sites, and every topic watched under it fits the protocol.
[[nodiscard]] QString watchPrefixProblem(const QString &prefix);

// Watches every monitor that publishes under a prefix through one broker connection: keeps the
// directory of sites from their retained status, info and node states, and rebuilds the network
// of each site opened in a RemoteNetwork of its own. It only subscribes, and publishes nothing
// but its own requests. GUI thread.
class SiteWatch : public QObject
{
    Q_OBJECT
public:
    explicit SiteWatch(QObject *parent = nullptr);
    ~SiteWatch() override;

    // Connects and subscribes; false with a one-line reason and nothing started.
    [[nodiscard]] bool start(const WatchOptions &options, QString &error);
    void stop();
    const WatchOptions &options() const { return m_options; }
    MqttLink::State state() const { return m_link.state(); }
    QString lastError() const { return m_link.lastError(); }

    const SiteDirectory &directory() const { return m_directory; }
    // The connection, for this watcher's own requests and the subscriptions for their replies.
    MqttLink &link() { return m_link; }
    // Asks each site opened for its last day from its store.
    BackfillClient &backfill() { return *m_backfill; }
    // Opens the site (or finds it open): its network stands as the directory holds it and
    // follows what the site publishes from now on.
    RemoteNetwork *open(const QString &siteId);
    void close(const QString &siteId);
    RemoteNetwork *network(const QString &siteId) const { return m_open.value(siteId); }
    QList<RemoteNetwork *> openNetworks() const;

    // Milliseconds without a retained message after which the retained state counts as received.
    static constexpr int SettleMs = 300;

signals:
    void stateChanged(MqttLink::State state, const QString &error);
    // The directory changed: a site came, went, or changed its status, info or nodes. At most
    // a few times a second.
    void sitesChanged();
    // No retained message came for SettleMs since the subscription: the retained state is in.
    void settled();
    void siteOpened(RemoteNetwork *network);
    // The network is about to be deleted.
    void siteClosing(RemoteNetwork *network);
    // A message on a topic no site publishes: a reply to one of this watcher's requests.
    void otherMessage(const MqttMessage &message);

private:
    void take(const QList<MqttMessage> &messages);
    void keepAlert(const QString &siteId, const QByteArray &payload);

    WatchOptions m_options;
    MqttLink m_link;
    SiteDirectory m_directory;
    QHash<QString, RemoteNetwork *> m_open;
    // The latest alerts of each site not open, handed to it when it opens.
    static constexpr size_t KeptAlerts = 50;
    QHash<QString, std::deque<Alert>> m_alertsBeforeOpening;
    QTimer m_sitesChangedTimer;
    QTimer m_settleTimer;
    bool m_settled = false;
    BackfillClient *m_backfill = nullptr;
};
