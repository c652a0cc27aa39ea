/*
 * Puts the input through the back-fill decoder, and what is accepted through the matching encoder
 * and the decoder once more. Decoded values are compared, not bytes, so two encodings of the same
 * content count as equal. The first property that fails ends the check with a text, which
 * fuzzBackfill() returns; an empty string means none failed.
 */
#include "fuzztargets.h"

#include "remote/backfill.h"

// Input: a selector byte, then the payload. An even selector reads the payload as a request, an
// odd one as a reply. What is taken must say the same once written again; what is refused must
// say why.

namespace {
QString checkRequest(const QByteArray &payload)
{
    const Backfill::Decoded<Backfill::Request> request = Backfill::decodeRequest(payload);
    if (!request)
        return request.error.isEmpty() ? QStringLiteral("a request refused without its reason")
                                       : QString();
    // Equal ends pass as a span of 0, and a span of exactly MaxSpanSeconds passes too.
    if (request.value->from > request.value->to
        || request.value->to - request.value->from > Backfill::MaxSpanSeconds)
        return QStringLiteral("a request taken with a span it may not ask for");
    const Backfill::Decoded<Backfill::Request> again
        = Backfill::decodeRequest(Backfill::encodeRequest(*request.value));
    if (!again || again.value->from != request.value->from || again.value->to != request.value->to
        || again.value->nodes != request.value->nodes)
        return QStringLiteral("a request does not read back as it was written");
    return QString();
}

QString checkReply(const QByteArray &payload)
{
    const Backfill::Decoded<Backfill::Reply> reply = Backfill::decodeReply(payload);
    if (!reply)
        return reply.error.isEmpty() ? QStringLiteral("a reply refused without its reason")
                                     : QString();
    // Past this test exactly one of the two is set, so the chunk can be dereferenced below once
    // there is no refusal.
    if (reply.value->chunk.has_value() == reply.value->refusal.has_value())
        return QStringLiteral("a reply that is both or neither a chunk and a refusal");
    if (const auto &refusal = reply.value->refusal) {
        const auto again
            = Backfill::decodeReply(Backfill::encodeRefusal(refusal->code, refusal->reason));
        if (!again || !again.value->refusal || again.value->refusal->reason != refusal->reason)
            return QStringLiteral("a refusal does not read back as it was written");
        return QString();
    }
    const Backfill::Chunk &chunk = *reply.value->chunk;
    // A reading must cost at least two bytes: a payload of 9 may give 4 readings but not 5,
    // whatever count it claims.
    if (qsizetype(chunk.readings.size()) * 2 > payload.size())
        return QStringLiteral("a chunk holds more readings than its bytes can");
    QByteArray written;
    const StoredReading *begin = chunk.readings.data();
    const qsizetype taken = Backfill::encodeChunk(chunk.index, chunk.last, begin,
                                                  begin + chunk.readings.size(), written);
    if (written.size() > Backfill::MaxChunkBytes)
        return QStringLiteral("a chunk written past its bound");
    // Seconds far apart may not fit one chunk written anew; what did must read back.
    const auto again = Backfill::decodeReply(written);
    if (!again || !again.value->chunk)
        return QStringLiteral("a chunk written here is refused: %1").arg(again.error);
    const std::vector<StoredReading> &read = again.value->chunk->readings;
    // The sizes are compared first because std::equal() walks chunk.readings for as many items as
    // read holds and does not know where it ends.
    if (qsizetype(read.size()) != taken
        || !std::equal(read.cbegin(), read.cend(), chunk.readings.cbegin()))
        return QStringLiteral("a chunk does not read back as it was written");
    return QString();
}
} // namespace

QString fuzzBackfill(const uint8_t *data, size_t size)
{
    // Without a selector byte there is nothing to choose by. A selector alone goes on, and the
    // decoder is given an empty payload.
    if (size == 0)
        return QString();
    const QByteArray payload(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    return data[0] % 2 == 0 ? checkRequest(payload) : checkReply(payload);
}
