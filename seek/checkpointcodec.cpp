/*
 * Packs one checkpoint into compressed bytes and reads it back. encode() writes the table, rules,
 * clock, history and ledger one after another without tags, and decode() reads them in exactly
 * that order, so a field added, moved or resized has to change on both sides. The index files of
 * logindex.cpp keep these bytes, so such a change also needs a new FormatVersion there, or files
 * with the old layout would still be opened. decode() bounds each count before allocating by it
 * and returns nothing unless the whole stream reads back.
 */
#include "checkpointcodec.h"

#include <QDataStream>
#include <QIODevice>

namespace {
// The stream's own layout of dates and strings, fixed so that a later Qt reads what this one
// wrote.
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;
// More than a network of 16-bit addresses can hold, even with every address standing twice.
constexpr quint32 MaxItems = 1u << 18;
// A checkpoint of the largest network unpacks to a few tens of megabytes at most.
constexpr quint32 MaxUnpackedBytes = 256u << 20;

// The casts fix these fields at four bytes whatever type the record gives them; the others go out
// at their own width.
void write(QDataStream &out, const NodeRecord &record)
{
    out << qint32(record.depth) << qint32(record.parentAddress) << qint32(record.shortAddress)
        << qint32(record.nodeType) << qint32(record.sinkState) << record.temperature
        << record.voltage << qint32(record.posX) << qint32(record.posY) << qint32(record.change)
        << record.lastSeen << record.noSensorData << record.reportedParent << record.heardAt
        << record.lost << record.sequence;
}

// Two fields of the same width swapped against write() would read without an error, into the wrong
// places. Running out of bytes shows only in the stream's status, which the caller checks.
void read(QDataStream &in, NodeRecord &record)
{
    in >> record.depth >> record.parentAddress >> record.shortAddress >> record.nodeType
        >> record.sinkState >> record.temperature >> record.voltage >> record.posX >> record.posY
        >> record.change >> record.lastSeen >> record.noSensorData >> record.reportedParent
        >> record.heardAt >> record.lost >> record.sequence;
}

// A count read back, refused past what any real checkpoint holds.
bool readCount(QDataStream &in, quint32 &count)
{
    in >> count;
    // The limit is 262144, twice the 131072 that all 65536 addresses standing twice come to.
    // Callers reserve or resize by the count, so a damaged one has to stop here.
    return in.status() == QDataStream::Ok && count <= MaxItems;
}
} // namespace

QByteArray StoredCheckpoint::encode(const NetworkModel::Checkpoint &model,
                                    const NodeHistory::Checkpoint &history,
                                    const NetworkLedger::Entries &ledger, qint64 ledgerStampMs)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);

    const NodeTable::Snapshot &table = model.table;
    out << quint32(table.records.size());
    for (const auto &record : table.records)
        write(out, *record);
    out << table.profile.code << table.profile.shortName << table.profile.windowTitle
        << table.profile.helpFile;
    out << quint32(table.depthRank.size());
    for (auto it = table.depthRank.cbegin(); it != table.depthRank.cend(); ++it)
        out << qint32(it.key()) << it.value();
    out << table.nextRank << table.nextSequence << table.frontSequence;
    // No count goes ahead of the rules: both sides rely on the array having the same length.
    for (const PlacementRules &rules : model.rules)
        out << rules.treeAddressing << rules.keepRouterFields;
    out << model.loggedClock << qint32(model.clockFeed);

    out << quint32(history.nodes.size());
    for (const NodeHistory::NodeMark &mark : history.nodes) {
        out << mark.address << mark.firstReport << mark.lastReport << mark.reports
            << mark.parentChangeCount;
    }

    out << quint32(ledger.size());
    for (auto it = ledger.cbegin(); it != ledger.cend(); ++it) {
        const NetworkLedger::Entry &entry = it.value();
        out << it.key() << entry.parentChanges << entry.joinedMs << entry.goneMs
            << entry.parentChangedMs << entry.previousParent;
    }
    out << ledgerStampMs;
    // The records of one moment repeat most of their bytes; packed, a month of checkpoints
    // takes a quarter of the disk and of the reading.
    return qCompress(bytes, 1);
}

std::optional<StoredCheckpoint> StoredCheckpoint::decode(QByteArrayView packed)
{
    // qCompress leads with the unpacked size, big-endian: bound it before unpacking.
    if (packed.size() < 4)
        return std::nullopt;
    // Read as unsigned: a plain char may be signed, and a byte from 0x80 up would then fill the
    // higher bits. The bytes 00 02 00 10 give 131088.
    const auto *size = reinterpret_cast<const uchar *>(packed.data());
    const quint32 unpackedSize
        = quint32(size[0]) << 24 | quint32(size[1]) << 16 | quint32(size[2]) << 8 | size[3];
    if (unpackedSize > MaxUnpackedBytes)
        return std::nullopt;
    const QByteArray bytes
        = qUncompress(reinterpret_cast<const uchar *>(packed.data()), packed.size());
    // A failed unpacking gives an empty array, which differs from any size but 0; with 0 the first
    // readCount() refuses the empty stream.
    if (bytes.size() != qsizetype(unpackedSize))
        return std::nullopt;

    QDataStream in(bytes);
    in.setVersion(StreamVersion);
    StoredCheckpoint stored;
    NodeTable::Snapshot &table = stored.model.table;
    quint32 count = 0;
    if (!readCount(in, count))
        return std::nullopt;
    table.records.reserve(count);
    // Stops at the first failed read rather than building records up to the count; the next
    // readCount() then refuses, as the status stays failed.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        auto record = std::make_unique<NodeRecord>();
        read(in, *record);
        table.records.push_back(std::move(record));
    }
    in >> table.profile.code >> table.profile.shortName >> table.profile.windowTitle
        >> table.profile.helpFile;
    if (!readCount(in, count))
        return std::nullopt;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint32 depth = 0;
        qint64 rank = 0;
        in >> depth >> rank;
        table.depthRank.insert(depth, rank);
    }
    in >> table.nextRank >> table.nextSequence >> table.frontSequence;
    for (PlacementRules &rules : stored.model.rules)
        in >> rules.treeAddressing >> rules.keepRouterFields;
    qint32 clockFeed = 0;
    in >> stored.model.loggedClock >> clockFeed;
    // Checked as a number before the cast, so that clockFeed holds one of these two feeds and
    // nothing else.
    if (clockFeed != qint32(NetworkModel::Feed::Live)
        && clockFeed != qint32(NetworkModel::Feed::Playback))
        return std::nullopt;
    stored.model.clockFeed = NetworkModel::Feed(clockFeed);

    if (!readCount(in, count))
        return std::nullopt;
    stored.history.nodes.resize(count);
    // Runs to the end even after a failed read; the count bounds it, and the readCount() that
    // follows refuses the failed stream.
    for (NodeHistory::NodeMark &mark : stored.history.nodes) {
        in >> mark.address >> mark.firstReport >> mark.lastReport >> mark.reports
            >> mark.parentChangeCount;
    }

    if (!readCount(in, count))
        return std::nullopt;
    stored.ledger.reserve(count);
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        quint16 address = 0;
        NetworkLedger::Entry entry;
        in >> address >> entry.parentChanges >> entry.joinedMs >> entry.goneMs
            >> entry.parentChangedMs >> entry.previousParent;
        stored.ledger.insert(address, entry);
    }
    in >> stored.ledgerStampMs;
    // Bytes left over are refused like missing ones: either means the layout is not the one
    // encode() writes.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return stored;
}
