// Frame extraction throughput over a generated stream of valid frames, damaged frames and noise,
// fed in reads of at most 255 bytes as the reader gets them, beside a plain memchr scan of the
// same bytes for the SOF value: the speed limit of any scanner.

#include "protocol/frame.h"
#include "protocol/messages.h"
#include "serial/frameextractor.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

namespace {

struct Stream
{
    QByteArray bytes;
    long long validFrames = 0;
};

quint32 nextRandom(quint32 &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

Stream generate(qsizetype targetSize)
{
    Stream stream;
    stream.bytes.reserve(targetSize + 300);
    quint32 state = 12345;
    while (stream.bytes.size() < targetSize) {
        const quint32 kind = nextRandom(state) % 16;
        if (kind == 0) {
            // A burst of line noise, SOF values included.
            const int count = int(nextRandom(state) % 32);
            for (int i = 0; i < count; ++i)
                stream.bytes.append(char(nextRandom(state)));
            continue;
        }
        // Sensor reports are the usual traffic; the odd one is long.
        const int len = kind == 1 ? int(nextRandom(state) % 253) : 8 + int(nextRandom(state) % 8);
        QByteArray data;
        for (int i = 0; i < len; ++i)
            data.append(char(nextRandom(state) % Protocol::Sof));
        QByteArray frame
            = Protocol::frameOf(Protocol::makePacket(Protocol::DataIndicationCommand, data));
        const bool damage = kind == 2;
        if (damage)
            frame.back() = char(frame.back() ^ 0x01);
        stream.bytes.append(frame);
        if (!damage)
            ++stream.validFrames;
    }
    return stream;
}

double megabytesPerSecond(qsizetype bytes, qint64 nanoseconds)
{
    return double(bytes) / 1e6 / (double(nanoseconds) / 1e9);
}

struct Extraction
{
    long long packets = 0;
    long long packetBytes = 0;
    qint64 nanoseconds = 0;
};

// Runs the read passes over the whole stream, packets given as Packet.
template<typename Packet> Extraction extract(const char *data, qsizetype size)
{
    FrameExtractor extractor;
    extractor.reset(FrameExtractor::DefaultReadSize);
    qsizetype offset = 0;
    const auto read = [&](char *dest, int maxBytes) {
        const int count = int(std::min<qsizetype>(maxBytes, size - offset));
        std::memcpy(dest, data + offset, size_t(count));
        offset += count;
        return count;
    };

    Extraction result;
    Packet packet;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (extractor.readPass(read, packet)) {
            ++result.packets;
            result.packetBytes += packet.size();
        } else if (offset == size) {
            break;
        }
    }
    result.nanoseconds = clock.nsecsElapsed();
    return result;
}

} // namespace

int main()
{
    const Stream stream = generate(64 * 1024 * 1024);
    const char *data = stream.bytes.constData();
    const qsizetype size = stream.bytes.size();

    // The reader's way: each packet a view into the receive buffer.
    const Extraction viewed = extract<QByteArrayView>(data, size);
    // The tools' way: each packet copied into one QByteArray that keeps its capacity.
    const Extraction copied = extract<QByteArray>(data, size);

    QElapsedTimer clock;
    long long sofCount = 0;
    clock.start();
    for (const char *at = data, *end = data + size;
         (at = static_cast<const char *>(std::memchr(at, Protocol::Sof, size_t(end - at)))); ++at)
        ++sofCount;
    const qint64 scanNs = clock.nsecsElapsed();

    std::printf("stream: %.1f MB, %lld valid frames generated, %lld SOF values\n",
                double(size) / 1e6, stream.validFrames, sofCount);
    std::printf("frame extraction: %10.1f MB/s  (%lld packets, %lld packet bytes)\n",
                megabytesPerSecond(size, viewed.nanoseconds), viewed.packets, viewed.packetBytes);
    std::printf("  copied out:     %10.1f MB/s\n", megabytesPerSecond(size, copied.nanoseconds));
    std::printf("memchr scan:      %10.1f MB/s  (extraction at %.2f times its time)\n",
                megabytesPerSecond(size, scanNs), double(viewed.nanoseconds) / double(scanNs));
    const bool same = viewed.packets == copied.packets && viewed.packetBytes == copied.packetBytes;
    // Noise can hide or forge a frame now and then, so the counts need not match exactly.
    return same && viewed.packets > stream.validFrames / 2 ? 0 : 1;
}
