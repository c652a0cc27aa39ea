#pragma once

#include "alert.h"
#include "alertsettings.h"
#include "network/modelclock.h"

#include <QHash>
#include <QObject>
#include <QSet>

class NetworkModel;
class NetworkNotes;

// Raises alerts from a network model's events and from what the window tells it about the
// dongle, the log and the broker. Every age and cooldown is measured on the model's clock, so a
// wall-clock step or a resume from suspend raises nothing. GUI thread.
class AlertMonitor : public QObject
{
    Q_OBJECT
public:
    // Follows model; an alert about a node carries the name notes give it, when given.
    explicit AlertMonitor(const NetworkModel *model, const NetworkNotes *notes = nullptr,
                          QObject *parent = nullptr);

    void setSettings(const AlertSettings &settings) { m_settings = settings; }
    const AlertSettings &settings() const { return m_settings; }
    const NetworkModel &model() const { return *m_model; }
    // The removal interval in milliseconds: the silence threshold while the settings leave it 0.
    void setRemovalInterval(qint64 milliseconds) { m_removalInterval = milliseconds; }
    // Stamps live alerts (tests step it); a replayed alert takes its time from the log.
    void setWallClock(const WallClock &clock) { m_wallClock = clock; }
    // While a log plays, seeks or replays, every alert raised is marked replayed.
    void setReplaying(bool replaying);
    bool isReplaying() const { return m_replaying; }

    // Once a second: ages the nodes (and the nodes lost) and the capture's last packet. A node
    // silent past the removal interval counts as lost, whether or not a sweep removed it.
    void tick();

    // What the window tells: a capture started or ended, a packet arrived, the line went, the
    // log could not be written, the broker could not be reached.
    void setCapturing(bool capturing);
    bool isCapturing() const { return m_capturing; }
    void packetReceived();
    void dongleLost(const QString &reason);
    void logFailing(const QString &reason);
    void brokerUnreachable(const QString &reason);

    // The silence after which "node silent" is raised, in milliseconds.
    qint64 silenceThreshold() const;

signals:
    void alertRaised(const Alert &alert);

private:
    // What the monitor remembers of a node that reported in this session.
    struct Tracked
    {
        // The silence last seen, and the model's clock then: ages a node that left the table,
        // and tells how long a returning node was away.
        qint64 idleSeen = 0;
        qint64 seenAt = 0;
        quint16 lastParent = 0;
        bool lost = false;
        bool silentRaised = false;
    };

    void onReportApplied(quint16 address);
    void onNodeRemoved(quint16 address, int reason);
    void onParentChanged(quint16 address, quint16 oldParent, quint16 newParent);
    void checkRouters();
    void checkSilence(quint16 address, Tracked &tracked);
    qint64 idleTime(quint16 address, const Tracked &tracked) const;
    // False when the rule is off or cooling down for that address.
    bool raise(AlertRule rule, int address, const QString &text);

    const NetworkModel *m_model;
    const NetworkNotes *m_notes;
    AlertSettings m_settings;
    WallClock m_wallClock;
    qint64 m_removalInterval = 20000;
    bool m_replaying = false;
    bool m_capturing = false;
    bool m_noPacketsRaised = false;
    qint64 m_lastPacketAt = 0;
    // The last report's stamp and the model's clock then: a replayed alert's time.
    QDateTime m_lastStamp;
    qint64 m_lastStampAt = 0;
    QHash<quint16, Tracked> m_nodes;
    // Nodes that had children at the last check.
    QSet<quint16> m_parents;
    // When each rule last fired for each node (-1: the monitor itself), on the model's clock.
    QHash<QPair<int, int>, qint64> m_lastRaised;
};
