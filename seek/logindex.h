#pragma once

#include "dongle/logline.h"
#include "inspect/nodehistory.h"
#include "network/networkmodel.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class NetworkLedger;
class QFile;
class QIODevice;

// What a seek in a packet log needs: checkpoints of the network model, the nodes' counts and
// the ledger, at most a bounded number of them whatever the log's span, each with where reading
// goes on after it. A seek restores the last checkpoint at or before the wanted place and enters
// only the packet lines from there to it. The checkpoints wait in a cache file, one read per
// seek, so a month of logs holds only their directory in memory; the next build of the same log
// (same cache key) loads that file instead of reading the log.
//
//   LogIndex index;                                          // worker thread
//   index.build(open, cacheKey, options, progress, &cancelled);  // then hand it to the GUI thread
//   LogIndex::Resume at = index.seek(log, position, model, &history);  // log: the same stream
//   log->seek(at.offset); LogReader reader(log, at.timeline);  // plays on from there
//
// Built on one thread, then read-only: the seeks may run on any one thread at a time.
class LogIndex
{
public:
    enum class Status { Built, Cancelled, Unreadable, NoPacketLine };

    // Checkpoints kept at most: a seek then enters at most a 768th of a log, 56,000 lines of a
    // month of a 1000-node network reporting each minute, and a month's index stays a few
    // hundred kilobytes of memory.
    static constexpr int MaxCheckpoints = 1024;

    struct Options
    {
        // The profile the program saw last: a log without a ping response is read under it,
        // as a playback reads it (0: none seen, tree addressing).
        quint16 sharedProfile = 0;
        // The day of packet lines that no date comment or start line dates.
        QDate undatedDay = QDate::currentDate();
        // Packet lines between two checkpoints at least; a long log spaces them further.
        int checkpointEvery = 8192;
        int maxCheckpoints = MaxCheckpoints;
        // Where built indexes are kept, the 16 used last; empty: none kept, the checkpoints
        // are held in memory.
        QString cacheFolder = defaultCacheFolder();
    };
    static QString defaultCacheFolder();
    // Bytes read so far and the log's size; called every few thousand lines.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    // Opens the log for reading from its start; a device that is not open says why.
    using Opener = std::function<std::unique_ptr<QIODevice>()>;

    // Where reading goes on after a seek: a LogReader on the log at offset, with timeline,
    // reads the first line the seek did not enter and places it as a read from the start
    // would. packets: the packet lines entered.
    struct Resume
    {
        qint64 offset = 0;
        LogTimeline timeline;
        qint64 packets = 0;
    };

    // Loads the index kept for cacheKey (what tells this log apart: its files' paths, sizes
    // and modification times) or, without one, reads the log from its start, entering it into
    // a model of its own, and keeps what it built for the next time. cancel, when set, stops it
    // (Cancelled). The index holds what was read only when Built.
    Status build(const Opener &open, const QString &cacheKey, const Options &options,
                 const Progress &progress = {}, const std::atomic_bool *cancel = nullptr);
    // The same for one file, its key made of its path, size and modification time.
    Status build(const QString &path, const Options &options, const Progress &progress = {},
                 const std::atomic_bool *cancel = nullptr);
    static QString fileCacheKey(const QString &path);
    static Opener fileOpener(const QString &path);
    // Why the log could not be read (Unreadable).
    QString errorString() const { return m_error; }
    // The last build loaded a kept index without reading the log.
    bool loadedFromCache() const { return m_loadedFromCache; }
    // The file that holds the checkpoints; empty while they are held in memory.
    QString cacheFile() const { return m_cacheFile; }

    qint64 packetCount() const { return m_packets; }
    // The first and last place on the timeline (milliseconds, see LogLine), and the span
    // between them.
    qint64 startPosition() const { return m_start; }
    qint64 endPosition() const { return m_end; }
    qint64 span() const { return m_end - m_start; }
    // The first and last logged date and time.
    QDateTime firstStamp() const { return m_firstStamp; }
    QDateTime lastStamp() const { return m_lastStamp; }

    int checkpointCount() const { return int(m_directory.size()); }
    // Packet lines between the last two checkpoints: the most a seek enters.
    qint64 checkpointSpacing() const { return m_spacing; }
    // Memory the index holds, in bytes: the directory, and the checkpoints while no file
    // holds them.
    qint64 memoryBytes() const;

    // Puts model (and history and ledger, when given: those that follow model) back to the
    // last checkpoint whose packet lines all lie at or before position.
    Resume restoreBefore(qint64 position, NetworkModel &model, NodeHistory *history,
                         NetworkLedger *ledger = nullptr) const;
    // The same for the last checkpoint whose packet lines are all stamped at or before moment
    // (or not validly stamped).
    Resume restoreBeforeStamp(const QDateTime &moment, NetworkModel &model, NodeHistory *history,
                              NetworkLedger *ledger = nullptr) const;
    // Reads log from `from` on and enters every packet line placed at or before position, as a
    // playback enters it (ping responses set the profile, reports are aged on the timeline),
    // without raising anything but the model's events.
    Resume replayUpTo(QIODevice *log, const Resume &from, qint64 position,
                      NetworkModel &model) const;
    // Both: the network, histories and ledger as they stood once every packet line placed at
    // or before position had been entered. log: the indexed stream, open for reading.
    Resume seek(QIODevice *log, qint64 position, NetworkModel &model, NodeHistory *history,
                NetworkLedger *ledger = nullptr) const;
    // The same as they stood when the log reached moment, as a LogReplay stopping there leaves
    // them: every packet line entered up to the first whose valid stamp is later than moment
    // (a line without a valid stamp stops nothing).
    Resume seekToStamp(QIODevice *log, const QDateTime &moment, NetworkModel &model,
                       NodeHistory *history, NetworkLedger *ledger = nullptr) const;

    LogIndex();
    ~LogIndex();
    LogIndex(LogIndex &&) noexcept;
    LogIndex &operator=(LogIndex &&) noexcept;

private:
    // One checkpoint in the directory: where reading goes on after it, the timeline place of
    // the last packet entered before it (the lowest value for none) and the largest valid stamp
    // entered before it (ms since the epoch, -1 for none), and where its bytes lie in the
    // cache file.
    struct Entry
    {
        Resume resume;
        qint64 lastPosition = 0;
        qint64 maxStampMs = -1;
        qint64 fileOffset = 0;
        qint64 length = 0;
        quint32 checksum = 0;
    };
    class Writer;

    Status read(QIODevice *log, const Options &options, Writer &writer, const Progress &progress,
                const std::atomic_bool *cancel);
    Status buildFrom(QIODevice *log, const QString &cacheKey, const Options &options,
                     const Progress &progress, const std::atomic_bool *cancel);
    bool load(const QString &fileName, const QByteArray &keyHash, const Progress &progress);
    QByteArray footer() const;
    QByteArray checkpointBytes(size_t index) const;
    Resume restore(size_t index, NetworkModel &model, NodeHistory *history,
                   NetworkLedger *ledger) const;

    std::vector<Entry> m_directory;
    // The checkpoints' bytes while no file holds them.
    std::vector<QByteArray> m_held;
    // The first checkpoint's, always: a seek goes on from the log's start rather than trust a
    // checkpoint that does not read back.
    QByteArray m_first;
    std::unique_ptr<QFile> m_file;
    QString m_cacheFile;
    bool m_loadedFromCache = false;
    qint64 m_spacing = 0;
    qint64 m_packets = 0;
    qint64 m_logBytes = 0;
    qint64 m_start = 0;
    qint64 m_end = 0;
    QDateTime m_firstStamp;
    QDateTime m_lastStamp;
    QString m_error;
};
