#pragma once

#include "sqlitehandle.h"
#include "storedreading.h"
#include "storeschema.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct StoreOpenResult
{
    enum class Status { Opened, Created, Missing, NotSqlite, Foreign, Newer, Failed };
    Status status = Status::Failed;
    // Why it did not open, naming the file.
    QString reason;

    explicit operator bool() const { return status == Status::Opened || status == Status::Created; }
};

struct StoreWriteResult
{
    // Empty when written; else why not, and SQLite's primary result code (SQLITE_FULL, ...).
    QString error;
    int code = 0;
    qint64 readingsAdded = 0;
    // Readings the store held already: the same node, second and order.
    qint64 readingsHeld = 0;
    qint64 eventsAdded = 0;

    explicit operator bool() const { return error.isEmpty(); }
};

// A query's answer, or why there is none.
template<typename T> struct StoreAnswer
{
    T value {};
    QString error;

    explicit operator bool() const { return error.isEmpty(); }
};

struct PruneResult
{
    QString error;
    qint64 readings = 0;
    qint64 events = 0;
    // Nothing older is left.
    bool done = false;

    explicit operator bool() const { return error.isEmpty(); }
};

// One network's readings and events in an SQLite file of the program's own format (write-ahead
// log, readings packed a block per node and hour): opened or made, written in transactions that
// merge readings into their blocks, read back by node and span, reduced to a chart, pruned in
// bounded steps. A file that is not such a store, or one of a newer format, is refused and left
// untouched. Several stores, in one process or several, may have the same file open. The thread
// that uses it.
class ReadingStore
{
public:
    enum class OpenMode { Existing, CreateIfMissing };
    static constexpr int DefaultRetentionDays = 365;
    static constexpr int MinRetentionDays = 1;
    static constexpr int MaxRetentionDays = 3650;

    ReadingStore() = default;
    ReadingStore(const ReadingStore &) = delete;
    ReadingStore &operator=(const ReadingStore &) = delete;

    // The store of a network identity in folder; without one, in the data folder the window and
    // the companion share.
    [[nodiscard]] static QString pathFor(const QString &identity,
                                         const QString &folder = QString());

    // A store made here takes info; an existing one keeps the identity and profile it was made
    // with.
    [[nodiscard]] StoreOpenResult open(const QString &path, OpenMode mode = OpenMode::Existing,
                                       const StoreInfo &info = StoreInfo());
    void close();
    bool isOpen() const { return m_db.isOpen(); }
    const QString &path() const { return m_path; }
    const StoreInfo &info() const { return m_info; }

    // Days of readings and events kept, as the store records it (DefaultRetentionDays until set).
    [[nodiscard]] int retentionDays() const { return m_retentionDays; }
    // Clamped to MinRetentionDays..MaxRetentionDays; false when it could not be recorded.
    [[nodiscard]] bool setRetentionDays(int days);
    // The file may not grow past bytes (0: no limit); writes beyond fail as on a full disk.
    [[nodiscard]] bool setSizeLimit(qint64 bytes);

    // Merges readings (sorted here) into their blocks and adds the events, in one transaction;
    // a reading or event held already is kept once. Nothing is written when it fails.
    [[nodiscard]] StoreWriteResult write(std::vector<StoredReading> &readings,
                                         const QList<StoredEvent> &events = {});

    // The node's readings whose seconds lie in [from, to], in order.
    [[nodiscard]] StoreAnswer<std::vector<StoredReading>> readings(quint16 address, qint64 from,
                                                                   qint64 to);
    // Every node's readings whose seconds lie in [from, to]: hour by hour, within an hour node by
    // node, each node's in order.
    [[nodiscard]] StoreAnswer<std::vector<StoredReading>> everyNodesReadings(qint64 from,
                                                                             qint64 to);
    // The same reduced to buckets equal stretches of [from, to] (every bucket, empty ones too),
    // with the node's parent changes in it.
    [[nodiscard]] StoreAnswer<ChartSeries> chart(quint16 address, qint64 from, qint64 to,
                                                 int buckets);
    // Events whose seconds lie in [from, to], in order; with address, that node's only.
    [[nodiscard]] StoreAnswer<QList<StoredEvent>> events(qint64 from, qint64 to,
                                                         std::optional<quint16> address = {});
    // The first and last second held; none for an empty store.
    [[nodiscard]] StoreAnswer<std::optional<StoreSpan>> span();

    // Removes at most maxBlocks blocks of readings, and as many events, from before the second
    // before, in one transaction; a block that straddles before keeps its later readings.
    [[nodiscard]] PruneResult pruneStep(qint64 before, int maxBlocks);

    // SQLite's integrity check; empty when it passes, else what it found.
    [[nodiscard]] QString integrityProblem();

private:
    StoreWriteResult failedWrite(const QString &what);
    bool prepare();
    // The hours that hold any block, to bound a lookup hour by hour.
    std::optional<std::pair<qint64, qint64>> heldHours();
    // Reads [from, to] hour by hour through readHourOf, in one read transaction.
    [[nodiscard]] StoreAnswer<std::vector<StoredReading>>
    readSpan(qint64 from, qint64 to,
             const std::function<bool(qint64 hour, std::vector<StoredReading> &out)> &readHourOf);
    // Appends the node's readings of hour within [from, to] to out; false on an error.
    bool readHour(quint16 address, qint64 hour, qint64 from, qint64 to,
                  std::vector<StoredReading> &out);

    SqliteConnection m_db;
    QString m_path;
    StoreInfo m_info;
    int m_retentionDays = DefaultRetentionDays;
    SqliteStatement m_selectBlock;
    SqliteStatement m_putBlock;
    SqliteStatement m_deleteBlock;
    SqliteStatement m_insertEvent;
    SqliteStatement m_selectEvents;
    SqliteStatement m_selectHourBlocks;
    std::vector<StoredReading> m_decoded;
};
