/*
 * Turns the messages of one broker connection into a directory of sites and, for each site opened,
 * a network that follows it. start() subscribes and sets up a fresh directory; from then on take()
 * gives each message on a site's topic to the directory first and then brings an open network up
 * to date. Alerts of a known site that is not open wait in a bounded queue until open() hands them
 * over. Two single-shot timers pace the signals: one gathers directory changes, the other waits
 * for the retained messages to end.
 */
#include "sitewatch.h"

#include "publish/networkpublisher.h"
#include "publish/publishchoice.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace {
// The retained picture of every site, then what changes; events carry the alerts.
constexpr const char *WatchedFilters[]
    = {"/+/status", "/+/info", "/+/node/+/state", "/+/node/+/availability", "/+/event"};

// Rebuilds the alert a site raised; none for a rule this monitor does not know.
std::optional<Alert> alertOf(const SitePayloads::SiteAlert &raised)
{
    for (int rule = 0; rule < AlertRuleCount; ++rule) {
        if (alertRuleName(AlertRule(rule)) == raised.rule) {
            Alert alert;
            alert.at = raised.at;
            alert.rule = AlertRule(rule);
            alert.address = raised.address;
            alert.nodeName = raised.node;
            alert.text = raised.text;
            return alert;
        }
    }
    return std::nullopt;
}
} // namespace

QString watchPrefixProblem(const QString &prefix)
{
    if (const QString problem = topicNameProblem(prefix); !problem.isEmpty())
        return problem;
    size_t longest = 0;
    for (const char *filter : WatchedFilters)
        longest = std::max(longest, std::strlen(filter));
    // Sizes are in UTF-8 bytes, not characters. The longest filter takes 22 bytes, so a prefix may
    // have up to MaxTopicSize - 22.
    if (prefix.toUtf8().size() + qsizetype(longest) > MaxTopicSize)
        return QStringLiteral("the topics under it are longer than a topic can be (%1 bytes)")
            .arg(MaxTopicSize);
    return QString();
}

SiteWatch::SiteWatch(QObject *parent)
    : QObject(parent)
    , m_directory(QByteArray())
{
    connect(&m_link, &MqttLink::stateChanged, this, &SiteWatch::stateChanged);
    connect(&m_link, &MqttLink::messagesReceived, this, &SiteWatch::take);
    m_sitesChangedTimer.setSingleShot(true);
    m_sitesChangedTimer.setInterval(200);
    connect(&m_sitesChangedTimer, &QTimer::timeout, this, &SiteWatch::sitesChanged);
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(SettleMs);
    connect(&m_settleTimer, &QTimer::timeout, this, [this] {
        m_settled = true;
        emit settled();
    });
    m_backfill = new BackfillClient(this);
}

SiteWatch::~SiteWatch()
{
    // Closed here rather than left to QObject, which would delete the networks as children without
    // siteClosing() being emitted.
    stop();
}

bool SiteWatch::start(const WatchOptions &options, QString &error)
{
    stop();
    const QByteArray prefix = options.prefix.toUtf8();
    LinkOptions link;
    link.broker = options.broker;
    link.clientId = uniqueClientId();
    link.user = options.user;
    link.password = options.password;
    link.caFile = options.caFile;
    for (const char *filter : WatchedFilters)
        link.subscriptions.append(prefix + filter);
    // On failure the options and directory of the earlier watch stay, but stop() has already
    // closed its networks.
    if (!m_link.start(link, error))
        return false;
    m_options = options;
    m_directory = SiteDirectory(prefix);
    m_settled = false;
    m_alertsBeforeOpening.clear();
    // Runs from the start, so that settled() also comes when the broker retains nothing under the
    // prefix.
    m_settleTimer.start();
    emit sitesChanged();
    return true;
}

void SiteWatch::stop()
{
    m_link.stop();
    // keys() is a copy, so close() can take entries out of m_open during the loop.
    for (const QString &id : m_open.keys())
        close(id);
    m_settleTimer.stop();
}

RemoteNetwork *SiteWatch::open(const QString &siteId)
{
    if (RemoteNetwork *open = m_open.value(siteId))
        return open;
    auto *network = new RemoteNetwork(siteId, this);
    m_open.insert(siteId, network);
    // A site the directory does not know yet opens with an empty network, which later messages
    // fill.
    if (const SiteDirectory::Site *site = m_directory.site(siteId)) {
        network->takeInfo(site->info);
        if (site->online)
            network->takeStatus(*site->online);
        network->takeNodeStates(site->nodes.values());
    }

    // Emitted once the known state is in and before the alerts, so that followers connected here
    // see each alert arrive. The queue is taken out of the hash: its alerts are not handed over
    // again when the site is reopened.
    emit siteOpened(network);
    // What the site raised before it was opened, once its followers are there: shown, marked as
    // not news.
    for (Alert alert : m_alertsBeforeOpening.take(siteId)) {
        alert.replayed = true;
        network->takeAlert(alert);
    }
    return network;
}

void SiteWatch::close(const QString &siteId)
{
    // Out of the hash before the signal: a follower that calls network() from siteClosing()
    // already gets null.
    RemoteNetwork *network = m_open.take(siteId);
    if (!network)
        return;
    emit siteClosing(network);
    delete network;
}

QList<RemoteNetwork *> SiteWatch::openNetworks() const
{
    QList<RemoteNetwork *> networks = m_open.values();
    std::sort(networks.begin(), networks.end(), [](const RemoteNetwork *a, const RemoteNetwork *b) {
        return a->siteId() < b->siteId();
    });
    return networks;
}

void SiteWatch::keepAlert(const QString &siteId, const QByteArray &payload)
{
    // A payload that does not parse is dropped silently here; for an open site take() reports it
    // as a refusal.
    const auto alert = SitePayloads::alert(payload);
    if (!alert || !*alert.value)
        return;
    if (const std::optional<Alert> raised = alertOf(**alert.value)) {
        std::deque<Alert> &kept = m_alertsBeforeOpening[siteId];
        kept.push_back(*raised);
        // The 51st alert pushes out the oldest, so 50 stay.
        if (kept.size() > KeptAlerts)
            kept.pop_front();
    }
}

void SiteWatch::take(const QList<MqttMessage> &messages)
{
    const QByteArray prefix = m_options.prefix.toUtf8();
    // Node states of a batch go to their network together, in the site's order of entry.
    QHash<RemoteNetwork *, QList<SitePayloads::NodeState>> states;
    auto flushStates = [&states](RemoteNetwork *network) {
        const auto found = states.find(network);
        if (found != states.end()) {
            network->takeNodeStates(std::move(*found));
            states.erase(found);
        }
    };
    bool changed = false;
    for (const MqttMessage &message : messages) {
        const std::optional<SitePayloads::SiteTopic> about
            = SitePayloads::parseTopic(prefix, message.topic);
        if (!about) {
            emit otherMessage(message);
            continue;
        }
        using Kind = SitePayloads::SiteTopic::Kind;
        const SiteDirectory::Site *before = m_directory.site(about->siteId);
        // Copied as a number before the directory takes the message and may change the site. A
        // count that differs afterwards is how a refused payload shows: 2 before and 3 after means
        // this one was refused.
        const qint64 refusedBefore = before ? before->refused : 0;
        m_directory.take(*about, message.topic, message.payload);
        const SiteDirectory::Site *site = m_directory.site(about->siteId);
        changed = changed || about->kind != Kind::Event;
        RemoteNetwork *network = m_open.value(about->siteId);
        if (!network && site && about->kind == Kind::Event) {
            keepAlert(about->siteId, message.payload);
            continue;
        }
        if (!network || !site)
            continue;
        if (site->refused != refusedBefore) {
            network->takeRefusal(site->lastRefusal);
            continue;
        }
        switch (about->kind) {
        case Kind::Status:
            if (site->online)
                network->takeStatus(*site->online);
            break;
        case Kind::Info:
            flushStates(network);
            network->takeInfo(site->info);
            break;
        case Kind::NodeState:
            if (const auto found = site->nodes.constFind(about->address);
                found != site->nodes.cend())
                states[network].append(*found);
            break;
        case Kind::NodeAvailability:
            // Only a node the directory no longer holds is gone. The flush comes first, or a state
            // of that node from earlier in the batch would reach the network after its removal.
            if (!site->nodes.contains(about->address)) {
                flushStates(network);
                network->takeNodeGone(about->address);
            }
            break;
        case Kind::Event: {
            const auto alert = SitePayloads::alert(message.payload);
            if (!alert) {
                network->takeRefusal(
                    QStringLiteral("%1: %2").arg(QString::fromUtf8(message.topic), alert.error));
            } else if (*alert.value) {
                if (const std::optional<Alert> raised = alertOf(**alert.value)) {
                    Alert taken = *raised;
                    // Kept by the broker from before this watcher came: not news.
                    taken.replayed = message.retained;
                    network->takeAlert(taken);
                }
            }
            break;
        }
        }
    }
    for (auto it = states.begin(); it != states.end(); ++it)
        it.key()->takeNodeStates(std::move(*it));
    // Not restarted while it runs, or steady changes would put the signal off for good; this way
    // it comes 200 ms after the first change.
    if (changed && !m_sitesChangedTimer.isActive())
        m_sitesChangedTimer.start();
    // Live messages come on and on; the retained ones the broker hands over at the start end.
    const bool retained = std::any_of(messages.cbegin(), messages.cend(),
                                      [](const MqttMessage &message) { return message.retained; });
    // Here each batch with a retained message does restart the wait: with such batches 200 and 400
    // ms after the start, settled() comes at 700. Once settled, later retained messages change
    // nothing until the next start().
    if (!m_settled && retained)
        m_settleTimer.start();
}
