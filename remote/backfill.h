#pragma once

#include "sitepayloads.h"

#include "store/storedreading.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// What a watcher and a site say to each other to fill a watched network's history from the
// site's store: the request (JSON) and the replies (binary). Every decode takes outside input:
// lengths are checked before anything is read, and a payload that does not hold is refused with
// its reason. Any thread.
//
// Request, on ROOT/request with a response topic under PREFIX/.reply/ and correlation data:
//   {"from": SECONDS, "to": SECONDS, "nodes": ["0x1A2B", ...]}
// seconds since the epoch, from <= to, to - from <= MaxSpanSeconds; "nodes" is optional (every
// node without it). At most MaxRequestBytes.
//
// Reply, on the response topic with the request's correlation data; integers little-endian:
//   byte 0     ReplyVersion
//   byte 1     kind: 1 chunk, 2 refusal
// A chunk (at most MaxChunkBytes):
//   bytes 2-5  index (u32), counted from 0
//   byte 6     flags: bit 0 set on the last chunk; the others 0
//   bytes 7-10 readings that follow (u32)
//   11-18      base second (i64)
//   then each reading: a flags byte, then what its flags say, in this order:
//     bit 0  the node changes: its address (u16); the node's seconds count from the base again
//            and its bytes stand at temperature and voltage 0xFF, parent 0
//     (always) seconds since the node's reading before, or the base (varint, at most 4 bytes)
//     bit 1  order within its second (varint, at most 3 bytes); 0 without
//     bit 2  temperature byte; unchanged without
//     bit 3  voltage byte; unchanged without
//     bit 4  parent (u16); unchanged without
//     bit 5  the reading carries sensor data
//   bits 6 and 7 are 0. A reading takes 2 to MaxReadingBytes bytes. A chunk's first reading
//   names its node. Within one run of a node its readings go forward: a later second, or a
//   greater order in the same second.
// A refusal: byte 2 the reason's code (Refusal), then the reason as UTF-8 text (at most
// MaxRefusalText bytes).
namespace Backfill {

constexpr qsizetype MaxRequestBytes = 1024;
constexpr qint64 MaxSpanSeconds = 48 * 3600;
constexpr qsizetype MaxChunkBytes = 256 * 1024;
constexpr qsizetype MaxReadingBytes = 14;
constexpr qsizetype ChunkHeaderBytes = 19;
constexpr qsizetype MaxRefusalText = 200;
// Far beyond an id a requester needs; a longer one is not echoed.
constexpr qsizetype MaxCorrelationBytes = 64;
constexpr qsizetype MaxResponseTopicBytes = 256;
constexpr quint8 ReplyVersion = 1;

// Outside input parsed, or why it was refused.
template<typename T> using Decoded = SitePayloads::Parsed<T>;

struct Request
{
    qint64 from = 0;
    qint64 to = 0;
    // Empty: every node.
    QList<quint16> nodes;
};

// Why a site answers without readings. The values are those on the wire.
enum class Refusal : quint8 {
    Busy = 1,
    NoHistory = 2,
    SpanTooLong = 3,
    Malformed = 4,
    Unreadable = 5,
};

struct Chunk
{
    quint32 index = 0;
    bool last = false;
    std::vector<StoredReading> readings;
};

struct RefusalReply
{
    Refusal code = Refusal::Malformed;
    QString reason;
};

// One reply: a chunk or a refusal.
struct Reply
{
    std::optional<Chunk> chunk;
    std::optional<RefusalReply> refusal;
};

[[nodiscard]] QByteArray encodeRequest(const Request &request);
// A request refused for its length, its JSON, its fields or its span; a span too long says so
// in spanTooLong, for the refusal the site sends back.
[[nodiscard]] Decoded<Request> decodeRequest(const QByteArray &payload,
                                             bool *spanTooLong = nullptr);

// Readings in the order the chunk carries them: runs of one node, each run going forward.
// Returns how many of [begin, end) went in, as many as MaxChunkBytes holds; at least one
// for a non-empty range.
[[nodiscard]] qsizetype encodeChunk(quint32 index, bool last, const StoredReading *begin,
                                    const StoredReading *end, QByteArray &out);
[[nodiscard]] QByteArray encodeRefusal(Refusal code, const QString &reason);
[[nodiscard]] Decoded<Reply> decodeReply(const QByteArray &payload);

// The text a refusal code stands for ("busy", "no history recorded", ...).
[[nodiscard]] QString refusalText(Refusal code);

// A response topic a site may publish its reply to: under prefix/.reply/, one level or more
// beneath it, no empty level, no wildcard, at most MaxResponseTopicBytes. No site id has a '.',
// so a reply never lands in a site's topics.
[[nodiscard]] bool isReplyTopic(const QByteArray &prefix, const QByteArray &topic);
[[nodiscard]] QByteArray replyRoot(const QByteArray &prefix);

} // namespace Backfill
