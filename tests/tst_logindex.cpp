#include "dongle/logline.h"
#include "dongle/logprofilescan.h"
#include "dongle/packetdispatcher.h"
#include "fixtures/logfixture.h"
#include "inspect/nodehistory.h"
#include "network/networkmodel.h"
#include "protocol/messages.h"
#include "seek/logindex.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Addresses the generated logs can give a node, and the sink's.
QList<quint16> everyAddress()
{
    QList<quint16> addresses {0};
    for (int address = 0x0100; address < 0x0100 + 3 * 100; ++address)
        addresses.append(quint16(address));
    return addresses;
}

// Plays log into model as a playback does (look-ahead, dispatcher, logged stamps and places),
// every packet line placed at or before position.
void freshReplay(const QByteArray &log, qint64 position, NetworkModel &model)
{
    QBuffer buffer;
    buffer.setData(log);
    buffer.open(QIODevice::ReadOnly);
    LogProfileScan prelude;
    prelude.takeAll(&buffer);
    buffer.seek(0);
    PacketDispatcher dispatcher(&model);
    dispatcher.beginPlayback(prelude);
    LogReader reader(&buffer);
    LogLine line;
    while (reader.next(line)) {
        if (line.kind != LogLineKind::Packet)
            continue;
        if (line.timeline > position)
            break;
        dispatcher.dispatch(line.packet, line.stamp(), line.awake);
    }
}

// Empty when both models and histories hold the same, else the first difference.
QString difference(const NetworkModel &expected, const NodeHistory &expectedHistory,
                   const NetworkModel &actual, const NodeHistory &actualHistory)
{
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
        const NodeRecord &a = *actual.table().at(i);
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
                                  r.lastSeen.toMSecsSinceEpoch(),
                                  r.lastSeen.offsetFromUtc(),
                                  r.profile->code,
                                  withAge ? r.heardAt : 0};
        };
        // The sink is never aged: its stamp is the model's start on the capture clock.
        if (fields(e, i > 0) != fields(a, i > 0) || a.profile != &actual.profile())
            return QStringLiteral("row %1 (%2)").arg(i).arg(e.shortAddress, 0, 16);
    }
    if (expectedHistory.sampleCount() != actualHistory.sampleCount())
        return QStringLiteral("%1 samples, expected %2")
            .arg(actualHistory.sampleCount())
            .arg(expectedHistory.sampleCount());
    for (const quint16 address : everyAddress()) {
        const NodeHistory::Node *e = expectedHistory.node(address);
        const NodeHistory::Node *a = actualHistory.node(address);
        if (!e || !a) {
            if (e || a)
                return QStringLiteral("history of %1 %2")
                    .arg(address, 0, 16)
                    .arg(e ? "missing" : "extra");
            continue;
        }
        const auto samples = [](const NodeHistory::Node *node) {
            QList<qint64> values;
            for (const NodeHistory::Sample &s : node->samples)
                values << s.msecsSinceEpoch << s.parent << s.temperature << s.voltage
                       << s.hasSensorData;
            return values;
        };
        const auto changes = [](const NodeHistory::Node *node) {
            QList<qint64> values;
            for (const NodeHistory::ParentChange &c : node->parentChanges)
                values << c.at.toMSecsSinceEpoch() << c.at.isValid() << c.from << c.to;
            return values;
        };
        if (e->firstReport != a->firstReport || e->lastReport != a->lastReport
            || e->reports != a->reports || e->parentChangeCount != a->parentChangeCount
            || samples(e) != samples(a) || changes(e) != changes(a))
            return QStringLiteral("history of %1").arg(address, 0, 16);
    }
    return {};
}

// The addresses a view holds when it follows the model's events by address.
class Follower : public QObject
{
public:
    explicit Follower(const NetworkModel &model)
    {
        connect(&model, &NetworkModel::nodeAdded, this, [this](quint16 a) { addresses.insert(a); });
        connect(&model, &NetworkModel::nodeRemoved, this,
                [this](quint16 a) { addresses.remove(a); });
    }
    QSet<quint16> addresses;
};

QSet<quint16> tableAddresses(const NetworkModel &model)
{
    QSet<quint16> addresses;
    for (int i = 1; i < model.nodeCount(); ++i)
        addresses.insert(quint16(model.table().at(i)->shortAddress));
    return addresses;
}
} // namespace

// Tests of the seek index: a seek anywhere, forward or back, leaves the model and the nodes'
// histories as a playback from the start up to that place would. GUI thread.
class TestLogIndex : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString writeLog(const QString &name, const QByteArray &text)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return {};
        return file.fileName();
    }

private slots:
    void seekMatchesFreshReplay_data();
    void seekMatchesFreshReplay();
    void timelineAcrossDays_data();
    void timelineAcrossDays();
    void refusesWhatIsNotALog_data();
    void refusesWhatIsNotALog();
    void cancelStopsTheBuild();
};

void TestLogIndex::seekMatchesFreshReplay_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("checkpointEvery");
    QTest::addColumn<int>("reportsFirst");
    QTest::newRow("seed 1, a checkpoint every 97 lines") << 1u << 97 << 0;
    QTest::newRow("seed 2, a checkpoint every 1000 lines") << 2u << 1000 << 0;
    QTest::newRow("seed 3, one checkpoint at the start") << 3u << 1000000 << 0;
    QTest::newRow("seed 4, reports ahead of the ping response") << 4u << 97 << 150;
}

void TestLogIndex::seekMatchesFreshReplay()
{
    QFETCH(quint32, seed);
    QFETCH(int, checkpointEvery);
    QFETCH(int, reportsFirst);
    LogFixture::ChangingNetwork shape;
    shape.seed = seed;
    shape.reportsFirst = reportsFirst;
    const QByteArray text = LogFixture::changingNetworkLog(shape);
    const QString path = writeLog(QStringLiteral("changing%1.log").arg(seed), text);

    LogIndex index;
    LogIndex::Options options;
    options.checkpointEvery = checkpointEvery;
    QCOMPARE(index.build(path, options), LogIndex::Status::Built);
    // A node falling silent writes no line.
    QVERIFY(index.packetCount() > shape.packetLines * 9 / 10);
    QCOMPARE(index.firstStamp().date(), shape.day);
    QCOMPARE(index.lastStamp().date(), shape.day.addDays(1));

    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    NetworkModel model;
    NodeHistory history(&model);
    Follower follower(model);
    model.setSinkState(Receiving);
    QSignalSpy modelRestored(&model, &NetworkModel::restored);
    QSignalSpy historyRestored(&history, &NodeHistory::restored);
    // The graph's sink item holds the sink's record from the start: a seek keeps that record.
    const NodeRecord *sink = model.node(0);
    QRandomGenerator random(seed);
    for (int round = 0; round < 30; ++round) {
        // Half the places are a packet line's own, where one line more or less shows.
        const qint64 position = round % 2
            ? index.position(random.bounded(index.packetCount()))
            : index.startPosition() - 1000 + random.bounded(index.span() + 2000);
        const LogIndex::Resume resume = index.seek(&log, position, model, &history);

        NetworkModel fresh;
        NodeHistory freshHistory(&fresh);
        fresh.setSinkState(Receiving);
        freshReplay(text, position, fresh);
        QVERIFY2(difference(fresh, freshHistory, model, history).isEmpty(),
                 qPrintable(QStringLiteral("at %1: ").arg(position)
                            + difference(fresh, freshHistory, model, history)));
        QCOMPARE(follower.addresses, tableAddresses(model));
        QCOMPARE(model.node(0), sink);
        QCOMPARE(modelRestored.size(), round + 1);
        QCOMPARE(historyRestored.size(), round + 1);
        QCOMPARE(resume.packets, index.packetsUpTo(position));

        // A reader resumed there places the next lines where the index has them.
        QVERIFY(log.seek(resume.offset));
        LogReader reader(&log, resume.timeline);
        LogLine line;
        for (qint64 i = resume.packets; i < std::min(index.packetCount(), resume.packets + 3);) {
            QVERIFY(reader.next(line));
            if (line.kind != LogLineKind::Packet)
                continue;
            QCOMPARE(reader.lineOffset(), index.offset(i));
            QCOMPARE(text.at(index.offset(i) - 1), '\n');
            QCOMPARE(text.mid(index.offset(i), 8), line.timeText.toByteArray());
            QCOMPARE(line.timeline, index.position(i));
            ++i;
        }
    }
}

void TestLogIndex::timelineAcrossDays_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QList<qint64>>("seconds"); // each packet line's place after the first's
    QTest::addColumn<QDate>("lastDate");

    const QByteArray report
        = packetFields(Protocol::dataIndicationPacket({0x0101, 0, 20, 30, 0, true}));
    const QByteArray started = "# Logging started: "
        + QDateTime(QDate(2026, 12, 15), QTime(23, 59, 0)).toString(Qt::TextDate).toLatin1() + '\n';
    const int offset = QDateTime(QDate(2026, 12, 15), QTime(12, 0)).offsetFromUtc();
    QTest::newRow("back more than an hour: the next day")
        << started + "23:59:58 " + report + "\n00:00:03 " + report + '\n'
        << QList<qint64> {0, 5} << QDate(2026, 12, 16);
    QTest::newRow("back less than an hour: the same day, the timeline holds")
        << started + "23:59:58 " + report + "\n23:10:00 " + report + "\n23:59:59 " + report + '\n'
        << QList<qint64> {0, 0, 2999} << QDate(2026, 12, 15);
    QTest::newRow("a date comment dates what follows") << started + "23:59:58 " + report + '\n'
            + dateComment(QDate(2026, 12, 17), offset) + "\n00:00:01 " + report
            + '\n' << QList<qint64> {0, 24 * 3600 + 3} << QDate(2026, 12, 17);
    // The stepped wall clock reads the day before again.
    QTest::newRow("a clock stepped back over midnight stays on the timeline") << started
            + "00:00:10 " + report + '\n' + clockStepComment(-20) + "\n23:59:52 " + report
            + "\n23:59:55 " + report + '\n' << QList<qint64> {0, 2, 5} << QDate(2026, 12, 15);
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
    options.checkpointEvery = 2;
    QCOMPARE(index.build(path, options), LogIndex::Status::Built);
    QList<qint64> placed;
    for (qint64 i = 0; i < index.packetCount(); ++i)
        placed << (index.position(i) - index.startPosition()) / 1000;
    QCOMPARE(placed, seconds);
    QCOMPARE(index.span(), seconds.last() * 1000);
    QCOMPARE(index.lastStamp().date(), lastDate);

    // The node's last report, seen from a seek to the end and from one just before it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    NetworkModel model;
    NodeHistory history(&model);
    index.seek(&file, index.endPosition(), model, &history);
    QVERIFY(model.node(0x0101));
    QCOMPARE(model.node(0x0101)->lastSeen.date(), lastDate);
    QCOMPARE(history.node(0x0101)->reports, index.packetsUpTo(index.endPosition()));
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
    static const char binary[] = "\x7f"
                                 "ELF\x02\x01\x01\0\0\0 \xff\xfe\n\0\0";
    QTest::newRow("binary") << QByteArray(binary, sizeof binary - 1)
                            << LogIndex::Status::NoPacketLine;
    QTest::newRow("no such file") << QByteArray() << LogIndex::Status::Unreadable;
}

void TestLogIndex::refusesWhatIsNotALog()
{
    QFETCH(QByteArray, text);
    QFETCH(LogIndex::Status, status);
    // An index already built stays as it was.
    LogIndex index;
    const QString good
        = writeLog(QStringLiteral("good.log"),
                   "10:00:00 " + packetFields(Protocol::pingResponsePacket(65)) + '\n');
    QCOMPARE(index.build(good, {}), LogIndex::Status::Built);

    const QString path = status == LogIndex::Status::Unreadable
        ? m_dir.filePath(QStringLiteral("missing.log"))
        : writeLog(QStringLiteral("bad.log"), text);
    QCOMPARE(index.build(path, {}), status);
    QCOMPARE(index.packetCount(), 1);
    QCOMPARE(index.errorString().isEmpty(), status != LogIndex::Status::Unreadable);
}

void TestLogIndex::cancelStopsTheBuild()
{
    LogFixture::ChangingNetwork shape;
    shape.packetLines = 20000;
    const QString path
        = writeLog(QStringLiteral("long.log"), LogFixture::changingNetworkLog(shape));
    std::atomic_bool cancel = false;
    QList<qint64> done;
    LogIndex index;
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
    QVERIFY(done.first() > 0 && done.first() < done.last());
    QCOMPARE(index.packetCount(), 0);
}

QTEST_GUILESS_MAIN(TestLogIndex)
#include "tst_logindex.moc"
