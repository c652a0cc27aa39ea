/*
 * Encodes and decodes the messages with which stored readings are asked for and sent back: a
 * request as JSON, and a reply as compact binary that is either a chunk of readings or a refusal.
 * In a chunk, consecutive readings of one node form a run in which each reading carries only what
 * differs from the one before. encodeChunk and decodeReply therefore have to agree on field order,
 * flags and the values a run starts from. The decoders check sizes and ranges before using them
 * and return a reason instead of a value when something does not fit.
 */
#include "backfill.h"

#include "sitepayloads.h"

#include "protocol/address.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Backfill {

namespace {
// The second byte of a reply, after the version, which tells decodeReply how to read the rest.
enum : quint8 { ChunkKind = 1, RefusalKind = 2 };
// Each reading starts with one byte of these bits, saying which fields follow. KnownFlags is all
// six together; a new bit has to be added to it, or the decoder refuses readings that use it.
enum : quint8 {
    NewRun = 0x01,
    HasOrder = 0x02,
    NewTemperature = 0x04,
    NewVoltage = 0x08,
    NewParent = 0x10,
    SensorData = 0x20,
    KnownFlags = 0x3F,
};
// Four bytes of seven bits hold up to 268,435,455 seconds, about eight and a half years. The
// encoder ends the chunk before a larger step.
constexpr int MaxSecondsVarint = 4;
// An order is a 16-bit number: two bytes of seven bits reach only 16,383, so 65,535 needs the
// third.
constexpr int MaxOrderVarint = 3;
// The values a new run is compared with, on both sides. A first reading that equals them is
// written without the field, so changing them in one place only would change what is decoded.
constexpr quint8 RunTemperature = 0xFF;
constexpr quint8 RunVoltage = 0xFF;

// JSON numbers are doubles: seconds beyond 2^53 do not survive, and are no time anyway.
constexpr double MaxJsonSecond = 9007199254740992.0;

void putU16(QByteArray &out, quint16 value)
{
    // Numbers go out low byte first, whatever the machine's own order: 0x1234 becomes 34 12.
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void putU32(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void putI64(QByteArray &out, qint64 value)
{
    // The shifts are done on the unsigned bits, so a negative second keeps its two's complement
    // pattern and i64 reads it back unchanged.
    const auto bits = quint64(value);
    for (int i = 0; i < 8; ++i)
        out.append(char((bits >> (8 * i)) & 0xFF));
}

void putVarint(QByteArray &out, quint64 value)
{
    // Seven bits a byte, low bits first, with the high bit set while more follow: 300 becomes AC
    // 02, and 0 is a single 00.
    while (value >= 0x80) {
        out.append(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

// Reads the payload front to back; every read says whether the bytes were there.
class Reader
{
public:
    // Keeps a pointer into the data and no copy, so the payload has to outlive the reader.
    explicit Reader(const QByteArray &data)
        : m_data(reinterpret_cast<const uchar *>(data.constData()))
        , m_size(data.size())
    {
    }
    qsizetype left() const { return m_size - m_at; }
    bool byte(quint8 &value)
    {
        // The fixed-size reads check the length first and leave both the position and the value
        // alone when they fail.
        if (left() < 1)
            return false;
        value = m_data[m_at++];
        return true;
    }
    bool u16(quint16 &value)
    {
        if (left() < 2)
            return false;
        value = quint16(m_data[m_at] | (m_data[m_at + 1] << 8));
        m_at += 2;
        return true;
    }
    bool u32(quint32 &value)
    {
        if (left() < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= quint32(m_data[m_at + i]) << (8 * i);
        m_at += 4;
        return true;
    }
    bool i64(qint64 &value)
    {
        if (left() < 8)
            return false;
        quint64 bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= quint64(m_data[m_at + i]) << (8 * i);
        m_at += 8;
        value = qint64(bits);
        return true;
    }
    // A varint of at most maxBytes bytes; false when it runs on or past the end.
    bool varint(int maxBytes, quint64 &value)
    {
        // A failed read may already have taken bytes and changed the value, so the caller has to
        // give up on the payload. The limit on bytes also keeps the shift below 64.
        value = 0;
        for (int i = 0; i < maxBytes; ++i) {
            quint8 b = 0;
            if (!byte(b))
                return false;
            value |= quint64(b & 0x7F) << (7 * i);
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
    QByteArray rest()
    {
        // A deep copy, so the result does not depend on the payload. After this nothing is left to
        // read.
        const QByteArray taken(reinterpret_cast<const char *>(m_data + m_at), left());
        m_at = m_size;
        return taken;
    }

private:
    const uchar *m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
};

std::optional<qint64> secondOf(const QJsonValue &value)
{
    // Text such as "12" is refused and not converted, and so is a number with a fraction.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The bound first: a double past qint64 does not convert.
    if (std::abs(number) > MaxJsonSecond || number != std::trunc(number))
        return std::nullopt;
    return qint64(number);
}

Decoded<Reply> refused(const QString &why)
{
    Decoded<Reply> decoded;
    decoded.error = why;
    return decoded;
}
} // namespace

QByteArray encodeRequest(const Request &request)
{
    // Doubles carry whole seconds exactly up to 2^53, the same bound decodeRequest accepts.
    // Without nodes the key is left out, which the decoder reads as an empty list.
    QJsonObject object {{"from", double(request.from)}, {"to", double(request.to)}};
    if (!request.nodes.isEmpty()) {
        QJsonArray nodes;
        for (const quint16 address : request.nodes)
            nodes.append(Protocol::addressText(address));
        object.insert(QStringLiteral("nodes"), nodes);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Decoded<Request> decodeRequest(const QByteArray &payload, bool *spanTooLong)
{
    Decoded<Request> decoded;
    // Set on each call, so the caller can tell a span that is too long from the other errors
    // without reading the text.
    if (spanTooLong)
        *spanTooLong = false;
    // Checked before parsing, so that an oversized payload costs no JSON work.
    if (payload.size() > MaxRequestBytes) {
        decoded.error = QStringLiteral("a request of %1 bytes (at most %2)")
                            .arg(payload.size())
                            .arg(MaxRequestBytes);
        return decoded;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        decoded.error = QStringLiteral("a request that is not a JSON object");
        return decoded;
    }
    const QJsonObject object = document.object();
    const std::optional<qint64> from = secondOf(object.value(QLatin1String("from")));
    const std::optional<qint64> to = secondOf(object.value(QLatin1String("to")));
    if (!from || !to) {
        decoded.error = QStringLiteral("\"from\" and \"to\" must be whole seconds");
        return decoded;
    }
    if (*from > *to) {
        decoded.error = QStringLiteral("\"from\" is after \"to\"");
        return decoded;
    }
    // Both ends lie within 2^53 of zero, so the difference cannot overflow. A span of exactly the
    // maximum is accepted.
    if (*to - *from > MaxSpanSeconds) {
        if (spanTooLong)
            *spanTooLong = true;
        decoded.error
            = QStringLiteral("a span of %1 s (at most %2 s)").arg(*to - *from).arg(MaxSpanSeconds);
        return decoded;
    }
    Request request;
    request.from = *from;
    request.to = *to;
    const QJsonValue nodes = object.value(QLatin1String("nodes"));
    // Only a missing key means that no nodes were named; an explicit null is no array and is
    // refused.
    if (!nodes.isUndefined()) {
        if (!nodes.isArray()) {
            decoded.error = QStringLiteral("\"nodes\" must be a list of addresses");
            return decoded;
        }
        for (const QJsonValue &node : nodes.toArray()) {
            const std::optional<quint16> address = SitePayloads::addressOf(node.toString());
            // For anything but a string, toString gives an empty text, so the type is checked as
            // well as the address.
            if (!node.isString() || !address) {
                decoded.error = QStringLiteral("\"nodes\" must be a list of addresses");
                return decoded;
            }
            // Repeated addresses are dropped, keeping the order in which they first came.
            if (!request.nodes.contains(*address))
                request.nodes.append(*address);
        }
    }
    decoded.value = request;
    return decoded;
}

qsizetype encodeChunk(quint32 index, bool last, const StoredReading *begin,
                      const StoredReading *end, QByteArray &out)
{
    // Takes readings from begin until one might not fit, and returns how many it took, so the
    // caller goes on from there with the next index. The count can be less than the range, and
    // zero if the first reading lies too many seconds past the base.
    out.clear();
    qint64 base = 0;
    if (begin != end) {
        // The base is the earliest second of the whole range, not of the first reading, because
        // the range may go back in time where one node's readings end and another's begin. Steps
        // from it are then never negative, as an unsigned varint needs.
        base = std::min_element(begin, end, [](const StoredReading &a, const StoredReading &b) {
                   return a.second < b.second;
               })->second;
    }
    out.reserve(
        std::min<qsizetype>(MaxChunkBytes, ChunkHeaderBytes + (end - begin) * MaxReadingBytes));
    out.append(char(ReplyVersion));
    out.append(char(ChunkKind));
    putU32(out, index);
    // The flags and the count are known only after the loop, so their places are noted and filled
    // in at the end.
    const qsizetype flagsAt = out.size();
    out.append(char(0));
    const qsizetype countAt = out.size();
    putU32(out, 0);
    putI64(out, base);

    const StoredReading *previous = nullptr;
    const StoredReading *reading = begin;
    // Room for the largest possible reading is required before each one, so no reading is cut in
    // the middle. As written here that is 14 bytes: flags 1, address 2, seconds 4, order 3,
    // temperature 1, voltage 1 and parent 2. MaxReadingBytes must not be smaller.
    for (; reading != end && out.size() + MaxReadingBytes <= MaxChunkBytes; ++reading) {
        // A run goes on only while the second, or the order within the same second, strictly
        // rises. Anything else, a repeated reading included, starts a new run that counts from the
        // base again, since the decoder refuses a step back.
        const bool sameRun = previous && previous->address == reading->address
            && (reading->second > previous->second
                || (reading->second == previous->second && reading->order > previous->order));
        // With base 1000, one node's readings at 1000 and 1060 are written as 0 and 60; the next
        // node's first reading at 1005 is written as 5.
        const qint64 since = reading->second - (sameRun ? previous->second : base);
        if (since < 0 || since >= (qint64(1) << (7 * MaxSecondsVarint)))
            break;
        // What the decoder will assume if the field is not sent: the previous reading's value, or
        // the start value in a new run.
        const quint8 temperature = sameRun ? previous->temperature : RunTemperature;
        const quint8 voltage = sameRun ? previous->voltage : RunVoltage;
        const quint16 parent = sameRun ? previous->parent : 0;
        quint8 flags = sameRun ? 0 : NewRun;
        // An order of 0 is never written, and the decoder refuses one that is. The order and the
        // sensor flag are not carried over from the previous reading.
        flags |= reading->order != 0 ? HasOrder : 0;
        flags |= reading->temperature != temperature ? NewTemperature : 0;
        flags |= reading->voltage != voltage ? NewVoltage : 0;
        flags |= reading->parent != parent ? NewParent : 0;
        flags |= reading->hasSensorData ? SensorData : 0;
        out.append(char(flags));
        if (flags & NewRun)
            putU16(out, reading->address);
        putVarint(out, quint64(since));
        if (flags & HasOrder)
            putVarint(out, reading->order);
        if (flags & NewTemperature)
            out.append(char(reading->temperature));
        if (flags & NewVoltage)
            out.append(char(reading->voltage));
        if (flags & NewParent)
            putU16(out, reading->parent);
        previous = reading;
    }
    const qsizetype taken = reading - begin;
    // Marked as last only if the caller said so and everything fitted; otherwise the rest has to
    // follow in another chunk.
    out[flagsAt] = char(last && reading == end ? 1 : 0);
    for (int i = 0; i < 4; ++i)
        out[countAt + i] = char((quint32(taken) >> (8 * i)) & 0xFF);
    return taken;
}

QByteArray encodeRefusal(Refusal code, const QString &reason)
{
    QByteArray out;
    out.append(char(ReplyVersion));
    out.append(char(RefusalKind));
    out.append(char(code));
    QByteArray text = reason.toUtf8();
    if (text.size() > MaxRefusalText) {
        // Cut on a character's first byte, so the text stays UTF-8.
        qsizetype cut = MaxRefusalText;
        // The byte at the cut is the first one dropped. If it is a continuation byte, the cut is
        // inside a character and moves back to that character's first byte, which leaves up to
        // three bytes unused.
        while (cut > 0 && (uchar(text.at(cut)) & 0xC0) == 0x80)
            --cut;
        text.truncate(cut);
    }
    return out + text;
}

Decoded<Reply> decodeReply(const QByteArray &payload)
{
    // A good reply holds either a chunk or a refusal, never both. At the first thing that does not
    // fit, the whole reply is refused, so the caller never gets part of a chunk.
    if (payload.size() > MaxChunkBytes)
        return refused(QStringLiteral("a reply of %1 bytes (at most %2)")
                           .arg(payload.size())
                           .arg(MaxChunkBytes));
    Reader reader(payload);
    quint8 version = 0;
    quint8 kind = 0;
    if (!reader.byte(version) || !reader.byte(kind))
        return refused(QStringLiteral("a reply of %1 bytes").arg(payload.size()));
    if (version != ReplyVersion)
        return refused(QStringLiteral("a reply of version %1").arg(version));

    Decoded<Reply> decoded;
    if (kind == RefusalKind) {
        quint8 code = 0;
        if (!reader.byte(code))
            return refused(QStringLiteral("a refusal without its reason"));
        if (reader.left() > MaxRefusalText)
            return refused(QStringLiteral("a refusal's reason of %1 bytes").arg(reader.left()));
        RefusalReply refusal;
        // The code is not checked against the known ones; refusalText has a general word for the
        // others.
        refusal.code = Refusal(code);
        QStringDecoder utf8(QStringDecoder::Utf8);
        // The text is decoded when it is assigned to the string, so hasError means something only
        // after this line.
        refusal.reason = utf8(reader.rest());
        if (utf8.hasError())
            return refused(QStringLiteral("a refusal's reason that is not UTF-8"));
        decoded.value = Reply {std::nullopt, refusal};
        return decoded;
    }
    if (kind != ChunkKind)
        return refused(QStringLiteral("a reply of kind %1").arg(kind));

    Chunk chunk;
    quint8 chunkFlags = 0;
    quint32 count = 0;
    qint64 base = 0;
    if (!reader.u32(chunk.index) || !reader.byte(chunkFlags) || !reader.u32(count)
        || !reader.i64(base))
        return refused(QStringLiteral("a chunk cut short in its header"));
    // Only the lowest bit has a meaning; a chunk with any other bit set is refused.
    if (chunkFlags > 1)
        return refused(
            QStringLiteral("a chunk with flags 0x%1").arg(chunkFlags, 2, 16, QLatin1Char('0')));
    chunk.last = chunkFlags & 1;
    // Every reading takes two bytes at least: a count beyond that is a lie, not a reserve.
    if (qint64(count) * 2 > reader.left())
        return refused(QStringLiteral("a chunk of %1 bytes that says it holds %2 readings")
                           .arg(payload.size())
                           .arg(count));
    // Seconds stay within what a span can hold past the base, so no sum overflows.
    if (base < std::numeric_limits<qint64>::min() / 2
        || base > std::numeric_limits<qint64>::max() / 2)
        return refused(QStringLiteral("a chunk based at second %1").arg(base));
    chunk.readings.reserve(count);
    // The last reading decoded, which the next one builds on. The first has to start a new run,
    // because there is nothing before it.
    StoredReading run;
    for (quint32 i = 0; i < count; ++i) {
        quint8 flags = 0;
        if (!reader.byte(flags))
            return refused(QStringLiteral("a chunk cut short at reading %1").arg(i));
        // An unknown bit could stand for a field of unknown length, and all that follows would be
        // read from the wrong place.
        if (flags & ~KnownFlags)
            return refused(QStringLiteral("reading %1 has flags 0x%2")
                               .arg(i)
                               .arg(flags, 2, 16, QLatin1Char('0')));
        if (i == 0 && !(flags & NewRun))
            return refused(QStringLiteral("a chunk whose first reading names no node"));
        // Starts as a copy of the previous reading, so a field without its flag keeps its value.
        // In a new run, the lines below put back the start values instead.
        StoredReading reading = run;
        qint64 from = run.second;
        if (flags & NewRun) {
            if (!reader.u16(reading.address))
                return refused(QStringLiteral("a chunk cut short at reading %1").arg(i));
            reading.temperature = RunTemperature;
            reading.voltage = RunVoltage;
            reading.parent = 0;
            from = base;
        }
        quint64 since = 0;
        quint64 order = 0;
        if (!reader.varint(MaxSecondsVarint, since))
            return refused(QStringLiteral("reading %1: its seconds run on").arg(i));
        // Three bytes can hold more than 16 bits, so the range is checked before the value is
        // narrowed.
        if ((flags & HasOrder) && (!reader.varint(MaxOrderVarint, order) || order > 0xFFFF))
            return refused(QStringLiteral("reading %1: its order runs on").arg(i));
        if ((flags & HasOrder) && order == 0)
            return refused(QStringLiteral("reading %1: an order of 0 written out").arg(i));
        reading.second = from + qint64(since);
        reading.order = quint16(order);
        // The counterpart of the encoder's rule for runs: within one, second and order together
        // have to rise, so the same reading cannot come twice.
        if (!(flags & NewRun)
            && !(reading.second > run.second
                 || (reading.second == run.second && reading.order > run.order)))
            return refused(QStringLiteral("reading %1 goes back in its node's run").arg(i));
        // Read in the order the encoder writes them: temperature, voltage, parent.
        if (((flags & NewTemperature) && !reader.byte(reading.temperature))
            || ((flags & NewVoltage) && !reader.byte(reading.voltage))
            || ((flags & NewParent) && !reader.u16(reading.parent)))
            return refused(QStringLiteral("a chunk cut short at reading %1").arg(i));
        reading.hasSensorData = flags & SensorData;
        chunk.readings.push_back(reading);
        run = reading;
    }
    // Leftover bytes mean that the count and the content disagree, so the chunk is not trusted
    // even though each reading could be read.
    if (reader.left() != 0)
        return refused(QStringLiteral("%1 bytes after a chunk's last reading").arg(reader.left()));
    decoded.value = Reply {std::move(chunk), std::nullopt};
    return decoded;
}

QString refusalText(Refusal code)
{
    switch (code) {
    case Refusal::Busy:
        return QStringLiteral("busy");
    case Refusal::NoHistory:
        return QStringLiteral("no history recorded");
    case Refusal::SpanTooLong:
        return QStringLiteral("span too long");
    case Refusal::Malformed:
        return QStringLiteral("malformed request");
    case Refusal::Unreadable:
        return QStringLiteral("history unreadable");
    }
    // Reached for a code outside the enum, which decodeReply lets through from a received refusal.
    return QStringLiteral("refused");
}

QByteArray replyRoot(const QByteArray &prefix)
{
    // The dot keeps this level apart from the monitors': topicLevel turns '.' into '-', so no
    // monitor's root can be "kelvaro/.reply".
    return prefix + "/.reply/";
}

bool isReplyTopic(const QByteArray &prefix, const QByteArray &topic)
{
    // With the prefix "kelvaro", "kelvaro/.reply/x/1" is accepted. The root alone is not, nor is a
    // topic outside it, so a reply cannot be directed at a monitor's own topics.
    const QByteArray root = replyRoot(prefix);
    if (topic.size() > MaxResponseTopicBytes || !topic.startsWith(root)
        || topic.size() == root.size())
        return false;
    // Wildcards and the null character are not allowed in a topic that is published to.
    if (topic.contains('+') || topic.contains('#') || topic.contains('\0'))
        return false;
    // Splitting keeps empty parts, so a doubled slash, as in "x//1", or one at the end shows up as
    // an empty level and is refused.
    const QList<QByteArray> levels = topic.mid(root.size()).split('/');
    return std::none_of(levels.cbegin(), levels.cend(),
                        [](const QByteArray &level) { return level.isEmpty(); });
}

} // namespace Backfill
