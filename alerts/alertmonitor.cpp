/*
 * Turns model signals, calls from the window and the periodic tick() into alerts, which all pass
 * through raise() for the rule's switch and its cooldown. m_nodes remembers nodes that have
 * reported, so one that left the table still ages and can be recognised when it returns. Silence
 * and missing packets are told once: their flags take the result of raise(), so a refused alert is
 * tried again at the next tick. Durations are differences of the model's clock; the wall clock
 * only dates live alerts.
 */
#include "alertmonitor.h"

#include "network/networkmodel.h"
#include "network/networknotes.h"
#include "network/nodereading.h"
#include "protocol/address.h"
#include "protocol/messages.h"

#include <QCoreApplication>

namespace {
// Whole seconds, rounded down: 61900 ms reads "61 s".
QString seconds(qint64 milliseconds)
{
    return QCoreApplication::translate("Alerts", "%1 s").arg(milliseconds / 1000);
}
} // namespace

AlertMonitor::AlertMonitor(const NetworkModel *model, const NetworkNotes *notes, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_notes(notes)
{
    connect(model, &NetworkModel::reportApplied, this,
            [this](quint16 address, const QDateTime &stamp) {
                // Stored before the report is handled, so that an alert it raises during a replay
                // is dated from this report and not the one before.
                m_lastStamp = stamp;
                m_lastStampAt = m_model->clockNow();
                onReportApplied(address);
            });
    connect(model, &NetworkModel::nodeRemoved, this,
            [this](quint16 address, NetworkModel::RemovalReason reason) {
                // Passed as an int because the header only forward-declares NetworkModel and
                // cannot name its nested enum.
                onNodeRemoved(address, int(reason));
            });
    connect(model, &NetworkModel::parentChanged, this, &AlertMonitor::onParentChanged);
}

qint64 AlertMonitor::silenceThreshold() const
{
    // A setting of 30 gives 30000 ms; 0 gives the removal interval, 20000 ms unless set otherwise.
    return m_settings.silentSeconds > 0 ? qint64(m_settings.silentSeconds) * 1000
                                        : m_removalInterval;
}

void AlertMonitor::setReplaying(bool replaying)
{
    // Affects only how alerts are marked and dated. The tracked nodes and the cooldowns carry
    // over.
    m_replaying = replaying;
}

void AlertMonitor::onReportApplied(quint16 address)
{
    const NodeRecord *record = m_model->node(address);
    // These addresses are not tracked, but their report may still have changed who has children.
    if (!record || address == 0 || record->nodeType == Placeholder) {
        checkRouters();
        return;
    }
    auto known = m_nodes.find(address);
    if (known == m_nodes.end()) {
        // A swept node keeps its entry, so its next report is a return; only an address without an
        // entry counts as joining.
        m_nodes.insert(address, Tracked {0, 0, quint16(record->parentAddress), false, false});
        raise(AlertRule::NodeJoined, address,
              QCoreApplication::translate("Alerts", "joined under %1")
                  .arg(Protocol::addressText(quint16(record->parentAddress))));
    } else {
        if (known->lost) {
            // Adds the time since the silence was last noted. Noted as 25000 ms at clock 100000
            // and back at 130000, the node was away 55000 ms, told as "55 s".
            const qint64 away = known->idleSeen + m_model->clockNow() - known->seenAt;
            raise(AlertRule::NodeReturned, address,
                  QCoreApplication::translate("Alerts", "back after %1 silent").arg(seconds(away)));
        }
        known->lost = false;
        // Rearms the silence alert for the node's next quiet spell.
        known->silentRaised = false;
        known->lastParent = quint16(record->parentAddress);
    }

    // A voltage byte that holds no reading is no low supply, though the graph shows it.
    const NodeReading reading = NodeReading::of(*record);
    // The record holds tenths of a volt. With a limit of 2.4 V, 23 raises and 24 does not; the
    // small margin keeps rounding in the product from making an equal reading count as low.
    if (reading.volts && record->voltage != Protocol::NoReading
        && record->voltage < m_settings.lowVolts * 10 - 1e-9) {
        raise(AlertRule::LowVoltage, address,
              QCoreApplication::translate("Alerts", "supply %1, below %2 V")
                  .arg(reading.voltageText(), QString::number(m_settings.lowVolts)));
    }
    checkRouters();
}

void AlertMonitor::onNodeRemoved(quint16 address, int reason)
{
    const auto removal = NetworkModel::RemovalReason(reason);
    if (removal == NetworkModel::RemovalReason::Cleared) {
        // The user cleared the network: what follows is a fresh start.
        m_nodes.remove(address);
        // Forgotten here too, so the next comparison does not take it for a router that lost its
        // children.
        m_parents.remove(address);
        return;
    }
    auto known = m_nodes.find(address);
    if (known == m_nodes.end())
        return;
    // The record still stands while its removal is told.
    known->idleSeen = m_model->idleTime(address);
    // Silence and clock are taken at the same moment, as idleTime() extrapolates from the pair
    // once the record is gone.
    known->seenAt = m_model->clockNow();
    if (removal == NetworkModel::RemovalReason::Swept) {
        // Set even when the silence alert is off or cooling down, so the node's return can still
        // be told.
        known->lost = true;
        checkSilence(address, *known);
    }
}

void AlertMonitor::onParentChanged(quint16 address, quint16 oldParent, quint16 newParent)
{
    raise(AlertRule::ParentChanged, address,
          QCoreApplication::translate("Alerts", "moved from %1 to %2")
              .arg(Protocol::addressText(oldParent), Protocol::addressText(newParent)));
}

// A parent is known only from its children's records, so the routers are compared with the last
// check rather than followed one removal at a time.
void AlertMonitor::checkRouters()
{
    QSet<quint16> parents;
    const QList<NodeRecord *> &records = m_model->table().records();
    // The record at index 0 is passed over and never counts as a child.
    for (int i = 1; i < records.size(); ++i) {
        const NodeRecord *record = records.at(i);
        // A lost child is gone for its router, though it is kept.
        if (record->lost)
            continue;
        // A child of address 0, or one naming itself as parent, makes no router.
        if (record->parentAddress != 0 && record->parentAddress != record->shortAddress)
            parents.insert(quint16(record->parentAddress));
    }
    // If the last check found 5 and 9 and this one finds only 9, router 5 is looked at.
    for (const quint16 parent : std::as_const(m_parents)) {
        if (parents.contains(parent))
            continue;
        const NodeRecord *router = m_model->node(parent);
        // A router that left, or fell silent itself, is told by its own alerts.
        if (router && router->nodeType != Placeholder && router->nodeType != Sink && !router->lost)
            raise(AlertRule::RouterLostChildren, parent,
                  QCoreApplication::translate("Alerts", "no children left"));
    }
    // Replaced even if raise() refused, so the loss of children is one event and is not tried
    // again each tick.
    m_parents = parents;
}

qint64 AlertMonitor::idleTime(quint16 address, const Tracked &tracked) const
{
    // The model's own figure is used while it has the node; after that the noted silence grows
    // with the clock.
    if (m_model->node(address))
        return m_model->idleTime(address);
    return tracked.idleSeen + m_model->clockNow() - tracked.seenAt;
}

void AlertMonitor::checkSilence(quint16 address, Tracked &tracked)
{
    const qint64 idle = idleTime(address, tracked);
    tracked.idleSeen = idle;
    tracked.seenAt = m_model->clockNow();
    // Comes before the early return, because a node can be told silent first and lost later: with
    // a 10 s threshold and a 20 s interval, the alert comes after 10 s and the loss after 20 s.
    if (idle > m_removalInterval)
        tracked.lost = true;
    if (tracked.silentRaised)
        return;
    if (idle <= silenceThreshold())
        return;
    // Held back by the cooldown, the silence is told once the cooldown has passed.
    tracked.silentRaised
        = raise(AlertRule::NodeSilent, address,
                QCoreApplication::translate("Alerts", "silent for %1").arg(seconds(idle)));
}

void AlertMonitor::tick()
{
    // alertRaised is emitted from within this loop, so a directly connected slot must not add or
    // remove tracked nodes, for instance by clearing the network.
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it)
        checkSilence(it.key(), it.value());
    checkRouters();
    if (m_capturing && !m_noPacketsRaised) {
        const qint64 quiet = m_model->clockNow() - m_lastPacketAt;
        if (quiet > qint64(m_settings.noPacketSeconds) * 1000)
            m_noPacketsRaised = raise(
                AlertRule::NoPackets, -1,
                QCoreApplication::translate("Alerts", "no packet for %1").arg(seconds(quiet)));
    }
}

void AlertMonitor::setCapturing(bool capturing)
{
    m_capturing = capturing;
    m_noPacketsRaised = false;
    // Counts the quiet from this change, so a new capture is not blamed for the gap before it.
    m_lastPacketAt = m_model->clockNow();
}

void AlertMonitor::packetReceived()
{
    m_noPacketsRaised = false;
    m_lastPacketAt = m_model->clockNow();
}

void AlertMonitor::dongleLost(const QString &reason)
{
    // Alerts at -1 share one cooldown per rule, so a second loss with another reason is held back
    // as well.
    raise(AlertRule::DongleLost, -1, reason);
}

void AlertMonitor::logFailing(const QString &reason)
{
    raise(AlertRule::LogFailing, -1, reason);
}

void AlertMonitor::brokerUnreachable(const QString &reason)
{
    raise(AlertRule::BrokerUnreachable, -1, reason);
}

bool AlertMonitor::raise(AlertRule rule, int address, const QString &text)
{
    // Tested before the cooldown and leaves no mark, so a rule switched on later can fire at once.
    if (!m_settings.isEnabled(rule))
        return false;
    const qint64 now = m_model->clockNow();
    const QPair<int, int> key(int(rule), address);
    const auto last = m_lastRaised.constFind(key);
    // With 600 s, an alert at clock 1000000 blocks its pair of rule and address until 1600000. A
    // cooldown of 0 blocks nothing.
    if (last != m_lastRaised.cend() && now - *last < qint64(m_settings.cooldownSeconds) * 1000)
        return false;
    // Recorded before the signal goes out, so a slot that leads back here already meets the
    // cooldown.
    m_lastRaised.insert(key, now);

    Alert alert;
    alert.rule = rule;
    alert.address = address;
    if (m_notes && address >= 0)
        alert.nodeName = m_notes->name(quint16(address));
    alert.text = text;
    alert.replayed = m_replaying;
    // Moves the log's last stamp on by the model time since: stamped 12:00:00 at clock 50000, an
    // alert at 80000 is dated 12:00:30. Before the first valid stamp, the wall clock stands in.
    alert.at = m_replaying && m_lastStamp.isValid() ? m_lastStamp.addMSecs(now - m_lastStampAt)
                                                    : wallClockNow(m_wallClock);
    emit alertRaised(alert);
    return true;
}
