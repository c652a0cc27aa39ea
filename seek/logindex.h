#pragma once

#include "dongle/logline.h"
#include "inspect/nodehistory.h"
#include "network/networkmodel.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

class QIODevice;

// What a seek in one packet log needs: each packet line's place on the log's timeline and its
// byte offset, and checkpoints of the network model and the nodes' histories every so many
// packet lines. A seek restores the checkpoint at or before the wanted place and enters only
// the packet lines from there to it.
//
//   LogIndex index;                                    // worker thread
//   index.build(path, options, progress, &cancelled);  // then hand it to the GUI thread
//   QFile log(path); log.open(QIODevice::ReadOnly);    // GUI thread
//   LogIndex::Resume at = index.seek(&log, position, model, &history);
//   log.seek(at.offset); LogReader reader(&log, at.timeline);  // plays on from there
//
// Built on one thread, then read-only: seek() may run on any one thread at a time.
class LogIndex
{
public:
    enum class Status { Built, Cancelled, Unreadable, NoPacketLine };

    struct Options
    {
        // The profile the program saw last: a log without a ping response is read under it,
        // as a playback reads it (0: none seen, tree addressing).
        quint16 sharedProfile = 0;
        // The day of packet lines that no date comment or start line dates.
        QDate undatedDay = QDate::currentDate();
        // Packet lines between two checkpoints.
        int checkpointEvery = 8192;
    };
    // Bytes read so far and the file's size; called every few thousand lines.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // Where reading goes on after a seek: a LogReader on the log at offset, with timeline,
    // reads the line after the last packet line entered and places it as a read from the start
    // would. packets: the packet lines entered so far.
    struct Resume
    {
        qint64 offset = 0;
        LogTimeline timeline;
        qint64 packets = 0;
    };

    // Reads the log at path from its start, entering it into a model of its own; cancel, when
    // set, stops it (Cancelled). The index holds what was read only when Built.
    Status build(const QString &path, const Options &options, const Progress &progress = {},
                 const std::atomic_bool *cancel = nullptr);
    // Why the file could not be read (Unreadable).
    QString errorString() const { return m_error; }

    qint64 packetCount() const { return qint64(m_positions.size()); }
    // Place on the log's timeline (milliseconds, see LogLine) and byte offset of packet line i;
    // -1 for a line without a valid time ahead of the first that has one.
    qint64 position(qint64 i) const { return m_positions[size_t(i)]; }
    qint64 offset(qint64 i) const { return m_offsets[size_t(i)]; }
    // The first and last place on the timeline, and the span between them.
    qint64 startPosition() const { return m_start; }
    qint64 endPosition() const { return m_end; }
    qint64 span() const { return m_end - m_start; }
    // The first and last logged date and time.
    QDateTime firstStamp() const { return m_firstStamp; }
    QDateTime lastStamp() const { return m_lastStamp; }
    // Packet lines placed at or before position.
    qint64 packetsUpTo(qint64 position) const;

    int checkpointCount() const { return int(m_checkpoints.size()); }
    // Memory the checkpoints hold, in bytes: the records, the nodes' marks and the journal of
    // samples; the date-and-time data that stamps share with one another is not counted.
    qint64 checkpointBytes() const;

    // Puts model (and history, when given) back to the last checkpoint that lies at or before
    // position. Restore the history of the model it follows.
    Resume restoreBefore(qint64 position, NetworkModel &model, NodeHistory *history) const;
    // Reads log from `from` on and enters every packet line placed at or before position, as a
    // playback enters it (ping responses set the profile, reports are aged on the timeline),
    // without raising anything but the model's events.
    Resume replayUpTo(QIODevice *log, const Resume &from, qint64 position,
                      NetworkModel &model) const;
    // Both: the network and histories as they stood once every packet line placed at or before
    // position had been entered; log is the indexed file.
    Resume seek(QIODevice *log, qint64 position, NetworkModel &model, NodeHistory *history) const;

private:
    struct Checkpoint
    {
        Resume resume;
        NetworkModel::Checkpoint model;
        NodeHistory::Checkpoint history;
    };

    Status read(QIODevice *log, const Options &options, const Progress &progress,
                const std::atomic_bool *cancel);

    std::vector<qint64> m_positions;
    std::vector<qint64> m_offsets;
    std::vector<Checkpoint> m_checkpoints;
    NodeHistory::Journal m_journal;
    qint64 m_start = 0;
    qint64 m_end = 0;
    QDateTime m_firstStamp;
    QDateTime m_lastStamp;
    QString m_error;
};
