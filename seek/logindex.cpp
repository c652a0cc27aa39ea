#include "logindex.h"

#include "dongle/logprofilescan.h"
#include "dongle/packetdispatcher.h"

#include <QFile>

#include <algorithm>

namespace {
// Lines read between two looks at the cancel flag and two progress reports.
constexpr qint64 LinesPerProgress = 4096;
} // namespace

LogIndex::Status LogIndex::build(const QString &path, const Options &options,
                                 const Progress &progress, const std::atomic_bool *cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return Status::Unreadable;
    }
    LogIndex built;
    const Status status = built.read(&file, options, progress, cancel);
    if (status == Status::Built)
        *this = std::move(built);
    return status;
}

LogIndex::Status LogIndex::read(QIODevice *log, const Options &options, const Progress &progress,
                                const std::atomic_bool *cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    const qint64 total = log->size();
    const qint64 every = std::max(1, options.checkpointEvery);

    LogProfileScan prelude;
    prelude.takeAll(log, [&] { return !cancelled(); });
    if (cancelled())
        return Status::Cancelled;
    log->seek(0);

    NetworkModel model;
    NodeHistory history(&model);
    if (options.sharedProfile != 0)
        model.setProfile(options.sharedProfile);
    PacketDispatcher dispatcher(&model);
    dispatcher.beginPlayback(prelude);
    // What a playback does at its first packet line, done once ahead so that every checkpoint
    // holds it.
    dispatcher.settleProfile();

    LogReader reader(log, options.undatedDay);
    const auto takeCheckpoint = [&] {
        m_checkpoints.push_back({{reader.nextOffset(), reader.timeline(), packetCount()},
                                 model.checkpoint(),
                                 history.checkpoint(m_journal)});
    };
    takeCheckpoint();

    LogLine line;
    qint64 lines = 0;
    bool placed = false;
    while (reader.next(line)) {
        if (++lines % LinesPerProgress == 0) {
            if (cancelled())
                return Status::Cancelled;
            if (progress)
                progress(reader.nextOffset(), total);
        }
        if (line.kind != LogLineKind::Packet)
            continue;
        m_positions.push_back(line.timeline);
        m_offsets.push_back(reader.lineOffset());
        if (line.timeline >= 0) {
            if (!placed)
                m_start = line.timeline;
            placed = true;
            m_end = line.timeline;
        }
        const QDateTime stamp = line.stamp();
        if (stamp.isValid()) {
            if (!m_firstStamp.isValid())
                m_firstStamp = stamp;
            m_lastStamp = stamp;
        }
        dispatcher.dispatch(line.packet, stamp, line.awake);
        if (packetCount() % every == 0)
            takeCheckpoint();
    }
    if (m_positions.empty())
        return Status::NoPacketLine;
    if (progress)
        progress(total, total);
    return Status::Built;
}

qint64 LogIndex::packetsUpTo(qint64 position) const
{
    return std::upper_bound(m_positions.cbegin(), m_positions.cend(), position)
        - m_positions.cbegin();
}

qint64 LogIndex::checkpointBytes() const
{
    qint64 total = m_journal.bytes();
    for (const Checkpoint &checkpoint : m_checkpoints) {
        const NodeTable::Snapshot &table = checkpoint.model.table;
        // A record on the heap: its size and the allocator's word before it, rounded to 16.
        const auto recordBytes = qint64((sizeof(NodeRecord) + 8 + 15) / 16 * 16);
        total += qint64(sizeof(Checkpoint)) + qint64(table.records.size()) * recordBytes
            + qint64(table.records.capacity() * sizeof(table.records.front()))
            + qint64(table.depthRank.size()) * 32
            + qint64(checkpoint.history.nodes.capacity() * sizeof(NodeHistory::NodeMark));
    }
    return total;
}

LogIndex::Resume LogIndex::restoreBefore(qint64 position, NetworkModel &model,
                                         NodeHistory *history) const
{
    if (m_checkpoints.empty())
        return Resume();
    const qint64 wanted = packetsUpTo(position);
    const auto after = std::upper_bound(m_checkpoints.cbegin(), m_checkpoints.cend(), wanted,
                                        [](qint64 packets, const Checkpoint &checkpoint) {
                                            return packets < checkpoint.resume.packets;
                                        });
    // The first checkpoint lies before every packet line.
    const Checkpoint &checkpoint = *std::prev(after);
    model.restore(checkpoint.model);
    if (history)
        history->restore(checkpoint.history, m_journal);
    return checkpoint.resume;
}

LogIndex::Resume LogIndex::replayUpTo(QIODevice *log, const Resume &from, qint64 position,
                                      NetworkModel &model) const
{
    const qint64 wanted = packetsUpTo(position);
    Resume at = from;
    if (at.packets >= wanted || !log->seek(from.offset))
        return at;
    LogReader reader(log, from.timeline);
    // Every checkpoint holds the profile the build settled ahead of the first packet.
    PacketDispatcher dispatcher(&model);
    dispatcher.beginPlayback();
    LogLine line;
    while (at.packets < wanted && reader.next(line)) {
        if (line.kind != LogLineKind::Packet)
            continue;
        ++at.packets;
        dispatcher.dispatch(line.packet, line.stamp(), line.awake);
    }
    at.offset = reader.nextOffset();
    at.timeline = reader.timeline();
    return at;
}

LogIndex::Resume LogIndex::seek(QIODevice *log, qint64 position, NetworkModel &model,
                                NodeHistory *history) const
{
    model.beginRestore();
    const Resume resume = replayUpTo(log, restoreBefore(position, model, history), position, model);
    model.endRestore();
    return resume;
}
