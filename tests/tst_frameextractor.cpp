/*
 * Checks how FrameExtractor cuts packets out of a byte stream. A frame is 0xFE (SOF), LEN, two
 * command bytes, LEN data bytes and a check byte (FCS); the packet handed out is the frame without
 * its first and last byte. One table-driven test runs scripted chunks through readPass until
 * nothing moves any more, comparing packets, read counts and damaged frame starts. The other fills
 * the buffer directly through freeSpace and commitRead, then calls extractPacket to check where
 * the packets' bytes are stored.
 */
#include "serial/frameextractor.h"
#include "support/frames.h"

#include <QtTest>

#include <cstring>

using Chunks = QList<QByteArray>;
using Packets = QList<QByteArray>;
using ReadCounts = QList<int>;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A LEN-byte frame whose data carries the ping response frame inside it.
QByteArray bigFrameWithInnerFrame(int len)
{
    QByteArray packet = packetOf(0x46, 0x87, len, 1);
    // Skips LEN and two command bytes, then ten data bytes. Seven bytes replace seven, so LEN
    // still fits, and doing it before frameOf lets the outer FCS cover the inner frame: the outer
    // frame itself is valid.
    packet.replace(3 + 10, 7, hex("fe026101400022"));
    return frameOf(packet);
}

// The last chunk holds what is left, so 257 bytes split by 200 give 200 and 57. The size must be
// above zero, or the loop would not advance.
Chunks splitEvery(const QByteArray &bytes, int size)
{
    Chunks chunks;
    for (int at = 0; at < bytes.size(); at += size)
        chunks.append(bytes.mid(at, size));
    return chunks;
}

} // namespace

// Feeds scripted reads through the extractor's read pass, as the reader thread does with the line.
class TestFrameExtractor : public QObject
{
    Q_OBJECT
private slots:
    void readPasses_data();
    void readPasses();
    void packetsWithoutAllocation();
};

void TestFrameExtractor::readPasses_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<Packets>("expected");
    // Reads made when each packet came out; empty where the count is beside the point.
    QTest::addColumn<ReadCounts>("readsAtDelivery");
    QTest::addColumn<bool>("fillsBuffer");
    // Frame starts given up as damaged.
    QTest::addColumn<qint64>("damagedFrames");

    const QByteArray ping = hex("fe026101400022");
    const QByteArray pingPacket = hex("0261014000");
    const QByteArray request = hex("fe00210120");

    QTest::newRow("ping response FE 02 61 01 40 00 22")
        << Chunks {ping} << Packets {pingPacket} << ReadCounts {1} << false << 0LL;
    QTest::newRow("LEN 0 gives a 3-byte packet")
        << Chunks {request} << Packets {hex("002101")} << ReadCounts {1} << false << 0LL;
    QTest::newRow("noise before SOF is dropped")
        << Chunks {hex("0102037f00") + request} << Packets {hex("002101")} << ReadCounts {1}
        << false << 0LL;
    QTest::newRow("stream without SOF gives nothing")
        << Chunks {hex("0102030405"), hex("21")} << Packets {} << ReadCounts {} << false << 0LL;
    // LEN 9 covers 01 02 and the seven bytes of the ping frame. After the failed check the search
    // goes on right behind the outer SOF; skipping the whole frame would lose the inner one.
    QTest::newRow("bad FCS costs its SOF only, frame inside it found")
        << Chunks {damagedFrameOf(hex("0946870102") + ping)} << Packets {pingPacket}
        << ReadCounts {1} << false << 1LL;
    QTest::newRow("bad FCS, next frame kept")
        << Chunks {damagedFrameOf(packetOf(0x21, 0x01, 3)) + request} << Packets {hex("002101")}
        << ReadCounts {1} << false << 1LL;
    // Both packets come out at read count 1: the second pass must serve the buffered frame without
    // asking the line for more.
    QTest::newRow("two frames in one read, no read between")
        << Chunks {ping + request} << Packets {pingPacket, hex("002101")} << ReadCounts {1, 1}
        << false << 0LL;
    QTest::newRow("frame split over three reads")
        << Chunks {hex("fe02"), hex("6101"), hex("400022")} << Packets {pingPacket}
        << ReadCounts {3} << false << 0LL;
    QTest::newRow("split inside FCS") << Chunks {hex("fe0261014000"), hex("22")}
                                      << Packets {pingPacket} << ReadCounts {2} << false << 0LL;
    QTest::newRow("read ends right after 0xFE")
        << Chunks {hex("0102fe"), hex("026101400022")} << Packets {pingPacket} << ReadCounts {2}
        << false << 0LL;
    // LEN 252 makes a frame of 257 bytes, read as 200 and 57, and its start is kept until the rest
    // arrives. From LEN 253 on, a frame still incomplete is given up, as the next rows show.
    QTest::newRow("LEN 252 split is waited for")
        << splitEvery(frameOf(packetOf(0x46, 0x87, 252)), 200)
        << Packets {packetOf(0x46, 0x87, 252)} << ReadCounts {2} << false << 0LL;
    for (const int len : {253, 254, 255}) {
        // LEN 254 is 0xFE: once the SOF is dropped it starts a frame that fails its check.
        QTest::addRow("LEN %d incomplete loses SOF, frame inside found", len)
            << splitEvery(bigFrameWithInnerFrame(len), 200) << Packets {pingPacket} << ReadCounts {}
            << false << (len == 0xFE ? 2LL : 1LL);
    }
    {
        // Two damaged frames hold up the extraction until the second read has completed it.
        const QByteArray big = frameOf(packetOf(0x46, 0x87, 253));
        // Each damaged frame is 6 bytes, so the first chunk has 12 + 200 = 212 bytes and fits one
        // read. The first pass is spent on the two bad starts; by the time the long frame is
        // looked at, its remaining 58 bytes are in the buffer.
        const QByteArray lead = damagedFrameOf(hex("0121010a")) + damagedFrameOf(hex("0121010b"));
        QTest::newRow("LEN 253 delivered when already buffered")
            << Chunks {lead + big.left(200), big.mid(200)} << Packets {packetOf(0x46, 0x87, 253)}
            << ReadCounts {2} << false << 2LL;
    }
    {
        // Each pass drops two damaged SOFs but reads up to 255 bytes, so the buffer fills.
        QByteArray junk;
        qint64 frames = 0;
        // LEN 6 makes frames of 11 bytes, so a pass works off about 22 bytes while taking in far
        // more. Three buffers' worth keeps this going until reads have to be cut to the space
        // left.
        for (; junk.size() < 3 * FrameExtractor::BufferSize; ++frames)
            junk += damagedFrameOf(packetOf(0x21, 0x01, 6, quint8(junk.size())));
        QTest::newRow("damaged frames fill the buffer, never past its end")
            << splitEvery(junk + request, FrameExtractor::DefaultReadSize)
            << Packets {hex("002101")} << ReadCounts {} << true << frames;
    }
}

void TestFrameExtractor::readPasses()
{
    QFETCH(Chunks, chunks);
    QFETCH(Packets, expected);
    QFETCH(ReadCounts, readsAtDelivery);
    QFETCH(bool, fillsBuffer);
    QFETCH(qint64, damagedFrames);

    FrameExtractor extractor;
    extractor.reset(FrameExtractor::DefaultReadSize);
    int reads = 0;
    int highestFill = 0;
    bool readOutOfBounds = false;
    // Hands out the next chunk, or as much of it as was asked for, like a serial line would.
    const auto read = [&](char *dest, int maxBytes) {
        ++reads;
        // A read must append exactly at fillLevel and ask for no more than the free space or
        // readSize. A breach is only noted here and checked after the loop, because QVERIFY
        // returns without a value and cannot stand in a lambda returning int.
        const int at = int(dest - reinterpret_cast<char *>(extractor.rxBuffer));
        if (at != extractor.fillLevel || maxBytes > FrameExtractor::BufferSize - at
            || maxBytes > extractor.readSize)
            readOutOfBounds = true;
        if (chunks.isEmpty())
            return 0;
        // A read never joins two chunks, so chunk borders decide the read counts the rows expect;
        // a chunk larger than the request is spread over several reads.
        const int count = int(std::min<qsizetype>(maxBytes, chunks.first().size()));
        std::memcpy(dest, chunks.first().constData(), size_t(count));
        chunks.first().remove(0, count);
        if (chunks.first().isEmpty())
            chunks.removeFirst();
        return count;
    };

    Packets packets;
    ReadCounts readCounts;
    int idlePasses = 0;
    for (int pass = 0; pass < 100000 && idlePasses < 3; ++pass) {
        const int remainingBefore = extractor.remaining;
        QByteArray packet;
        if (extractor.readPass(read, packet)) {
            packets.append(packet);
            readCounts.append(reads);
        }
        QCOMPARE(extractor.remaining, extractor.fillLevel - extractor.readPos);
        QVERIFY(extractor.fillLevel <= FrameExtractor::BufferSize);
        highestFill = std::max(highestFill, extractor.fillLevel);
        // A pass that drops bytes without finding a packet changes remaining and so is not idle.
        // The packet is new in each pass, so an earlier delivery cannot hide an idle one.
        const bool idle
            = chunks.isEmpty() && packet.isEmpty() && extractor.remaining == remainingBefore;
        idlePasses = idle ? idlePasses + 1 : 0;
    }
    QVERIFY(!readOutOfBounds);
    QCOMPARE(packets, expected);
    if (!readsAtDelivery.isEmpty())
        QCOMPARE(readCounts, readsAtDelivery);
    // Above this level less than a full read fits behind fillLevel, which shows that the row
    // really brought the buffer near its end.
    if (fillsBuffer)
        QVERIFY(highestFill > FrameExtractor::BufferSize - FrameExtractor::DefaultReadSize);
    // Nothing but complete, delivered frames was in these streams.
    QCOMPARE(extractor.remaining, 0);
    QCOMPARE(extractor.damagedFrames(), damagedFrames);
}

void TestFrameExtractor::packetsWithoutAllocation()
{
    const QByteArray big = packetOf(0x46, 0x87, 40);
    const QByteArray ping = hex("0261014000");
    const QByteArray request = hex("002101");
    const QByteArray stream = frameOf(big) + frameOf(ping) + frameOf(request) + frameOf(ping);
    FrameExtractor extractor;
    extractor.reset(FrameExtractor::DefaultReadSize);
    std::memcpy(extractor.freeSpace(), stream.constData(), size_t(stream.size()));
    extractor.commitRead(int(stream.size()));

    // A view points into the receive buffer itself.
    QByteArrayView view;
    QVERIFY(extractor.extractPacket(view));
    QCOMPARE(view, big);
    const auto *buffer = reinterpret_cast<const char *>(extractor.rxBuffer);
    // Strictly greater, because the SOF lies in the buffer before the packet's first byte.
    QVERIFY(view.data() > buffer && view.data() + view.size() <= buffer + extractor.fillLevel);

    // A QByteArray the caller reuses keeps its storage from packet to packet...
    QByteArray packet;
    // Room for the longest packet up front, so that no later packet gives a reason to reallocate.
    packet.reserve(Protocol::MaxPacketLength);
    const void *storage = packet.constData();
    QVERIFY(extractor.extractPacket(packet));
    QCOMPARE(packet, ping);
    QVERIFY(extractor.extractPacket(packet));
    QCOMPARE(packet, request);
    QCOMPARE(static_cast<const void *>(packet.constData()), storage);

    // ...but never overwrites a copy the caller kept.
    const QByteArray kept = packet;
    QVERIFY(extractor.extractPacket(packet));
    QCOMPARE(packet, ping);
    QCOMPARE(kept, request);
    // The stream held four frames and all four have been taken.
    QVERIFY(!extractor.extractPacket(packet));
}

QTEST_GUILESS_MAIN(TestFrameExtractor)
#include "tst_frameextractor.moc"
