#include "dongle/loghandler.h"
#include "dongle/logreplay.h"
#include "dongle/packetdispatcher.h"
#include "fixtures/tablefixture.h"
#include "network/networkmodel.h"
#include "network/noderecord.h"
#include "protocol/messages.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
// Writes down the model's signals by address, as a view would follow them.
class EventLog : public QObject
{
public:
    explicit EventLog(NetworkModel &model)
    {
        connect(&model, &NetworkModel::nodeAdded, this,
                [this](quint16 address) { log << "add " + hex(address); });
        connect(&model, &NetworkModel::nodeChanged, this,
                [this](quint16 address, NodeFields fields) {
                    log << (fields & NodeField::Position ? "move " : "update ") + hex(address);
                });
        connect(&model, &NetworkModel::nodeRemoved, this,
                [this](quint16 address) { log << "remove " + hex(address); });
        connect(&model, &NetworkModel::parentChanged, this,
                [this](quint16 address, quint16 from, quint16 to) {
                    log << "parent " + hex(address) + " " + hex(from) + ">" + hex(to);
                });
        connect(&model, &NetworkModel::reportApplied, this,
                [this](quint16, const QDateTime &stamp) { stamps << stamp.time(); });
    }
    static QString hex(quint16 address) { return QString::number(address, 16); }

    QStringList log;
    QList<QTime> stamps;
};

void report(NetworkModel &model, int address, int parent = 0, const QTime &stamp = QTime(10, 0),
            NetworkModel::Feed feed = NetworkModel::Feed::Live)
{
    TableFixture::dispatch(TableFixture::dataIndication(address, 20, 30, parent), model,
                           QDateTime(TableFixture::day(), stamp), feed);
}

QList<int> addresses(const NetworkModel &model)
{
    return TableFixture::addresses(model.table());
}
} // namespace

// Tests of the network model: what each report changes in its table and the signals that tell
// it, keyed by address. GUI thread.
class TestNetworkModel : public QObject
{
    Q_OBJECT

private slots:
    void newNodeAddsParentsFirst();
    void reportTime_data();
    void reportTime();
    void parentChangeRemovesOlderRecordAndChildren();
    void replacedPlaceholderLeavesTable();
    void nodeNamingItselfStandsOnce();
    void sweepTakesOneLeafPerTick();
    void clockChangesAgeNoNode_data();
    void clockChangesAgeNoNode();
    void clearKeepsTheSink();
    void keptSilentNodesTurnLost_data();
    void keptSilentNodesTurnLost();
    void lostNodesReturnAndClear();
};

void TestNetworkModel::newNodeAddsParentsFirst()
{
    NetworkModel model;
    EventLog events(model);
    report(model, 5183, 0, QTime(10, 15, 2));
    QCOMPARE(events.log, QStringList({"add 143e", "add 143f"}));
    QCOMPARE(events.stamps, QList<QTime> {QTime(10, 15, 2)});

    // A sibling of the placeholder re-spaces it: it moves, the new one is added.
    events.log.clear();
    report(model, 1, 0, QTime(10, 15, 3));
    QCOMPARE(events.log, QStringList({"move 143e", "add 1"}));
    for (const NodeRecord *record : model.table().records())
        QCOMPARE(record->change, int(NoChange));
    QVERIFY(model.table().changes().isEmpty());
}

void TestNetworkModel::reportTime_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("live");
    QTest::addColumn<QTime>("expected");

    // Node 1 reported at 10:00:01 beforehand; the report under test is stamped 10:00:09.
    QTest::newRow("played merge takes the report's stamp") << 1 << false << QTime(10, 0, 9);
    QTest::newRow("live merge takes the report's stamp") << 1 << true << QTime(10, 0, 9);
    QTest::newRow("new node beside a moved one") << 5182 << true << QTime(10, 0, 9);
    QTest::newRow("new node under a placeholder") << 2586 << false << QTime(10, 0, 9);
    QTest::newRow("from address 0, the sink takes it") << 0 << true << QTime(10, 0, 9);
}

void TestNetworkModel::reportTime()
{
    QFETCH(int, address);
    QFETCH(bool, live);
    QFETCH(QTime, expected);

    const auto feed = live ? NetworkModel::Feed::Live : NetworkModel::Feed::Playback;
    NetworkModel model;
    report(model, 1, 0, QTime(10, 0, 1), feed);
    EventLog events(model);
    report(model, address, 0, QTime(10, 0, 9), feed);
    QCOMPARE(events.stamps, QList<QTime> {expected});
}

void TestNetworkModel::parentChangeRemovesOlderRecordAndChildren()
{
    NetworkModel model;
    model.setProfile(65);
    // 0x10 under the sink with children 0x20 and 0x40, grandchild 0x30; 0x50 under the sink.
    const QList<QPair<int, int>> reports
        = {{0x10, 0}, {0x20, 0x10}, {0x30, 0x20}, {0x40, 0x10}, {0x50, 0}};
    for (const auto &[address, parent] : reports)
        report(model, address, parent);
    QCOMPARE(TableFixture::tableProblem(model.table()), QString());

    // 0x10 moves under 0x50: everything that names 0x10 goes with its older record, before the
    // new record is announced under the same address.
    EventLog events(model);
    report(model, 0x10, 0x50, QTime(12, 0));
    QCOMPARE(events.log,
             QStringList(
                 {"remove 30", "remove 20", "remove 40", "remove 10", "add 10", "parent 10 0>50"}));
    QCOMPARE(events.stamps, QList<QTime> {QTime(12, 0)});
    QCOMPARE(addresses(model), QList<int>({0, 0x50, 0x10}));
    QCOMPARE(model.node(0x10)->parentAddress, 0x50);
    QCOMPARE(model.node(0x10)->depth, 2);

    // The children come back under the new record with their next reports.
    report(model, 0x20, 0x10);
    QCOMPARE(addresses(model), QList<int>({0, 0x50, 0x10, 0x20}));
    QCOMPARE(TableFixture::tableProblem(model.table()), QString());
}

void TestNetworkModel::replacedPlaceholderLeavesTable()
{
    NetworkModel model;
    model.setProfile(65);
    report(model, 0x100, 0x200);
    QCOMPARE(addresses(model), QList<int>({0, 0x200, 0x100}));

    // The placeholder's node names an absent parent; its child goes with the placeholder.
    EventLog events(model);
    report(model, 0x200, 0x300);
    QCOMPARE(events.log,
             QStringList({"remove 100", "remove 200", "add 300", "add 200", "parent 200 0>300"}));
    QCOMPARE(addresses(model), QList<int>({0, 0x300, 0x200}));
    QCOMPARE(TableFixture::tableProblem(model.table()), QString());
}

void TestNetworkModel::nodeNamingItselfStandsOnce()
{
    NetworkModel model;
    model.setProfile(65);
    EventLog events(model);
    report(model, 0x30, 0x30);
    QCOMPARE(events.log, QStringList({"add 30"}));
    QCOMPARE(addresses(model), QList<int>({0, 0x30}));
    QCOMPARE(model.node(0x30)->parentAddress, 0x30);
}

void TestNetworkModel::sweepTakesOneLeafPerTick()
{
    ManualClock clock;
    NetworkModel model;
    model.setClock(&clock);
    for (int address : {1, 5168, 31087, 31088})
        report(model, address);
    clock.advance(21000);
    report(model, 5168); // the router's child still reports

    EventLog events(model);
    QVERIFY(model.sweepOnce(20000));
    QCOMPARE(events.log, QStringList({"update 1", "remove 796f"}));
    QCOMPARE(model.node(1)->nodeType, int(Placeholder));
    QVERIFY(model.sweepOnce(20000));
    QVERIFY(!model.sweepOnce(20000));
    QCOMPARE(addresses(model), QList<int>({0, 1, 5168}));

    // A played log ages nodes on its own times; the capture clock takes over again after it.
    report(model, 5168, 0, QTime(10, 0), NetworkModel::Feed::Playback);
    report(model, 5168, 0, QTime(10, 0, 25), NetworkModel::Feed::Playback);
    QCOMPARE(model.idleTime(1), 46000);
    model.useCaptureClock();
    clock.advance(1000);
    QCOMPARE(model.idleTime(5168), 1000);
    QVERIFY(!model.sweepOnce(20000));
    clock.advance(20000);
    QVERIFY(model.sweepOnce(20000));
    QVERIFY(model.sweepOnce(20000));
    QCOMPARE(addresses(model), QList<int>({0}));
    model.setClock(nullptr);
}

void TestNetworkModel::clockChangesAgeNoNode_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("newOffset"); // the wall clock's UTC offset after the change
    QTest::addColumn<int>("step"); // seconds the wall clock is set by, besides

    const auto at = [](int year, int month, int day, int hour, int minute, int offset) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, 30), Qt::OffsetFromUTC,
                         offset);
    };
    QTest::newRow("autumn: 03:00 summer time becomes 02:00")
        << at(2026, 10, 25, 2, 59, 7200) << 3600 << 0;
    QTest::newRow("spring: 02:00 becomes 03:00 summer time")
        << at(2026, 3, 29, 1, 59, 3600) << 7200 << 0;
    QTest::newRow("clock set back 30 s at midnight")
        << at(2026, 12, 16, 23, 59, 3600) << 3600 << -30;
    QTest::newRow("clock set forward an hour") << at(2026, 12, 16, 10, 0, 3600) << 3600 << 3600;
}

// A capture through the program's own clock seams: the wall clock changes half-way through a
// minute of reports from three nodes, while a fourth falls silent before the change; swept
// every second with a 40 s silence. Its log replays with the same stamps and the same ages.
void TestNetworkModel::clockChangesAgeNoNode()
{
    QFETCH(QDateTime, start);
    QFETCH(int, newOffset);
    QFETCH(int, step);

    ManualClock monotonic;
    auto wall = std::make_shared<QDateTime>(start);
    const WallClock wallClock = [wall] { return *wall; };
    NetworkModel model;
    model.setClock(&monotonic);
    PacketDispatcher dispatcher(&model);
    dispatcher.setWallClock(wallClock);
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("capture.log"));
    LogHandler log;
    log.setClock(wallClock);
    log.setMonotonicClock(&monotonic);
    QVERIFY(log.startLogging(logPath));
    dispatcher.setLogHandler(&log);
    dispatcher.beginCapture();
    dispatcher.dispatch(Protocol::pingResponsePacket(64));
    QSignalSpy removed(&model, &NetworkModel::nodeRemoved);

    const QList<quint16> nodes {1, 2, 3, 4};
    QHash<quint16, qint64> heardAt;
    QHash<quint16, QDateTime> stamps;
    for (int second = 1; second <= 60; ++second) {
        monotonic.advance(1000);
        *wall = wall->addSecs(1);
        if (second == 30)
            *wall = wall->toOffsetFromUtc(newOffset).addSecs(step);
        log.checkClocks();
        for (const quint16 address : nodes) {
            if ((second + address) % 5 != 0 || (address == 4 && second > 25))
                continue;
            dispatcher.dispatch(TableFixture::dataIndication(address, 20, 30));
            heardAt[address] = monotonic.now();
            stamps[address] = *wall;
        }
        QVERIFY2(!model.sweepOnce(40000), qPrintable(QString::number(second)));
    }
    QCOMPARE(removed.count(), 0);
    for (const quint16 address : nodes) {
        QCOMPARE(model.idleTime(address), monotonic.now() - heardAt[address]);
        QCOMPARE(model.node(address)->lastSeen, stamps[address]);
    }
    log.stopLogging();
    model.setClock(nullptr);

    QFile file(logPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    LogReplay replay;
    QVERIFY(replay.lookAhead({&file}).responseFound());
    replay.replay(&file);
    // The replay's time ends with the last report.
    const qint64 lastReport = *std::max_element(heardAt.cbegin(), heardAt.cend());
    for (const quint16 address : nodes) {
        const NodeRecord *played = replay.model().node(address);
        QVERIFY(played);
        QCOMPARE(played->lastSeen, stamps[address]);
        QCOMPARE(played->lastSeen.time(), stamps[address].time());
        QCOMPARE(played->lastSeen.offsetFromUtc(), stamps[address].offsetFromUtc());
        QCOMPARE(replay.model().idleTime(address), lastReport - heardAt[address]);
    }
}

void TestNetworkModel::clearKeepsTheSink()
{
    NetworkModel model;
    report(model, 1);
    report(model, 2);
    model.setSinkState(Receiving);
    QSignalSpy removed(&model, &NetworkModel::nodeRemoved);
    model.clear();
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.first().at(1).value<NetworkModel::RemovalReason>(),
             NetworkModel::RemovalReason::Cleared);
    QCOMPARE(addresses(model), QList<int>({0}));
    QCOMPARE(model.sinkState(), int(Receiving));
}

QTEST_GUILESS_MAIN(TestNetworkModel)
#include "tst_networkmodel.moc"

void TestNetworkModel::keptSilentNodesTurnLost_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<int>>("standing");

    // Off: today's sweep, one leaf a tick and the silent router grey. On: nothing goes; every
    // node heard and silent turns lost at once, the router with a reporting child included.
    QTest::newRow("off: removed") << false
                                  << QStringList({"update 1", "remove 796f", "remove 7970"})
                                  << QList<int>({0, 1, 5168});
    QTest::newRow("on: kept lost") << true
                                   << QStringList({"lost 1", "update 1", "lost 796f", "update 796f",
                                                   "lost 7970", "update 7970"})
                                   << QList<int>({0, 1, 31087, 31088, 5168});
}

void TestNetworkModel::keptSilentNodesTurnLost()
{
    QFETCH(bool, keep);
    QFETCH(QStringList, events);
    QFETCH(QList<int>, standing);

    ManualClock clock;
    NetworkModel model;
    model.setClock(&clock);
    model.setKeepSilentNodes(keep);
    for (int address : {1, 5168, 31087, 31088})
        report(model, address);
    clock.advance(21000);
    report(model, 5168); // the router's child still reports

    EventLog log(model);
    connect(&model, &NetworkModel::nodeLost, &log,
            [&log](quint16 address) { log.log << "lost " + EventLog::hex(address); });
    QSignalSpy lostFields(&model, &NetworkModel::nodeChanged);
    for (int tick = 0; tick < 5; ++tick)
        model.sweepOnce(20000);
    QCOMPARE(log.log, events);
    QCOMPARE(addresses(model), standing);
    QCOMPARE(model.hasLostNodes(), keep);
    // A lost router is still a router, and its child keeps it as parent.
    QCOMPARE(model.node(1)->nodeType, int(keep ? Router : Placeholder));
    QCOMPARE(model.node(1)->lost, keep);
    QCOMPARE(model.node(5168)->parentAddress, 1);
    QVERIFY(!model.node(5168)->lost);
    if (keep) {
        for (const QList<QVariant> &change : std::as_const(lostFields))
            QCOMPARE(change.at(1).value<NodeFields>(), NodeFields(NodeField::Lost));
    }
    model.setClock(nullptr);
}

// A lost node that reports is itself again; clearing takes the silent leaves and leaves a lost
// router whose child reports as a placeholder; with the option turned off, the sweep takes what
// was kept as it would have.
void TestNetworkModel::lostNodesReturnAndClear()
{
    ManualClock clock;
    NetworkModel model;
    model.setClock(&clock);
    model.setKeepSilentNodes(true);
    for (int address : {1, 5168, 31087, 31088, 31089})
        report(model, address);
    clock.advance(21000);
    report(model, 5168);
    QVERIFY(!model.sweepOnce(20000));
    QCOMPARE(model.node(31087)->lost, true);

    QSignalSpy changed(&model, &NetworkModel::nodeChanged);
    report(model, 31087, 0, QTime(10, 0, 21));
    QVERIFY(!model.node(31087)->lost);
    QVERIFY(changed.last().at(1).value<NodeFields>().testFlag(NodeField::Lost));
    QCOMPARE(model.idleTime(31087), 0);
    model.sweepOnce(20000);
    QVERIFY(!model.node(31087)->lost);

    // A node that is not lost is not cleared.
    EventLog log(model);
    model.clearLostNode(31087);
    model.clearLostNode(5168);
    QCOMPARE(log.log, QStringList());
    model.clearLostNode(31088);
    QCOMPARE(log.log, QStringList({"remove 7970"}));
    model.clearLostNodes();
    QCOMPARE(log.log, QStringList({"remove 7970", "remove 7971", "update 1"}));
    QCOMPARE(addresses(model), QList<int>({0, 1, 31087, 5168}));
    QCOMPARE(model.node(1)->nodeType, int(Placeholder));
    QVERIFY(!model.hasLostNodes());

    // Lost again, then the option goes off: the next sweeps remove as they always did.
    clock.advance(21000);
    report(model, 5168);
    model.sweepOnce(20000);
    QVERIFY(model.node(31087)->lost);
    model.setKeepSilentNodes(false);
    QVERIFY(model.sweepOnce(20000));
    QVERIFY(!model.sweepOnce(20000));
    QCOMPARE(addresses(model), QList<int>({0, 1, 5168}));
    QVERIFY(!model.hasLostNodes());
    model.setClock(nullptr);
}
