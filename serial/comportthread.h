#pragma once

#include "frameextractor.h"
#include "serialline.h"

#include <QByteArray>
#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// The reader: owns the serial line and the frame extractor, and queues every verified packet.
// run() is the reader thread; everything else is called from the GUI thread.
class ComPortThread : public QThread
{
    Q_OBJECT
public:
    ComPortThread();
    ~ComPortThread() override;

    // Refused (busy) while a port is still held, so a running reader's buffer is never reset
    // under it.
    PortOpenResult open(const QString &portName, int baudRate, int readSize);
    bool close();
    quint32 write(const char *data, quint32 length);
    void requestStop();
    // Forgets a stop request that no run consumed (the reader was never started).
    void clearStopRequest();
    // Hands the oldest queued packet to the caller; returns its size, 0 when the queue is empty.
    int takePacket(QByteArray &packet);

    bool isOpened() const { return opened; }
    // True once the line held now has gone; cleared by the next open.
    bool hasLostLine() const { return lineGone; }
    // The extractor's damaged frames, as of the reader's last pass; for the reader's life.
    qint64 damagedFrames() const { return m_damagedFrames.load(std::memory_order_relaxed); }

    // A reader this far ahead of the GUI thread waits for it instead of queueing without bound;
    // the unread bytes stay in the kernel's buffer and hold the sender back. A real line at
    // 38400 baud never gets this far ahead; a pseudo-terminal or a fast USB dongle can.
    static constexpr int QueueHighWater = 4096;

signals:
    void packetReady();
    // The line went away under the reader (hang-up, EIO, the device removed): emitted from the
    // reader thread, once per opened line. The reader keeps its port until it is stopped.
    void lineLost();

protected:
    void run() override;

private:
    void waitForRoom();

    FrameExtractor extractor;
    SerialLine line;
    std::atomic<bool> opened {false};
    std::atomic<bool> stopRequested {false};
    std::atomic<bool> lineGone {false};
    // Read from the GUI thread while the reader counts in its extractor.
    std::atomic<qint64> m_damagedFrames {0};
    QQueue<QByteArray> packetQueue;
    QMutex queueMutex;
    QWaitCondition queueDrained;
};
