/*
 * Feeds encoded network packets to a live model and checks what comes out at the far end: list
 * rows and cell texts, the record of nodes that went, per-node history, the CSV, JSON and DOT
 * exports, and imported name files. A report takes one path: the fixture builds a packet,
 * dispatches it into the model with a time stamp, and the list and history, which hold a pointer
 * to that model, follow it. Tests that need a network build their own fixture, so no nodes pass
 * from one to the next. Silence is made with a hand-moved clock, so clock steps and report stamps
 * have to be chosen to agree.
 */
#include "fixtures/tablefixture.h"
#include "inspect/nodeexport.h"
#include "inspect/nodehistory.h"
#include "inspect/nodelistmodel.h"
#include "inspect/recentlylost.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"
#include "network/networkstore.h"
#include "network/nodename.h"
#include "protocol/address.h"
#include "protocol/messages.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A model, its history and its list, checked on every change by Qt's model tester.
struct ListFixture
{
    // The tester watches the list from the start. In QtTest mode a broken model contract, such as
    // a row inserted without its signals, is recorded as a failure of the running test even where
    // the test itself checks nothing of the kind.
    ListFixture()
        : history(&model)
        , notes(&model)
        , list(&model, &history, &notes)
        , tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
    }
    // Voltage is in tenths, so 30 is shown as 3.0V and 29 as 2.9V, and temperature is in whole
    // degrees Celsius. Parent 0 is the sink. The default stamp is an hour after the one profile()
    // uses, which keeps the events in time order.
    void report(int address, int temperature = 20, int voltage = 30, int parent = 0,
                const QTime &stamp = QTime(10, 0))
    {
        TableFixture::dispatch(TableFixture::dataIndication(address, temperature, voltage, parent),
                               model, QDateTime(TableFixture::day(), stamp));
    }
    // The cells depend on the profile: the same report shows a voltage under 57 and none under 64.
    // Call this before the reports whose readings are to be checked.
    void profile(quint16 code)
    {
        TableFixture::dispatch(Protocol::pingResponsePacket(code), model,
                               QDateTime(TableFixture::day(), QTime(9, 0)));
    }
    // Reads the display role, the text a user sees. A name can differ between this and the edit
    // role, so tests of the stored name ask for Qt::EditRole themselves.
    QString cell(quint16 address, int column) const
    {
        return list.index(list.rowOf(address), column).data().toString();
    }
    // The list's addresses beside the table's, both sorted.
    void checkRowsMatchTable() const
    {
        // Collected through addressAt() rather than from cell texts, so this checks which nodes
        // have rows and not how they are written.
        QList<int> rows;
        for (int row = 0; row < list.rowCount(); ++row)
            rows << list.addressAt(row);
        QList<int> table = TableFixture::addresses(model.table());
        std::sort(rows.begin(), rows.end());
        std::sort(table.begin(), table.end());
        // Only the table's duplicates are dropped. The list's are left in, so a node that got two
        // rows makes the comparison fail.
        table.erase(std::unique(table.begin(), table.end()), table.end());
        // A failing QCOMPARE returns from this helper only: the failure is recorded, but the
        // calling test carries on with its next line.
        QCOMPARE(rows, table);
    }

    // Members are built in this order and destroyed in reverse. The model comes first because the
    // history, notes and list take its address, and the tester comes last so that it starts on a
    // finished list and is gone before the list is.
    NetworkModel model;
    NodeHistory history;
    NetworkNotes notes;
    NodeListModel list;
    QAbstractItemModelTester tester;
};

} // namespace

// Tests of the node list and the node history: rows that follow the network model's events
// one by one, the columns' texts and order, the search, and the history's bounds. GUI thread.
class TestNodeList : public QObject
{
    Q_OBJECT

private slots:
    void rowsFollowTheModel();
    void restoreIsOneReset();
    void recentlyLost();
    // Qt Test calls a slot ending in _data before its namesake, then runs the namesake once for
    // each row it added. QFETCH finds a column by name and type, so both must match what
    // addColumn() declared.
    void columns_data();
    void columns();
    void readingsOfEachKind_data();
    void readingsOfEachKind();
    void sortsByValueAndFilters();
    void renameInPlace();
    void historyCountsAndBounds();
    void exportsReadBack();
    void namesFileReads_data();
    void namesFileReads();
    void namesFileRejects_data();
    void namesFileRejects();
    void namesFileRoundTrips_data();
    void namesFileRoundTrips();
    void namesAreBoundedWhereverTheyComeFrom_data();
    void namesAreBoundedWhereverTheyComeFrom();
    void bidiControlsInNamesAreShownNeutralised();
};

// A seek puts back a checkpoint and enters the reports after it: the list takes it as one reset,
// not as a thousand rows removed and inserted one by one.
void TestNodeList::restoreIsOneReset()
{
    ListFixture f;
    f.profile(64);
    f.report(0x10);
    f.report(0x20, 21, 30, 0x10);
    // The checkpoint holds the sink, 0x10 and 0x20. The two nodes reported after it must be gone
    // after the restore.
    const NetworkModel::Checkpoint twoNodes = f.model.checkpoint();
    f.report(0x30);
    f.report(0x40, 23, 30, 0x30);

    // The spies are made after the setup, so the rows inserted above are not counted.
    QSignalSpy resets(&f.list, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&f.list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&f.list, &QAbstractItemModel::rowsRemoved);
    // The reports between beginRestore() and endRestore() are part of the restore. One adds a node
    // and one changes a reading, which outside it would give an inserted row and a changed one;
    // here both must be covered by the single reset.
    f.model.beginRestore();
    f.model.restore(twoNodes);
    f.report(0x50, 24, 30, 0x20);
    f.report(0x20, 26, 30, 0x10);
    f.model.endRestore();
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(removed.size(), 0);
    f.checkRowsMatchTable();
    // 0x30 came after the checkpoint, so rowOf() must answer -1 for it. 0x50 and the 26 degrees of
    // 0x20 come from the reports replayed after it.
    QCOMPARE(f.list.rowOf(0x30), -1);
    QCOMPARE(f.cell(0x50, NodeListModel::Parent), QStringLiteral("0x0020"));
    QCOMPARE(f.cell(0x20, NodeListModel::Temperature), QStringLiteral("26°C"));

    // After the restore the rows follow the reports one by one again.
    f.report(0x60);
    // The spy has counted since before the restore, so 1 means that the restore added nothing and
    // 0x60 brought exactly one row.
    QCOMPARE(inserted.size(), 1);
    f.checkRowsMatchTable();
}

void TestNodeList::rowsFollowTheModel()
{
    ListFixture f;
    f.profile(64);
    // This spy runs through the whole test, sweeps and clear() included. Its count is compared
    // with zero at the end.
    QSignalSpy resets(&f.list, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&f.list, &QAbstractItemModel::dataChanged);

    f.report(0x10);
    f.report(0x20, 21, 30, 0x10);
    f.report(0x30, 22, 30, 0x99); // its parent is not heard yet: a placeholder row comes too
    f.checkRowsMatchTable();
    // The five rows are the sink, 0x10, 0x20, 0x30 and the placeholder 0x99.
    QCOMPARE(f.list.rowCount(), 5);
    QCOMPARE(f.cell(0x99, NodeListModel::Type), QStringLiteral("Router (not heard)"));

    // A report of a known node changes its row only.
    changes.clear();
    f.report(0x20, 25, 30, 0x10);
    QVERIFY(!changes.isEmpty());
    // The first two arguments of dataChanged are the top left and bottom right index. Both must
    // lie in the row of 0x20, so a signal that spans the whole list fails here.
    for (const QList<QVariant> &change : std::as_const(changes)) {
        const auto from = change.at(0).value<QModelIndex>();
        const auto to = change.at(1).value<QModelIndex>();
        QCOMPARE(from.row(), f.list.rowOf(0x20));
        QCOMPARE(to.row(), f.list.rowOf(0x20));
    }
    QCOMPARE(f.cell(0x20, NodeListModel::Temperature), QStringLiteral("25°C"));

    // A change of parent replaces the node's record; its row stays and shows the new parent.
    f.report(0x20, 25, 30, 0x30);
    f.checkRowsMatchTable();
    QCOMPARE(f.cell(0x20, NodeListModel::Parent), QStringLiteral("0x0030"));

    // Silence: the leaves go one per sweep.
    ManualClock clock;
    f.model.setClock(&clock);
    clock.advance(60000);
    // The clock stands 60 s on and the limit is 20 s. sweepOnce() is repeated while it answers
    // true, and the rows are compared after each step, so the list has to be right between
    // removals and not just at the end. The check after the loop covers the last call, which
    // answered false.
    while (f.model.sweepOnce(20000))
        f.checkRowsMatchTable();
    f.checkRowsMatchTable();

    f.report(0x40);
    f.model.clear();
    f.checkRowsMatchTable();
    // The sink's row outlives clear().
    QCOMPARE(f.list.rowCount(), 1);
    // Placeholder, change of parent, sweeps and clear() have all been taken as row changes. A
    // reset would make a view lose its selection and scroll position.
    QCOMPARE(resets.count(), 0);
    // The clock was declared after the fixture and is destroyed before it, so the model has to let
    // go of its pointer first.
    f.model.setClock(nullptr);
}

// Nodes kept lost and nodes removed, each once with its latest going, newest first; a report
// marks it returned; a lost node the user clears stays as it went.
void TestNodeList::recentlyLost()
{
    // Declared before the fixture, so the clock outlives the model that points to it.
    ManualClock clock;
    ListFixture f;
    f.model.setClock(&clock);
    // Made before any node goes: its entries are gathered from the model's events as they happen.
    RecentlyLostModel lost(&f.model, &f.history, &f.notes);
    QAbstractItemModelTester tester(&lost, QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.notes.setNames({{1, QStringLiteral("Hall router")}});
    const auto cell
        = [&lost](int row, int column) { return lost.index(row, column).data().toString(); };
    // Joins a row into one string so that a single comparison covers every column: name, address,
    // time it went, how it went, return, last report and parent.
    const auto row = [&lost, &cell](int r) {
        QStringList cells;
        for (int column = 0; column < RecentlyLostModel::ColumnCount; ++column)
            cells << cell(r, column);
        return cells.join(QLatin1Char('|'));
    };

    f.model.setKeepSilentNodes(true);
    for (int address : {1, 5168, 31087, 31088})
        f.report(address);
    // The clock moves by 21 s and the next report is stamped 10:00:21 to agree with it. That
    // report keeps 5168 alive, while 1, 31087 and 31088 have been silent for 21 s, past the limit
    // of 20.
    clock.advance(21000);
    f.report(5168, 20, 30, 0, QTime(10, 0, 21));
    // With silent nodes kept, one sweep marks all three as lost, unlike removal, which takes
    // repeated sweeps. 31088, 0x7970 in hex, stands first and router 1 last.
    f.model.sweepOnce(20000);
    QCOMPARE(lost.rowCount(), 3);
    QCOMPARE(row(0), "|0x7970|10:00:21|Lost||10:00:00|0x0000");
    QCOMPARE(row(2), "Hall router|0x0001|10:00:21|Lost||10:00:00|0x0000");
    QCOMPARE(f.cell(1, NodeListModel::Type), "Router (lost)");
    QCOMPARE(f.cell(5168, NodeListModel::Type), "Sensor");

    // The clock is now at 25 s. The return of 31087 fills its return column but leaves its row
    // where it was, because the order goes by when nodes went.
    clock.advance(4000);
    f.report(31087, 20, 30, 0, QTime(10, 0, 25));
    QCOMPARE(row(1), "|0x796F|10:00:21|Lost|back at 10:00:25|10:00:00|0x0000");
    QCOMPARE(f.cell(31087, NodeListModel::Type), "Sensor");
    // Clearing takes the node from the model. Its entry stays, without a return time, since being
    // cleared is not being heard.
    f.model.clearLostNode(31088);
    QCOMPARE(lost.rowCount(), 3);
    QCOMPARE(row(0), "|0x7970|10:00:21|Lost||10:00:00|0x0000");

    // Removed by the sweep: the latest going replaces the node's entry and goes to the top.
    f.model.setKeepSilentNodes(false);
    clock.advance(25000);
    f.report(5168, 20, 30, 0, QTime(10, 0, 50));
    // The clock is at 50 s and 31087 last reported at 25 s, so it is over the limit again, while
    // 5168 has just reported. Nodes are now removed, so the sweep is repeated until it answers
    // false.
    while (f.model.sweepOnce(20000)) { }
    QCOMPARE(lost.rowCount(), 3);
    // Still three entries: the second going of 31087 has overwritten its first. The return time is
    // blank again and the last report has moved from 10:00:00 to 10:00:25.
    QCOMPARE(row(0), "|0x796F|10:00:50|Removed||10:00:25|0x0000");
    QCOMPARE(f.model.node(1)->nodeType, int(Placeholder));
    clock.advance(1000);
    f.report(31087, 20, 30, 0, QTime(10, 0, 51));
    QCOMPARE(row(0), "|0x796F|10:00:50|Removed|back at 10:00:51|10:00:25|0x0000");
    QCOMPARE(lost.entry(31087)->returned, QDateTime(TableFixture::day(), QTime(10, 0, 51)));
    // The router, never heard again, stays away though a placeholder stands for it.
    QVERIFY(lost.entry(1)->kept);
    QVERIFY(!lost.entry(1)->returned.isValid());
    f.model.setClock(nullptr);
}

void TestNodeList::columns_data()
{
    QTest::addColumn<quint16>("profile");
    QTest::addColumn<bool>("fahrenheit");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");

    QTest::newRow("address in hex")
        << quint16(64) << false << int(NodeListModel::Address) << "0x1A2B";
    QTest::newRow("parent in hex")
        << quint16(64) << false << int(NodeListModel::Parent) << "0x00C4";
    QTest::newRow("type") << quint16(64) << false << int(NodeListModel::Type) << "Sensor";
    QTest::newRow("celsius") << quint16(64) << false << int(NodeListModel::Temperature) << "23°C";
    // 23 degrees Celsius is 73.4 Fahrenheit, shown rounded to 73.
    QTest::newRow("fahrenheit") << quint16(64) << true << int(NodeListModel::Temperature) << "73°F";
    QTest::newRow("no voltage under 64")
        << quint16(64) << false << int(NodeListModel::Voltage) << "";
    QTest::newRow("voltage under 57")
        << quint16(57) << false << int(NodeListModel::Voltage) << "2.9V";
    QTest::newRow("last report") << quint16(64) << false << int(NodeListModel::LastReport)
                                 << "10:11:12";
    // The test sends the same report twice, which gives the count of 2, and the second one's stamp
    // is the time expected for the last report.
    QTest::newRow("reports") << quint16(64) << false << int(NodeListModel::Reports) << "2";
}

void TestNodeList::columns()
{
    QFETCH(quint16, profile);
    QFETCH(bool, fahrenheit);
    QFETCH(int, column);
    QFETCH(QString, text);

    ListFixture f;
    f.profile(profile);
    f.list.setFahrenheit(fahrenheit);
    f.report(0x1A2B, 23, 29, 0xC4, QTime(10, 11, 0));
    f.report(0x1A2B, 23, 29, 0xC4, QTime(10, 11, 12));
    QCOMPARE(f.cell(0x1A2B, column), text);
}

// The list shows what a sensor measured, where the graph draws whatever the record holds.
void TestNodeList::readingsOfEachKind_data()
{
    QTest::addColumn<quint16>("profile");
    QTest::addColumn<QByteArray>("report");
    // Despite its name this is the node's address, not a row index. It can differ from the
    // sender's: a report from 5183 is used to look at 5182.
    QTest::addColumn<int>("row");
    // The temperature and voltage cells.
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("tree-addressed sensor")
        << quint16(57) << TableFixture::dataIndication(0x796F, 21, 30) << 0x796F
        << QStringList {"21°C", "3.0V"};
    // 0xFF stands for no temperature reading. The voltage of 30 sent with it must stay hidden as
    // well.
    QTest::newRow("no temperature reading hides the voltage")
        << quint16(57) << TableFixture::dataIndication(0x796F, 0xFF, 30) << 0x796F
        << QStringList {"", ""};
    // The report comes from 5183, which makes the model hold 5182 as a router not heard itself.
    // Its record has zeros, and showing them would give a false 0°C.
    QTest::newRow("router never heard: not its zeros")
        << quint16(57) << TableFixture::dataIndication(5183, 21, 30) << 5182
        << QStringList {"", ""};
    QTest::newRow("sink: not the reading it was lent")
        << quint16(57) << TableFixture::dataIndication(0, 21, 30) << 0 << QStringList {"", ""};
    QTest::newRow("PRO router without sensors")
        << quint16(65) << TableFixture::dataIndication(0x1234, 0xFF, 0xFF) << 0x1234
        << QStringList {"", ""};
}

void TestNodeList::readingsOfEachKind()
{
    QFETCH(quint16, profile);
    QFETCH(QByteArray, report);
    QFETCH(int, row);
    QFETCH(QStringList, texts);

    ListFixture f;
    f.profile(profile);
    TableFixture::dispatch(report, f.model, QDateTime(TableFixture::day(), QTime(10, 0)));
    const auto address = quint16(row);
    // Most of these cases expect empty cells, which a missing row could give too, so the row is
    // first proved to exist.
    QVERIFY(f.list.rowOf(address) >= 0);
    QCOMPARE(QStringList({f.cell(address, NodeListModel::Temperature),
                          f.cell(address, NodeListModel::Voltage)}),
             texts);
    // The exports take the same values.
    const NodeReading reading = f.list.reading(address);
    QCOMPARE(reading.celsius.has_value(), !texts.at(0).isEmpty());
    QCOMPARE(reading.volts.has_value(), !texts.at(1).isEmpty());
}

void TestNodeList::sortsByValueAndFilters()
{
    ListFixture f;
    f.profile(64);
    for (const auto &[address, temperature] : {std::pair {0x1A2B, 9}, {0x0005, 10}, {0x0300, 100}})
        f.report(address, temperature);
    NodeListFilter filter;
    filter.setSourceModel(&f.list);

    // Numbers sort as numbers: 9 before 10 before 100, the sink (no reading) first.
    filter.sort(NodeListModel::Temperature, Qt::AscendingOrder);
    QStringList order;
    for (int row = 0; row < filter.rowCount(); ++row)
        order << filter.index(row, NodeListModel::Address).data().toString();
    QCOMPARE(order, QStringList({"0x0000", "0x1A2B", "0x0005", "0x0300"}));

    // A new reading moves the row.
    f.report(0x0005, 8);
    QCOMPARE(filter.index(1, NodeListModel::Address).data().toString(), QStringLiteral("0x0005"));

    // The search is not case-sensitive and looks at addresses as well as names: "1a2" finds
    // 0x1A2B, and "cold" finds the node named Cold store.
    filter.setSearchText(QStringLiteral("1a2"));
    QCOMPARE(filter.rowCount(), 1);
    QCOMPARE(filter.index(0, NodeListModel::Address).data().toString(), QStringLiteral("0x1A2B"));
    f.notes.setNames({{quint16(0x0300), QStringLiteral("Cold store")}});
    filter.setSearchText(QStringLiteral("cold"));
    QCOMPARE(filter.rowCount(), 1);
    QCOMPARE(filter.index(0, NodeListModel::Address).data().toString(), QStringLiteral("0x0300"));
    filter.setSearchText(QString());
    // An empty search hides nothing: the three sensors and the sink are back.
    QCOMPARE(filter.rowCount(), 4);
}

void TestNodeList::renameInPlace()
{
    ListFixture f;
    f.report(0x10);
    QSignalSpy edits(&f.notes, &NetworkNotes::namesChanged);
    // This one index is used before and after both edits, so a rename must leave the rows in
    // place.
    const QModelIndex name = f.list.index(f.list.rowOf(0x10), NodeListModel::Name);
    QVERIFY(name.flags() & Qt::ItemIsEditable);
    QVERIFY(!f.list.index(f.list.rowOf(0x10), NodeListModel::Address)
                 .flags()
                 .testFlag(Qt::ItemIsEditable));
    // Spaces at both ends are trimmed before the name is stored.
    QVERIFY(f.list.setData(name, QStringLiteral("  Boiler room ")));
    QCOMPARE(name.data().toString(), QStringLiteral("Boiler room"));
    QCOMPARE(f.notes.name(0x10), QStringLiteral("Boiler room"));
    // An empty text is accepted and takes the name away. Each of the two edits gives one
    // namesChanged.
    QVERIFY(f.list.setData(name, QString()));
    QCOMPARE(name.data().toString(), QString());
    QCOMPARE(edits.count(), 2);
}

void TestNodeList::historyCountsAndBounds()
{
    ListFixture f;
    f.profile(64);
    f.report(0x20, 20, 30, 0x10, QTime(10, 0, 0));
    f.report(0x20, 21, 30, 0x30, QTime(10, 0, 5));
    const NodeHistory::Node *node = f.history.node(0x20);
    QVERIFY(node);
    QCOMPARE(node->reports, 2);
    // The first parent heard is not a change. Only the step from 0x10 to 0x30 counts, dated by the
    // report that brought it.
    QCOMPARE(node->parentChangeCount, 1);
    QCOMPARE(node->parentChanges.back().from, quint16(0x10));
    QCOMPARE(node->parentChanges.back().to, quint16(0x30));
    QCOMPARE(node->parentChanges.back().at.time(), QTime(10, 0, 5));
    QCOMPARE(f.cell(0x20, NodeListModel::ParentChanges), QStringLiteral("1"));
    QCOMPARE(node->samples.back().temperature, quint8(21));

    // A node that keeps reporting keeps only its latest readings.
    for (int i = 0; i < NodeHistory::MaxSamplesPerNode + 50; ++i)
        f.report(0x20, i % 40, 30, 0x30, QTime(11, 0).addMSecs(i * 100));
    // The node is looked up anew, so the test does not rely on the earlier pointer staying valid
    // through all those reports.
    node = f.history.node(0x20);
    QCOMPARE(node->samples.size(), size_t(NodeHistory::MaxSamplesPerNode));
    // The count of reports is not bounded like the samples: the loop's MaxSamplesPerNode + 50 and
    // the two before it make + 52. The last i is MaxSamplesPerNode + 49, which gives the newest
    // temperature.
    QCOMPARE(node->reports, NodeHistory::MaxSamplesPerNode + 52);
    QCOMPARE(node->samples.back().temperature, quint8((NodeHistory::MaxSamplesPerNode + 49) % 40));
    // The total equals one node's bound because 0x10 and 0x30 are only known as parents and have
    // no samples.
    QCOMPARE(f.history.sampleCount(), qint64(NodeHistory::MaxSamplesPerNode));

    // A swept node keeps its history for when it comes back; clearing the graph forgets it.
    f.report(0x40, 20, 30, 0, QTime(12, 0));
    ManualClock clock;
    f.model.setClock(&clock);
    clock.advance(60000);
    while (f.model.sweepOnce(20000)) { }
    QVERIFY(!f.model.node(0x40));
    QCOMPARE(f.history.node(0x40)->reports, 1);
    // 0x50 is in the model when clear() runs and loses its history. 0x40 was swept before that, so
    // clear() no longer finds it and its history stays.
    f.report(0x50, 20, 30, 0, QTime(12, 1));
    f.model.clear();
    QVERIFY(!f.history.node(0x50));
    QVERIFY(f.history.node(0x40));
    f.model.setClock(nullptr);

    // Clearing the history itself forgets every node, swept ones included, and brings the sample
    // total back to zero.
    f.history.clear();
    QVERIFY(!f.history.node(0x20));
    QCOMPARE(f.history.sampleCount(), 0);
}

namespace {
// Splits CSV text into rows of fields, undoing the quoting.
QList<QStringList> parseCsv(const QString &text)
{
    // A reader independent of the exporter, so that the two can't share a mistake. It goes
    // character by character with one state, inside quotes or not. A line feed outside quotes ends
    // a row, so the text must end in one for its last row to be returned.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote stands for one, and ++i steps over the second. A lone
            // quote ends the quoted part. For example, "a ""b"", c" becomes the single field a
            // "b", c.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                field += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            // The last field of a row has no comma after it, so it is added here.
            rows << (row << field);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}
} // namespace

void TestNodeList::exportsReadBack()
{
    ListFixture f;
    f.profile(57);
    f.report(0x10, 21, 31, 0, QTime(10, 0, 1));
    f.report(0x20, 22, 28, 0x10, QTime(10, 0, 2));
    f.report(0x30, 23, 29, 0x10, QTime(10, 0, 3));
    // The name has a comma and quotes, the characters that CSV, JSON and DOT each have to escape.
    f.notes.setNames({{quint16(0x20), QStringLiteral("Hall, \"north\" side")}});

    // CSV: the list's cells, every one back as it was.
    const QList<QStringList> csv = parseCsv(QString::fromUtf8(nodeListCsv(f.list)));
    // One row more than the list, for the header. The columns follow the order of the model's
    // column enum, so the enum can index them.
    QCOMPARE(csv.size(), f.list.rowCount() + 1);
    QCOMPARE(csv.at(0).value(NodeListModel::Address), QStringLiteral("Address"));
    for (int row = 0; row < f.list.rowCount(); ++row) {
        QCOMPARE(csv.at(row + 1).size(), int(NodeListModel::ColumnCount));
        for (int column = 0; column < NodeListModel::ColumnCount; ++column)
            QCOMPARE(csv.at(row + 1).at(column), f.cell(f.list.addressAt(row), column));
    }

    // JSON: numbers where there are readings, null where there are none.
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(nodeListJson(f.list), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(json.array().size(), f.list.rowCount());
    // The JSON array follows the list's row order, so rowOf() finds the object.
    const QJsonObject hall = json.array().at(f.list.rowOf(0x20)).toObject();
    QCOMPARE(hall.value("address").toString(), QStringLiteral("0x0020"));
    QCOMPARE(hall.value("name").toString(), QStringLiteral("Hall, \"north\" side"));
    // The expected parent is read from the model's record, so the check holds whichever parent the
    // model settled on for the 0x10 that was reported.
    QCOMPARE(hall.value("parent").toString(),
             Protocol::addressText(quint16(f.model.node(0x20)->parentAddress)));
    QCOMPARE(hall.value("temperature").toDouble(), 22.0);
    QCOMPARE(hall.value("voltage").toDouble(), 2.8);
    QCOMPARE(QDateTime::fromString(hall.value("lastReport").toString(), Qt::ISODate).time(),
             QTime(10, 0, 2));
    const QJsonObject sink = json.array().at(f.list.rowOf(0)).toObject();
    QVERIFY(sink.value("temperature").isNull());
    QVERIFY(sink.value("parent").isNull());

    // DOT: Graphviz lays it out, with every node and an edge to each parent.
    QTemporaryDir folder;
    QFile dotFile(folder.filePath("network.dot"));
    QVERIFY(dotFile.open(QIODevice::WriteOnly));
    dotFile.write(networkDot(f.model, {{quint16(0x20), QStringLiteral("Hall, \"north\" side")}}));
    // Closing writes out what is buffered. The dot process opens the file by name and would
    // otherwise find it incomplete.
    dotFile.close();
    const QString dot = QStandardPaths::findExecutable(QStringLiteral("dot"));
    QVERIFY2(!dot.isEmpty(), "Graphviz's dot is missing: scripts/setup.sh installs it");
    QProcess layout;
    layout.start(dot, {QStringLiteral("-Tplain"), dotFile.fileName()});
    QVERIFY(layout.waitForFinished(20000));
    QCOMPARE(layout.exitCode(), 0);
    // Graphviz puts warnings on standard error and may still exit with 0, so the error output must
    // be empty too.
    QCOMPARE(layout.readAllStandardError(), QByteArray());
    const QByteArray plain = layout.readAllStandardOutput();
    const QList<NodeRecord *> records = f.model.table().records();
    // Plain output has one line per node and one per edge, after a first line for the graph, so
    // each of them follows a line feed. Every record has an edge to its parent except the sink,
    // hence one edge fewer than records.
    QCOMPARE(plain.count("\nnode "), records.size());
    QCOMPARE(plain.count("\nedge "), records.size() - 1);
    for (const NodeRecord *record : records) {
        // Plain output quotes names that are not bare identifiers. An address such as 0x0020
        // starts with a digit and so comes in quotes.
        const QByteArray address
            = '"' + Protocol::addressText(quint16(record->shortAddress)).toLatin1() + '"';
        QVERIFY2(plain.contains("\nnode " + address + ' '), address);
        if (record->nodeType != Sink)
            QVERIFY2(
                plain.contains("\nedge " + address + " \""
                               + Protocol::addressText(quint16(record->parentAddress)).toLatin1()
                               + "\" "),
                address);
    }
}

using Names = QHash<quint16, QString>;

void TestNodeList::namesFileReads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Names>("names");
    QTest::newRow("hex and decimal, header")
        << QByteArray("address,name\n0x1A2B,Boiler room\n42,Loft\n")
        << Names {{0x1A2B, "Boiler room"}, {42, "Loft"}};
    QTest::newRow("no header, lower-case hex, CRLF, blank lines")
        << QByteArray("\r\n0x00ff,Porch\r\n\r\n65535,Last\r\n")
        << Names {{0xFF, "Porch"}, {0xFFFF, "Last"}};
    QTest::newRow("quoted comma and doubled quote")
        << QByteArray("0x0020,\"Hall, \"\"north\"\" side\"\n")
        << Names {{0x20, "Hall, \"north\" side"}};
    QTest::newRow("spaces around fields, quoted field")
        << QByteArray(" 0x10 ,  \"Shed\"  \n") << Names {{0x10, "Shed"}};
    // The address is kept with an empty name rather than left out, which lets an import tell a
    // name to clear from one not mentioned.
    QTest::newRow("empty name clears") << QByteArray("0x10,\n") << Names {{0x10, ""}};
    // The literal is split after the byte order mark because a hex escape takes every hex digit
    // that follows: joined to "address", \xBF would swallow "add" as well.
    QTest::newRow("byte order mark, non-ASCII")
        << QByteArray("\xEF\xBB\xBF"
                      "address,name\n7,K\xC3\xBChlraum\n")
        << Names {{7, QString::fromUtf8("K\xC3\xBChlraum")}};
    QTest::newRow("empty file") << QByteArray() << Names {};
}

void TestNodeList::namesFileReads()
{
    QFETCH(QByteArray, file);
    QFETCH(Names, names);
    const NamesImport read = parseNamesCsv(file);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.names, names);
}

void TestNodeList::namesFileRejects_data()
{
    // Each file's line 3 is the bad one; the lines above it are good.
    const QByteArray good = "address,name\n0x0010,Shed\n";
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("why");
    // 0x10000 is 65536, one more than a 16-bit address can hold. The next case gives the same
    // number in decimal.
    QTest::newRow("address too large") << good + "0x10000,Big\n"
                                       << "is not a short address";
    QTest::newRow("decimal too large") << good + "65536,Big\n"
                                       << "is not a short address";
    QTest::newRow("address not a number") << good + "0x12G4,Odd\n"
                                          << "is not a short address";
    QTest::newRow("negative address") << good + "-1,Odd\n"
                                      << "is not a short address";
    QTest::newRow("no name field") << good + "0x0011\n"
                                   << "1 fields";
    QTest::newRow("three fields") << good + "0x0011,a,b\n"
                                  << "3 fields";
    QTest::newRow("quote not closed") << good + "0x0011,\"Loft\n0x12,x\n"
                                      << "quoted field";
    QTest::newRow("text after closing quote") << good + "0x0011,\"Loft\"x\n"
                                              << "quoted field";
    QTest::newRow("header not first") << good + "address,name\n"
                                      << "is not a short address";
    QTest::newRow("address named twice") << good + "16,Again\n"
                                         << "0x0010 is named twice";
}

void TestNodeList::namesFileRejects()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, why);
    // A good line follows the bad one, so the error is not always on the last line. Lines count
    // from 1 with the header included.
    const NamesImport read = parseNamesCsv(file + "0x0099,After\n");
    QVERIFY(!read.ok());
    QCOMPARE(read.errorLine, 3);
    QVERIFY2(read.error.contains(why), qPrintable(read.error));
    // Nothing of the file is given, not even its good lines.
    QVERIFY(read.names.isEmpty());
}

void TestNodeList::namesFileRoundTrips_data()
{
    QTest::addColumn<QString>("name");
    // How its cell starts, where a line break or a spreadsheet's formula is at stake.
    QTest::addColumn<QString>("cellStart");
    QTest::newRow("line feed") << "Hall\nnorth"
                               << "\"Hall\nnorth\"";
    QTest::newRow("bare carriage return") << "Hall\rnorth"
                                          << "\"Hall\rnorth\"";
    QTest::newRow("CRLF") << "Hall\r\nnorth"
                          << "\"Hall\r\nnorth\"";
    QTest::newRow("quotes") << "The \"hot\" one"
                            << "\"The \"\"hot\"\" one\"";
    QTest::newRow("comma") << "Hall, north"
                           << "\"Hall, north\"";
    // A name that starts like a formula gets an apostrophe in front so that a spreadsheet takes it
    // as text. This one also has commas and quotes, so the apostrophe stands inside the quoted
    // cell.
    QTest::newRow("formula with =") << "=HYPERLINK(\"http://example.org\",\"x\")"
                                    << "\"'=HYPERLINK(\"\"http";
    QTest::newRow("formula with +") << "+1+2"
                                    << "'+1+2";
    QTest::newRow("formula with -") << "-2+3"
                                    << "'-2+3";
    QTest::newRow("formula with @") << "@SUM(A1:A9)"
                                    << "'@SUM(A1:A9)";
    // The line feed belongs to the expected text: it shows that the cell ends right after -5, with
    // neither apostrophe nor quotes. The longest name is checked in the same way.
    QTest::newRow("a negative number stays a number") << "-5"
                                                      << "-5\n";
    // An apostrophe already there gets another in front. Reading takes one off, so '=1 is written
    // as ''=1 and comes back as '=1, not as =1.
    QTest::newRow("a name that starts with an apostrophe") << "'Quoted'"
                                                           << "''Quoted'";
    QTest::newRow("an apostrophe before =") << "'=1"
                                            << "''=1";
    QTest::newRow("bidirectional controls")
        << QString::fromUtf8("Boiler \u202Eexe.txt\u202C \u2066x\u2069 \u200E\u200F\u061C")
        << QString::fromUtf8("Boiler \u202E");
    QTest::newRow("the longest name") << QString(NodeName::MaxLength, QLatin1Char('n'))
                                      << QString(NodeName::MaxLength, QLatin1Char('n')) + "\n";
}

// Names written by Export names come back whole from Import names, between two other lines; the
// node list's export writes its cells the same way.
void TestNodeList::namesFileRoundTrips()
{
    QFETCH(QString, name);
    QFETCH(QString, cellStart);
    // The neighbours have the lowest and highest address. If the name's line breaks or quotes
    // spilled out of its cell, they would be damaged too and the comparison would fail.
    const Names names {{0x0000, "Sink"}, {0x1A2B, name}, {0xFFFF, "Last"}};
    const QByteArray file = namesCsv(names);
    QVERIFY2(QString::fromUtf8(file).contains("\n0x1A2B," + cellStart), file.constData());
    const NamesImport read = parseNamesCsv(file);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.names, names);

    ListFixture f;
    f.report(0x1A2B);
    f.notes.setNames({{0x1A2B, name}});
    // The name is the list's first column: a comma follows it there.
    QString listed = cellStart;
    // In the names file the name ends its line, but in the list's export more columns follow, so
    // "-5\n" is looked for as "-5,".
    if (listed.endsWith(QLatin1Char('\n')))
        listed.back() = QLatin1Char(',');
    QVERIFY(QString::fromUtf8(nodeListCsv(f.list)).contains("\n" + listed));
}

void TestNodeList::namesAreBoundedWhereverTheyComeFrom_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("length");
    for (const char *entry : {"rename", "list cell", "import", "stored"}) {
        // The longest length allowed, one more, and about four million characters, each through
        // all four ways in: twelve rows.
        for (const int length :
             {int(NodeName::MaxLength), int(NodeName::MaxLength) + 1, 4 * 1024 * 1024}) {
            QTest::addRow("%s, %d characters", entry, length)
                << QString::fromLatin1(entry) << length;
        }
    }
}

// However a name arrives, one longer than the bound is never kept whole: typed or imported it
// is refused with the reason, and what a file of the store holds is cut, with a warning.
void TestNodeList::namesAreBoundedWhereverTheyComeFrom()
{
    QFETCH(QString, entry);
    QFETCH(int, length);
    const QString name(length, QLatin1Char('n'));
    const bool fits = length <= NodeName::MaxLength;
    ListFixture f;
    f.report(0x10);
    // An earlier name shows that a refusal leaves the old one in place instead of clearing or
    // cutting it.
    f.notes.setNames({{0x10, "Shed"}});
    if (entry == QLatin1String("rename")) {
        QCOMPARE(f.notes.rename(0x10, name), fits);
        QCOMPARE(f.notes.name(0x10), fits ? name : QStringLiteral("Shed"));
    } else if (entry == QLatin1String("list cell")) {
        const QModelIndex cell = f.list.index(f.list.rowOf(0x10), NodeListModel::Name);
        QCOMPARE(f.list.setData(cell, name), fits);
        QCOMPARE(cell.data(Qt::EditRole).toString(), fits ? name : QStringLiteral("Shed"));
    } else if (entry == QLatin1String("import")) {
        const NamesImport read = parseNamesCsv("address,name\n0x0010," + name.toLatin1() + '\n');
        QCOMPARE(read.ok(), fits);
        if (fits) {
            QCOMPARE(read.names.value(0x10), name);
        } else {
            QCOMPARE(read.errorLine, 2);
            // The bound is written out as 256 here and in the warning below, while the lengths use
            // NodeName::MaxLength. If the constant changes, both texts have to follow.
            QCOMPARE(read.error,
                     QStringLiteral("the name of 0x0010 has %1 characters; names are "
                                    "at most 256")
                         .arg(length));
        }
    } else {
        // Test mode points the standard locations at a directory apart from the user's own data.
        // It is switched on before the path is asked for, and stays on for the rest of the
        // process.
        QStandardPaths::setTestModeEnabled(true);
        // The length is part of the identity, so each data row has a file of its own.
        const QString identity = QStringLiteral("serial:bounded %1").arg(length);
        const QString path = NetworkStore::pathFor(identity);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"names\":{\"16\":\"" + name.toLatin1() + "\",\"17\":\"Loft\"}}");
        file.close();
        if (!fits)
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("The name of node 16 has %1 characters; "
                                                           "kept are its first 256")
                                                .arg(length)));
        const NetworkStore store(identity);
        // The file's keys are decimal, so "16" is node 0x10. A name that fits comes back whole, as
        // left() then cuts nothing; node 17 shows that a cut name leaves the others alone.
        QCOMPARE(store.names().value(16), name.left(NodeName::MaxLength));
        QCOMPARE(store.names().value(17), QStringLiteral("Loft"));
        QFile::remove(path);
    }
}

void TestNodeList::bidiControlsInNamesAreShownNeutralised()
{
    // An override that would show "Boiler exe.txt" as "Boiler txt.exe", and an isolate left
    // open that would carry on into the text after the name.
    const QString name = QString::fromUtf8("Boiler \u202Eexe.txt\u202C \u2067x \u200F\u061C");
    const QString shown = QString::fromUtf8("Boiler \uFFFDexe.txt\uFFFD \uFFFDx \uFFFD\uFFFD");
    ListFixture f;
    f.report(0x10);
    f.notes.setNames({{0x10, name}});
    QCOMPARE(f.cell(0x10, NodeListModel::Name), shown);
    // The name itself is unchanged: the editor, the notes and the exports have it whole.
    QCOMPARE(f.list.index(f.list.rowOf(0x10), NodeListModel::Name).data(Qt::EditRole).toString(),
             name);
    QCOMPARE(f.notes.name(0x10), name);
    QVERIFY(QString::fromUtf8(nodeListCsv(f.list)).contains(name));

    // So does the list of nodes lost.
    RecentlyLostModel lost(&f.model, &f.history, &f.notes);
    // The lost list is made before the removal because it learns of it from the model. Afterwards
    // the model has no such node, yet the entry must still show the name, with the same
    // replacements as the node list.
    f.model.removeSubtree(0x10, NetworkModel::RemovalReason::Swept);
    QCOMPARE(lost.rowCount(), 1);
    QCOMPARE(lost.index(0, RecentlyLostModel::Name).data().toString(), shown);
}

// The guiless main makes a QCoreApplication, which is enough for item models and lets the tests
// run without a display. The moc file is included below because the Q_OBJECT class is declared in
// a source file, not in a header.
QTEST_GUILESS_MAIN(TestNodeList)
#include "tst_nodelist.moc"
