#pragma once

#include "dongle/logline.h"
#include "dongle/packetdispatcher.h"
#include "network/networkmodel.h"

#include <QDateTime>
#include <QList>

#include <functional>

#include <memory>

class QIODevice;

// Plays packet logs into a network model as fast as they can be read: through the playback's
// dispatcher, each report stamped with its logged date and time and aged on its log's timeline,
// without items and without a removal sweep. The model's thread.
class LogReplay
{
public:
    // Starts from a model that holds only the sink.
    LogReplay();
    ~LogReplay();

    // Before the first packet: reads the logs ahead, in order, for their first ping response
    // (each log read is rewound) and sets its profile when reports come before it.
    LogProfileScan lookAhead(const QList<QIODevice *> &logs);
    // Reads logs that hold no ping response under this profile.
    void assumeProfile(quint16 code) { m_model.setProfile(code, NetworkModel::Feed::Playback); }

    // Stops at the first time of day time occurs on the logs' timeline: at or after the first
    // logged line, on its day or the next; packet lines logged after that moment are left out,
    // those of later logs too.
    void stopAt(const QTime &time);
    // Stops before the first packet line whose valid stamp is later than moment; an invalid
    // moment plays to the end. Either stop may be moved on after a stop: replaying the log it
    // stopped in goes on from the line it stopped at, as one replay straight to the later stop.
    void stopAtMoment(const QDateTime &moment);
    // Whether a packet line logged after that moment was reached.
    bool stopped() const { return m_stopped; }
    // The moment the stop names: null before stopAt()'s time meets the first logged line.
    QDateTime stopMoment() const { return m_stopMoment; }
    // The stamp of the first packet line with a valid time; null before it is read.
    QDateTime firstStamp() const { return m_firstStamp; }
    // The first moment after (or at) first that the clock reads time, on first's day or the next.
    static QDateTime firstMomentOf(const QTime &time, const QDateTime &first);

    void replay(QIODevice *log);

    // Told at each start and stop line, with the local date and time it names: the stretches
    // the capture did not run, which a store keeps as a live capture's starts and stops.
    using CaptureMark = std::function<void(bool started, const QDateTime &at)>;
    void followCaptureMarks(CaptureMark mark) { m_captureMark = std::move(mark); }

    qint64 packetLines() const { return m_packetLines; }
    // Malformed lines of the last replayed log (see parseLogLine), skipped.
    int skippedLines() const { return m_skippedLines; }
    const NetworkModel &model() const { return m_model; }
    // Records in the table, the sink included.
    int nodeCount() const { return m_model.nodeCount(); }

private:
    CaptureMark m_captureMark;
    NetworkModel m_model;
    PacketDispatcher m_dispatcher {&m_model};
    QTime m_until;
    QDateTime m_stopMoment;
    QDateTime m_firstStamp;
    bool m_stopped = false;
    // The log a stop was made in, read on from m_heldLine (the line past the stop) when the
    // stop moves on.
    QIODevice *m_readerLog = nullptr;
    std::unique_ptr<LogReader> m_reader;
    LogLine m_heldLine;
    qint64 m_packetLines = 0;
    int m_skippedLines = 0;
};
