#include "network/nodedb.h"
#include "network/noderecord.h"
#include "network/nodesync.h"
#include "support/nodetable.h"

#include <QtTest>

using namespace NodeTable;

namespace {
QString hex(int index)
{
    return QString::number(nodeAt(index)->shortAddress, 16);
}

QList<int> marks()
{
    QList<int> result;
    for (int i = 0; i < NodeDb::nodeCount(); ++i)
        result.append(nodeAt(i)->change);
    return result;
}

// Item operations that write down what they are asked, by address, and remove records the way
// the view does. GUI thread.
class RecordingItems : public NodeItemOperations
{
public:
    void addNodeItem(int index) override { log.append("add " + hex(index)); }
    void addEdgeItem(int childIndex, int parentIndex) override
    {
        log.append("edge " + hex(childIndex) + ">" + hex(parentIndex));
    }
    void updateNodeItem(int index) override { log.append("update " + hex(index)); }
    void removeNodeItem(int index) override
    {
        removeSubtree(index, [this](int i) {
            log.append("remove " + hex(i));
            NodeDb::removeNode(i);
        });
    }

    QStringList log;
};

// Item operations whose removal never takes anything away.
class StuckItems : public TableOnlyItems
{
public:
    void removeNodeItem(int) override { ++removals; }
    int removals = 0;
};
} // namespace

// Tests of the synchronisation of items with the node table after each report. GUI thread.
class TestNodeSync : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void newNodeAddsParentsFirst();
    void reportTime_data();
    void reportTime();
    void parentChangeRemovesOlderRecordAndChildren();
    void replacedPlaceholderLeavesTable();
    void removalEndsOnParentLoops();
    void stuckRemovalEnds();
    void tableOnlyBounds();
};

void TestNodeSync::init()
{
    NodeDb::stackProfile().set(0);
    enterFreshSink();
}

void TestNodeSync::cleanupTestCase()
{
    NodeDb::resetNodes();
}

void TestNodeSync::newNodeAddsParentsFirst()
{
    NodeDb db;
    RecordingItems items;
    report(db, 5183, 20, 30, 0, QTime(10, 15, 2));
    QCOMPARE(synchroniseAfterReport(items), QTime(10, 15, 2));
    QCOMPARE(items.log, QStringList({"add 143e", "edge 143e>0", "add 143f", "edge 143f>143e"}));
    QCOMPARE(marks(), QList<int>({0, 0, 0}));

    // A sibling of the placeholder re-spaces it: its item is refreshed, the new one added.
    items.log.clear();
    report(db, 1, 20, 30, 0, QTime(10, 15, 3));
    QCOMPARE(synchroniseAfterReport(items), QTime(10, 15, 3));
    QCOMPARE(items.log, QStringList({"update 143e", "add 1", "edge 1>0"}));
    QCOMPARE(marks(), QList<int>({0, 0, 0, 0}));
}

void TestNodeSync::reportTime_data()
{
    QTest::addColumn<int>("address");

    // Node 1 reported at 10:00:01 beforehand; the report under test is stamped 10:00:09, and
    // that is the time the report is shown with, whichever record it lands in.
    QTest::newRow("merged into a known node") << 1;
    QTest::newRow("new node beside a moved one") << 5182;
    QTest::newRow("new node under a placeholder") << 2586;
    QTest::newRow("from address 0, into the sink") << 0;
}

void TestNodeSync::reportTime()
{
    QFETCH(int, address);

    NodeDb db;
    RecordingItems items;
    report(db, 1, 20, 30, 0, QTime(10, 0, 1));
    synchroniseAfterReport(items);

    report(db, address, 21, 30, 0, QTime(10, 0, 9));
    QCOMPARE(synchroniseAfterReport(items), QTime(10, 0, 9));
    QCOMPARE(synchroniseAfterReport(items), QTime());
}

void TestNodeSync::parentChangeRemovesOlderRecordAndChildren()
{
    NodeDb db;
    db.setProfile(65);
    RecordingItems items;
    // 0x10 under the sink with children 0x20 and 0x40, grandchild 0x30; 0x50 under the sink.
    const QList<QPair<int, int>> reports
        = {{0x10, 0}, {0x20, 0x10}, {0x30, 0x20}, {0x40, 0x10}, {0x50, 0}};
    for (const auto &[address, parent] : reports) {
        report(db, address, 20, 30, parent);
        synchroniseAfterReport(items);
    }
    QCOMPARE(tableProblem(), QString());
    items.log.clear();

    // 0x10 moves under 0x50: everything that names 0x10 goes with its older record.
    report(db, 0x10, 22, 30, 0x50, QTime(12, 0));
    QCOMPARE(synchroniseAfterReport(items), QTime(12, 0));
    QCOMPARE(
        items.log,
        QStringList({"add 10", "edge 10>50", "remove 30", "remove 20", "remove 40", "remove 10"}));
    QCOMPARE(addresses(), QList<int>({0, 0x50, 0x10}));
    QCOMPARE(marks(), QList<int>({0, 0, 0}));
    QCOMPARE(nodeAt(2)->parentAddress, 0x50);
    QCOMPARE(nodeAt(2)->depth, 2);
    QCOMPARE(tableProblem(), QString());

    // The children come back under the new record with their next reports.
    report(db, 0x20, 20, 30, 0x10);
    synchroniseAfterReport(items);
    QCOMPARE(addresses(), QList<int>({0, 0x50, 0x10, 0x20}));
    QCOMPARE(tableProblem(), QString());
}

void TestNodeSync::replacedPlaceholderLeavesTable()
{
    NodeDb db;
    db.setProfile(65);
    RecordingItems items;
    report(db, 0x100, 20, 30, 0x200);
    synchroniseAfterReport(items);
    QCOMPARE(addresses(), QList<int>({0, 0x200, 0x100}));
    items.log.clear();

    // The placeholder's node names an absent parent; the new parent's row holds the placeholder.
    report(db, 0x200, 21, 30, 0x300);
    synchroniseAfterReport(items);
    QCOMPARE(items.log,
             QStringList(
                 {"add 300", "edge 300>0", "add 200", "edge 200>300", "remove 100", "remove 200"}));
    QCOMPARE(addresses(), QList<int>({0, 0x300, 0x200}));
    QCOMPARE(tableProblem(), QString());
}

void TestNodeSync::removalEndsOnParentLoops()
{
    NodeDb db;
    db.setProfile(65);
    TableOnlyItems items;
    // Without placeholders: 0x10 and 0x20 name each other, 0x30 names itself, 0x40 names 0x30.
    report(db, 0x10, 20, 30, 0x20, QTime(10, 0), false);
    report(db, 0x20, 20, 30, 0x10, QTime(10, 0), false);
    report(db, 0x30, 20, 30, 0x30, QTime(10, 0), false);
    report(db, 0x40, 20, 30, 0x30, QTime(10, 0), false);
    synchroniseAfterReport(items);
    QCOMPARE(nodeAt(NodeDb::indexOfAddress(0x30))->parentAddress, 0x30);

    items.removeNodeItem(NodeDb::indexOfAddress(0x20));
    QCOMPARE(NodeDb::indexOfAddress(0x10), 0);
    QCOMPARE(NodeDb::indexOfAddress(0x20), 0);
    items.removeNodeItem(NodeDb::indexOfAddress(0x30));
    QCOMPARE(addresses(), QList<int>({0}));
}

void TestNodeSync::stuckRemovalEnds()
{
    NodeDb db;
    report(db, 1, 20, 30);
    report(db, 2, 20, 30);
    QList<int> asked;
    removeSubtree(1, [&asked](int i) { asked.append(i); });
    QCOMPARE(asked, QList<int>({2, 1}));

    StuckItems items;
    nodeAt(1)->change = Replaced;
    synchroniseAfterReport(items);
    QCOMPARE(items.removals, 1);
    QCOMPARE(marks(), QList<int>({0, 0, 0}));
}

void TestNodeSync::tableOnlyBounds()
{
    NodeDb db;
    report(db, 1, 20, 30);
    report(db, 2, 20, 30);
    TableOnlyItems items;
    items.removeNodeItem(0);
    items.removeNodeItem(3);
    items.removeNodeItem(-1);
    QCOMPARE(addresses(), QList<int>({0, 1, 2}));
    items.removeNodeItem(1);
    QCOMPARE(addresses(), QList<int>({0}));
}

QTEST_GUILESS_MAIN(TestNodeSync)
#include "tst_nodesync.moc"
