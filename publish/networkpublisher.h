#pragma once

#include "alerts/alert.h"
#include "network/networkmodel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTime>

class MqttLink;

// Where a monitor publishes: PREFIX/ID, or PREFIX/ID/replay for a replay that must not overwrite
// the live state.
struct PublishOptions
{
    QString prefix = QStringLiteral("kelvaro");
    QString monitorId;
    // The site's name as people read it; the monitor id when none is given.
    QString siteName;
    // The network published, as logs and stores name it ("serial:KV-0042"); empty while unknown.
    QString networkIdentity;
    bool replay = false;
    bool homeAssistant = false;

    QByteArray root() const;
    QByteArray statusTopic() const { return root() + "/status"; }
    QByteArray infoTopic() const { return root() + "/info"; }
};

// The version of what a monitor publishes, in its info: 1 was status, node state, availability
// and events; 2 adds the info itself. Within a version payloads only gain fields; a reader
// refuses a version it does not know.
constexpr int PublishedSchema = 2;

// The longest topic a publisher with these options writes to, in UTF-8 bytes.
qsizetype longestTopicSize(const PublishOptions &options);

// A topic level made of the text: letters, digits, '-' and '_' stay, the rest turn into '-'.
QString topicLevel(const QString &text);
// The host name and the network's identity (the dongle's serial number where it has one), so
// that two monitors on one PC never share a topic tree.
QString defaultMonitorId(const QString &networkIdentity);
// A client id no other process uses.
QString uniqueClientId();
// The node's retained state: address, name, type, parent, depth, temperature (°C) and voltage
// (V) or null, and its last report.
QByteArray nodeStateJson(const NodeRecord &record);
// The site's retained info: the schema version, the site's name, the network's identity, its
// stack profile (code and name) and the sink's state.
QByteArray siteInfoJson(const PublishOptions &options, const NetworkModel &model);

// Follows a network model's events and hands the topics and payloads they make to a link:
// retained state and availability per node, an event stream and, when asked, Home Assistant
// discovery. The model's thread.
class NetworkPublisher : public QObject
{
    Q_OBJECT
public:
    NetworkPublisher(const NetworkModel *model, MqttLink *link, const PublishOptions &options,
                     QObject *parent = nullptr);

    // While paused (a playback in the window) nothing is published; once resumed, a node
    // is published as it is heard.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // A replay hands reports over no faster than the broker takes them.
    void setWaitForBroker(bool wait) { m_waitForBroker = wait; }
    // Every node the model holds, as it stands.
    void publishAll();
    // An alert the monitor raised, as an event; a playback's are not the site's.
    void publishAlert(const Alert &alert);

private:
    void nodeAdded(quint16 address);
    void reportApplied(quint16 address);
    void nodeRemoved(quint16 address, NetworkModel::RemovalReason reason);
    // Availability online and the discovery configs.
    void announce(quint16 address);
    void nodeGone(quint16 address, NetworkModel::RemovalReason reason);
    void parentChanged(quint16 address, quint16 oldParent, quint16 newParent);
    void publishState(quint16 address);
    void publishDiscovery(quint16 address, bool present);
    void publishInfo();
    void sendEvent(QJsonObject event);
    QByteArray nodeTopic(quint16 address, const char *leaf) const;

    const NetworkModel *m_model = nullptr;
    MqttLink *m_link = nullptr;
    PublishOptions m_options;
    QByteArray m_root;
    bool m_paused = false;
    bool m_waitForBroker = false;
    // Replaced during the report being applied: a node that stands again moved, one that does
    // not is gone.
    QSet<quint16> m_replaced;
    // Heard during the report being applied: published once it has been.
    QSet<quint16> m_heard;
    // Said online, and announced to Home Assistant.
    QSet<quint16> m_announced;
};
