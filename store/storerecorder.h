#pragma once

#include "storedreading.h"

#include "network/modelclock.h"
#include "network/networkmodel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

struct Alert;
class AlertMonitor;
class StoreWriter;

// Follows one network model (and, when given, its alert monitor) and hands a store writer a
// reading for every report and an event for what happens to the network: nodes joining, swept
// away, lost and back, parent changes and live alerts; the session tells it when captures start
// and stop and when the packet log missed packets. A report is keyed by its stamp's second and
// its count among the node's reports within that second, as an import of the same log keys it.
// Records nothing without a writer. GUI thread.
class StoreRecorder : public QObject
{
    Q_OBJECT
public:
    explicit StoreRecorder(const NetworkModel *model, QObject *parent = nullptr);

    // Alerts raised live are recorded; replayed ones are not.
    void followAlerts(const AlertMonitor *alerts);
    // Not owned; null stops the recording.
    void setWriter(StoreWriter *writer) { m_writer = writer; }
    StoreWriter *writer() const { return m_writer; }
    // Stamps the events that no report dates (the sweep's, the session's).
    void setWallClock(const WallClock &clock) { m_wallClock = clock; }
    // Joins are left out of an import: a log that starts mid-capture would show every node join.
    void setRecordsJoins(bool records) { m_recordsJoins = records; }

    // What the session tells: source is the port or the dongle's identity.
    void captureStarted(const QString &source);
    void captureStopped(const QString &source);
    void logGap(const QDateTime &from, const QDateTime &to, qint64 packetsNotWritten);

private:
    void onReport(quint16 address, const QDateTime &stamp);
    void onAdded(quint16 address);
    void onChanged(quint16 address, NodeFields fields);
    void onRemoved(quint16 address, NetworkModel::RemovalReason reason);
    void onLost(quint16 address);
    void onParentChanged(quint16 address, quint16 oldParent, quint16 newParent);
    void onAlert(const Alert &alert);
    void record(qint64 second, StoreEventKind kind, int address, const QString &detail,
                const QString &text);
    // The second of the report that node's record holds, else the wall clock's.
    qint64 secondOf(quint16 address) const;
    qint64 wallSecond() const;

    // The second of each node's last report and how many it sent within it.
    struct Count
    {
        qint64 second = 0;
        quint16 reports = 0;
    };

    const NetworkModel *m_model = nullptr;
    QPointer<StoreWriter> m_writer;
    WallClock m_wallClock;
    QHash<quint16, Count> m_counts;
    qint64 m_lastSecond = 0;
    // Replaced within the report being applied; added again, they did not join.
    QSet<quint16> m_moved;
    bool m_recordsJoins = true;
    // A restore re-tells the whole network; nothing in it happened now.
    bool m_restoring = false;
};
