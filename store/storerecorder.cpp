/*
 * Turns a network model's signals into stored readings and events and hands them to a writer.
 * Reports become readings numbered within their second, while the other changes become events that
 * pass through record(). Nothing is handed over without a writer or while the model is being
 * restored. A node's move arrives as a removal and then an addition, which m_moved ties together
 * so that it is not taken for a join.
 */
#include "storerecorder.h"

#include "storewriter.h"

#include "alerts/alertmonitor.h"
#include "protocol/address.h"

StoreRecorder::StoreRecorder(const NetworkModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    connect(model, &NetworkModel::reportApplied, this, &StoreRecorder::onReport);
    connect(model, &NetworkModel::nodeAdded, this, &StoreRecorder::onAdded);
    connect(model, &NetworkModel::nodeChanged, this, &StoreRecorder::onChanged);
    connect(model, &NetworkModel::nodeRemoved, this, &StoreRecorder::onRemoved);
    connect(model, &NetworkModel::nodeLost, this, &StoreRecorder::onLost);
    connect(model, &NetworkModel::parentChanged, this, &StoreRecorder::onParentChanged);
    // Between these two signals the model announces restored state rather than news from the
    // network, so recording is held off. The pair must match: without the second signal, recording
    // would stay off.
    connect(model, &NetworkModel::aboutToRestore, this, [this] { m_restoring = true; });
    connect(model, &NetworkModel::restored, this, [this] { m_restoring = false; });
}

void StoreRecorder::followAlerts(const AlertMonitor *alerts)
{
    // Following the same monitor twice would connect it twice and hand each alert to the writer
    // twice.
    connect(alerts, &AlertMonitor::alertRaised, this, &StoreRecorder::onAlert);
}

void StoreRecorder::captureStarted(const QString &source)
{
    record(wallSecond(), StoreEventKind::CaptureStarted, -1, source,
           QStringLiteral("capture started on %1").arg(source));
}

void StoreRecorder::captureStopped(const QString &source)
{
    record(wallSecond(), StoreEventKind::CaptureStopped, -1, source,
           QStringLiteral("capture stopped on %1").arg(source));
}

void StoreRecorder::logGap(const QDateTime &from, const QDateTime &to, qint64 packetsNotWritten)
{
    // The gap stands at its start, or at the present when the start is unknown. The detail is the
    // bare count, so programs need not parse the text.
    record(from.isValid() ? from.toSecsSinceEpoch() : wallSecond(), StoreEventKind::LogGap, -1,
           QString::number(packetsNotWritten),
           QStringLiteral("%1 packets not written to the log from %2 to %3")
               .arg(packetsNotWritten)
               .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate)));
}

void StoreRecorder::onReport(quint16 address, const QDateTime &stamp)
{
    // Drops marks of moves whose addition never came, so that they cannot hide a later join. This
    // happens even for a report that is not recorded.
    m_moved.clear();
    const NodeRecord *node = m_model->node(address);
    if (!m_writer || m_restoring || !node || !stamp.isValid())
        return;
    const qint64 second = stamp.toSecsSinceEpoch();
    // Time went back: the next log of an import (or the same one again), or a clock stepped
    // back. Every node counts its reports anew, as a recorder that started there would.
    if (second < m_lastSecond)
        m_counts.clear();
    // One second is shared by all nodes. A node's reports logged at 100, 100 and 101 get orders 0,
    // 1 and 0; importing that log again steps back from 101 to 100, clears the counts and gives
    // the same orders, so the store recognises the readings.
    m_lastSecond = second;
    Count &count = m_counts[address];
    if (count.second != second)
        count = Count {second, 0};
    // The values come from the model's record, not from the signal, so this must run before
    // another report changes that record.
    StoredReading reading;
    reading.second = second;
    reading.order = count.reports++;
    reading.address = address;
    reading.temperature = node->temperature;
    reading.voltage = node->voltage;
    reading.parent = quint16(node->parentAddress);
    // A router never heard measured nothing, whatever bytes its record holds.
    reading.hasSensorData = !node->noSensorData && node->nodeType != Placeholder;
    m_writer->add(reading);
}

void StoreRecorder::onAdded(quint16 address)
{
    // A node that moves is replaced by a record of its own address under the new parent.
    if (m_moved.remove(address) || !m_recordsJoins)
        return;
    const NodeRecord *node = m_model->node(address);
    const QString parent = Protocol::addressText(node ? quint16(node->parentAddress) : 0);
    record(secondOf(address), StoreEventKind::Joined, address, parent,
           QStringLiteral("joined under %1").arg(parent));
}

void StoreRecorder::onChanged(quint16 address, NodeFields fields)
{
    // Lost cleared by a report, not by the user clearing the lost node.
    if (!(fields & NodeField::Lost) || !(fields & NodeField::Stamp))
        return;
    // The flag only says that the lost state changed; the record tells which way.
    const NodeRecord *node = m_model->node(address);
    if (node && !node->lost)
        record(secondOf(address), StoreEventKind::Back, address, QString(),
               QStringLiteral("reports again after it was lost"));
}

void StoreRecorder::onRemoved(quint16 address, NetworkModel::RemovalReason reason)
{
    // Only these two reasons matter here: a replacement leaves a mark for onAdded(), a sweep
    // becomes an event, and other removals leave no trace.
    if (reason == NetworkModel::RemovalReason::Replaced)
        m_moved.insert(address);
    if (reason == NetworkModel::RemovalReason::Swept)
        record(wallSecond(), StoreEventKind::Removed, address, QString(),
               QStringLiteral("removed after falling silent"));
}

void StoreRecorder::onLost(quint16 address)
{
    // Silence is noticed now, while the node's last report lies further back, so the event takes
    // the clock's second.
    record(wallSecond(), StoreEventKind::Lost, address, QString(),
           QStringLiteral("silent past the removal interval; kept as lost"));
}

void StoreRecorder::onParentChanged(quint16 address, quint16 oldParent, quint16 newParent)
{
    // Dated by the node's lastSeen, so the event lines up with the reports. The detail holds the
    // new parent alone, the text both.
    record(secondOf(address), StoreEventKind::ParentChanged, address,
           Protocol::addressText(newParent),
           QStringLiteral("parent %1 to %2")
               .arg(Protocol::addressText(oldParent), Protocol::addressText(newParent)));
}

void StoreRecorder::onAlert(const Alert &alert)
{
    // A replayed alert is not a new occurrence, so storing it would add it again.
    if (alert.replayed)
        return;
    record(alert.at.isValid() ? alert.at.toSecsSinceEpoch() : wallSecond(), StoreEventKind::Alert,
           alert.address, alertRuleName(alert.rule), alert.text);
}

void StoreRecorder::record(qint64 second, StoreEventKind kind, int address, const QString &detail,
                           const QString &text)
{
    // Events share this guard; onReport() makes the same checks itself because readings do not
    // pass through here.
    if (m_writer && !m_restoring)
        m_writer->add(StoredEvent {second, kind, address, detail, text});
}

qint64 StoreRecorder::secondOf(quint16 address) const
{
    const NodeRecord *node = m_model->node(address);
    // A node that is gone or was never heard has no usable stamp, so the clock stands in.
    return node && node->lastSeen.isValid() ? node->lastSeen.toSecsSinceEpoch() : wallSecond();
}

qint64 StoreRecorder::wallSecond() const
{
    return wallClockNow(m_wallClock).toSecsSinceEpoch();
}
