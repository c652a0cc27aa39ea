/*
 * Finds frames in a fixed buffer by searching for the SOF byte, checking the frame behind it and
 * moving readPos past what is consumed. fillLevel marks the end of the stored bytes, and remaining
 * stays equal to fillLevel - readPos through every step. compact() has to run before readLimit()
 * and freeSpace() are used for a read, so that consumed bytes give their room back.
 */
#include "frameextractor.h"

#include <algorithm>
#include <cstring>

void FrameExtractor::reset(int newReadSize)
{
    // A size of 0 or less becomes 1, and one above BufferSize is cut to it, so a read always asks
    // for something that can fit.
    readSize = std::clamp(newReadSize, 1, BufferSize);
    std::memset(rxBuffer, 0, sizeof rxBuffer);
    fillLevel = 0;
    readPos = 0;
    remaining = 0;
}

void FrameExtractor::dropBytes(int count)
{
    readPos += count;
    remaining -= count;
}

bool FrameExtractor::findFrameStart()
{
    const int end = std::min(fillLevel, BufferSize);
    if (readPos >= end)
        return false;
    if (rxBuffer[readPos] == Protocol::Sof)
        return true; // the usual case: the previous frame ended where this one starts
    const void *sof = std::memchr(rxBuffer + readPos, Protocol::Sof, size_t(end - readPos));
    // Without a SOF nothing stored can begin a frame, so all of it goes.
    if (!sof) {
        dropBytes(end - readPos);
        return false;
    }
    dropBytes(int(static_cast<const unsigned char *>(sof) - rxBuffer) - readPos);
    return true;
}

void FrameExtractor::copyInto(QByteArray &packet, QByteArrayView view)
{
    // resize() keeps the capacity of an unshared array; data() detaches one a caller kept.
    packet.resize(view.size());
    std::memcpy(packet.data(), view.data(), size_t(view.size()));
}

bool FrameExtractor::extractPacket(QByteArray &packet)
{
    QByteArrayView view;
    if (!extractPacket(view))
        return false;
    copyInto(packet, view);
    return true;
}

bool FrameExtractor::extractPacket(QByteArrayView &packet)
{
    if (!findFrameStart())
        return false;
    if (readPos + 1 >= fillLevel)
        return false; // the LEN byte is still to come; keep the SOF
    // SOF and the check byte surround the packet: LEN = 2 gives a packet of 5 bytes and a frame of
    // 7. With readPos = 10 the frame's last byte is at index 16, so fillLevel must be at least 17.
    const int len = rxBuffer[readPos + 1];
    const int packetLength = len + 3;
    const int frameLength = len + 5;
    if (readPos + frameLength - 1 < fillLevel) {
        const unsigned char *p = rxBuffer + readPos + 1;
        if (Protocol::frameChecks(p)) {
            packet = QByteArrayView(p, packetLength);
            dropBytes(frameLength);
            return true;
        }
        // The bytes after this SOF stay, since a good frame may start among them; the next call
        // searches there.
        dropBytes(1);
        ++m_damagedFrames;
        return false;
    }
    if (packetLength > readSize) {
        dropBytes(1); // would never be completed by reads of readSize bytes
        ++m_damagedFrames;
    }
    return false;
}

void FrameExtractor::compact()
{
    // The two ranges can overlap, hence memmove. With nothing remaining, resetting the positions
    // is enough.
    if (readPos > 0 && remaining > 0)
        std::memmove(rxBuffer, rxBuffer + readPos, size_t(remaining));
    fillLevel = remaining;
    readPos = 0;
}

int FrameExtractor::readLimit() const
{
    return std::min(readSize, BufferSize - fillLevel);
}

void FrameExtractor::commitRead(int count)
{
    if (count <= 0)
        return;
    count = std::min(count, BufferSize - fillLevel);
    fillLevel += count;
    remaining += count;
}
