#pragma once

#include "readingstore.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

class StoreWriterWorker;
struct StoreWriterQueue;

// Takes readings and events from any thread cheaply (a queue under a short lock) and writes them
// into one store on a thread of its own, in a transaction every flush interval, so that a killed
// process loses at most the last interval's. A write that fails (a full disk, an I/O error) never
// holds the adding thread up: what could not be written waits in memory up to a bound, beyond it
// new readings are dropped and counted, and once writing works again a store gap event records
// the stretch and the readings lost. Old readings and events go in small steps on the same thread.
// Made, opened and closed on the owner's thread; add() from any thread.
class StoreWriter : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        int flushIntervalMs = 500;
        // Readings and events waiting to be written, at most.
        qsizetype pendingLimit = 1000000;
        // The adding thread waits for room rather than dropping (an import; never a capture).
        // While writing fails it drops all the same.
        bool waitForRoom = false;
        // Old readings go as the store's retention says; an import leaves that to the capture.
        bool applyRetention = true;
        // Seconds since the epoch, for gap events and the retention; the system's without one.
        std::function<qint64()> clock;
    };

    explicit StoreWriter(QObject *parent = nullptr);
    explicit StoreWriter(const Options &options, QObject *parent = nullptr);
    // Writes what waits, then ends its thread.
    ~StoreWriter() override;

    // Opens the store at path, made for info when missing; a store open before is written out
    // and closed first.
    [[nodiscard]] StoreOpenResult open(const QString &path, const StoreInfo &info);
    // Writes what waits and closes the store.
    void close();
    bool isOpen() const { return !m_path.isEmpty(); }
    const QString &path() const { return m_path; }
    // The identity and profile the open store was made for.
    const StoreInfo &info() const { return m_info; }

    // Without an open store these drop what they are given, counted as lost.
    void add(const StoredReading &reading);
    void add(const StoredEvent &event);
    // Waits until everything added before has been written, or writing failed; true when written.
    bool flush();

    // Days kept, recorded in the store; older readings and events go in small steps.
    void setRetentionDays(int days);
    // The store's file may not grow past bytes (0: no limit); a write beyond fails like one on a
    // full disk.
    void setSizeLimit(qint64 bytes);

    // Transactions that failed, readings dropped for want of room, and what the store took.
    qint64 writeErrors() const;
    qint64 readingsLost() const;
    qint64 eventsLost() const;
    qint64 readingsAdded() const;
    // Readings written that the store held already (the same node, second and order).
    qint64 readingsHeld() const;
    bool isFailing() const;
    // Why the last write failed, or empty.
    QString lastError() const;

signals:
    // Writing failed after it had worked; the reason names the store.
    void writeFailed(const QString &reason);
    // Writing works again; a store gap event records what was lost.
    void writeResumed(qint64 readingsLost);

private:
    void wakeWorker();

    Options m_options;
    QThread m_thread;
    std::shared_ptr<StoreWriterQueue> m_queue;
    StoreWriterWorker *m_worker = nullptr;
    QString m_path;
    StoreInfo m_info;
};
