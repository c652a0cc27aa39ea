#include "alerts/alertmonitor.h"
#include "fixtures/tablefixture.h"
#include "network/datafolder.h"
#include "network/networkstore.h"
#include "store/readingblock.h"
#include "store/readingstore.h"
#include "store/storerecorder.h"
#include "store/storeschema.h"
#include "store/storewriter.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <unistd.h>

Q_DECLARE_METATYPE(StoredReading)

// Readable failures of QCOMPARE on readings.
char *toString(const StoredReading &r)
{
    return qstrdup(QStringLiteral("{%1 #%2 0x%3 t=%4 v=%5 p=0x%6%7}")
                       .arg(r.second)
                       .arg(r.order)
                       .arg(r.address, 4, 16, QLatin1Char('0'))
                       .arg(r.temperature)
                       .arg(r.voltage)
                       .arg(r.parent, 4, 16, QLatin1Char('0'))
                       .arg(r.hasSensorData ? "" : " no data")
                       .toLatin1()
                       .constData());
}

namespace {
// Noon UTC on a fixed day, an hour's start.
const qint64 Noon = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
const char *const KillChildMode = "--write-until-killed";

StoredReading at(quint16 address, qint64 second, quint8 temperature = 21, quint8 voltage = 33,
                 quint16 parent = 0, quint16 order = 0)
{
    return StoredReading {second, order, address, temperature, voltage, parent, true};
}

QList<StoredReading> listOf(const std::vector<StoredReading> &readings)
{
    return QList<StoredReading>(readings.cbegin(), readings.cend());
}

QList<StoredReading> sorted(QList<StoredReading> readings)
{
    std::sort(readings.begin(), readings.end(), ReadingBlock::earlier);
    return readings;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

// Runs sql on the file with SQLite itself, as another program would.
bool runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    const bool ran = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
        && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ran;
}

// Reading i of the killed writer: 50 nodes, each once a second.
StoredReading killedWritersReading(int i)
{
    return at(quint16(1 + i % 50), Noon + i / 50, quint8(i % 100));
}

// The child of writerKilledLosesAtMostTheLastSecond: adds a reading a millisecond and says
// which, until it is killed.
int writeUntilKilled(const QString &path)
{
    StoreWriter writer;
    if (!writer.open(path, StoreInfo {QStringLiteral("killed"), 65}))
        return 1;
    for (int i = 0;; ++i) {
        writer.add(killedWritersReading(i));
        std::printf("%d\n", i);
        std::fflush(stdout);
        ::usleep(1000);
    }
}
} // namespace

class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void blockRoundTrip_data();
    void blockRoundTrip();
    void blockRefusesWhatEncodeNeverWrote_data();
    void blockRefusesWhatEncodeNeverWrote();
    void readingsAndEventsReadBack();
    void chartKeepsEveryExtreme_data();
    void chartKeepsEveryExtreme();
    void refusesFilesNotOurs_data();
    void refusesFilesNotOurs();
    void upgradesAVersionOneStore();
    void retentionRemovesOnlyWhatIsOlder();
    void writerKilledLosesAtMostTheLastSecond();
    void fullDiskMarksAGapAndRecovers_data();
    void fullDiskMarksAGapAndRecovers();
    void recorderFollowsTheModel();
    void writerMovesToAnotherNetworksStore();
    void windowAndCompanionShareTheDataFolder();

private:
    QString pathIn(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

void TestStore::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

void TestStore::blockRoundTrip_data()
{
    QTest::addColumn<QList<StoredReading>>("readings");
    StoredReading noData = at(7, Noon + 40, Protocol::NoReading, Protocol::NoReading, 0x1A2B);
    noData.hasSensorData = false;
    QTest::newRow("one reading at the hour's start") << QList<StoredReading> {at(7, Noon)};
    QTest::newRow("the hour's last second") << QList<StoredReading> {at(7, Noon + 3599)};
    QTest::newRow("three in one second, then a step past 127 s")
        << QList<StoredReading> {at(7, Noon + 10), at(7, Noon + 10, 22, 33, 0, 1),
                                 at(7, Noon + 10, 23, 33, 0, 300), at(7, Noon + 210)};
    QTest::newRow("every byte changing, and a report without sensor data")
        << QList<StoredReading> {at(7, Noon, 21, 33, 0x0C01), noData, at(7, Noon + 41, 0, 0, 0),
                                 at(7, Noon + 42, 255, 255, 0xFFFF)};
}

void TestStore::blockRoundTrip()
{
    QFETCH(QList<StoredReading>, readings);
    const qint64 key = ReadingBlock::keyOf(7, Noon);
    const QByteArray block
        = ReadingBlock::encode(key, readings.constData(), readings.constData() + readings.size());
    std::vector<StoredReading> decoded;
    QVERIFY(ReadingBlock::decode(key, block, decoded));
    QCOMPARE(listOf(decoded), readings);
    // A minute's steps and unchanged bytes take two bytes a reading.
    if (readings.size() == 1)
        QVERIFY2(block.size() <= 5, block.toHex().constData());
}

void TestStore::blockRefusesWhatEncodeNeverWrote_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::newRow("a flag no version sets") << QByteArray::fromHex("2000");
    QTest::newRow("a step past the hour") << QByteArray::fromHex("00901c");
    QTest::newRow("a step that never ends") << QByteArray::fromHex("0080");
    QTest::newRow("the parent cut short") << QByteArray::fromHex("04002b");
    QTest::newRow("the same second again without a higher order")
        << QByteArray::fromHex("00050000");
}

void TestStore::blockRefusesWhatEncodeNeverWrote()
{
    QFETCH(QByteArray, block);
    std::vector<StoredReading> out {at(1, Noon)};
    QVERIFY(!ReadingBlock::decode(ReadingBlock::keyOf(7, Noon), block, out));
    QCOMPARE(listOf(out), QList<StoredReading> {at(1, Noon)});
}

void TestStore::readingsAndEventsReadBack()
{
    const QString path = pathIn(QStringLiteral("readback.sqlite"));
    const StoreInfo info {QStringLiteral("serial:KV-0042 profile 57"), 57};
    ReadingStore store;
    QCOMPARE(store.open(path, ReadingStore::OpenMode::CreateIfMissing, info).status,
             StoreOpenResult::Status::Created);

    // Two nodes across three hours, handed over out of order; two reports share a second.
    const QList<StoredReading> first {
        at(0x0101, Noon + 3600, 24), at(0x0202, Noon + 1, 19, 30, 0x0101),
        at(0x0101, Noon - 1, 20),    at(0x0101, Noon + 1, 22, 33, 0, 1),
        at(0x0101, Noon + 1, 21),    at(0x0101, Noon, 21),
    };
    std::vector<StoredReading> batch(first.cbegin(), first.cend());
    StoreWriteResult written = store.write(batch);
    QVERIFY2(written, qPrintable(written.error));
    QCOMPARE(written.readingsAdded, 6);
    // A later write lands inside an hour already written.
    batch = {at(0x0101, Noon + 30, 23)};
    QVERIFY(store.write(batch));

    const QList<StoredEvent> events {
        {Noon + 5, StoreEventKind::ParentChanged, 0x0202, QStringLiteral("0x0000"),
         QStringLiteral("parent 0x0101 to 0x0000")},
        {Noon + 10, StoreEventKind::Alert, 0x0101, QStringLiteral("low-voltage"),
         QStringLiteral("2.2V")},
        {Noon + 20, StoreEventKind::CaptureStopped, -1, QStringLiteral("/dev/ttyACM0"),
         QStringLiteral("capture stopped on /dev/ttyACM0")},
    };
    std::vector<StoredReading> none;
    QCOMPARE(store.write(none, events).eventsAdded, 3);

    // Held already: the same node, second and order, live or imported alike.
    batch.assign(first.cbegin(), first.cend());
    written = store.write(batch, events);
    QCOMPARE(written.readingsAdded, 0);
    QCOMPARE(written.readingsHeld, 6);
    QCOMPARE(written.eventsAdded, 0);

    store.close();
    QCOMPARE(store.open(path).status, StoreOpenResult::Status::Opened);
    QCOMPARE(store.info().identity, info.identity);
    QCOMPARE(store.info().profileCode, 57);

    const QList<StoredReading> expected {at(0x0101, Noon, 21), at(0x0101, Noon + 1, 21),
                                         at(0x0101, Noon + 1, 22, 33, 0, 1),
                                         at(0x0101, Noon + 30, 23), at(0x0101, Noon + 3600, 24)};
    QCOMPARE(listOf(store.readings(0x0101, Noon, Noon + 3600).value), expected);
    QCOMPARE(listOf(store.readings(0x0101, Noon + 1, Noon + 1).value), expected.mid(1, 2));
    QCOMPARE(listOf(store.readings(0x0202, Noon - 3600, Noon + 7200).value),
             QList<StoredReading> {at(0x0202, Noon + 1, 19, 30, 0x0101)});
    QVERIFY(store.readings(0x0303, Noon - 3600, Noon + 7200).value.empty());

    QCOMPARE(store.events(Noon, Noon + 10).value, events.mid(0, 2));
    QCOMPARE(store.events(Noon, Noon + 60, 0x0101).value, events.mid(1, 1));
    const auto span = store.span();
    QVERIFY(span.value);
    QCOMPARE(span.value->first, Noon - 1);
    QCOMPARE(span.value->last, Noon + 3600);
    QCOMPARE(store.integrityProblem(), QString());
}

void TestStore::chartKeepsEveryExtreme_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<bool>("volts");
    QTest::newRow("a profile that reports voltage") << 57 << true;
    QTest::newRow("a profile without voltage") << 64 << false;
}

void TestStore::chartKeepsEveryExtreme()
{
    QFETCH(int, profile);
    QFETCH(bool, volts);
    const QString path = pathIn(QStringLiteral("chart-%1.sqlite").arg(profile));
    ReadingStore store;
    QVERIFY(store.open(path, ReadingStore::OpenMode::CreateIfMissing,
                       StoreInfo {QStringLiteral("chart"), profile}));
    // A day of one report a minute at 21 °C and 3.3 V; the twelfth hour empty; one spike, one
    // dip, one report without readings and a parent change that goes back.
    std::vector<StoredReading> day;
    for (int minute = 0; minute < 24 * 60; ++minute) {
        if (minute / 60 == 12)
            continue;
        StoredReading r = at(5, Noon + minute * 60, 21, 33, minute >= 600 && minute < 602 ? 9 : 0);
        if (minute == 125)
            r.temperature = 45;
        if (minute == 130)
            r.voltage = 21;
        if (minute == 131)
            r.hasSensorData = false;
        day.push_back(r);
    }
    QVERIFY(store.write(day));

    const auto chart = store.chart(5, Noon, Noon + 24 * 3600 - 1, 24);
    QVERIFY2(chart, qPrintable(chart.error));
    const ChartSeries &series = chart.value;
    QCOMPARE(series.readings, 23 * 60);
    QCOMPARE(series.buckets.size(), 24);
    QCOMPARE(series.buckets.at(2).second, Noon + 2 * 3600);
    QCOMPARE(series.buckets.at(2).count, 60);
    QCOMPARE(series.buckets.at(2).maxCelsius, std::optional<int>(45));
    QCOMPARE(series.buckets.at(2).minCelsius, std::optional<int>(21));
    QCOMPARE(series.buckets.at(3).maxCelsius, std::optional<int>(21));
    QCOMPARE(series.buckets.at(12).count, 0);
    QVERIFY(!series.buckets.at(12).maxCelsius);
    QCOMPARE(series.buckets.at(2).minVolts.has_value(), volts);
    if (volts) {
        QCOMPARE(*series.buckets.at(2).minVolts, 2.1);
        QCOMPARE(*series.buckets.at(2).maxVolts, 3.3);
    }
    QCOMPARE(series.parentChanges.size(), 2);
    QCOMPARE(series.parentChanges.at(0).second, Noon + 600 * 60);
    QCOMPARE(series.parentChanges.at(0).newParent, quint16(9));
    QCOMPARE(series.parentChanges.at(1).oldParent, quint16(9));

    // More buckets than seconds: each reading in a bucket of its own.
    const auto fine = store.chart(5, Noon, Noon + 119, 120);
    QCOMPARE(fine.value.buckets.at(60).count, 1);
    QCOMPARE(fine.value.buckets.at(61).count, 0);
}

void TestStore::refusesFilesNotOurs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<StoreOpenResult::Status>("status");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a text file") << "text" << StoreOpenResult::Status::NotSqlite
                                 << "not an SQLite database";
    QTest::newRow("an empty file")
        << "empty" << StoreOpenResult::Status::NotSqlite << "not an SQLite database";
    QTest::newRow("another program's SQLite database")
        << "foreign" << StoreOpenResult::Status::Foreign << "another program";
    QTest::newRow("a store of a newer version")
        << "newer" << StoreOpenResult::Status::Newer << "store version 3; this one reads up to 2";
}

void TestStore::refusesFilesNotOurs()
{
    QFETCH(QString, kind);
    QFETCH(StoreOpenResult::Status, status);
    QFETCH(QString, reason);
    const QString path = pathIn(kind + QStringLiteral(".sqlite"));
    if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("text"))
            file.write(QByteArray("time,temperature,voltage,parent\n").repeated(10));
    } else if (kind == QLatin1String("foreign")) {
        QVERIFY(runSql(path,
                       "PRAGMA journal_mode = WAL; CREATE TABLE readings (x);"
                       "INSERT INTO readings VALUES (1)"));
    } else {
        ReadingStore store;
        QVERIFY(store.open(path, ReadingStore::OpenMode::CreateIfMissing));
        store.close();
        QVERIFY(runSql(path,
                       "PRAGMA user_version = 3;"
                       "UPDATE meta SET value = 3 WHERE key = 'schema_version'"));
    }
    const QByteArray before = bytesOf(path);

    for (const auto mode :
         {ReadingStore::OpenMode::Existing, ReadingStore::OpenMode::CreateIfMissing}) {
        ReadingStore store;
        const StoreOpenResult opened = store.open(path, mode);
        QCOMPARE(opened.status, status);
        QVERIFY2(opened.reason.contains(reason) && opened.reason.contains(path),
                 qPrintable(opened.reason));
        QVERIFY(!store.isOpen());
    }
    StoreWriter writer;
    QCOMPARE(writer.open(path, StoreInfo()).status, status);
    QCOMPARE(bytesOf(path), before);
    for (const char *beside : {"-wal", "-shm", "-journal"})
        QVERIFY2(!QFile::exists(path + QLatin1String(beside)), beside);
}

void TestStore::upgradesAVersionOneStore()
{
    const QString path = pathIn(QStringLiteral("version1.sqlite"));
    QString error;
    QVERIFY(StoreSchema::createFile(path, StoreInfo {QStringLiteral("old"), 65}, 1, &error));
    const QList<StoredReading> held {at(3, Noon), at(3, Noon + 60, 22)};
    const QByteArray block = ReadingBlock::encode(ReadingBlock::keyOf(3, Noon), held.constData(),
                                                  held.constData() + held.size());
    const QByteArray insert = "INSERT INTO readings VALUES ("
        + QByteArray::number(ReadingBlock::keyOf(3, Noon)) + ", x'" + block.toHex() + "')";
    QVERIFY(runSql(path, insert.constData()));

    ReadingStore store;
    QCOMPARE(store.open(path).status, StoreOpenResult::Status::Opened);
    QCOMPARE(listOf(store.readings(3, Noon, Noon + 60).value), held);
    std::vector<StoredReading> none;
    const StoredEvent joined {Noon, StoreEventKind::Joined, 3, QString(), QStringLiteral("joined")};
    QCOMPARE(store.write(none, {joined}).eventsAdded, 1);
    store.close();
    QCOMPARE(StoreSchema::checkFile(path).version, 2);
}

void TestStore::retentionRemovesOnlyWhatIsOlder()
{
    const QString path = pathIn(QStringLiteral("retention.sqlite"));
    ReadingStore store;
    QVERIFY(store.open(path, ReadingStore::OpenMode::CreateIfMissing));
    std::vector<StoredReading> readings;
    QList<StoredEvent> events;
    for (int minute = 0; minute < 10 * 60; minute += 10) {
        for (quint16 node = 1; node <= 3; ++node)
            readings.push_back(at(node, Noon + minute * 60));
        events.append(StoredEvent {Noon + minute * 60, StoreEventKind::Lost, 1, QString(),
                                   QString::number(minute)});
    }
    const QList<StoredReading> all = sorted(listOf(readings));
    QVERIFY(store.write(readings, events));

    // Within an hour: that hour's blocks keep their later readings.
    const qint64 cutoff = Noon + 4 * 3600 + 25 * 60;
    qint64 removed = 0;
    int steps = 0;
    for (PruneResult step; !step.done; ++steps) {
        step = store.pruneStep(cutoff, 4);
        QVERIFY2(step, qPrintable(step.error));
        // At most four blocks of six readings, and four events.
        QVERIFY(step.readings <= 4 * 6 && step.events <= 4);
        removed += step.readings;
    }
    // Twelve whole blocks and three straddling ones; 27 events, four at a time.
    QCOMPARE(steps, 7);
    for (quint16 node = 1; node <= 3; ++node) {
        QList<StoredReading> kept;
        for (const StoredReading &r : all) {
            if (r.address == node && r.second >= cutoff)
                kept.append(r);
        }
        QCOMPARE(listOf(store.readings(node, Noon, Noon + 10 * 3600).value), kept);
    }
    QCOMPARE(removed, 3 * 27);
    const QList<StoredEvent> left = store.events(Noon, Noon + 10 * 3600).value;
    QCOMPARE(left.size(), 60 - 27);
    QCOMPARE(left.first().second, Noon + 4 * 3600 + 30 * 60);
    QCOMPARE(store.integrityProblem(), QString());
}

void TestStore::writerKilledLosesAtMostTheLastSecond()
{
    const QString path = pathIn(QStringLiteral("killed.sqlite"));
    QProcess child;
    QElapsedTimer clock;
    // Each reading's number and when its line arrived here, after it was added over there.
    QList<std::pair<int, qint64>> added;
    QByteArray partial;
    connect(&child, &QProcess::readyReadStandardOutput, this, [&] {
        partial += child.readAllStandardOutput();
        const qsizetype end = partial.lastIndexOf('\n');
        if (end < 0)
            return;
        const qint64 now = clock.elapsed();
        for (const QByteArray &line : partial.left(end).split('\n'))
            added.append({line.toInt(), now});
        partial.remove(0, end + 1);
    });
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {KillChildMode, path});
    QVERIFY(child.waitForStarted());
    // Several flushes, and the kill in the middle of the next interval.
    QTRY_VERIFY_WITH_TIMEOUT(added.size() >= 1500, 30000);
    const qint64 killedAt = clock.elapsed();
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());

    ReadingStore store;
    const StoreOpenResult opened = store.open(path);
    QVERIFY2(opened, qPrintable(opened.reason));
    QCOMPARE(store.integrityProblem(), QString());
    // The readings held by their numbers: committed in order, so they run from 0 unbroken.
    std::set<int> held;
    for (quint16 node = 1; node <= 50; ++node) {
        for (const StoredReading &r : store.readings(node, Noon, Noon + 3600).value)
            held.insert(int(r.second - Noon) * 50 + r.address - 1);
    }
    QVERIFY(!held.empty());
    QCOMPARE(*held.rbegin(), int(held.size()) - 1);
    int mustHold = 0;
    for (const auto &[i, arrived] : std::as_const(added)) {
        if (arrived > killedAt - 1000)
            break;
        QVERIFY2(held.count(i) == 1,
                 qPrintable(QStringLiteral("reading %1, added %2 ms before the kill, is missing")
                                .arg(i)
                                .arg(killedAt - arrived)));
        ++mustHold;
    }
    QVERIFY(mustHold > 0);
}

void TestStore::fullDiskMarksAGapAndRecovers_data()
{
    QTest::addColumn<int>("pendingLimit");
    QTest::addColumn<int>("lost");
    QTest::newRow("held in memory until the store takes them") << 100000 << 0;
    QTest::newRow("beyond the bound, dropped and counted") << 1540 << 160;
}

// SQLite's page limit stands in for a full disk: the writes fail with SQLITE_FULL as they would
// on a full file system, without a file system of our own to fill.
void TestStore::fullDiskMarksAGapAndRecovers()
{
    QFETCH(int, pendingLimit);
    QFETCH(int, lost);
    const QString path = pathIn(QStringLiteral("full-%1.sqlite").arg(pendingLimit));
    StoreWriter::Options options;
    options.pendingLimit = pendingLimit;
    options.clock = [] { return Noon + 7200; };
    StoreWriter writer(options);
    QVERIFY(writer.open(path, StoreInfo {QStringLiteral("full"), 65}));
    QSignalSpy failed(&writer, &StoreWriter::writeFailed);
    QSignalSpy resumed(&writer, &StoreWriter::writeResumed);
    writer.add(at(1, Noon));
    QVERIFY(writer.flush());

    // The file may not grow; a block larger than a page must.
    writer.setSizeLimit(1);
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("cannot write %1: database or disk is full; "
                                                   "the readings wait in memory")
                                        .arg(path)));
    for (int i = 0; i < 1500; ++i)
        writer.add(at(1, Noon + 3600 + 2 * i, quint8(i % 50)));
    QVERIFY(!writer.flush());
    QVERIFY(writer.isFailing());
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY2(failed.first().first().toString().contains(path),
             qPrintable(failed.first().first().toString()));
    // The capture goes on meanwhile.
    for (quint16 node = 2; node <= 201; ++node)
        writer.add(at(node, Noon + 3600));
    QVERIFY(!writer.flush());
    QVERIFY(writer.writeErrors() >= 2);
    QCOMPARE(writer.readingsLost(), qint64(lost));

    writer.setSizeLimit(0);
    QTest::ignoreMessage(QtInfoMsg,
                         qPrintable(QStringLiteral("%1 is written again; %2 readings "
                                                   "were lost")
                                        .arg(path)
                                        .arg(lost)));
    QVERIFY(writer.flush());
    QVERIFY(!writer.isFailing());
    QTRY_COMPARE(resumed.size(), 1);
    QCOMPARE(resumed.first().first().toLongLong(), qint64(lost));
    QCOMPARE(failed.size(), 1);

    ReadingStore store;
    QVERIFY(store.open(path));
    QCOMPARE(store.readings(1, Noon + 3600, Noon + 7200).value.size(), size_t(1500));
    size_t held = 0;
    for (quint16 node = 2; node <= 201; ++node)
        held += store.readings(node, Noon + 3600, Noon + 3600).value.size();
    QCOMPARE(held, size_t(200 - lost));
    const QList<StoredEvent> events = store.events(Noon, Noon + 7200).value;
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().kind, StoreEventKind::StoreGap);
    QCOMPARE(events.first().detail, QString::number(lost));
    QVERIFY2(events.first().text.endsWith(QStringLiteral(": %1 lost").arg(lost)),
             qPrintable(events.first().text));
}

void TestStore::recorderFollowsTheModel()
{
    NetworkModel model;
    ManualClock modelClock;
    model.setClock(&modelClock);
    model.setProfile(65);
    model.setKeepSilentNodes(true);
    const QDateTime t0(QDate(2026, 12, 16), QTime(10, 0));
    QDateTime wall = t0.addSecs(-1);
    AlertMonitor alerts(&model);
    AlertSettings settings;
    settings.enabled.fill(false);
    settings.enabled[size_t(AlertRule::NodeJoined)] = true;
    alerts.setSettings(settings);
    alerts.setWallClock([&wall] { return wall; });

    StoreWriter writer;
    const QString path = pathIn(QStringLiteral("recorder.sqlite"));
    QVERIFY(writer.open(path, StoreInfo {QStringLiteral("recorder"), 65}));
    StoreRecorder recorder(&model);
    recorder.followAlerts(&alerts);
    recorder.setWriter(&writer);
    recorder.setWallClock([&wall] { return wall; });

    const auto report = [&](int address, int temperature, int parent, int second) {
        wall = t0.addSecs(second);
        TableFixture::dispatch(TableFixture::dataIndication(address, temperature, 30, parent),
                               model, wall);
    };
    recorder.captureStarted(QStringLiteral("/dev/ttyACM0"));
    report(0x0101, 21, 0, 0);
    report(0x0101, 22, 0, 0);
    report(0x0202, 20, 0x0101, 5);
    report(0x0202, 20, 0, 10);
    wall = t0.addSecs(60);
    modelClock.advance(60000);
    model.sweepOnce(30000);
    modelClock.advance(10000);
    report(0x0101, 23, 0, 70);
    model.setKeepSilentNodes(false);
    wall = t0.addSecs(130);
    modelClock.advance(60000);
    model.sweepOnce(30000);
    model.sweepOnce(30000);
    alerts.setReplaying(true);
    report(0x0303, 20, 0, 140);
    recorder.logGap(t0.addSecs(150), t0.addSecs(155), 12);
    wall = t0.addSecs(160);
    recorder.captureStopped(QStringLiteral("/dev/ttyACM0"));
    QVERIFY(writer.flush());

    ReadingStore store;
    QVERIFY(store.open(path));
    const qint64 s0 = t0.toSecsSinceEpoch();
    StoredReading second = at(0x0101, s0, 22, 30, 0, 1);
    QCOMPARE(listOf(store.readings(0x0101, s0, s0 + 200).value),
             QList<StoredReading>({at(0x0101, s0, 21, 30), second, at(0x0101, s0 + 70, 23, 30)}));
    QCOMPARE(
        listOf(store.readings(0x0202, s0, s0 + 200).value),
        QList<StoredReading>({at(0x0202, s0 + 5, 20, 30, 0x0101), at(0x0202, s0 + 10, 20, 30)}));

    QStringList events;
    for (const StoredEvent &event : store.events(s0 - 10, s0 + 200).value)
        events << QStringLiteral("%1 %2 %3 %4")
                      .arg(event.second - s0)
                      .arg(storeEventKindName(event.kind))
                      .arg(event.address)
                      .arg(event.detail);
    events.sort();
    QStringList expected {
        "-1 capture-start -1 /dev/ttyACM0",
        "0 joined 257 0x0000",
        "0 alert 257 node-joined",
        "5 joined 514 0x0101",
        "5 alert 514 node-joined",
        // A move is no join, though the model adds the moved node anew.
        "10 parent-changed 514 0x0000",
        "60 lost 257 ",
        "60 lost 514 ",
        "70 back 257 ",
        "130 removed 257 ",
        "130 removed 514 ",
        // The replayed alert is not kept.
        "140 joined 771 0x0000",
        "150 log-gap -1 12",
        "160 capture-stop -1 /dev/ttyACM0",
    };
    expected.sort();
    QCOMPARE(events, expected);
}

// The network's identity changes (another dongle, another profile): what was added before goes
// into the store it was added for.
void TestStore::writerMovesToAnotherNetworksStore()
{
    const QString first = pathIn(QStringLiteral("first-network.sqlite"));
    const QString second = pathIn(QStringLiteral("second-network.sqlite"));
    StoreWriter writer;
    QVERIFY(writer.open(first, StoreInfo {QStringLiteral("serial:A profile 64"), 64}));
    writer.add(at(1, Noon));
    QCOMPARE(writer.open(second, StoreInfo {QStringLiteral("serial:B profile 57"), 57}).status,
             StoreOpenResult::Status::Created);
    QCOMPARE(writer.info().profileCode, 57);
    writer.add(at(2, Noon + 1));
    QVERIFY(writer.flush());
    writer.close();
    writer.add(at(3, Noon + 2));
    QCOMPARE(writer.readingsLost(), 1);

    ReadingStore store;
    QVERIFY(store.open(first));
    QCOMPARE(store.info().identity, QStringLiteral("serial:A profile 64"));
    QCOMPARE(listOf(store.readings(1, Noon, Noon + 2).value), QList<StoredReading> {at(1, Noon)});
    QVERIFY(store.readings(2, Noon, Noon + 2).value.empty());
    QVERIFY(store.open(second));
    QCOMPARE(listOf(store.readings(2, Noon, Noon + 2).value),
             QList<StoredReading> {at(2, Noon + 1)});
}

void TestStore::windowAndCompanionShareTheDataFolder()
{
    const QString organisation = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(QStringLiteral("Orvitek"));
    QCoreApplication::setApplicationName(QStringLiteral("ZigBee Kelvaro"));
    const QString window = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QCoreApplication::setApplicationName(QStringLiteral("kelvaro-cli"));
    QCOMPARE(kelvaroDataFolder(), window);
    QCoreApplication::setOrganizationName(organisation);
    QCoreApplication::setApplicationName(application);

    for (const QString &identity : {QStringLiteral("serial:KV-0042 profile 64"),
                                    QStringLiteral("port:/dev/ttyACM0 profile 65"),
                                    QStringLiteral("log:run.2026-12-16.log profile 57")}) {
        const QString store = ReadingStore::pathFor(identity);
        QCOMPARE(QFileInfo(store).absolutePath(), window + QStringLiteral("/networks"));
        QCOMPARE(QFileInfo(NetworkStore::pathFor(identity)).absolutePath(),
                 QFileInfo(store).absolutePath());
        QCOMPARE(networkIdentityOfFile(store), identity);
    }
    QCOMPARE(networkIdentityOfFile(QStringLiteral("a name with blanks.sqlite")), QString());
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], KillChildMode) == 0)
        return writeUntilKilled(QString::fromLocal8Bit(argv[2]));
    TestStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_store.moc"
