/*
 * Keeps readings and events in an SQLite file, the readings as packed blocks of one node and hour.
 * open() checks or creates the file, upgrades it and prepares the statements that the other
 * methods share, so it must succeed before they are used. write() reads each block it touches,
 * merges the new readings in and puts the block back, all in one transaction. Queries go through
 * readSpan(), which walks the hours the store holds, and chart() builds on readings(). pruneStep()
 * removes old data in limited portions. The shared statements are reset after use, and m_decoded
 * serves several methods as a scratch buffer.
 */
#include "readingstore.h"

#include "readingblock.h"
#include "storelogging.h"

#include "network/datafolder.h"

#include <sqlite3.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcStore, "kelvaro.store", QtInfoMsg)

namespace {
using StoreSchema::FileCheck;

constexpr int BusyTimeoutMs = 5000;

// Removes the readings from `before` on that lie outside [from, to]: only the first and last hour
// of a span hold any.
void dropOutside(std::vector<StoredReading> &out, size_t before, qint64 from, qint64 to)
{
    const auto outside
        = [from, to](const StoredReading &r) { return r.second < from || r.second > to; };
    out.erase(std::remove_if(out.begin() + qsizetype(before), out.end(), outside), out.end());
}

StoreOpenResult refused(StoreOpenResult::Status status, const QString &reason)
{
    return StoreOpenResult {status, reason};
}

// One read transaction over a query's many statements: each statement alone would take and drop
// the write-ahead log's locks, two system calls or more every time.
class ReadTransaction
{
public:
    // Autocommit is on only outside a transaction, so within one this neither begins nor ends
    // anything. If BEGIN fails, m_began stays false and the statements run one by one.
    explicit ReadTransaction(SqliteConnection &db)
        : m_db(db)
        , m_began(sqlite3_get_autocommit(db.handle()) && db.exec("BEGIN"))
    {
    }
    // Only reads run under it, so a rollback ends the transaction as well as a commit would.
    ~ReadTransaction()
    {
        if (m_began)
            m_db.rollback();
    }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    SqliteConnection &m_db;
    bool m_began = false;
};

// Puts the readings of one block next to each other, with the hour ahead of the address: node 9 at
// second 100 has key 9 and comes before node 1 at second 3700, whose key is 65537.
bool inBlockOrder(const StoredReading &a, const StoredReading &b)
{
    const qint64 keyA = ReadingBlock::keyOf(a.address, a.second);
    const qint64 keyB = ReadingBlock::keyOf(b.address, b.second);
    return keyA < keyB || (keyA == keyB && ReadingBlock::earlier(a, b));
}
} // namespace

QString ReadingStore::pathFor(const QString &identity, const QString &folder)
{
    return folder.isEmpty() ? networkFilePath(identity, QStringLiteral("sqlite"))
                            : networkFilePath(folder, identity, QStringLiteral("sqlite"));
}

// A store that was open is closed first, even when the new one is then refused. The mode decides
// only what happens to a missing file: Existing refuses it, otherwise it is created with info. For
// a file that was there already info is not used; the identity and profile come from its meta
// table.
StoreOpenResult ReadingStore::open(const QString &path, OpenMode mode, const StoreInfo &info)
{
    using Status = StoreOpenResult::Status;
    close();
    FileCheck check = StoreSchema::checkFile(path);
    bool created = false;
    if (check.kind == FileCheck::Kind::Missing) {
        if (mode == OpenMode::Existing)
            return refused(Status::Missing, check.reason);
        QString error;
        if (!StoreSchema::createFile(path, info, StoreSchema::Version, &error))
            return refused(Status::Failed, error);
        created = true;
        // Another process may have made the file first: it is looked at like any other.
        check = StoreSchema::checkFile(path);
    }
    switch (check.kind) {
    case FileCheck::Kind::Ours:
        break;
    case FileCheck::Kind::NotSqlite:
        return refused(Status::NotSqlite, check.reason);
    case FileCheck::Kind::Foreign:
        return refused(Status::Foreign, check.reason);
    case FileCheck::Kind::Newer:
        return refused(Status::Newer, check.reason);
    // Missing gets here only when the file is still not found after createFile() reported success.
    case FileCheck::Kind::Missing:
    case FileCheck::Kind::Unreadable:
        return refused(Status::Failed, check.reason);
    }

    if (!m_db.open(path, false))
        return refused(Status::Failed,
                       QStringLiteral("cannot open %1: %2").arg(path, m_db.error()));
    // Set ahead of the first statement, so that the version query and the upgrade also wait for
    // another connection's lock instead of failing at once.
    sqlite3_busy_timeout(m_db.handle(), BusyTimeoutMs);
    // A newer program may have moved the version on in a log not yet copied into the file.
    const qint64 version = m_db.value("PRAGMA user_version");
    if (version > StoreSchema::Version) {
        m_db.closeUntouched();
        return refused(Status::Newer, StoreSchema::newerReason(path, int(version)));
    }
    QString error;
    // A killed process loses at most its last transactions, and the file stays whole; only a
    // power cut can cost more than what was written since the last checkpoint.
    if (!m_db.exec("PRAGMA journal_mode = WAL") || !m_db.exec("PRAGMA synchronous = NORMAL")
        || !StoreSchema::upgrade(m_db, &error) || !prepare()) {
        const QString reason = error.isEmpty() ? m_db.error() : error;
        close();
        return refused(Status::Failed, QStringLiteral("cannot open %1: %2").arg(path, reason));
    }
    m_path = path;
    // Keys other than these three are passed over. An absent key leaves the value close() set, so
    // a store without retention_days has the default retention.
    SqliteStatement meta(m_db.handle(), "SELECT key, value FROM meta");
    while (meta.step() == SQLITE_ROW) {
        const QString key = meta.text(0);
        if (key == QLatin1String("identity"))
            m_info.identity = meta.text(1);
        else if (key == QLatin1String("profile"))
            m_info.profileCode = int(meta.int64(1));
        else if (key == QLatin1String("retention_days"))
            m_retentionDays = std::clamp(int(meta.int64(1)), MinRetentionDays, MaxRetentionDays);
    }
    return StoreOpenResult {created ? Status::Created : Status::Opened, QString()};
}

// Needs the upgraded tables, since SQLite looks up tables and columns when it prepares a
// statement. Stops at the first statement that fails. OR IGNORE skips an event that would break a
// uniqueness rule instead of failing, and a negative ?3 selects the events of all addresses.
bool ReadingStore::prepare()
{
    const auto ready = [this](SqliteStatement &statement, const char *sql) {
        statement = SqliteStatement(m_db.handle(), sql);
        return statement.isValid();
    };
    return ready(m_selectBlock, "SELECT data FROM readings WHERE block = ?")
        && ready(m_putBlock, "INSERT OR REPLACE INTO readings (block, data) VALUES (?, ?)")
        && ready(m_deleteBlock, "DELETE FROM readings WHERE block = ?")
        && ready(m_insertEvent,
                 "INSERT OR IGNORE INTO events (time, kind, address, detail, text)"
                 " VALUES (?, ?, ?, ?, ?)")
        && ready(m_selectEvents,
                 "SELECT time, kind, address, detail, text FROM events"
                 " WHERE time >= ?1 AND time <= ?2 AND (?3 < 0 OR address = ?3) ORDER BY time, id")
        && ready(m_selectHourBlocks,
                 "SELECT block, data FROM readings WHERE block >= ? AND block < ? ORDER BY block");
}

// The statements go before the connection, because SQLite does not finish closing a connection
// that still has prepared statements. The remaining members return to the defaults that open()
// builds on.
void ReadingStore::close()
{
    for (SqliteStatement *statement : {&m_selectBlock, &m_putBlock, &m_deleteBlock, &m_insertEvent,
                                       &m_selectEvents, &m_selectHourBlocks})
        *statement = SqliteStatement();
    m_db.close();
    m_path.clear();
    m_info = StoreInfo();
    m_retentionDays = DefaultRetentionDays;
}

// Brings days into the allowed range first. The member follows only once the row is written, so
// after a failure the old retention still stands.
bool ReadingStore::setRetentionDays(int days)
{
    const int kept = std::clamp(days, MinRetentionDays, MaxRetentionDays);
    SqliteStatement statement(
        m_db.handle(), "INSERT OR REPLACE INTO meta (key, value) VALUES ('retention_days', ?)");
    if (statement.bind(1, qint64(kept)).step() != SQLITE_DONE)
        return false;
    m_retentionDays = kept;
    return true;
}

// Rounds down to whole pages, but to no less than one: 10000000 bytes at 4096 a page allow 2441
// pages. Zero or less lifts the limit. SQLite does not go below the file's present size, and it
// keeps the limit for this connection only, so it has to be set again after the store is reopened.
bool ReadingStore::setSizeLimit(qint64 bytes)
{
    const qint64 pageSize = m_db.value("PRAGMA page_size", 4096);
    // SQLite lowers a limit above its own largest to that.
    const qint64 pages = bytes > 0 ? std::max<qint64>(1, bytes / pageSize) : 0xFFFFFFFELL;
    return m_db.exec(
        QByteArray("PRAGMA max_page_count = " + QByteArray::number(pages)).constData());
}

// Takes the code and message before the rollback, which would replace them. The result is a new
// one with no counts, since whatever write() had counted is undone with the transaction.
StoreWriteResult ReadingStore::failedWrite(const QString &what)
{
    StoreWriteResult result;
    result.code = m_db.isOpen() ? m_db.errorCode() : SQLITE_MISUSE;
    result.error = m_db.isOpen() ? QStringLiteral("%1: %2").arg(what, m_db.error()) : what;
    m_db.rollback();
    return result;
}

// Takes all of the readings and events or none of them. The readings are sorted in place, so the
// caller's vector comes back in block order.
StoreWriteResult ReadingStore::write(std::vector<StoredReading> &readings,
                                     const QList<StoredEvent> &events)
{
    if (!isOpen())
        return failedWrite(QStringLiteral("no store is open"));
    // The first of two readings of one node, second and order is the one kept.
    std::stable_sort(readings.begin(), readings.end(), inBlockOrder);
    // Takes the write lock at once, so that waiting for another writer happens here, for up to
    // BusyTimeoutMs. A transaction that began as a reader could be refused later, when it first
    // writes.
    if (!m_db.exec("BEGIN IMMEDIATE"))
        return failedWrite(QStringLiteral("cannot write %1").arg(m_path));
    StoreWriteResult result;
    std::vector<StoredReading> &held = m_decoded;
    for (auto group = readings.cbegin(); group != readings.cend();) {
        const qint64 key = ReadingBlock::keyOf(group->address, group->second);
        const auto groupEnd = std::find_if(group, readings.cend(), [key](const StoredReading &r) {
            return ReadingBlock::keyOf(r.address, r.second) != key;
        });
        // decode() appends, so the last group's readings must go first. Where the store has no
        // such block, held stays empty and the merge starts from nothing.
        held.clear();
        m_selectBlock.bind(1, key);
        const int found = m_selectBlock.step();
        if (found == SQLITE_ROW && !ReadingBlock::decode(key, m_selectBlock.blob(0), held))
            qCWarning(lcStore, "%s: block %lld cannot be read; the readings written now replace it",
                      qPrintable(m_path), static_cast<long long>(key));
        // Comes before the check, so that the failing path too leaves the statement ready: SQLite
        // refuses to bind values to one that is still in progress.
        m_selectBlock.reset();
        if (found != SQLITE_ROW && found != SQLITE_DONE)
            return failedWrite(QStringLiteral("cannot write %1").arg(m_path));
        const qsizetype count = groupEnd - group;
        const qsizetype added = ReadingBlock::merge(held, &*group, &*group + count);
        // A block that gains nothing is not written back, so repeating an import reads its blocks
        // but leaves them as they are.
        if (added > 0) {
            const QByteArray block
                = ReadingBlock::encode(key, held.data(), held.data() + held.size());
            m_putBlock.bind(1, key).bindBlob(2, block);
            const int put = m_putBlock.step();
            m_putBlock.reset();
            if (put != SQLITE_DONE)
                return failedWrite(QStringLiteral("cannot write %1").arg(m_path));
        }
        // Of ten readings with four in the store already, six count as added and four as held.
        // Repeats within the call count as held too.
        result.readingsAdded += added;
        result.readingsHeld += count - added;
        group = groupEnd;
    }
    for (const StoredEvent &event : events) {
        m_insertEvent.bind(1, event.second)
            .bind(2, qint64(event.kind))
            .bind(3, qint64(event.address))
            .bindText(4, event.detail)
            .bindText(5, event.text);
        const int put = m_insertEvent.step();
        m_insertEvent.reset();
        if (put != SQLITE_DONE)
            return failedWrite(QStringLiteral("cannot write %1").arg(m_path));
        // One for an event that went in, none for one that OR IGNORE skipped.
        result.eventsAdded += sqlite3_changes(m_db.handle());
    }
    if (!m_db.exec("COMMIT"))
        return failedWrite(QStringLiteral("cannot write %1").arg(m_path));
    return result;
}

// Nothing when the table is empty, where min() still gives a row, but a null one. The second query
// needs no null check of its own, because the callers hold a ReadTransaction and both queries see
// the same table.
std::optional<std::pair<qint64, qint64>> ReadingStore::heldHours()
{
    // min() and max() each alone read one end of the table; together they scan it.
    SqliteStatement first(m_db.handle(), "SELECT min(block) FROM readings");
    SqliteStatement last(m_db.handle(), "SELECT max(block) FROM readings");
    if (first.step() != SQLITE_ROW || first.isNull(0) || last.step() != SQLITE_ROW)
        return std::nullopt;
    return std::make_pair(ReadingBlock::hourOf(ReadingBlock::startOf(first.int64(0))),
                          ReadingBlock::hourOf(ReadingBlock::startOf(last.int64(0))));
}

// False only when SQLite fails. An hour without a block adds nothing, and a block that cannot be
// read is logged and passed over, so one damaged hour leaves a gap rather than costing the whole
// answer.
bool ReadingStore::readHour(quint16 address, qint64 hour, qint64 from, qint64 to,
                            std::vector<StoredReading> &out)
{
    const qint64 key = ReadingBlock::firstKeyOfHour(hour) + address;
    m_selectBlock.bind(1, key);
    const int found = m_selectBlock.step();
    if (found == SQLITE_ROW) {
        // Marks where this hour's readings begin, so that dropOutside() looks at them alone and
        // not at the hours before.
        const size_t before = out.size();
        if (!ReadingBlock::decode(key, m_selectBlock.blob(0), out))
            qCWarning(lcStore, "%s: block %lld cannot be read", qPrintable(m_path),
                      static_cast<long long>(key));
        dropOutside(out, before, from, to);
    }
    m_selectBlock.reset();
    return found == SQLITE_ROW || found == SQLITE_DONE;
}

// The frame of both reading queries: readHourOf appends one hour's readings and returns false to
// give up. The transaction lasts until the return, so the range of hours and the blocks come from
// one state of the store even while another connection writes.
StoreAnswer<std::vector<StoredReading>> ReadingStore::readSpan(
    qint64 from, qint64 to,
    const std::function<bool(qint64 hour, std::vector<StoredReading> &out)> &readHourOf)
{
    StoreAnswer<std::vector<StoredReading>> answer;
    if (!isOpen()) {
        answer.error = QStringLiteral("no store is open");
        return answer;
    }
    const ReadTransaction reading(m_db);
    const auto hours = heldHours();
    // An empty store or a reversed span is no error: the answer is empty.
    if (!hours || from > to)
        return answer;
    // Cuts the span to the hours held, so its width costs nothing: asking from 0 to the far future
    // over a store of one day takes 24 turns.
    const qint64 first = std::max(ReadingBlock::hourOf(from), hours->first);
    const qint64 last = std::min(ReadingBlock::hourOf(to), hours->second);
    for (qint64 hour = first; hour <= last; ++hour) {
        if (!readHourOf(hour, answer.value)) {
            answer.error = QStringLiteral("cannot read %1: %2").arg(m_path, m_db.error());
            // An answer with an error carries no readings, not even those of the hours that went
            // well.
            answer.value.clear();
            return answer;
        }
    }
    return answer;
}

StoreAnswer<std::vector<StoredReading>> ReadingStore::readings(quint16 address, qint64 from,
                                                               qint64 to)
{
    return readSpan(from, to, [&](qint64 hour, std::vector<StoredReading> &out) {
        return readHour(address, hour, from, to, out);
    });
}

// The readings come hour by hour and within an hour node by node, so they are not in order of time
// overall: node 1 at second 3500 stands before node 2 at second 10.
StoreAnswer<std::vector<StoredReading>> ReadingStore::everyNodesReadings(qint64 from, qint64 to)
{
    return readSpan(from, to, [&](qint64 hour, std::vector<StoredReading> &out) {
        // The upper bound is the next hour's first key and is left out: hour 2 runs from 131072 to
        // 196607.
        m_selectHourBlocks.bind(1, ReadingBlock::firstKeyOfHour(hour))
            .bind(2, ReadingBlock::firstKeyOfHour(hour + 1));
        int code = SQLITE_ROW;
        while ((code = m_selectHourBlocks.step()) == SQLITE_ROW) {
            const qint64 key = m_selectHourBlocks.int64(0);
            const size_t before = out.size();
            if (!ReadingBlock::decode(key, m_selectHourBlocks.blob(1), out))
                qCWarning(lcStore, "%s: block %lld cannot be read", qPrintable(m_path),
                          static_cast<long long>(key));
            dropOutside(out, before, from, to);
        }
        m_selectHourBlocks.reset();
        return code == SQLITE_DONE;
    });
}

// Divides the span into buckets of equal length and notes the count and the lowest and highest
// values of each. Buckets without readings stay in the series with a count of 0.
StoreAnswer<ChartSeries> ReadingStore::chart(quint16 address, qint64 from, qint64 to, int buckets)
{
    StoreAnswer<ChartSeries> answer;
    if (buckets < 1 || from > to) {
        answer.error = QStringLiteral("a chart needs a span and at least one bucket");
        return answer;
    }
    const StoreAnswer<std::vector<StoredReading>> held = readings(address, from, to);
    if (!held) {
        answer.error = held.error;
        return answer;
    }
    ChartSeries &series = answer.value;
    // Both ends belong to the span, so one second is added; with from equal to to it is 1, and the
    // division below never meets a zero.
    const qint64 span = to - from + 1;
    series.buckets.resize(buckets);
    for (int i = 0; i < buckets; ++i)
        series.buckets[i].second = from + span * i / buckets;
    series.readings = qint64(held.value.size());
    const StoredReading *previous = nullptr;
    for (const StoredReading &r : held.value) {
        // Over seconds 0 to 3599 in 60 buckets, second 125 falls in bucket 125 * 60 / 3600 = 2.
        // The last second gives 59, so the index stays below buckets.
        ChartBucket &bucket = series.buckets[int((r.second - from) * buckets / span)];
        ++bucket.count;
        // The store keeps raw bytes, and the network's profile is needed to read them as degrees
        // and volts. A reading that yields neither still counts in its bucket but leaves the
        // limits alone.
        const NodeReading reading = r.reading(m_info.profileCode).measured();
        if (reading.celsius) {
            bucket.minCelsius
                = std::min(bucket.minCelsius.value_or(*reading.celsius), *reading.celsius);
            bucket.maxCelsius
                = std::max(bucket.maxCelsius.value_or(*reading.celsius), *reading.celsius);
        }
        if (reading.volts) {
            bucket.minVolts = std::min(bucket.minVolts.value_or(*reading.volts), *reading.volts);
            bucket.maxVolts = std::max(bucket.maxVolts.value_or(*reading.volts), *reading.volts);
        }
        // The first reading has none before it to compare with, so a parent that changed just
        // ahead of the span gives no mark.
        if (previous && previous->parent != r.parent)
            series.parentChanges.append(ParentMark {r.second, previous->parent, r.parent});
        previous = &r;
    }
    return answer;
}

StoreAnswer<QList<StoredEvent>> ReadingStore::events(qint64 from, qint64 to,
                                                     std::optional<quint16> address)
{
    StoreAnswer<QList<StoredEvent>> answer;
    if (!isOpen()) {
        answer.error = QStringLiteral("no store is open");
        return answer;
    }
    // Addresses have 16 bits and are not negative, so -1 can stand for no address filter.
    m_selectEvents.bind(1, from).bind(2, to).bind(3, address ? qint64(*address) : qint64(-1));
    int code = SQLITE_ROW;
    while ((code = m_selectEvents.step()) == SQLITE_ROW) {
        answer.value.append(StoredEvent {
            m_selectEvents.int64(0), StoreEventKind(m_selectEvents.int64(1)),
            int(m_selectEvents.int64(2)), m_selectEvents.text(3), m_selectEvents.text(4)});
    }
    m_selectEvents.reset();
    if (code != SQLITE_DONE) {
        answer.error = QStringLiteral("cannot read %1: %2").arg(m_path, m_db.error());
        answer.value.clear();
    }
    return answer;
}

// Covers readings and events together, and holds no value when the store has neither.
StoreAnswer<std::optional<StoreSpan>> ReadingStore::span()
{
    StoreAnswer<std::optional<StoreSpan>> answer;
    if (!isOpen()) {
        answer.error = QStringLiteral("no store is open");
        return answer;
    }
    const ReadTransaction reading(m_db);
    std::optional<StoreSpan> &held = answer.value;
    const auto widen = [&held](qint64 second) {
        if (!held)
            held = StoreSpan {second, second};
        held->first = std::min(held->first, second);
        held->last = std::max(held->last, second);
    };
    // The first and last hours' blocks hold the first and last readings.
    if (const auto hours = heldHours()) {
        // The blocks of all nodes in these hours are looked at, as the keys tell only the hour and
        // not which node was heard first or last. In a store of a single hour both turns read the
        // same blocks, which changes nothing.
        for (const qint64 hour : {hours->first, hours->second}) {
            m_selectHourBlocks.bind(1, ReadingBlock::firstKeyOfHour(hour))
                .bind(2, ReadingBlock::firstKeyOfHour(hour + 1));
            while (m_selectHourBlocks.step() == SQLITE_ROW) {
                m_decoded.clear();
                if (ReadingBlock::decode(m_selectHourBlocks.int64(0), m_selectHourBlocks.blob(1),
                                         m_decoded)
                    && !m_decoded.empty()) {
                    // Readings stand in order within a block, so its two ends are enough.
                    widen(m_decoded.front().second);
                    widen(m_decoded.back().second);
                }
            }
            m_selectHourBlocks.reset();
        }
    }
    SqliteStatement first(m_db.handle(), "SELECT min(time) FROM events");
    SqliteStatement last(m_db.handle(), "SELECT max(time) FROM events");
    if (first.step() == SQLITE_ROW && !first.isNull(0) && last.step() == SQLITE_ROW) {
        widen(first.int64(0));
        widen(last.int64(0));
    }
    return answer;
}

// Removes what is older than before, which itself is kept, in a transaction of limited size, so
// that the write lock is free between steps. The caller repeats it until done is set. With before
// at 7300, the blocks of hours 0 and 1 go whole and those of hour 2 lose their readings up to
// second 7299.
PruneResult ReadingStore::pruneStep(qint64 before, int maxBlocks)
{
    PruneResult result;
    if (!isOpen() || !m_db.exec("BEGIN IMMEDIATE")) {
        result.error = failedWrite(QStringLiteral("cannot prune %1").arg(m_path)).error;
        return result;
    }
    // Starts the result afresh, because the rollback brings back whatever was counted so far.
    const auto failed = [this, &result] {
        result = PruneResult();
        result.error = failedWrite(QStringLiteral("cannot prune %1").arg(m_path)).error;
        return result;
    };
    const qint64 boundaryHour = ReadingBlock::hourOf(before);
    // Whole blocks of the hours before the boundary's, oldest first.
    SqliteStatement old(m_db.handle(),
                        "SELECT block, data FROM readings WHERE block < ? ORDER BY block LIMIT ?");
    old.bind(1, ReadingBlock::firstKeyOfHour(boundaryHour)).bind(2, qint64(maxBlocks));
    int blocks = 0;
    qint64 lastKey = 0;
    int code = SQLITE_ROW;
    while ((code = old.step()) == SQLITE_ROW) {
        m_decoded.clear();
        lastKey = old.int64(0);
        // A block that cannot be read is deleted with the others; only its readings are missing
        // from the count.
        if (ReadingBlock::decode(lastKey, old.blob(1), m_decoded))
            result.readings += qint64(m_decoded.size());
        ++blocks;
    }
    if (code != SQLITE_DONE)
        return failed();
    if (blocks > 0) {
        // The walk above began at the lowest key, and the transaction keeps other writers out, so
        // everything up to lastKey is just the blocks it saw.
        SqliteStatement drop(m_db.handle(), "DELETE FROM readings WHERE block <= ?");
        if (drop.bind(1, lastKey).step() != SQLITE_DONE)
            return failed();
    }
    // The boundary hour's blocks keep their readings from before on.
    int trimmed = 0;
    bool boundaryDone = true;
    // Waits for a later step when whole blocks used up this one. With before on the full hour
    // there is nothing to trim.
    if (blocks < maxBlocks && before > boundaryHour * ReadingBlock::Seconds) {
        // The new blocks are collected first and written after the walk, so that the table does
        // not change under the statement reading it.
        std::vector<std::pair<qint64, QByteArray>> rewrites;
        m_selectHourBlocks.bind(1, ReadingBlock::firstKeyOfHour(boundaryHour))
            .bind(2, ReadingBlock::firstKeyOfHour(boundaryHour + 1));
        while ((code = m_selectHourBlocks.step()) == SQLITE_ROW) {
            const qint64 key = m_selectHourBlocks.int64(0);
            m_decoded.clear();
            // A block that starts at before or later needs no trimming, and one trimmed by an
            // earlier step is passed over here for that reason. A block that cannot be read stays
            // until its whole hour is old.
            if (!ReadingBlock::decode(key, m_selectHourBlocks.blob(1), m_decoded)
                || m_decoded.front().second >= before)
                continue;
            // Whole and trimmed blocks share one limit. The step ends only at a block that still
            // needs trimming, and clearing boundaryDone makes the caller come again.
            if (blocks + trimmed >= maxBlocks) {
                boundaryDone = false;
                break;
            }
            const auto kept
                = std::find_if(m_decoded.cbegin(), m_decoded.cend(),
                               [before](const StoredReading &r) { return r.second >= before; });
            result.readings += kept - m_decoded.cbegin();
            rewrites.emplace_back(
                key, ReadingBlock::encode(key, &*kept, m_decoded.data() + m_decoded.size()));
            ++trimmed;
        }
        m_selectHourBlocks.reset();
        // SQLITE_ROW is no failure here: it is what the break above leaves behind.
        if (code != SQLITE_DONE && code != SQLITE_ROW)
            return failed();
        for (const auto &[key, data] : rewrites) {
            // encode() gives no bytes for no readings, so empty data means that nothing of the
            // block is left and its row goes.
            SqliteStatement &statement = data.isEmpty() ? m_deleteBlock : m_putBlock;
            statement.bind(1, key);
            if (!data.isEmpty())
                statement.bindBlob(2, data);
            const int done = statement.step();
            statement.reset();
            if (done != SQLITE_DONE)
                return failed();
        }
    }
    // The subquery sets the limit because SQLite accepts LIMIT on a DELETE only when built with
    // that option. Events have maxBlocks to themselves, apart from the blocks.
    SqliteStatement events(m_db.handle(),
                           "DELETE FROM events WHERE id IN (SELECT id FROM events WHERE time < ?"
                           " LIMIT ?)");
    if (events.bind(1, before).bind(2, qint64(maxBlocks)).step() != SQLITE_DONE)
        return failed();
    result.events = sqlite3_changes(m_db.handle());
    if (!m_db.exec("COMMIT"))
        return failed();
    // A limit that was reached may mean there is more. With exactly 100 old blocks and a limit of
    // 100 this step is not done; the next one finds no old blocks and can say so.
    result.done = blocks < maxBlocks && boundaryDone && result.events < maxBlocks;
    return result;
}

// Empty when SQLite finds nothing wrong. Otherwise it returns the first row of the report, which
// may have more, or the reason the check could not run.
QString ReadingStore::integrityProblem()
{
    SqliteStatement check(m_db.handle(), "PRAGMA integrity_check");
    if (check.step() != SQLITE_ROW)
        return QStringLiteral("cannot check %1: %2").arg(m_path, m_db.error());
    const QString verdict = check.text(0);
    return verdict == QLatin1String("ok") ? QString() : verdict;
}
