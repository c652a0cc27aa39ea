#include "alerts/alertmonitor.h"
#include "fixtures/tablefixture.h"
#include "network/networkmodel.h"
#include "protocol/address.h"
#include "protocol/messages.h"

#include <QtTest>

#include <algorithm>

#include <memory>

namespace {
constexpr qint64 RemovalInterval = 20000;

// The real model on a clock the test moves, swept and ticked once a second as the window does,
// and the alerts written down as "second rule address".
class Rig
{
public:
    explicit Rig(quint16 profile)
    {
        model.setClock(&clock);
        model.setProfile(profile);
        AlertSettings settings;
        settings.enabled.fill(true);
        monitor.setSettings(settings);
        monitor.setRemovalInterval(RemovalInterval);
        monitor.setWallClock([this] { return *wall; });
        QObject::connect(&monitor, &AlertMonitor::alertRaised, &monitor, [this](const Alert &a) {
            alerts << a;
            fired << QStringLiteral("%1 %2 %3")
                         .arg(second)
                         .arg(alertRuleName(a.rule),
                              a.address < 0 ? QStringLiteral("-")
                                            : Protocol::addressText(quint16(a.address)));
        });
    }
    ~Rig() { model.setClock(nullptr); }

    void report(int address, int volts = 30, int parent = 0, int temperature = 20)
    {
        TableFixture::dispatch(TableFixture::dataIndication(address, temperature, volts, parent),
                               model, *wall);
    }
    // Lets seconds pass; each the sweep runs, then the monitor looks.
    void pass(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            ++second;
            clock.advance(1000);
            *wall = wall->addSecs(1);
            while (model.sweepOnce(RemovalInterval)) { }
            monitor.tick();
        }
    }

    ManualClock clock;
    std::shared_ptr<QDateTime> wall
        = std::make_shared<QDateTime>(QDateTime(TableFixture::day(), QTime(10, 0)));
    NetworkModel model;
    AlertMonitor monitor {&model};
    int second = 0;
    QStringList fired;
    QList<Alert> alerts;
};
} // namespace

// Tests of the alert monitor over the real network model: which alerts fire, when, and how
// often. GUI thread.
class TestAlertMonitor : public QObject
{
    Q_OBJECT

private slots:
    void silenceLowVoltageAndReturn();
    void parentsAndPlaceholders();
    void wallClockStepFiresNothing_data();
    void wallClockStepFiresNothing();
    void monitorRules();
    void replayedAlertsAreMarked();
    void keptNodesAlertAsRemovedOnes_data();
    void keptNodesAlertAsRemovedOnes();
};

// Profile 57 reports voltage and places nodes by tree address: 0x0001 is a router, 0x1430 its
// child, 0x796F a leaf of the sink.
void TestAlertMonitor::silenceLowVoltageAndReturn()
{
    Rig rig(57);
    rig.report(0x0001);
    rig.report(0x1430);
    rig.report(0x796F, 23);
    QCOMPARE(rig.fired,
             QStringList({"0 node-joined 0x0001", "0 node-joined 0x1430", "0 node-joined 0x796F",
                          "0 low-voltage 0x796F"}));
    QCOMPARE(rig.alerts.last().text, "supply 2.3V, below 2.4 V");
    QCOMPARE(rig.alerts.last().at, QDateTime(TableFixture::day(), QTime(10, 0)));
    rig.fired.clear();

    // 0x796F speaks once more at 5 s, at exactly the threshold (no alert), then falls silent;
    // 0x1430 stops after 30 s, which leaves the router without children.
    for (int t = 0; t < 60; t += 5) {
        rig.pass(5);
        rig.report(0x0001);
        if (rig.second <= 30)
            rig.report(0x1430);
        if (rig.second == 5)
            rig.report(0x796F, 24);
        if (rig.second == 40)
            rig.report(0x796F, 23); // back, still low: inside the cooldown
    }
    // Swept at 26 s (silent past 20 s), alerted as it goes.
    QCOMPARE(rig.fired,
             QStringList({"26 node-silent 0x796F", "40 node-returned 0x796F",
                          "51 node-silent 0x1430", "51 router-lost-children 0x0001"}));
    QCOMPARE(rig.alerts.at(4).text, "silent for 21 s");
    QCOMPARE(rig.alerts.at(5).text, "back after 35 s silent");
    rig.fired.clear();

    // The router's reports end at 60 s. The node flaps: each rule stays quiet for ten minutes after
    // it fired for that node.
    rig.pass(10); // silent again at 61: within the cooldown of 26
    rig.report(0x796F, 23); // back at 70: within the cooldown of 40
    rig.pass(600); // silent again from 91: told when the cooldown of 26 ends
    rig.report(0x796F, 23); // back at 670, low at 670: both cooldowns passed
    QCOMPARE(rig.fired,
             QStringList({"81 node-silent 0x0001", "626 node-silent 0x796F",
                          "670 node-returned 0x796F", "670 low-voltage 0x796F"}));
}

// Profile 65 names each node's parent; routers report no sensor data.
void TestAlertMonitor::parentsAndPlaceholders()
{
    Rig rig(65);
    rig.report(0x10, 0xFF, 0, 0xFF);
    rig.report(0x20, 0xFF, 0, 0xFF);
    rig.report(0x30, 30, 0x10);
    rig.report(0x40, 30, 0x50); // 0x50 stands as a placeholder until it reports
    QCOMPARE(rig.fired,
             QStringList({"0 node-joined 0x0010", "0 node-joined 0x0020", "0 node-joined 0x0030",
                          "0 node-joined 0x0040"}));
    rig.fired.clear();

    rig.pass(1);
    rig.report(0x30, 30, 0x20);
    rig.report(0x50, 0xFF, 0, 0xFF);
    rig.report(0x30, 30, 0x20); // the same parent again: nothing
    QCOMPARE(rig.fired,
             QStringList({"1 parent-changed 0x0030", "1 router-lost-children 0x0010",
                          "1 node-joined 0x0050"}));
    QCOMPARE(rig.alerts.at(4).text, "moved from 0x0010 to 0x0020");

    // With its switch off a rule is silent; the others go on.
    AlertSettings settings = rig.monitor.settings();
    settings.enabled.at(size_t(AlertRule::ParentChanged)) = false;
    rig.monitor.setSettings(settings);
    rig.report(0x40, 30, 0x20);
    QCOMPARE(rig.fired.mid(3), QStringList({"1 router-lost-children 0x0050"}));
}

void TestAlertMonitor::wallClockStepFiresNothing_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("set an hour back") << -3600;
    QTest::newRow("set an hour forward") << 3600;
}

// The wall clock is set an hour either way half-way through a minute of reports: no node ages,
// and the alerts keep the wall clock's time.
void TestAlertMonitor::wallClockStepFiresNothing()
{
    QFETCH(int, step);
    Rig rig(57);
    for (int t = 0; t < 60; t += 5) {
        if (rig.second == 30)
            *rig.wall = rig.wall->addSecs(step);
        rig.report(0x0001);
        rig.report(0x796F);
        rig.pass(5);
    }
    QCOMPARE(rig.fired, QStringList({"0 node-joined 0x0001", "0 node-joined 0x796F"}));
    rig.pass(20);
    QCOMPARE(rig.fired.mid(2), QStringList({"76 node-silent 0x0001", "76 node-silent 0x796F"}));
    QCOMPARE(rig.alerts.last().at, QDateTime(TableFixture::day(), QTime(10, 1, 16)).addSecs(step));
}

void TestAlertMonitor::monitorRules()
{
    Rig rig(57);
    rig.pass(100); // not capturing: no packets is no fault
    rig.monitor.setCapturing(true);
    for (int i = 0; i < 10; ++i) {
        rig.pass(1);
        rig.monitor.packetReceived();
    }
    rig.pass(60);
    QVERIFY(rig.fired.isEmpty());
    rig.pass(1);
    rig.pass(100); // once per gap
    rig.monitor.packetReceived();
    rig.pass(61); // a new gap, within the cooldown
    rig.monitor.dongleLost("line gone");
    rig.monitor.dongleLost("line gone");
    rig.monitor.logFailing("disk full");
    rig.monitor.brokerUnreachable("connection refused");
    QCOMPARE(rig.fired,
             QStringList({"171 no-packets -", "332 dongle-lost -", "332 log-failing -",
                          "332 broker-unreachable -"}));
    QCOMPARE(rig.alerts.first().text, "no packet for 61 s");
    QCOMPARE(rig.alerts.at(1).address, -1);
}

// A played log ages its nodes on its own time: a silence in it fires, marked replayed and
// stamped with the log's time.
void TestAlertMonitor::replayedAlertsAreMarked()
{
    Rig rig(57);
    rig.monitor.setReplaying(true);
    const QDateTime start(TableFixture::day(), QTime(8, 0));
    TableFixture::dispatch(TableFixture::dataIndication(0x796F, 20, 30), rig.model, start,
                           NetworkModel::Feed::Playback, 0);
    TableFixture::dispatch(TableFixture::dataIndication(0x0001, 20, 30), rig.model,
                           start.addSecs(30), NetworkModel::Feed::Playback, 30000);
    QCOMPARE(rig.fired, QStringList({"0 node-joined 0x796F", "0 node-joined 0x0001"}));
    rig.monitor.tick();
    QCOMPARE(rig.fired.size(), 3);
    QCOMPARE(rig.alerts.last().rule, AlertRule::NodeSilent);
    QVERIFY(rig.alerts.last().replayed);
    QCOMPARE(rig.alerts.last().at, start.addSecs(30));
    rig.monitor.setReplaying(false);
    rig.monitor.dongleLost("line gone");
    QVERIFY(!rig.alerts.last().replayed);
}

void TestAlertMonitor::keptNodesAlertAsRemovedOnes_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("silent nodes removed") << false;
    QTest::newRow("silent nodes kept as lost") << true;
}

// Kept or removed, a silent node raises the same alerts at the same seconds: silent, back, and
// its router left without children (a lost child is no child).
void TestAlertMonitor::keptNodesAlertAsRemovedOnes()
{
    QFETCH(bool, keep);
    Rig rig(57);
    rig.model.setKeepSilentNodes(keep);
    rig.report(0x0001);
    rig.report(0x1430);
    rig.report(0x796F);
    rig.fired.clear();
    for (int t = 0; t < 60; t += 5) {
        rig.pass(5);
        rig.report(0x0001);
        if (rig.second == 40)
            rig.report(0x796F);
    }
    QCOMPARE(rig.model.node(0x1430) != nullptr, keep);
    if (keep)
        QVERIFY(rig.model.node(0x1430)->lost);
    std::sort(rig.fired.begin(), rig.fired.end());
    QCOMPARE(rig.fired,
             QStringList({"21 node-silent 0x1430", "21 node-silent 0x796F",
                          "21 router-lost-children 0x0001", "40 node-returned 0x796F"}));
}

QTEST_GUILESS_MAIN(TestAlertMonitor)
#include "tst_alertmonitor.moc"
