#pragma once

#include "protocol/frame.h"

#include <QByteArray>
#include <QByteArrayView>

// Cuts the dongle's byte stream into verified packets (LEN, CMD0, CMD1, DATA) inside one fixed
// receive buffer. Plain code: the reader thread drives it, tests and tools feed it bytes directly.
class FrameExtractor
{
public:
    static constexpr int BufferSize = 8192;
    static constexpr int DefaultReadSize = 255;

    // Empties the buffer and sets the size of each read, which also caps the packet length
    // that an incomplete frame is waited for.
    void reset(int newReadSize);

    // Looks at what is already buffered and gives at most one packet, as a view into the receive
    // buffer that stays valid until the extractor is next changed. A damaged frame, or an
    // incomplete one too long to be waited for, costs only its SOF byte.
    bool extractPacket(QByteArrayView &packet);
    // The same, copied into packet; its capacity is reused, so a caller that keeps one QByteArray
    // for every packet allocates nothing per packet.
    bool extractPacket(QByteArray &packet);

    // Frame starts given up as damaged since construction (reset() keeps the count): a check
    // byte that does not match, or a length no read of readSize bytes can complete. Bytes
    // between frames that start none are not counted.
    [[nodiscard]] qint64 damagedFrames() const { return m_damagedFrames; }

    // Moves the unconsumed bytes to the start of the buffer.
    void compact();

    // Largest number of bytes the next read may store at freeSpace().
    [[nodiscard]] int readLimit() const;
    [[nodiscard]] char *freeSpace() { return reinterpret_cast<char *>(rxBuffer + fillLevel); }
    // Takes count bytes that a read stored at freeSpace(); a failed read passes 0 or less.
    void commitRead(int count);

    // One read pass, at most one packet. read(char *dest, int maxBytes) returns the number of
    // bytes it stored at dest; it is not called when a packet is already buffered, nor when the
    // buffer has no room left (damaged frames can fill it, and extraction drains it again).
    // The packet is a view as extractPacket gives it.
    template<typename Read> bool readPass(Read &&read, QByteArrayView &packet)
    {
        if (extractPacket(packet))
            return true;
        compact();
        const int limit = readLimit();
        if (limit > 0)
            commitRead(read(freeSpace(), limit));
        return extractPacket(packet);
    }
    template<typename Read> bool readPass(Read &&read, QByteArray &packet)
    {
        QByteArrayView view;
        if (!readPass(read, view))
            return false;
        copyInto(packet, view);
        return true;
    }

    // The receive state, public so that tests can check its invariants.
    unsigned char rxBuffer[BufferSize] = {};
    int fillLevel = 0;
    int readPos = 0;
    int remaining = 0;
    int readSize = DefaultReadSize;

private:
    qint64 m_damagedFrames = 0;

    static void copyInto(QByteArray &packet, QByteArrayView view);
    bool findFrameStart();
    void dropBytes(int count);
};
