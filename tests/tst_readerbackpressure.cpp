// A dongle that sends faster than the GUI thread takes packets (a flood on a pseudo-terminal)
// is held back by the reader instead of growing its queue without bound, and loses nothing.

#include "serial/comportthread.h"
#include "support/frames.h"
#include "support/ptypair.h"

#include <QElapsedTimer>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr int FrameCount = 3 * ComPortThread::QueueHighWater;

QByteArray numberedPacket(int number)
{
    QByteArray packet = packetOf(0x46, 0x87, 40, quint8(number));
    packet[3] = char(number & 0x7F);
    packet[4] = char(number >> 7 & 0x7F);
    packet[5] = char(number >> 14 & 0x7F);
    return packet;
}

// Writes what the line takes within waitMs without blocking; returns how far it got.
qsizetype writeWhatFits(int fd, const QByteArray &bytes, qsizetype from, int waitMs)
{
    pollfd writable {fd, POLLOUT, 0};
    while (from < bytes.size() && ::poll(&writable, 1, waitMs) > 0) {
        const ssize_t written = ::write(fd, bytes.constData() + from, size_t(bytes.size() - from));
        if (written <= 0)
            break;
        from += written;
    }
    return from;
}
} // namespace

class TestReaderBackpressure : public QObject
{
    Q_OBJECT

private slots:
    void floodIsHeldBackAndNothingIsLost();
};

void TestReaderBackpressure::floodIsHeldBackAndNothingIsLost()
{
    PtyPair pty;
    QVERIFY(pty.isOpen());
    QVERIFY(::fcntl(pty.masterFd(), F_SETFL, ::fcntl(pty.masterFd(), F_GETFL) | O_NONBLOCK) == 0);
    ComPortThread reader;
    QVERIFY(reader.open(pty.slavePath(), 38400, 255));
    reader.start();

    QByteArray stream;
    for (int i = 0; i < FrameCount; ++i)
        stream += frameOf(numberedPacket(i));

    // Nobody takes packets: once the reader's queue is full the line stops taking bytes.
    qsizetype written = writeWhatFits(pty.masterFd(), stream, 0, 1000);
    QVERIFY2(written < stream.size(), "the whole flood went in with no packet taken");

    // Taking packets again lets the rest through, every frame once and in order.
    QByteArray packet;
    QList<QByteArray> received;
    QElapsedTimer clock;
    clock.start();
    while (received.size() < FrameCount && clock.elapsed() < 15000) {
        written = writeWhatFits(pty.masterFd(), stream, written, 10);
        while (reader.takePacket(packet) > 0)
            received.append(packet);
    }
    QCOMPARE(received.size(), FrameCount);
    for (int i = 0; i < FrameCount; ++i)
        QCOMPARE(received.at(i), numberedPacket(i));

    reader.requestStop();
    QVERIFY(reader.wait(5000));
}

QTEST_GUILESS_MAIN(TestReaderBackpressure)
#include "tst_readerbackpressure.moc"
