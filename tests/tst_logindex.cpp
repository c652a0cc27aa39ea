/*
 * Checks that seeking in a log through LogIndex leaves the same network state as playing the log
 * from its start. FreshReplay produces the expected state, the three difference functions compare
 * it with what the index restored and return an empty string when the two agree, and
 * seekAtRandom() repeats that for many places on one index. The tests build an index from a
 * generated log under different checkpoint spacings, caps and cache conditions and hand it over;
 * separate ones cover seeks by stamp, the placing of lines across days, refused input and a
 * cancelled build. A seek also needs the log itself, and it has to be the same text the index was
 * built from.
 */
#include "dongle/logline.h"
#include "dongle/logprofilescan.h"
#include "dongle/logreplay.h"
#include "dongle/packetdispatcher.h"
#include "fixtures/logfixture.h"
#include "inspect/nodehistory.h"
#include "network/networkmodel.h"
#include "protocol/messages.h"
#include "seek/logindex.h"
#include "seek/networkledger.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// Addresses the generated logs can give a node, and the sink's.
QList<quint16> everyAddress()
{
    // 0 is the sink, and the 300 others run from 0x0100 to 0x022b. historyDifference() looks up
    // only these, so a generated log with addresses beyond them would have those histories left
    // out of the comparison.
    QList<quint16> addresses {0};
    for (int address = 0x0100; address < 0x0100 + 3 * 100; ++address)
        addresses.append(quint16(address));
    return addresses;
}

// Where a read from the log's start places each packet line, and where the line starts.
struct PacketLine
{
    // In milliseconds, on the same scale as the positions an index seeks to.
    qint64 timeline = 0;
    // The byte position of the line's first character in the log.
    qint64 offset = 0;
};

QList<PacketLine> packetLines(const QByteArray &log)
{
    QBuffer buffer;
    // The data must be set before open(): a QBuffer that is already open does not accept new data.
    buffer.setData(log);
    buffer.open(QIODevice::ReadOnly);
    LogReader reader(&buffer);
    LogLine line;
    QList<PacketLine> lines;
    while (reader.next(line)) {
        // lineOffset() belongs to the line next() has just returned, so it is read before the
        // following call moves on.
        if (line.kind == LogLineKind::Packet)
            lines.append({line.timeline, reader.lineOffset()});
    }
    return lines;
}

// The buffer keeps its own implicitly shared copy of data and may outlive the argument. Each call
// gives a separate read position, which lets an index and a comparison read the same text
// independently.
std::unique_ptr<QIODevice> openedBuffer(const QByteArray &data)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// A playback from the log's start as a playback does it (look-ahead, dispatcher, logged stamps
// and places), up to the first packet line that enters() refuses: the model, the nodes'
// histories and the ledger a seek must leave, and the histories of only the reports after
// recentFrom packet lines, which is what a history restored from a checkpoint there holds
// besides the nodes' counts.
struct FreshReplay
{
    // Declared first because history and ledger are given its address: it is built before them and
    // destroyed after them. For the same reason the struct must stay where it was made.
    NetworkModel model;
    NodeHistory history {&model};
    NetworkLedger ledger {&model};
    // Null until replay() has run, and never null afterwards.
    std::unique_ptr<NodeHistory> recent;
    // Counts the packet lines entered, to be compared with the number a seek reports.
    qint64 packets = 0;

    // Meant for one call on a new object, as neither the model nor the packet count is reset here.
    // recentFrom is a number of packet lines, not a position.
    void replay(const QByteArray &log, qint64 recentFrom,
                const std::function<bool(const LogLine &)> &enters)
    {
        const std::unique_ptr<QIODevice> buffer = openedBuffer(log);
        LogProfileScan prelude;
        // The look-ahead reads the buffer through, so it has to be rewound before the playback
        // proper.
        prelude.takeAll(buffer.get());
        buffer->seek(0);
        PacketDispatcher dispatcher(&model);
        dispatcher.beginPlayback(prelude);
        // As the index and LogReplay do: a seek before the first packet line shows the
        // profile the log is read under.
        dispatcher.settleProfile();
        LogReader reader(buffer.get());
        LogLine line;
        while (reader.next(line)) {
            // Dates and clock steps from comment lines are taken in by the reader and show in the
            // stamp and place of the packets after them, so only packets are dispatched.
            if (line.kind != LogLineKind::Packet)
                continue;
            // A NodeHistory hears only what is dispatched after it is made. With recentFrom 100,
            // the first 100 packet lines reach history alone and the later ones reach both. The
            // test comes before enters(), so the object exists even when the very next line is
            // refused.
            if (packets == recentFrom)
                recent = std::make_unique<NodeHistory>(&model);
            // The first refusal ends the replay. Lines further on stay out even if enters() would
            // accept them, as can happen when the log's clock was stepped back.
            if (!enters(line))
                break;
            ++packets;
            dispatcher.dispatch(line.packet, line.stamp(), line.awake);
        }
        // Reached when no line was read after the first recentFrom ones. An empty history then
        // states that there are no later reports, and the comparison needs no null check.
        if (!recent)
            recent = std::make_unique<NodeHistory>(&model);
    }
};

// Empty when both tables hold the same, else the first difference.
QString tableDifference(const NetworkModel &expected, const NetworkModel &actual)
{
    // Checked first because the rows below are read from both tables by the same index.
    if (expected.nodeCount() != actual.nodeCount())
        return QStringLiteral("%1 nodes, expected %2")
            .arg(actual.nodeCount())
            .arg(expected.nodeCount());
    if (expected.profile().code != actual.profile().code)
        return QStringLiteral("profile %1, expected %2")
            .arg(actual.profile().code)
            .arg(expected.profile().code);
    if (expected.clockNow() != actual.clockNow())
        return QStringLiteral("clock %1, expected %2")
            .arg(actual.clockNow())
            .arg(expected.clockNow());
    for (int i = 0; i < expected.nodeCount(); ++i) {
        const NodeRecord &e = *expected.table().at(i);
        // The record's profile pointer is checked as well as its code: it must point into the
        // actual model, since one left over from another model could carry the same code and still
        // be wrong.
        const NodeRecord &a = *actual.table().at(i);
        // Puts a record's numbers into one list so that a single comparison covers them. lastSeen
        // goes in twice, as instant and as UTC offset, because two QDateTime values for the same
        // instant compare equal even when their offsets differ.
        const auto fields = [](const NodeRecord &r, bool withAge) {
            return QList<qint64> {r.depth,
                                  r.parentAddress,
                                  r.shortAddress,
                                  r.nodeType,
                                  r.sinkState,
                                  r.temperature,
                                  r.voltage,
                                  r.posX,
                                  r.posY,
                                  r.change,
                                  r.noSensorData,
                                  r.reportedParent,
                                  r.sequence,
                                  r.lost,
                                  r.lastSeen.toMSecsSinceEpoch(),
                                  r.lastSeen.offsetFromUtc(),
                                  r.profile->code,
                                  withAge ? r.heardAt : 0};
        };
        // The sink is never aged: its stamp is the model's start on the capture clock.
        if (fields(e, i > 0) != fields(a, i > 0) || a.profile != &actual.profile())
            return QStringLiteral("row %1 (%2)").arg(i).arg(e.shortAddress, 0, 16);
    }
    return {};
}

// Empty when the restored history holds the counts of the whole replay and the samples and
// changes of parent of the reports after the checkpoint, else the first difference.
QString historyDifference(const FreshReplay &expected, const NodeHistory &actual)
{
    // Samples are measured against recent and not against the whole history, since a checkpoint
    // restores a node's counts but not the samples behind them.
    if (expected.recent->sampleCount() != actual.sampleCount())
        return QStringLiteral("%1 samples, expected %2")
            .arg(actual.sampleCount())
            .arg(expected.recent->sampleCount());
    // A null node counts as one without samples. That is the normal case for a node heard only
    // before the checkpoint: the whole history knows it and recent does not. The decltype
    // expression supplies an empty list of the right type.
    const auto samples = [](const NodeHistory::Node *node) {
        QList<qint64> values;
        for (const NodeHistory::Sample &s : node ? node->samples : decltype(node->samples)())
            values << s.msecsSinceEpoch << s.parent << s.temperature << s.voltage
                   << s.hasSensorData;
        return values;
    };
    // Validity is compared next to the milliseconds, because the milliseconds of an invalid
    // QDateTime mean nothing.
    const auto changes = [](const NodeHistory::Node *node) {
        QList<qint64> values;
        for (const NodeHistory::ParentChange &c :
             node ? node->parentChanges : decltype(node->parentChanges)())
            values << c.at.toMSecsSinceEpoch() << c.at.isValid() << c.from << c.to;
        return values;
    };
    for (const quint16 address : everyAddress()) {
        const NodeHistory::Node *e = expected.history.node(address);
        const NodeHistory::Node *a = actual.node(address);
        // An address unknown to both sides is skipped. Known to one side only, it is "missing"
        // from the restored history or "extra" in it.
        if (!e || !a) {
            if (e || a)
                return QStringLiteral("history of %1 %2")
                    .arg(address, 0, 16)
                    .arg(e ? "missing" : "extra");
            continue;
        }
        if (e->firstReport != a->firstReport || e->lastReport != a->lastReport
            || e->reports != a->reports || e->parentChangeCount != a->parentChangeCount)
            return QStringLiteral("counts of %1").arg(address, 0, 16);
        // May be null even though e is not; both lambdas accept that.
        const NodeHistory::Node *recent = expected.recent->node(address);
        if (samples(recent) != samples(a) || changes(recent) != changes(a))
            return QStringLiteral("samples of %1").arg(address, 0, 16);
    }
    return {};
}

QString ledgerDifference(const NetworkLedger &expected, const NetworkLedger &actual)
{
    if (expected.lastStampMs() != actual.lastStampMs())
        return QStringLiteral("ledger stamped %1, expected %2")
            .arg(actual.lastStampMs())
            .arg(expected.lastStampMs());
    if (expected.entries().size() != actual.entries().size())
        return QStringLiteral("ledger of %1 nodes, expected %2")
            .arg(actual.entries().size())
            .arg(expected.entries().size());
    const auto fields = [](const NetworkLedger::Entry &e) {
        return QList<qint64> {e.parentChanges, e.joinedMs, e.goneMs, e.parentChangedMs,
                              e.previousParent};
    };
    // Going through the expected entries is enough: the sizes are equal, so once each expected
    // address is found the actual ledger has no room for another.
    for (auto it = expected.entries().cbegin(); it != expected.entries().cend(); ++it) {
        if (!actual.entries().contains(it.key())
            || fields(it.value()) != fields(actual.entry(it.key())))
            return QStringLiteral("ledger of %1").arg(it.key(), 0, 16);
    }
    return {};
}

// The addresses a view holds when it follows the model's events by address.
class Follower : public QObject
{
public:
    explicit Follower(const NetworkModel &model)
    {
        // The set starts empty and hears only later events, so a Follower has to be made while the
        // model holds no node besides the sink.
        connect(&model, &NetworkModel::nodeAdded, this, [this](quint16 a) { addresses.insert(a); });
        connect(&model, &NetworkModel::nodeRemoved, this,
                [this](quint16 a) { addresses.remove(a); });
    }
    QSet<quint16> addresses;
};

QSet<quint16> tableAddresses(const NetworkModel &model)
{
    QSet<quint16> addresses;
    // Row 0 is the sink, which is there from the start and so never enters a Follower's set.
    for (int i = 1; i < model.nodeCount(); ++i)
        addresses.insert(quint16(model.table().at(i)->shortAddress));
    return addresses;
}

// Seeks index of text to places at random and some at its edges, forward and back, and
// compares each with a playback from the start up to there.
void seekAtRandom(const LogIndex &index, const QByteArray &text, quint32 seed, int rounds,
                  bool fromCheckpoints = true)
{
    const QList<PacketLine> lines = packetLines(text);
    QCOMPARE(index.packetCount(), lines.size());
    const std::unique_ptr<QIODevice> log = openedBuffer(text);
    // One model, history and ledger serve all rounds, so each seek starts from whatever state the
    // one before it left, earlier or later in the log. The expected state is built from nothing
    // every time.
    NetworkModel model;
    NodeHistory history(&model);
    NetworkLedger ledger(&model);
    Follower follower(model);
    // Before its first report a model ages on the capture clock: one that stands still for both.
    ManualClock still;
    model.setClock(&still);
    // Set the same on each fresh model below, since the sink's state is among the fields compared.
    model.setSinkState(Receiving);
    QSignalSpy modelRestored(&model, &NetworkModel::restored);
    QSignalSpy historyRestored(&history, &NodeHistory::restored);
    // The graph's sink item holds the sink's record from the start: a seek keeps that record.
    const NodeRecord *sink = model.node(0);
    // The seed is fixed by the caller, so a failing position comes up again in the next run.
    QRandomGenerator random(seed);
    // Just before the first packet line, on it, on the last one, and just after the last.
    const QList<qint64> edges {index.startPosition() - 1, index.startPosition(),
                               index.endPosition(), index.endPosition() + 1};
    // The first four rounds take the edges. After them, odd rounds take a packet line's own place,
    // and even ones fall between one second before the first line and one second after the last.
    for (int round = 0; round < rounds; ++round) {
        // Half the places are a packet line's own, where one line more or less shows.
        const qint64 position = round < edges.size() ? edges.at(round)
            : round % 2 ? lines.at(random.bounded(int(lines.size()))).timeline
                        : index.startPosition() - 1000 + random.bounded(index.span() + 2000);
        // Restoring into a scratch model tells how many packet lines the checkpoint covers without
        // disturbing the model under test. FreshReplay needs that number to know where its recent
        // history begins.
        NetworkModel scratch;
        const qint64 checkpointPackets = index.restoreBefore(position, scratch, nullptr).packets;
        const LogIndex::Resume resume = index.seek(log.get(), position, model, &history, &ledger);

        FreshReplay fresh;
        fresh.model.setClock(&still);
        fresh.model.setSinkState(Receiving);
        // The comparison includes equality: a packet line placed exactly at the position belongs
        // to the state the seek leaves.
        fresh.replay(text, checkpointPackets,
                     [position](const LogLine &line) { return line.timeline <= position; });
        const QString at = QStringLiteral("at %1: ").arg(position);
        QVERIFY2(tableDifference(fresh.model, model).isEmpty(),
                 qPrintable(at + tableDifference(fresh.model, model)));
        QVERIFY2(historyDifference(fresh, history).isEmpty(),
                 qPrintable(at + historyDifference(fresh, history)));
        QVERIFY2(ledgerDifference(fresh.ledger, ledger).isEmpty(),
                 qPrintable(at + ledgerDifference(fresh.ledger, ledger)));
        // A view that follows the events alone must end up with the table's addresses, so a seek
        // has to announce the nodes that come and go and not just swap the table.
        QCOMPARE(follower.addresses, tableAddresses(model));
        // Compares the address of the record, not its contents.
        QCOMPARE(model.node(0), sink);
        // Exactly one signal for each seek, also when the position lies outside the log.
        QCOMPARE(modelRestored.size(), round + 1);
        QCOMPARE(historyRestored.size(), round + 1);
        QCOMPARE(resume.packets, fresh.packets);
        // A seek enters at most the lines between two checkpoints.
        if (fromCheckpoints)
            QVERIFY(resume.packets - checkpointPackets <= index.checkpointSpacing());

        // A reader resumed there places the next lines where a read from the start does.
        QVERIFY(log->seek(resume.offset));
        // A packet line gives only a time of day, so a reader that starts in the middle is handed
        // what the lines before it would have told it.
        LogReader reader(log.get(), resume.timeline);
        LogLine line;
        // Checks up to three packet lines and fewer near the end; after a seek to the end there
        // are none. The index advances only on packet lines, as comment lines have no entry in
        // lines.
        for (qint64 i = resume.packets; i < std::min(lines.size(), resume.packets + 3);) {
            QVERIFY(reader.next(line));
            if (line.kind != LogLineKind::Packet)
                continue;
            QCOMPARE(reader.lineOffset(), lines.at(i).offset);
            QCOMPARE(line.timeline, lines.at(i).timeline);
            ++i;
        }
    }
}
} // namespace

// Tests of the seek index: a seek anywhere, forward or back, by place or by stamp, leaves the
// model, the nodes' counts and the ledger as a playback from the start up to there would; the
// index kept on disk is loaded for the same log and rebuilt for any other or a damaged one.
// GUI thread.
class TestLogIndex : public QObject
{
    Q_OBJECT

public:
    // What happens between the first build and the second in cacheIsReusedOrRebuilt(). Only None
    // leaves an index that may be loaded.
    enum class Damage {
        None,
        OtherKey,
        Truncated,
        CheckpointByte,
        DirectoryByte,
        OtherVersion,
        Emptied,
        UnwritableFolder
    };
    Q_ENUM(Damage)

private:
    // Shared by all tests and data rows in this class, so names of logs and cache folders have to
    // differ wherever one must not meet another's.
    QTemporaryDir m_dir;

    // Returns the full path, or an empty string when the file could not be written whole. The file
    // is closed on return, so its bytes are in place when an index opens it, and an older file of
    // the same name is replaced.
    QString writeLog(const QString &name, const QByteArray &text)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return {};
        return file.fileName();
    }

private slots:
    void initTestCase();
    void seekMatchesFreshReplay_data();
    void seekMatchesFreshReplay();
    void seekToStampMatchesLogReplay_data();
    void seekToStampMatchesLogReplay();
    void checkpointsStayUnderTheCap_data();
    void checkpointsStayUnderTheCap();
    void cacheIsReusedOrRebuilt_data();
    void cacheIsReusedOrRebuilt();
    void checkpointChangedUnderTheIndex();
    void timelineAcrossDays_data();
    void timelineAcrossDays();
    void refusesWhatIsNotALog_data();
    void refusesWhatIsNotALog();
    void cancelStopsTheBuild();
};

// Qt Test runs this once, ahead of the other slots. refusesWhatIsNotALog() and
// cancelStopsTheBuild() pass default options and depend on it.
void TestLogIndex::initTestCase()
{
    // Builds left at the default cache folder keep out of the user's.
    QStandardPaths::setTestModeEnabled(true);
}

void TestLogIndex::seekMatchesFreshReplay_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("checkpointEvery");
    QTest::addColumn<int>("maxCheckpoints");
    QTest::addColumn<int>("reportsFirst");
    QTest::addColumn<bool>("kept");
    // The rows change how far a seek must read on from a checkpoint and where checkpoints are
    // held. The state expected after a seek is the same in all of them.
    QTest::newRow("seed 1, a checkpoint every 97 lines, kept in a file")
        << 1u << 97 << 1024 << 0 << true;
    QTest::newRow("seed 2, a checkpoint every 1000 lines, held in memory")
        << 2u << 1000 << 1024 << 0 << false;
    // The spacing is wider than the log is long, so every seek plays from the start of the log.
    QTest::newRow("seed 3, one checkpoint at the start") << 3u << 1000000 << 1024 << 0 << true;
    QTest::newRow("seed 4, reports ahead of the ping response") << 4u << 97 << 1024 << 150 << true;
    QTest::newRow("seed 5, a checkpoint every 20 lines thinned to at most 5")
        << 5u << 20 << 5 << 0 << true;
}

void TestLogIndex::seekMatchesFreshReplay()
{
    QFETCH(quint32, seed);
    QFETCH(int, checkpointEvery);
    QFETCH(int, maxCheckpoints);
    QFETCH(int, reportsFirst);
    QFETCH(bool, kept);
    LogFixture::ChangingNetwork shape;
    shape.seed = seed;
    shape.reportsFirst = reportsFirst;
    const QByteArray text = LogFixture::changingNetworkLog(shape);
    // The seed is part of the log's name and of the cache folder's, so no row can pick up an index
    // kept by another.
    const QString path = writeLog(QStringLiteral("changing%1.log").arg(seed), text);

    LogIndex index;
    LogIndex::Options options;
    options.checkpointEvery = checkpointEvery;
    options.maxCheckpoints = maxCheckpoints;
    // An empty folder name means that nothing is written to disk; cacheFile() is then empty too,
    // which is checked after the build.
    options.cacheFolder = kept ? m_dir.filePath(QStringLiteral("cache%1").arg(seed)) : QString();
    QCOMPARE(index.build(path, options), LogIndex::Status::Built);
    QCOMPARE(index.cacheFile().isEmpty(), !kept);
    QVERIFY(index.checkpointCount() <= maxCheckpoints);
    // A node falling silent writes no line.
    QVERIFY(index.packetCount() > shape.packetLines * 9 / 10);
    QCOMPARE(index.firstStamp().date(), shape.day);
    // The generated log crosses midnight, so the index must have moved the date on although packet
    // lines carry only a time.
    QCOMPARE(index.lastStamp().date(), shape.day.addDays(1));
    seekAtRandom(index, text, seed, 30);
}

void TestLogIndex::seekToStampMatchesLogReplay_data()
{
    // The log starts at 23:10 and runs into the next day, its clock stepped back ten minutes
    // at about 00:50.
    QTest::addColumn<int>("reportsFirst");
    QTest::addColumn<QTime>("stopAt");
    QTest::newRow("in the first minute") << 0 << QTime(23, 10, 30);
    QTest::newRow("the last second before midnight") << 0 << QTime(23, 59, 59);
    QTest::newRow("just after midnight") << 0 << QTime(0, 0, 5);
    // The step at about 00:50 takes the clock back to about 00:40, so 00:45 occurs twice. The stop
    // has to come at its first occurrence.
    QTest::newRow("in the ten minutes the clock step repeats") << 0 << QTime(0, 45);
    QTest::newRow("after the last line") << 0 << QTime(6, 0);
    // The log begins at 23:10, so 23:05 is taken as 23:05 of the next day, when every line has
    // already been played.
    QTest::newRow("earlier than the first line: the next day, after the last") << 0 << QTime(23, 5);
    QTest::newRow("reports ahead of the ping response, after midnight") << 150 << QTime(1, 30);
}

void TestLogIndex::seekToStampMatchesLogReplay()
{
    QFETCH(int, reportsFirst);
    QFETCH(QTime, stopAt);
    LogFixture::ChangingNetwork shape;
    shape.seed = 11;
    shape.reportsFirst = reportsFirst;
    const QByteArray text = LogFixture::changingNetworkLog(shape);
    LogIndex index;
    LogIndex::Options options;
    options.checkpointEvery = 50;
    options.cacheFolder = m_dir.filePath(QStringLiteral("stamps"));
    // This form of build() takes a function that opens the log and a key that names it. The rows
    // share one cache folder while their texts differ, so the key contains reportsFirst.
    QCOMPARE(index.build([&text] { return openedBuffer(text); },
                         QStringLiteral("stamps %1").arg(reportsFirst), options),
             LogIndex::Status::Built);

    LogReplay replay;
    const std::unique_ptr<QIODevice> replayed = openedBuffer(text);
    // The look-ahead and the stop time have to be given before replay(), which then plays the log
    // up to that time.
    replay.lookAhead({replayed.get()});
    replay.stopAt(stopAt);
    replay.replay(replayed.get());

    // The moment LogReplay stops at: the time on the first logged line's day or the next.
    const QDateTime first = index.firstStamp();
    // Built with the log's own UTC offset, so the machine's time zone plays no part. For a log
    // starting at 23:10 a stop at 00:45 is the smaller time and moves to the next day, while
    // 23:59:59 stays on the first.
    QDateTime moment(first.date(), stopAt, Qt::OffsetFromUTC, first.offsetFromUtc());
    if (stopAt < first.time())
        moment = moment.addDays(1);
    NetworkModel scratch;
    const qint64 checkpointPackets = index.restoreBeforeStamp(moment, scratch, nullptr).packets;

    const std::unique_ptr<QIODevice> log = openedBuffer(text);
    NetworkModel model;
    NodeHistory history(&model);
    NetworkLedger ledger(&model);
    // From somewhere else first, as the window's compare moves from one moment to another.
    index.seek(log.get(), index.endPosition(), model, &history, &ledger);
    // Only the state after this second seek is compared; nothing from the end of the log may
    // remain in it.
    const LogIndex::Resume resume = index.seekToStamp(log.get(), moment, model, &history, &ledger);
    QCOMPARE(resume.packets, replay.packetLines());
    QVERIFY2(tableDifference(replay.model(), model).isEmpty(),
             qPrintable(tableDifference(replay.model(), model)));

    // LogReplay supplies the expected model only, so the histories and the ledger are compared
    // with a replay of our own.
    FreshReplay fresh;
    // A line without a valid stamp cannot be called later than the moment and is entered. For
    // 00:45 the replay ends at the first later stamp, before the clock step brings earlier ones
    // again.
    const qint64 momentMs = moment.toMSecsSinceEpoch();
    fresh.replay(text, checkpointPackets, [momentMs](const LogLine &line) {
        return !line.stamp().isValid() || line.stamp().toMSecsSinceEpoch() <= momentMs;
    });
    // Both replays must stop at the same packet line, or the comparisons below would measure
    // against another moment.
    QCOMPARE(fresh.packets, replay.packetLines());
    QVERIFY2(historyDifference(fresh, history).isEmpty(),
             qPrintable(historyDifference(fresh, history)));
    QVERIFY2(ledgerDifference(fresh.ledger, ledger).isEmpty(),
             qPrintable(ledgerDifference(fresh.ledger, ledger)));
}

void TestLogIndex::checkpointsStayUnderTheCap_data()
{
    QTest::addColumn<int>("packetLines");
    QTest::addColumn<int>("checkpointEvery");
    QTest::addColumn<int>("maxCheckpoints");
    QTest::addColumn<bool>("kept");
    // One checkpoint every 10 lines would make 10,000 of them. To stay within 16 they have to lie
    // about 6250 lines apart.
    QTest::newRow("100,000 lines, every 10 at least, at most 16: spaced by the log's size")
        << 100000 << 10 << 16 << true;
    // Here every line could have its own checkpoint, 3000 in all, and keeping at most 8 leaves
    // roughly 375 lines between them.
    QTest::newRow("3000 lines, every line at least, at most 8: thinned, in memory")
        << 3000 << 1 << 8 << false;
}

void TestLogIndex::checkpointsStayUnderTheCap()
{
    QFETCH(int, packetLines);
    QFETCH(int, checkpointEvery);
    QFETCH(int, maxCheckpoints);
    QFETCH(bool, kept);
    LogFixture::ChangingNetwork shape;
    shape.seed = 21;
    shape.packetLines = packetLines;
    shape.maxGap = 1;
    const QByteArray text = LogFixture::changingNetworkLog(shape);
    LogIndex index;
    LogIndex::Options options;
    options.checkpointEvery = checkpointEvery;
    options.maxCheckpoints = maxCheckpoints;
    options.cacheFolder = kept ? m_dir.filePath(QStringLiteral("cap")) : QString();
    QCOMPARE(index.build([&text] { return openedBuffer(text); },
                         QStringLiteral("cap %1").arg(packetLines), options),
             LogIndex::Status::Built);
    // The lower bound matters too: an index that kept only its first checkpoint would meet the cap
    // and still make every seek play the log from the start.
    QVERIFY2(index.checkpointCount() <= maxCheckpoints && index.checkpointCount() > 2,
             qPrintable(QString::number(index.checkpointCount())));
    // Follows from the cap: so many checkpoints can cover the log only if they are at least this
    // far apart. seekAtRandom() uses the same spacing as the limit on what a seek may read.
    QVERIFY(index.checkpointSpacing() >= index.packetCount() / maxCheckpoints);
    seekAtRandom(index, text, 21, 12);
}

void TestLogIndex::cacheIsReusedOrRebuilt_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::newRow("the same key: loaded, the log not opened") << Damage::None;
    QTest::newRow("another key: built anew") << Damage::OtherKey;
    QTest::newRow("truncated") << Damage::Truncated;
    QTest::newRow("a byte changed in a checkpoint") << Damage::CheckpointByte;
    QTest::newRow("a byte changed in the directory") << Damage::DirectoryByte;
    QTest::newRow("another format version") << Damage::OtherVersion;
    QTest::newRow("emptied") << Damage::Emptied;
    QTest::newRow("a folder that cannot be written: held in memory") << Damage::UnwritableFolder;
}

void TestLogIndex::cacheIsReusedOrRebuilt()
{
    QFETCH(Damage, damage);
    LogFixture::ChangingNetwork shape;
    shape.seed = 31;
    const QByteArray text = LogFixture::changingNetworkLog(shape);
    // Counts how often the log is opened. An index loaded from its file must not open the log at
    // all, which its contents alone could not show.
    int opened = 0;
    const LogIndex::Opener open = [&] {
        ++opened;
        return openedBuffer(text);
    };
    // A folder of its own, so the first build cannot find an index kept by another test.
    QTemporaryDir folder;
    LogIndex::Options options;
    options.checkpointEvery = 100;
    options.cacheFolder = folder.path();
    // The key decides whether a kept index belongs to the log: the row with another key passes the
    // same text and must still be built anew.
    const QString key = QStringLiteral("a day's log, 245678 bytes");

    QString cacheFile;
    {
        // The first index is gone before its file is changed, so the second build has only the
        // file to go by.
        LogIndex first;
        QCOMPARE(first.build(open, key, options), LogIndex::Status::Built);
        QVERIFY(!first.loadedFromCache());
        cacheFile = first.cacheFile();
    }
    QCOMPARE(opened, 1);
    QVERIFY(QFile::exists(cacheFile));

    QFile file(cacheFile);
    // ReadWrite keeps the contents; WriteOnly alone would empty the file on opening.
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    // Writes in place and leaves the file's length alone, so the change can be noticed only from
    // the contents.
    const auto overwrite = [&file](qint64 at, const QByteArray &bytes) {
        QVERIFY(file.seek(at));
        QCOMPARE(file.write(bytes), bytes.size());
    };
    switch (damage) {
    case Damage::Truncated:
        QVERIFY(file.resize(size / 2));
        break;
    case Damage::CheckpointByte: // the first checkpoint's bytes follow the 40-byte header
        overwrite(60, QByteArray(1, '\x5a'));
        break;
    case Damage::DirectoryByte: // the directory ends before the 24-byte trailer
        // Thirty bytes from the end is six bytes ahead of the 24-byte trailer, so this byte
        // belongs to the directory.
        overwrite(size - 30, QByteArray(1, '\x5a'));
        break;
    case Damage::OtherVersion:
        // The length is given because the array begins with zero bytes: without it the text would
        // end at the first one and nothing would be written.
        overwrite(4, QByteArray("\0\0\0\x7f", 4));
        break;
    case Damage::Emptied:
        QVERIFY(file.resize(0));
        break;
    case Damage::UnwritableFolder:
        // A path beneath a regular file cannot become a folder whoever runs the test, whereas a
        // folder's mode would not stop root.
        options.cacheFolder = cacheFile + QStringLiteral("/beneath a file");
        break;
    case Damage::None:
    case Damage::OtherKey:
        break;
    }
    // Closing writes out what is still buffered, so the second build sees the change.
    file.close();

    const bool reused = damage == Damage::None;
    const QString secondKey = damage == Damage::OtherKey ? key + " more" : key;
    LogIndex second;
    // Damage is no error for the caller: the status is Built in every row, and only
    // loadedFromCache() and the number of openings tell the rows apart.
    QCOMPARE(second.build(open, secondKey, options), LogIndex::Status::Built);
    QCOMPARE(second.loadedFromCache(), reused);
    QCOMPARE(opened, reused ? 1 : 2);
    // When the folder cannot be made, the index works from memory and names no file.
    QCOMPARE(second.cacheFile().isEmpty(), damage == Damage::UnwritableFolder);

    // Whether loaded or built, it seeks as an index never kept does.
    LogIndex held;
    // Same log and spacing with the cache turned off: the reference for an index that never went
    // through a file.
    LogIndex::Options inMemory = options;
    inMemory.cacheFolder.clear();
    QCOMPARE(held.build(open, key, inMemory), LogIndex::Status::Built);
    QCOMPARE(second.packetCount(), held.packetCount());
    QCOMPARE(second.checkpointCount(), held.checkpointCount());
    QCOMPARE(second.startPosition(), held.startPosition());
    QCOMPARE(second.endPosition(), held.endPosition());
    QCOMPARE(second.firstStamp(), held.firstStamp());
    QCOMPARE(second.lastStamp(), held.lastStamp());
    seekAtRandom(second, text, 31, 8);
    // A failed check inside seekAtRandom() returns only from that helper, so the failure has to be
    // asked for here to end the test.
    if (QTest::currentTestFailed())
        return;

    // What was rebuilt was kept whole: the next build loads it.
    LogIndex third;
    // Uses the second build's key. With the unwritable folder nothing was kept, so this build
    // reads the log again.
    QCOMPARE(third.build(open, secondKey, options), LogIndex::Status::Built);
    QCOMPARE(third.loadedFromCache(), damage != Damage::UnwritableFolder);
}

void TestLogIndex::checkpointChangedUnderTheIndex()
{
    LogFixture::ChangingNetwork shape;
    shape.seed = 41;
    const QByteArray text = LogFixture::changingNetworkLog(shape);
    LogIndex index;
    LogIndex::Options options;
    options.checkpointEvery = 100;
    options.cacheFolder = m_dir.filePath(QStringLiteral("changed"));
    QCOMPARE(
        index.build([&text] { return openedBuffer(text); }, QStringLiteral("changed"), options),
        LogIndex::Status::Built);
    // Every checkpoint but the first, which the index holds, changed in the file it reads them
    // from: each seek goes on from the log's start and still lands where it should.
    QFile file(index.cacheFile());
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Overwrites the second quarter of the file: of 4000 bytes, those from 1000 to 1999. The
    // length and the end of the file stay as they were, and the index is not rebuilt, so the
    // change is met only during the seeks.
    const qint64 checkpointsEnd = file.size() / 2;
    QVERIFY(file.seek(checkpointsEnd / 2));
    const QByteArray changed(checkpointsEnd / 2, '\x5a');
    QCOMPARE(file.write(changed), changed.size());
    file.close();
    // The last argument drops the limit on lines read, since a seek that cannot use its checkpoint
    // plays more of the log than one spacing.
    seekAtRandom(index, text, 41, 8, false);
}

void TestLogIndex::timelineAcrossDays_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QList<qint64>>("seconds"); // each packet line's place after the first's
    QTest::addColumn<QDate>("lastDate");

    // Every line carries the same report, so the rows differ only in times and comments.
    const QByteArray report
        = packetFields(Protocol::dataIndicationPacket({0x0101, 0, 20, 30, 0, true}));
    // The start line is what gives the log its first date.
    const QByteArray started = "# Logging started: "
        + QDateTime(QDate(2026, 12, 15), QTime(23, 59, 0)).toString(Qt::TextDate).toLatin1() + '\n';
    // The start line is in local time, so the date comment needs the local offset for that day;
    // another one would shift the lines after it by the difference.
    const int offset = QDateTime(QDate(2026, 12, 15), QTime(12, 0)).offsetFromUtc();
    // From 23:59:58 back to 00:00:03 is almost 24 hours, far more than one, so it is read as five
    // seconds forward into the next day.
    QTest::newRow("back more than an hour: the next day")
        << started + "23:59:58 " + report + "\n00:00:03 " + report + '\n'
        << QList<qint64> {0, 5} << QDate(2026, 12, 16);
    // From 23:59:58 to 23:10:00 is 49 min 58 s back, so the day stays and the second line keeps
    // the first one's place. The third is 49 min 59 s after the second, which gives 2999.
    QTest::newRow("back less than an hour: the same day, the timeline holds")
        << started + "23:59:58 " + report + "\n23:10:00 " + report + "\n23:59:59 " + report + '\n'
        << QList<qint64> {0, 0, 2999} << QDate(2026, 12, 15);
    // The first 00:00:01 after 23:59:58 is 3 s away, on the 16th. The comment says the 17th, which
    // adds a whole day.
    QTest::newRow("a date comment dates what follows") << started + "23:59:58 " + report + '\n'
            + dateComment(QDate(2026, 12, 17), offset) + "\n00:00:01 " + report
            + '\n' << QList<qint64> {0, 24 * 3600 + 3} << QDate(2026, 12, 17);
    // The stepped wall clock reads the day before again.
    QTest::newRow("a clock stepped back over midnight stays on the timeline") << started
            + "00:00:10 " + report + '\n' + clockStepComment(-20) + "\n23:59:52 " + report
            + "\n23:59:55 " + report + '\n' << QList<qint64> {0, 2, 5} << QDate(2026, 12, 15);
    // Noon is 11 h 59 min back from 23:59:00 and so starts the 16th, 12 h 1 min on: 43260 s.
    // Likewise 01:00:00 starts the 17th and 00:30:00 the 18th.
    QTest::newRow("three nights without a date")
        << started + "23:59:00 " + report + "\n12:00:00 " + report + "\n23:00:00 " + report
            + "\n01:00:00 " + report + "\n13:00:00 " + report + "\n00:30:00 " + report + '\n'
        << QList<qint64> {0, 43260, 82860, 90060, 133260, 174660} << QDate(2026, 12, 18);
}

void TestLogIndex::timelineAcrossDays()
{
    QFETCH(QByteArray, log);
    QFETCH(QList<qint64>, seconds);
    QFETCH(QDate, lastDate);
    const QString path = writeLog(QStringLiteral("days.log"), log);
    LogIndex index;
    LogIndex::Options options;
    // Small enough that even logs of a few lines can get a checkpoint after their first.
    options.checkpointEvery = 2;
    // Rows may write logs of one size within one millisecond: none is kept.
    options.cacheFolder.clear();
    QCOMPARE(index.build(path, options), LogIndex::Status::Built);
    QCOMPARE(index.packetCount(), seconds.size());
    QList<qint64> placed;
    // Places are taken relative to the first packet line. After the step of -20 s from 00:00:10
    // the clock reads 23:59:50, so the lines at 23:59:52 and 23:59:55 belong 2 and 5 seconds on.
    for (const PacketLine &line : packetLines(log))
        placed << (line.timeline - index.startPosition()) / 1000;
    QCOMPARE(placed, seconds);
    // The span runs from the first packet line to the last; comments around them add nothing.
    QCOMPARE(index.span(), seconds.last() * 1000);
    QCOMPARE(index.lastStamp().date(), lastDate);

    // The node's last report, seen from a seek to the end and from one just before it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    NetworkModel model;
    NodeHistory history(&model);
    const LogIndex::Resume end = index.seek(&file, index.endPosition(), model, &history);
    QCOMPARE(end.packets, index.packetCount());
    QVERIFY(model.node(0x0101));
    QCOMPARE(model.node(0x0101)->lastSeen.date(), lastDate);
    QCOMPARE(history.node(0x0101)->reports, index.packetCount());
    // One millisecond before the first line no packet has been entered, so the same model and
    // history must lose the node they held after the seek to the end.
    index.seek(&file, index.startPosition() - 1, model, &history);
    QVERIFY(!model.node(0x0101));
    QVERIFY(!history.node(0x0101));
}

void TestLogIndex::refusesWhatIsNotALog_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<LogIndex::Status>("status");
    QTest::newRow("empty") << QByteArray() << LogIndex::Status::NoPacketLine;
    QTest::newRow("comments only")
        << QByteArray("# Logging started: Tue Dec 15 10:00:00 2026\n# a note\n")
        << LogIndex::Status::NoPacketLine;
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // would become part of it. The length is passed on as sizeof minus one, which keeps the zero
    // bytes inside and leaves out the terminator.
    static const char binary[] = "\x7f"
                                 "ELF\x02\x01\x01\0\0\0 \xff\xfe\n\0\0";
    QTest::newRow("binary") << QByteArray(binary, sizeof binary - 1)
                            << LogIndex::Status::NoPacketLine;
    // The text is not used in this row: its status makes the test choose a path that was never
    // written.
    QTest::newRow("no such file") << QByteArray() << LogIndex::Status::Unreadable;
}

void TestLogIndex::refusesWhatIsNotALog()
{
    QFETCH(QByteArray, text);
    QFETCH(LogIndex::Status, status);
    // An index already built stays as it was.
    LogIndex index;
    // One packet line is enough for an index, even without a start line to date it.
    const QString good
        = writeLog(QStringLiteral("good.log"),
                   "10:00:00 " + packetFields(Protocol::pingResponsePacket(65)) + '\n');
    QCOMPARE(index.build(good, {}), LogIndex::Status::Built);

    const QString path = status == LogIndex::Status::Unreadable
        ? m_dir.filePath(QStringLiteral("missing.log"))
        : writeLog(QStringLiteral("bad.log"), text);
    QCOMPARE(index.build(path, {}), status);
    // Still the single line of the good log: a refused build must not replace what was there.
    QCOMPARE(index.packetCount(), 1);
    // Only a file that cannot be read gives an error text; a log without packet lines is told by
    // its status alone.
    QCOMPARE(index.errorString().isEmpty(), status != LogIndex::Status::Unreadable);
}

void TestLogIndex::cancelStopsTheBuild()
{
    LogFixture::ChangingNetwork shape;
    shape.packetLines = 20000;
    const QString path
        = writeLog(QStringLiteral("long.log"), LogFixture::changingNetworkLog(shape));
    // Passed to build() by address, so that the progress function can ask for the stop while the
    // build is running.
    std::atomic_bool cancel = false;
    QList<qint64> done;
    LogIndex index;
    // The second report sets the flag. A build that went on would report a third time, so exactly
    // two entries show that it stopped there.
    const auto status = index.build(
        path, {},
        [&](qint64 bytes, qint64 total) {
            done << bytes;
            QVERIFY(bytes <= total);
            cancel = done.size() == 2;
        },
        &cancel);
    QCOMPARE(status, LogIndex::Status::Cancelled);
    QCOMPARE(done.size(), 2);
    // Progress begins above zero and grows from one report to the next.
    QVERIFY(done.first() > 0 && done.first() < done.last());
    // This index was never built before, so after the cancelled build it holds nothing, not even
    // the lines already read.
    QCOMPARE(index.packetCount(), 0);
}

// No test here needs a GUI. The moc output below is for TestLogIndex; Follower has no Q_OBJECT and
// only connects lambdas, so it needs none.
QTEST_GUILESS_MAIN(TestLogIndex)
#include "tst_logindex.moc"
