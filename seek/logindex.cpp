#include "logindex.h"

#include "checkpointcodec.h"
#include "networkledger.h"

#include "dongle/logprofilescan.h"
#include "dongle/packetdispatcher.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <zlib.h>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcSeek, "kelvaro.seek", QtInfoMsg)

namespace {
// Lines read between two looks at the cancel flag and two progress reports.
constexpr qint64 LinesPerProgress = 4096;
// Packet lines read before the log's length in lines is estimated from its size.
constexpr qint64 LinesBeforeEstimate = 65536;
// Index files kept in the cache folder; the ones used longest ago go first.
constexpr int MaxCacheFiles = 16;

// A cache file: the header, the checkpoints' bytes as they were taken, the footer (the index's
// summary and directory), the trailer (where the footer lies, its checksum). Any other version
// is rebuilt.
constexpr quint32 FileMagic = 0x4b4c5849;
constexpr quint32 FormatVersion = 3;
constexpr qint64 KeyHashBytes = 32;
constexpr qint64 HeaderBytes = 8 + KeyHashBytes;
constexpr qint64 TrailerBytes = 24;
// Bounds on what a cache file may claim, well past what a build writes.
constexpr qint64 MaxFooterBytes = 64 << 20;
constexpr qint64 MaxCheckpointBytes = 256 << 20;
constexpr quint32 MaxDirectoryEntries = 1u << 20;
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

quint32 checksum(QByteArrayView bytes)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), uInt(bytes.size())));
}

// Everything that makes two builds differ: the log (its key) and the options that change what
// is read from it.
QByteArray keyHash(const QString &cacheKey, const LogIndex::Options &options)
{
    QByteArray identity;
    QDataStream out(&identity, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << FormatVersion << cacheKey << options.sharedProfile << options.undatedDay
        << qint32(options.checkpointEvery) << qint32(options.maxCheckpoints);
    return QCryptographicHash::hash(identity, QCryptographicHash::Sha256);
}

QString cachePath(const QString &folder, const QString &cacheKey, const QByteArray &hash)
{
    if (folder.isEmpty() || cacheKey.isEmpty())
        return {};
    return QDir(folder).filePath(QString::fromLatin1(hash.toHex().left(32)) + ".index");
}

// Leaves the folder's newest index files, and the partly written ones of builds running now.
void pruneCacheFolder(const QString &folder)
{
    const QFileInfoList files
        = QDir(folder).entryInfoList({QStringLiteral("*.index*")}, QDir::Files, QDir::Time);
    for (qsizetype i = MaxCacheFiles; i < files.size(); ++i)
        QFile::remove(files.at(i).absoluteFilePath());
}

void writeResume(QDataStream &out, const LogIndex::Resume &resume)
{
    out << resume.offset << resume.timeline << resume.packets;
}

void readResume(QDataStream &in, LogIndex::Resume &resume)
{
    in >> resume.offset >> resume.timeline >> resume.packets;
}

// Reads log from `from` on and enters packet lines while enters(line) holds; the resume points
// at the first packet line it refused, or at the end.
template<typename Enters>
LogIndex::Resume replayWhile(QIODevice *log, const LogIndex::Resume &from, NetworkModel &model,
                             Enters enters)
{
    LogIndex::Resume at = from;
    if (!log->seek(from.offset))
        return at;
    LogReader reader(log, from.timeline);
    // Every checkpoint holds the profile the build settled ahead of the first packet.
    PacketDispatcher dispatcher(&model);
    dispatcher.beginPlayback();
    LogLine line;
    for (;;) {
        const qint64 offset = reader.nextOffset();
        const LogTimeline timeline = reader.timeline();
        if (!reader.next(line))
            break;
        if (line.kind != LogLineKind::Packet)
            continue;
        if (!enters(line)) {
            at.offset = offset;
            at.timeline = timeline;
            return at;
        }
        ++at.packets;
        dispatcher.dispatch(line.packet, line.stamp(), line.awake);
    }
    at.offset = reader.nextOffset();
    at.timeline = reader.timeline();
    return at;
}
} // namespace

// Where a build puts its checkpoints as it takes them: a cache file written aside and put in
// place once whole, or memory when there is no cache file. The build's thread.
class LogIndex::Writer
{
public:
    Writer(LogIndex &index, const QString &fileName, const QByteArray &hash)
        : m_index(index)
    {
        if (fileName.isEmpty() || !QDir().mkpath(QFileInfo(fileName).absolutePath()))
            return;
        auto file = std::make_unique<QSaveFile>(fileName);
        if (!file->open(QIODevice::WriteOnly)) {
            qCInfo(lcSeek) << "seek index held in memory:" << file->errorString();
            return;
        }
        QDataStream out(file.get());
        out << FileMagic << FormatVersion;
        out.writeRawData(hash.constData(), int(hash.size()));
        m_file = std::move(file);
    }

    bool toFile() const { return m_file != nullptr; }

    void add(Entry entry, const QByteArray &bytes)
    {
        if (m_index.m_directory.empty())
            m_index.m_first = bytes;
        entry.length = bytes.size();
        entry.checksum = checksum(bytes);
        if (m_file) {
            entry.fileOffset = m_file->pos();
            m_file->write(bytes);
        } else {
            entry.fileOffset = -1;
            m_index.m_held.push_back(bytes);
        }
        m_index.m_directory.push_back(entry);
    }

    // Keeps every other checkpoint, the first among them. The bytes of those dropped stay in
    // the file: with the spacing doubled each time, they add less than the file holds.
    void thin()
    {
        const auto keepEveryOther = [](auto &list) {
            size_t kept = 0;
            for (size_t i = 0; i < list.size(); i += 2)
                list[kept++] = std::move(list[i]);
            list.resize(kept);
        };
        keepEveryOther(m_index.m_directory);
        if (!m_index.m_held.empty())
            keepEveryOther(m_index.m_held);
    }

    // Writes the directory after the checkpoints and puts the file in place.
    bool finish(const QByteArray &footer)
    {
        const qint64 footerOffset = m_file->pos();
        m_file->write(footer);
        QDataStream out(m_file.get());
        out << footerOffset << qint64(footer.size()) << checksum(footer) << FileMagic;
        return m_file->commit();
    }

private:
    LogIndex &m_index;
    std::unique_ptr<QSaveFile> m_file;
};

LogIndex::LogIndex() = default;
LogIndex::~LogIndex() = default;
LogIndex::LogIndex(LogIndex &&) noexcept = default;
LogIndex &LogIndex::operator=(LogIndex &&) noexcept = default;

QString LogIndex::defaultCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/log-index");
}

QString LogIndex::fileCacheKey(const QString &path)
{
    const QFileInfo info(path);
    return QStringLiteral("%1\n%2\n%3")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

LogIndex::Opener LogIndex::fileOpener(const QString &path)
{
    return [path]() -> std::unique_ptr<QIODevice> {
        auto file = std::make_unique<QFile>(path);
        // A device that is not open tells why.
        (void)file->open(QIODevice::ReadOnly);
        return file;
    };
}

LogIndex::Status LogIndex::build(const QString &path, const Options &options,
                                 const Progress &progress, const std::atomic_bool *cancel)
{
    return build(fileOpener(path), fileCacheKey(path), options, progress, cancel);
}

LogIndex::Status LogIndex::build(const Opener &open, const QString &cacheKey,
                                 const Options &options, const Progress &progress,
                                 const std::atomic_bool *cancel)
{
    const QByteArray hash = keyHash(cacheKey, options);
    const QString fileName = cachePath(options.cacheFolder, cacheKey, hash);
    if (!fileName.isEmpty() && QFile::exists(fileName)) {
        LogIndex loaded;
        if (loaded.load(fileName, hash, progress)) {
            *this = std::move(loaded);
            return Status::Built;
        }
        qCInfo(lcSeek) << "seek index rebuilt: the kept one does not read back" << fileName;
    }

    const std::unique_ptr<QIODevice> log = open ? open() : nullptr;
    if (!log || !log->isOpen() || !log->isReadable()) {
        m_error = log ? log->errorString() : QString();
        return Status::Unreadable;
    }
    LogIndex built;
    Status status = Status::Built;
    {
        Writer writer(built, fileName, hash);
        status = built.read(log.get(), options, writer, progress, cancel);
        if (status != Status::Built)
            return status;
        if (writer.toFile()) {
            auto file = std::make_unique<QFile>(fileName);
            if (writer.finish(built.footer()) && file->open(QIODevice::ReadOnly)) {
                built.m_file = std::move(file);
                built.m_cacheFile = fileName;
                pruneCacheFolder(options.cacheFolder);
            } else {
                qCInfo(lcSeek) << "seek index held in memory: cannot write" << fileName;
                built = LogIndex();
            }
        }
    }
    if (built.m_directory.empty()) {
        // The file went wrong after its checkpoints were written: read again into memory.
        if (!log->seek(0))
            return Status::Unreadable;
        Writer memory(built, QString(), hash);
        status = built.read(log.get(), options, memory, progress, cancel);
        if (status != Status::Built)
            return status;
    }
    *this = std::move(built);
    return Status::Built;
}

LogIndex::Status LogIndex::read(QIODevice *log, const Options &options, Writer &writer,
                                const Progress &progress, const std::atomic_bool *cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    const qint64 total = log->size();
    m_logBytes = total;
    m_spacing = std::max(1, options.checkpointEvery);
    const auto cap = size_t(std::max(2, options.maxCheckpoints));

    LogProfileScan prelude;
    prelude.takeAll(log, [&] { return !cancelled(); });
    if (cancelled())
        return Status::Cancelled;
    log->seek(0);

    NetworkModel model;
    NodeHistory history(&model);
    NetworkLedger ledger(&model);
    if (options.sharedProfile != 0)
        model.setProfile(options.sharedProfile);
    PacketDispatcher dispatcher(&model);
    dispatcher.beginPlayback(prelude);
    // What a playback does at its first packet line, done once ahead so that every checkpoint
    // holds it.
    dispatcher.settleProfile();

    LogReader reader(log, options.undatedDay);
    qint64 lastPosition = std::numeric_limits<qint64>::min();
    qint64 maxStampMs = -1;
    const auto takeCheckpoint = [&] {
        Entry entry;
        entry.resume = {reader.nextOffset(), reader.timeline(), m_packets};
        entry.lastPosition = lastPosition;
        entry.maxStampMs = maxStampMs;
        writer.add(entry,
                   StoredCheckpoint::encode(model.checkpoint(), history.checkpoint(),
                                            ledger.entries(), ledger.lastStampMs()));
        if (m_directory.size() > cap) {
            writer.thin();
            m_spacing *= 2;
        }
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
        ++m_packets;
        lastPosition = line.timeline;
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
            maxStampMs = std::max(maxStampMs, stamp.toMSecsSinceEpoch());
        }
        dispatcher.dispatch(line.packet, stamp, line.awake);

        if (m_packets == LinesBeforeEstimate && total > reader.nextOffset()) {
            // Spaced for a quarter more checkpoints than the cap allows: later lines may be
            // shorter than the first ones, and thinning halves the checkpoints the log gets.
            const double estimatedLines = double(total) * double(m_packets)
                / double(std::max<qint64>(1, reader.nextOffset()));
            const auto target = qint64(cap - cap / 4);
            m_spacing = std::max(m_spacing, qint64(estimatedLines) / target + 1);
        }
        if (m_packets - m_directory.back().resume.packets >= m_spacing)
            takeCheckpoint();
    }
    if (m_packets == 0)
        return Status::NoPacketLine;
    if (progress)
        progress(total, total);
    return Status::Built;
}

QByteArray LogIndex::footer() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << m_packets << m_logBytes << m_start << m_end << m_firstStamp << m_lastStamp << m_spacing
        << quint32(m_directory.size());
    for (const Entry &entry : m_directory) {
        writeResume(out, entry.resume);
        out << entry.lastPosition << entry.maxStampMs << entry.fileOffset << entry.length
            << entry.checksum;
    }
    return bytes;
}

bool LogIndex::load(const QString &fileName, const QByteArray &hash, const Progress &progress)
{
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file->size();
    if (size < HeaderBytes + TrailerBytes)
        return false;

    const QByteArray header = file->read(HeaderBytes);
    quint32 magic = 0;
    quint32 version = 0;
    QDataStream headerIn(header);
    headerIn >> magic >> version;
    if (header.size() != HeaderBytes || magic != FileMagic || version != FormatVersion
        || header.mid(8) != hash)
        return false;

    if (!file->seek(size - TrailerBytes))
        return false;
    const QByteArray trailer = file->read(TrailerBytes);
    QDataStream trailerIn(trailer);
    qint64 footerOffset = 0;
    qint64 footerLength = 0;
    quint32 footerChecksum = 0;
    trailerIn >> footerOffset >> footerLength >> footerChecksum >> magic;
    if (trailerIn.status() != QDataStream::Ok || magic != FileMagic || footerLength <= 0
        || footerLength > MaxFooterBytes || footerOffset < HeaderBytes
        || footerOffset + footerLength != size - TrailerBytes || !file->seek(footerOffset))
        return false;
    const QByteArray footerBytes = file->read(footerLength);
    if (footerBytes.size() != footerLength || checksum(footerBytes) != footerChecksum)
        return false;

    QDataStream in(footerBytes);
    in.setVersion(StreamVersion);
    quint32 count = 0;
    in >> m_packets >> m_logBytes >> m_start >> m_end >> m_firstStamp >> m_lastStamp >> m_spacing
        >> count;
    if (in.status() != QDataStream::Ok || count == 0 || count > MaxDirectoryEntries)
        return false;
    m_directory.resize(count);
    for (Entry &entry : m_directory) {
        readResume(in, entry.resume);
        in >> entry.lastPosition >> entry.maxStampMs >> entry.fileOffset >> entry.length
            >> entry.checksum;
        if (in.status() != QDataStream::Ok || entry.fileOffset < HeaderBytes || entry.length <= 0
            || entry.length > MaxCheckpointBytes || entry.fileOffset > footerOffset - entry.length)
            return false;
    }
    if (!in.atEnd())
        return false;

    // Every checkpoint read back once: a file changed anywhere is rebuilt, not found out by
    // the seek that needs the changed part.
    m_file = std::move(file);
    for (size_t i = 0; i < m_directory.size(); ++i) {
        const QByteArray bytes = checkpointBytes(i);
        if (bytes.isEmpty())
            return false;
        if (i == 0)
            m_first = bytes;
    }
    if (!StoredCheckpoint::decode(m_first))
        return false;
    // The file used last is the one kept longest.
    m_file->setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    m_cacheFile = fileName;
    m_loadedFromCache = true;
    if (progress)
        progress(m_logBytes, m_logBytes);
    return true;
}

QByteArray LogIndex::checkpointBytes(size_t index) const
{
    const Entry &entry = m_directory[index];
    if (!m_file)
        return m_held[index];
    if (!m_file->seek(entry.fileOffset))
        return {};
    const QByteArray bytes = m_file->read(entry.length);
    if (bytes.size() != entry.length || checksum(bytes) != entry.checksum)
        return {};
    return bytes;
}

qint64 LogIndex::memoryBytes() const
{
    qint64 total = qint64(m_directory.capacity() * sizeof(Entry)) + m_first.capacity();
    for (const QByteArray &bytes : m_held)
        total += qint64(sizeof(QByteArray)) + bytes.capacity();
    return total;
}

LogIndex::Resume LogIndex::restore(size_t index, NetworkModel &model, NodeHistory *history,
                                   NetworkLedger *ledger) const
{
    if (m_directory.empty())
        return Resume();
    std::optional<StoredCheckpoint> stored = StoredCheckpoint::decode(checkpointBytes(index));
    if (!stored) {
        qCWarning(lcSeek) << "checkpoint" << index << "of" << m_cacheFile
                          << "does not read back; the seek goes on from the log's start";
        index = 0;
        stored = StoredCheckpoint::decode(m_first);
        if (!stored)
            return Resume();
    }
    model.restore(stored->model);
    if (history)
        history->restore(stored->history);
    if (ledger)
        ledger->restore(stored->ledger, stored->ledgerStampMs);
    return m_directory[index].resume;
}

LogIndex::Resume LogIndex::restoreBefore(qint64 position, NetworkModel &model, NodeHistory *history,
                                         NetworkLedger *ledger) const
{
    // The timeline never goes back: every packet line before such a checkpoint lies at or
    // before position. The first one lies before every packet line.
    const auto after = std::partition_point(
        m_directory.cbegin(), m_directory.cend(),
        [position](const Entry &entry) { return entry.lastPosition <= position; });
    const auto index = size_t(std::max<qptrdiff>(0, after - m_directory.cbegin() - 1));
    return restore(index, model, history, ledger);
}

LogIndex::Resume LogIndex::replayUpTo(QIODevice *log, const Resume &from, qint64 position,
                                      NetworkModel &model) const
{
    return replayWhile(log, from, model,
                       [position](const LogLine &line) { return line.timeline <= position; });
}

LogIndex::Resume LogIndex::seek(QIODevice *log, qint64 position, NetworkModel &model,
                                NodeHistory *history, NetworkLedger *ledger) const
{
    model.beginRestore();
    const Resume resume
        = replayUpTo(log, restoreBefore(position, model, history, ledger), position, model);
    model.endRestore();
    return resume;
}

namespace {
qint64 millisecondsOf(const QDateTime &moment)
{
    return moment.isValid() ? moment.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
}
} // namespace

LogIndex::Resume LogIndex::restoreBeforeStamp(const QDateTime &moment, NetworkModel &model,
                                              NodeHistory *history, NetworkLedger *ledger) const
{
    const qint64 momentMs = millisecondsOf(moment);
    // Stamps may go back (a clock step), their largest never does: no packet line before such
    // a checkpoint is stamped later than moment.
    const auto after = std::partition_point(
        m_directory.cbegin(), m_directory.cend(), [momentMs](const Entry &entry) {
            return entry.maxStampMs == -1 || entry.maxStampMs <= momentMs;
        });
    const auto index = size_t(std::max<qptrdiff>(0, after - m_directory.cbegin() - 1));
    return restore(index, model, history, ledger);
}

LogIndex::Resume LogIndex::seekToStamp(QIODevice *log, const QDateTime &moment, NetworkModel &model,
                                       NodeHistory *history, NetworkLedger *ledger) const
{
    const qint64 momentMs = millisecondsOf(moment);
    model.beginRestore();
    const Resume from = restoreBeforeStamp(moment, model, history, ledger);
    const Resume resume = replayWhile(log, from, model, [momentMs](const LogLine &line) {
        const QDateTime stamp = line.stamp();
        return !stamp.isValid() || stamp.toMSecsSinceEpoch() <= momentMs;
    });
    model.endRestore();
    return resume;
}
