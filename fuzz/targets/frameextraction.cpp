#include "fuzztargets.h"

#include "protocol/frame.h"
#include "protocol/messages.h"
#include "serial/frameextractor.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <memory>

// Input: a head byte (low nibble: how many read-size bytes follow; high nibble: the reader's
// read size), the read sizes, then the byte stream itself. A read size of 0 is a read that
// timed out, 0xFF a failed read.

namespace {
constexpr int readSizes[16]
    = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 3, 8, 252, 253, 258, 1024};

// The longest frame is LEN 255 + 5 bytes: a frame starting anywhere in the fuzzed stream ends
// inside this gap, so the closing ping request can only be found as a frame of its own.
constexpr int trailerGap = 260;

QString receiveState(const FrameExtractor &extractor)
{
    if (extractor.readPos < 0 || extractor.readPos > extractor.fillLevel
        || extractor.fillLevel > FrameExtractor::BufferSize)
        return QStringLiteral("readPos %1, fillLevel %2 outside the buffer")
            .arg(extractor.readPos)
            .arg(extractor.fillLevel);
    if (extractor.remaining != extractor.fillLevel - extractor.readPos)
        return QStringLiteral("remaining %1 is not fillLevel %2 - readPos %3")
            .arg(extractor.remaining)
            .arg(extractor.fillLevel)
            .arg(extractor.readPos);
    return {};
}

// Whether the frame that ends at end in stream is a valid one carrying packet.
bool isFrameOf(const QByteArray &stream, qsizetype end, const QByteArray &packet)
{
    const qsizetype start = end - packet.size() - 2;
    if (start < 0 || end > stream.size())
        return false;
    const QByteArrayView frame = QByteArrayView(stream).sliced(start, end - start);
    return Protocol::checkFrame(frame) == Protocol::FrameCheck::Valid
        && frame.sliced(1, packet.size()) == packet;
}
} // namespace

QString fuzzFrameExtraction(const uint8_t *data, size_t size)
{
    if (size == 0)
        return {};
    const int readSizeCount = data[0] & 0x0F;
    const int readSize = readSizes[data[0] >> 4];
    const size_t head = std::min(size, size_t(1 + readSizeCount));
    QByteArray chunks(reinterpret_cast<const char *>(data + 1), qsizetype(head - 1));
    bool anyProgress = false;
    for (const char chunk : chunks)
        anyProgress = anyProgress || (chunk != 0 && chunk != char(0xFF));
    if (!anyProgress)
        chunks = QByteArray(1, char(readSize > 254 ? 254 : readSize));

    QByteArray stream(reinterpret_cast<const char *>(data + head), qsizetype(size - head));
    stream.append(trailerGap, '\0');
    stream.append(Protocol::pingRequestFrame());

    // On the heap, so that the sanitizers see a read or write past the object's end.
    auto extractor = std::make_unique<FrameExtractor>();
    extractor->reset(readSize);

    QString fault;
    qsizetype fed = 0;
    qsizetype readIndex = 0;
    const auto read = [&](char *dest, int maxBytes) {
        const char *bufferEnd
            = reinterpret_cast<const char *>(extractor->rxBuffer) + FrameExtractor::BufferSize;
        if (dest != extractor->freeSpace() || maxBytes <= 0 || dest + maxBytes > bufferEnd) {
            fault = QStringLiteral("read of %1 bytes asked for at fillLevel %2")
                        .arg(maxBytes)
                        .arg(extractor->fillLevel);
            return 0;
        }
        const auto chunk = static_cast<unsigned char>(chunks.at(readIndex++ % chunks.size()));
        if (chunk == 0xFF)
            return -1;
        const int count = int(std::min<qsizetype>({chunk, maxBytes, stream.size() - fed}));
        std::memcpy(dest, stream.constData() + fed, size_t(count));
        fed += count;
        return count;
    };

    // Every pass drops, delivers or reads at least one byte once the stream is in; more passes
    // than this means the reader spins.
    const qsizetype passLimit = stream.size() * (chunks.size() + 2) + 1000;
    bool closingSeen = false;
    QByteArray packet;
    for (qsizetype pass = 0; pass < passLimit; ++pass) {
        const bool delivered = extractor->readPass(read, packet);
        if (!fault.isEmpty())
            return fault;
        fault = receiveState(*extractor);
        if (!fault.isEmpty())
            return fault;
        if (delivered) {
            if (closingSeen)
                return QStringLiteral("a packet after the closing frame");
            if (packet.size() < 3 || packet.size() != static_cast<unsigned char>(packet.at(0)) + 3)
                return QStringLiteral("packet of %1 bytes announcing LEN %2")
                    .arg(packet.size())
                    .arg(packet.isEmpty() ? -1 : static_cast<unsigned char>(packet.at(0)));
            // Everything before the unconsumed bytes has been examined: the frame ends there.
            const qsizetype end = fed - extractor->remaining;
            if (!isFrameOf(stream, end, packet))
                return QStringLiteral("packet %1 is not the valid frame ending at offset %2")
                    .arg(QString::fromLatin1(packet.toHex(' ')))
                    .arg(end);
            closingSeen = end == stream.size();
        }
        if (fed == stream.size() && !delivered && extractor->remaining == 0)
            return closingSeen ? QString()
                               : QStringLiteral("the closing frame was never delivered");
    }
    return QStringLiteral("no end after %1 read passes").arg(passLimit);
}
