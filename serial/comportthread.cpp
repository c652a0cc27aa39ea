/*
 * Reads a serial line on its own thread and hands packets to a consumer through a bounded queue.
 * run() enqueues a packet, emits packetReady() and pauses while the queue is full; takePacket()
 * drains it and wakes the reader. A run ends on a stop request, then clears the request and closes
 * the line itself.
 */
#include "comportthread.h"

#include <QMutexLocker>

#include <limits>

ComPortThread::ComPortThread() = default;

ComPortThread::~ComPortThread()
{
    // Destroying a running QThread aborts the process.
    if (isRunning()) {
        requestStop();
        wait();
    }
    close();
}

PortOpenResult ComPortThread::open(const QString &portName, int baudRate, int readSize)
{
    if (line.isOpen())
        return PortOpenResult::failure(OpenError::Busy, QStringLiteral("already open"));
    extractor.reset(readSize);
    PortOpenResult result = line.open(portName, baudRate);
    if (!result)
        return result;
    lineGone = false;
    opened = true;
    return result;
}

bool ComPortThread::close()
{
    opened = false;
    return line.close();
}

quint32 ComPortThread::write(const char *data, quint32 length)
{
    if (!data)
        return 0;
    // A length above the int range would turn negative in the cast, so it is capped first.
    const int count = int(std::min<quint32>(length, std::numeric_limits<int>::max()));
    // A negative result from the line is reported as 0 bytes written.
    return quint32(std::max(line.write(data, count), 0));
}

void ComPortThread::requestStop()
{
    stopRequested = true;
}

void ComPortThread::clearStopRequest()
{
    stopRequested = false;
}

int ComPortThread::takePacket(QByteArray &packet)
{
    QMutexLocker locker(&queueMutex);
    if (packetQueue.isEmpty())
        return 0;
    packet = packetQueue.dequeue();
    // The reader sleeps at QueueHighWater or above, so waking it sooner would be pointless.
    if (packetQueue.size() < QueueHighWater)
        queueDrained.wakeOne();
    return int(packet.size());
}

void ComPortThread::waitForRoom()
{
    QMutexLocker locker(&queueMutex);
    // The timeout keeps a stop request answered while the GUI thread takes nothing.
    while (packetQueue.size() >= QueueHighWater && !stopRequested)
        queueDrained.wait(&queueMutex, QDeadlineTimer(200));
}

void ComPortThread::run()
{
    const auto readLine = [this](char *dest, int maxBytes) {
        const int count = line.read(dest, maxBytes);
        // The exchange lets the signal out once per opening, however many reads fail; open()
        // rearms it.
        if (count < 0 && !lineGone.exchange(true))
            emit lineLost();
        return count;
    };
    while (!stopRequested) {
        QByteArrayView packet;
        const bool extracted = extractor.readPass(readLine, packet);
        m_damagedFrames.store(extractor.damagedFrames(), std::memory_order_relaxed);
        // The inner block releases the mutex before waitForRoom() locks it again, which would
        // otherwise deadlock.
        if (extracted) {
            {
                // The only copy of a packet the reader makes: the one the queue keeps.
                QMutexLocker locker(&queueMutex);
                packetQueue.enqueue(packet.toByteArray());
            }
            emit packetReady();
            waitForRoom();
        }
    }
    // A request left set would end the next run before its first read.
    stopRequested = false;
    close();
}
