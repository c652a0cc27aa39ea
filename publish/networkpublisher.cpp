/*
 * Turns a network model's signals into MQTT messages: retained state, availability and site info,
 * one-off events and, when asked, Home Assistant discovery configs. Model signals reach the
 * publisher's handlers, which build topics under one root and hand JSON to the link. While a
 * report is being applied, the handlers mostly collect addresses in sets; reportApplied then
 * publishes what was heard and settles which replaced nodes are really gone. The paused flag stops
 * the handlers before they publish, and a third set remembers which nodes have been announced.
 * Nodes already in the model at construction go out only through publishAll or when next heard.
 */
#include "networkpublisher.h"

#include "network/isotime.h"

#include "mqttlink.h"

#include "network/nodereading.h"
#include "network/stackprofile.h"
#include "protocol/address.h"
#include "protocol/frame.h"
#include "protocol/messages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSysInfo>

#include <algorithm>

namespace {
// These words go out in the "type" and "name" fields of the node's state, so changing one changes
// the payload that subscribers read.
const char *typeName(int nodeType)
{
    switch (nodeType) {
    case Sink:
        return "sink";
    case Router:
        return "router";
    case Placeholder:
        return "placeholder";
    case Source:
        return "source";
    default:
        return "none";
    }
}

const char *sinkStateName(int state)
{
    switch (state) {
    case NotConnected:
        return "not connected";
    case Receiving:
        return "receiving";
    case Idle:
        return "idle";
    case NoResponse:
        return "no response";
    default:
        return "unknown";
    }
}

// The switch has no default, so a compiler that checks enum coverage can point out a new reason; a
// value outside the enum gives a null string.
QString removalName(NetworkModel::RemovalReason reason)
{
    switch (reason) {
    case NetworkModel::RemovalReason::Replaced:
        return QStringLiteral("replaced");
    case NetworkModel::RemovalReason::Swept:
        return QStringLiteral("swept");
    case NetworkModel::RemovalReason::Cleared:
        return QStringLiteral("cleared");
    }
    return QString();
}

// Shared by the publisher and longestTopicSize, so the length that is checked and the topic that
// is written come from the same layout.
QByteArray nodeTopicUnder(const QByteArray &root, quint16 address, const char *leaf)
{
    return root + "/node/" + Protocol::addressText(address).toLatin1() + '/' + leaf;
}

// The device a node's Home Assistant sensors belong to: one level made of the root and the node.
QString discoveryDevice(const QByteArray &root, quint16 address)
{
    // The slashes become '_' first, because topicLevel would turn them into '-'. The root
    // "kelvaro/pc1/replay" gives a device starting with "kelvaro_pc1_replay_", so a replay's
    // sensors never share ids with those of the live root "kelvaro/pc1".
    return topicLevel(QString::fromUtf8(root).replace(QLatin1Char('/'), QLatin1Char('_'))
                      + QLatin1Char('_') + Protocol::addressText(address));
}

// The sensor id fills exactly one topic level here. It comes from discoveryDevice plus a plain
// key, so it holds no slash or wildcard.
QByteArray discoveryTopic(const QString &sensorId)
{
    return "homeassistant/sensor/" + sensorId.toUtf8() + "/config";
}
} // namespace

qsizetype longestTopicSize(const PublishOptions &options)
{
    // Every address prints as long as 0xFFFF; availability and temperature are the longest
    // leaves.
    const QByteArray root = options.root();
    // The size is that of a QByteArray, so it counts bytes; a prefix with non-ASCII letters takes
    // more bytes than it has characters.
    qsizetype longest = nodeTopicUnder(root, 0xFFFF, "availability").size();
    if (options.homeAssistant)
        longest = std::max(
            longest,
            discoveryTopic(discoveryDevice(root, 0xFFFF) + QStringLiteral("_temperature")).size());
    return longest;
}

QByteArray PublishOptions::root() const
{
    // Only the monitor id is reduced to one level; the prefix is used as it stands and may span
    // several. The prefix "home/kv" with the id "pc 1" gives "home/kv/pc-1", or
    // "home/kv/pc-1/replay" for a replay.
    QByteArray root = prefix.toUtf8() + '/' + topicLevel(monitorId).toUtf8();
    if (replay)
        root += "/replay";
    return root;
}

QString topicLevel(const QString &text)
{
    // Works on UTF-16 units, so a character outside the basic plane becomes two dashes. "Lab 2/b"
    // gives "Lab-2-b". Different texts can end up the same: "a b" and "a/b" both give "a-b".
    // Applying it twice changes nothing more, which lets root() run it over an id that already
    // went through it.
    QString level;
    level.reserve(text.size());
    for (const QChar c : text) {
        const bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
            || c == QLatin1Char('_');
        level += kept ? c : QLatin1Char('-');
    }
    return level;
}

QString defaultMonitorId(const QString &networkIdentity)
{
    // The host "lab pc" with the identity "KV-0042" gives "lab-pc-KV-0042". With no identity the
    // host name stands alone, so two monitors on that host would then get the same id.
    QString id = QSysInfo::machineHostName();
    if (!networkIdentity.isEmpty())
        id += QLatin1Char('-') + networkIdentity;
    return topicLevel(id);
}

QString uniqueClientId()
{
    // The process id separates processes running at the same time on one machine; the 32 random
    // bits, written as eight hex digits, separate machines and later runs. A broker disconnects
    // the older of two clients that share an id.
    return QStringLiteral("kelvaro-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Built from the record alone, so the caller decides when it is current. The keys "temperature"
// and "voltage" are also named by the discovery templates in publishDiscovery and have to stay the
// same in both places.
QByteArray nodeStateJson(const NodeRecord &record)
{
    QJsonObject state;
    state.insert(QStringLiteral("address"), Protocol::addressText(quint16(record.shortAddress)));
    state.insert(QStringLiteral("name"),
                 QStringLiteral("%1 %2").arg(QLatin1String(typeName(record.nodeType)),
                                             Protocol::addressText(quint16(record.shortAddress))));
    state.insert(QStringLiteral("type"), QLatin1String(typeName(record.nodeType)));
    state.insert(QStringLiteral("parent"), Protocol::addressText(quint16(record.parentAddress)));
    state.insert(QStringLiteral("depth"), record.depth);
    // The record's readings as the graph shows them; the sink measures nothing.
    const bool measures = record.nodeType != Sink;
    const NodeReading reading = NodeReading::of(record);
    // A missing value is written as null rather than left out, so the key is present in each state
    // and a reading that is gone replaces the retained number.
    state.insert(QStringLiteral("temperature"),
                 measures && reading.celsius ? QJsonValue(*reading.celsius) : QJsonValue());
    state.insert(QStringLiteral("voltage"),
                 measures && reading.volts ? QJsonValue(*reading.volts) : QJsonValue());
    // Unlike lastReportMs below, which is left out when there is no valid time, this key stays and
    // holds null.
    state.insert(QStringLiteral("lastReport"),
                 record.lastSeen.isValid() ? QJsonValue(isoTimeWithOffset(record.lastSeen))
                                           : QJsonValue());
    // The same moment to the millisecond, for a watcher that rebuilds the network.
    if (record.lastSeen.isValid())
        state.insert(QStringLiteral("lastReportMs"), double(record.lastSeen.toMSecsSinceEpoch()));
    state.insert(QStringLiteral("lost"), record.lost);
    // What a watcher needs to enter the node as the site did: the bytes of its last report and
    // its place in the site's order of entry. Placeholders and the sink were never heard.
    if (record.nodeType == Router || record.nodeType == Source) {
        // The report is encoded again from the record's raw values, not from the converted
        // readings above. The parent is the one the node reported, which is kept apart from the
        // record's parentAddress published as "parent".
        Protocol::DataIndication report;
        report.shortAddress = quint16(record.shortAddress);
        report.temperature = record.temperature;
        report.voltage = record.voltage;
        report.parent = record.reportedParent;
        // Without a profile, or with one whose reports carry no parent, the packet is marked as
        // having none, so that the value in report.parent is not taken for something the node
        // said.
        report.hasParent = record.profile && record.profile->reportsParent();
        const QByteArray packet = Protocol::dataIndicationPacket(report);
        // The packet header is cut off, so the hex text holds only what follows it.
        state.insert(QStringLiteral("report"),
                     QString::fromLatin1(packet.mid(Protocol::PacketHeaderLength).toHex()));
    }
    // JSON numbers are doubles, so the sequence stays exact up to 2^53.
    state.insert(QStringLiteral("seq"), double(record.sequence));
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

QByteArray siteInfoJson(const PublishOptions &options, const NetworkModel &model)
{
    QJsonObject info;
    info.insert(QStringLiteral("schema"), PublishedSchema);
    // The site name falls back to the monitor id, while an unknown network is null, so a reader
    // can tell "not known" from a name.
    info.insert(QStringLiteral("site"),
                options.siteName.isEmpty() ? options.monitorId : options.siteName);
    info.insert(QStringLiteral("network"),
                options.networkIdentity.isEmpty() ? QJsonValue()
                                                  : QJsonValue(options.networkIdentity));
    // Unknown until the dongle answers a ping.
    const StackProfile &profile = model.profile();
    info.insert(QStringLiteral("profile"),
                profile.isSet() ? QJsonValue(profile.code) : QJsonValue());
    info.insert(QStringLiteral("profileName"),
                profile.isSet() ? QJsonValue(profile.shortName) : QJsonValue());
    info.insert(QStringLiteral("sink"), QLatin1String(sinkStateName(model.sinkState())));
    return QJsonDocument(info).toJson(QJsonDocument::Compact);
}

NetworkPublisher::NetworkPublisher(const NetworkModel *model, MqttLink *link,
                                   const PublishOptions &options, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_link(link)
    , m_options(options)
    , m_root(options.root())
{
    // These connections cover only what happens from now on. The model and the link are kept as
    // plain pointers and not owned, so both have to outlive the calls made here.
    connect(model, &NetworkModel::nodeAdded, this, &NetworkPublisher::nodeAdded);
    connect(model, &NetworkModel::nodeChanged, this, [this](quint16 address, NodeFields fields) {
        // A heard node is published once its report has been applied, not once per change;
        // a moved item changes nothing that is published.
        if (fields & NodeField::Stamp)
            m_heard.insert(address);
        else if (fields != NodeFields(NodeField::Position))
            publishState(address);
    });
    connect(model, &NetworkModel::nodeRemoved, this, &NetworkPublisher::nodeRemoved);
    connect(model, &NetworkModel::parentChanged, this, &NetworkPublisher::parentChanged);
    connect(model, &NetworkModel::reportApplied, this, &NetworkPublisher::reportApplied);
    connect(model, &NetworkModel::profileChanged, this, &NetworkPublisher::publishInfo);
    connect(model, &NetworkModel::sinkStateChanged, this, &NetworkPublisher::publishInfo);
    // The info is retained at once, so a subscriber finds the site before any node is heard.
    publishInfo();
}

void NetworkPublisher::publishInfo()
{
    // A playback's profile and sink are not the site's.
    if (!m_paused)
        m_link->setRetained(m_options.infoTopic(), siteInfoJson(m_options, *m_model));
}

void NetworkPublisher::reportApplied(quint16 address)
{
    // Addresses are still collected during a pause, since the nodeChanged handler does not look at
    // the flag. Dropping them here keeps a playback's nodes from going out with the first live
    // report.
    if (m_paused) {
        m_heard.clear();
        return;
    }
    // The reporting node goes first, then the others touched by the same report, then the nodes
    // that did not come back. It is taken out of the heard set afterwards so that its state is not
    // sent twice.
    publishState(address);
    // First heard live after a pause: the node was in the table already.
    if (!m_announced.contains(address) && m_model->node(address))
        announce(address);
    m_heard.remove(address);
    for (const quint16 heard : std::as_const(m_heard))
        publishState(heard);
    m_heard.clear();
    // Whatever is left in the set was replaced and not added again during this report. If 0x0005
    // is removed as replaced and then added under a new parent, nodeAdded has already taken it
    // out; if it is not added again, it is still here and is published as removed. The set is
    // emptied before the loop, so the next report starts from nothing.
    const QSet<quint16> gone = std::exchange(m_replaced, {});
    for (const quint16 lost : gone)
        nodeGone(lost, NetworkModel::RemovalReason::Replaced);
    // This comes last, when all messages of the report have been handed to the link.
    if (m_waitForBroker)
        m_link->waitForRoom(5000);
}

void NetworkPublisher::setPaused(bool paused)
{
    // Setting the same value again must not publish the info a second time.
    if (paused == m_paused)
        return;
    // Resuming publishes no node by itself: the table may hold what a playback left, and a
    // node goes out once it is heard live. The site's info is its own.
    m_paused = paused;
    // Needs the new flag already in place: publishInfo does nothing when a pause begins and sends
    // the live info when it ends.
    publishInfo();
}

void NetworkPublisher::publishAll()
{
    if (m_paused)
        return;
    // State goes out before availability, so a subscriber that sees "online" has values to show.
    // No "joined" event is sent, since these nodes are already in the table.
    for (const NodeRecord *record : m_model->table().records()) {
        const auto address = quint16(record->shortAddress);
        publishState(address);
        announce(address);
    }
}

void NetworkPublisher::announce(quint16 address)
{
    // Remembered so that reportApplied announces a node once and not with each report; nodeGone
    // forgets it, and a node that returns is announced again.
    m_announced.insert(address);
    m_link->setRetained(nodeTopic(address, "availability"), "online");
    publishDiscovery(address, true);
}

QByteArray NetworkPublisher::nodeTopic(quint16 address, const char *leaf) const
{
    return nodeTopicUnder(m_root, address, leaf);
}

void NetworkPublisher::publishState(quint16 address)
{
    if (m_paused)
        return;
    // An address collected earlier in the report may have left the model since; then there is no
    // record and nothing is sent.
    if (const NodeRecord *record = m_model->node(address))
        m_link->setRetained(nodeTopic(address, "state"), nodeStateJson(*record));
}

void NetworkPublisher::nodeAdded(quint16 address)
{
    // A node added during a pause is not put in the announced set, which is how reportApplied
    // later knows that it still has to be announced.
    if (m_paused)
        return;
    publishState(address);
    // A node moved under a new parent: its record was replaced, the node never left.
    if (m_replaced.remove(address))
        return;
    announce(address);
    sendEvent({{QStringLiteral("event"), QStringLiteral("joined")},
               {QStringLiteral("address"), Protocol::addressText(address)}});
}

void NetworkPublisher::nodeRemoved(quint16 address, NetworkModel::RemovalReason reason)
{
    if (m_paused)
        return;
    // Whether a replaced node is gone cannot be known yet, as it may be added again within the
    // same report. Nodes swept or cleared are final and go out at once.
    if (reason == NetworkModel::RemovalReason::Replaced)
        m_replaced.insert(address);
    else
        nodeGone(address, reason);
}

void NetworkPublisher::nodeGone(quint16 address, NetworkModel::RemovalReason reason)
{
    // The retained state topic is left as last published; only the availability and the discovery
    // configs say that the node is gone.
    m_announced.remove(address);
    m_link->setRetained(nodeTopic(address, "availability"), "offline");
    publishDiscovery(address, false);
    sendEvent({{QStringLiteral("event"), QStringLiteral("removed")},
               {QStringLiteral("address"), Protocol::addressText(address)},
               {QStringLiteral("reason"), removalName(reason)}});
}

void NetworkPublisher::parentChanged(quint16 address, quint16 oldParent, quint16 newParent)
{
    if (m_paused)
        return;
    // Only the event is sent now. The state with the new parent follows from reportApplied, once
    // the whole report is in the record.
    m_heard.insert(address);
    sendEvent({{QStringLiteral("event"), QStringLiteral("parent changed")},
               {QStringLiteral("address"), Protocol::addressText(address)},
               {QStringLiteral("from"), Protocol::addressText(oldParent)},
               {QStringLiteral("to"), Protocol::addressText(newParent)}});
}

void NetworkPublisher::publishAlert(const Alert &alert)
{
    if (m_paused || alert.replayed)
        return;
    QJsonObject event {{QStringLiteral("event"), QStringLiteral("alert")},
                       {QStringLiteral("rule"), alertRuleName(alert.rule)},
                       {QStringLiteral("text"), alert.text}};
    // A negative address marks an alert that belongs to no node, so both node fields are left out.
    // Address 0 is the sink and is kept.
    if (alert.address >= 0) {
        event.insert(QStringLiteral("address"), Protocol::addressText(quint16(alert.address)));
        event.insert(QStringLiteral("node"), alert.nodeName);
    }
    // When it was raised, not when it went out.
    event.insert(QStringLiteral("time"), isoTimeWithOffset(alert.at));
    m_link->sendEvent(m_root + "/event", QJsonDocument(event).toJson(QJsonDocument::Compact));
}

void NetworkPublisher::sendEvent(QJsonObject event)
{
    // The event is taken by value so that the time can be added here; publishAlert writes its own
    // event instead, because its time is that of the alert.
    event.insert(QStringLiteral("time"), isoTimeWithOffset(QDateTime::currentDateTime()));
    m_link->sendEvent(m_root + "/event", QJsonDocument(event).toJson(QJsonDocument::Compact));
}

void NetworkPublisher::publishDiscovery(quint16 address, bool present)
{
    // The sink measures nothing: it has no sensors to announce.
    if (!m_options.homeAssistant || address == 0)
        return;
    const QString node = Protocol::addressText(address);
    const QString device = discoveryDevice(m_root, address);
    struct Sensor
    {
        const char *key;
        const char *name;
        const char *unit;
    };
    // Each key does three jobs: it ends the sensor's id, names the field read from the state JSON,
    // and is the Home Assistant device class. It has to match both nodeStateJson and a class that
    // Home Assistant knows.
    const Sensor sensors[]
        = {{"temperature", "Temperature", "\u00B0C"}, {"voltage", "Voltage", "V"}};
    for (const Sensor &sensor : sensors) {
        const QString id = device + QLatin1Char('_') + QLatin1String(sensor.key);
        const QByteArray topic = discoveryTopic(id);
        if (!present) {
            // An empty retained payload deletes the retained message at the broker, and Home
            // Assistant removes the sensor. The topic is built the same way as when it was
            // announced, or the old config would stay behind.
            m_link->setRetained(topic, QByteArray());
            continue;
        }
        // With the mode "all", the sensor is available only while both the monitor's status topic
        // and the node's own topic say "online". Both sensors name the same device identifier, so
        // Home Assistant groups them under one device.
        const QJsonObject config {
            {QStringLiteral("name"), QLatin1String(sensor.name)},
            {QStringLiteral("unique_id"), id},
            {QStringLiteral("state_topic"), QString::fromUtf8(nodeTopic(address, "state"))},
            {QStringLiteral("value_template"),
             QStringLiteral("{{ value_json.%1 }}").arg(QLatin1String(sensor.key))},
            {QStringLiteral("unit_of_measurement"), QString::fromUtf8(sensor.unit)},
            {QStringLiteral("device_class"), QLatin1String(sensor.key)},
            {QStringLiteral("state_class"), QStringLiteral("measurement")},
            {QStringLiteral("availability_mode"), QStringLiteral("all")},
            {QStringLiteral("availability"),
             QJsonArray {QJsonObject {
                             {QStringLiteral("topic"), QString::fromUtf8(m_options.statusTopic())}},
                         QJsonObject {{QStringLiteral("topic"),
                                       QString::fromUtf8(nodeTopic(address, "availability"))}}}},
            {QStringLiteral("device"),
             QJsonObject {{QStringLiteral("identifiers"), QJsonArray {device}},
                          {QStringLiteral("name"),
                           QStringLiteral("Kelvaro %1 %2").arg(m_options.monitorId, node)}}},
        };
        m_link->setRetained(topic, QJsonDocument(config).toJson(QJsonDocument::Compact));
    }
}
