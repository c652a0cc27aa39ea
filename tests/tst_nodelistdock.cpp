/*
 * Runs the main window against a scripted dongle and checks that the node list, the graph, the
 * details dock and the stored names agree. Packets sent by the dongle reach the window through the
 * event loop, so a test first waits with a QTRY macro for the expected rows or state and then
 * compares directly. The helpers at the top start a capture and answer the modal dialogs and popup
 * menus that would otherwise block a test. Settings and stored networks are shared between tests
 * on disk, which is why they are wiped before each one.
 */
#include "app/mainwindow.h"
#include "app/nodedetailsdock.h"
#include "app/nodelistdock.h"
#include "fixtures/tablefixture.h"
#include "graph/networkview.h"
#include "graph/node.h"
#include "inspect/nodelistmodel.h"
#include "inspect/recentlylost.h"
#include "network/datafolder.h"
#include "network/modelclock.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"
#include "network/networkstore.h"
#include "serial/comport.h"
#include "store/readingstore.h"
#include "support/modalcatcher.h"
#include "support/scripteddongle.h"
#include "support/windowprobe.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWidgetAction>
#include <QtTest>

namespace {
// Differs from the other ping reply used below in one byte: 0x40 is 64 here and 0x39 is 57 there,
// the profile numbers named in the rows of detailsFollowThePickedNode_data().
const QByteArray PingResponse64 = QByteArray::fromHex("0261014000");

// A window capturing from a scripted dongle that has reported the given nodes.
std::unique_ptr<MainWindow> captureNodes(ScriptedDongle &dongle, const QList<int> &addresses)
{
    // The answer is set up before the window exists, so it is ready when the window opens the port
    // and pings.
    dongle.answerPings(PingResponse64);
    auto window = makeWindow({dongle.portPath()});
    // The arguments after the address are the temperature in degrees, the voltage in tenths and
    // the parent's address: 21, 30, 0 reads as 21 degrees, 3.0 volts, parent 0x0000. The packets
    // may still be under way on return, so callers wait for the row count, which is one more than
    // the number of addresses.
    for (const int address : addresses)
        dongle.sendPacket(TableFixture::dataIndication(address, 21, 30, 0));
    return window;
}

// Answers the next text input dialog with text.
void answerText(ModalCatcher &catcher, const QString &text, QString *asked)
{
    // The handler runs later, when a dialog opens, so the text is captured by value while asked
    // must stay alive until then. Callers keep it as a local next to the catcher.
    catcher.onOtherModal([text, asked](QWidget *modal) {
        // Any other kind of modal widget is left as it is, and asked then stays empty.
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            *asked = dialog->labelText() + QLatin1Char('|') + dialog->textValue();
            // The label and the prefilled text are recorded, joined by a bar, before this call
            // replaces the prefilled text.
            dialog->setTextValue(text);
            dialog->accept();
        }
    });
}

// Opens the node's context menu in the graph and picks the entry with the given text.
void pickFromNodeMenu(NetworkView *view, quint16 address, const QString &entry)
{
    // The node's scene position becomes a viewport position, the coordinates a mouse event on the
    // view carries.
    const QPoint at = view->mapFromScene(view->nodeItem(address)->scenePos());
    // Queued before the event is sent: if the menu runs its own event loop, sendEvent() does not
    // return until the menu closes, and the timer fires inside that loop.
    QTimer::singleShot(0, view, [entry] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // A failed check in this lambda marks the test as failed but returns from the lambda
        // alone; the calling test goes on.
        QVERIFY(menu);
        for (QAction *action : menu->actions()) {
            // The match is exact, so callers give the text with its single ellipsis character, as
            // in "Rename…", not three dots.
            if (action->text() == entry) {
                // Making the entry current and pressing Return takes the path a user takes, so the
                // menu closes itself and the action fires as it would by hand.
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        // Without this a missing entry would leave the menu open and the test could hang in
        // sendEvent() instead of failing.
        menu->close();
        QFAIL(qPrintable(QStringLiteral("no entry ") + entry));
    });
    // The event goes to the viewport with both local and global positions: the view finds the item
    // from the first, and a menu is placed by the second.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &event);
}

// Titles keep their ampersands, so a comparison also covers the mnemonic keys.
QStringList menuTitles(const MainWindow &window)
{
    QStringList titles;
    for (QAction *menu : window.menuBar()->actions())
        titles << menu->text();
    return titles;
}
} // namespace

// Tests of the node list beside the graph and the menus that reach it: the list follows the
// capture, picks nodes in the graph and back, and exports what it shows. GUI thread.
class TestNodeListDock : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before the first test and init() before each test, or
    // before each data row where a test has a _data() partner.
    void initTestCase();
    void init();
    void menusHoldTheCommands();
    void listAndGraphShareTheSelection();
    void clearGraphOnlyWhileStopped();
    void keptNodesAreListedAndCleared();
    void exportWritesTheList();
    void logIndicatorNamesTheFile();
    void listWorksFromTheKeyboard();
    void detailsFollowThePickedNode_data();
    void detailsFollowThePickedNode();
    void chartsReachBackIntoTheStore_data();
    void chartsReachBackIntoTheStore();
    void renameShowsEverywhereAndIsKept_data();
    void renameShowsEverywhereAndIsKept();
    void namesImportAndExport();
    void overLongNamesAreRefusedWhereTyped_data();
    void overLongNamesAreRefusedWhereTyped();
    void reportsLeaveAnOpenEditorAlone();
};

void TestNodeListDock::initTestCase()
{
    // Qt's standard paths now lead to separate test locations, so removing the networks folder in
    // init() does not touch the user's own data.
    QStandardPaths::setTestModeEnabled(true);
    ComPort::setSystemPortsListed(false);
}

void TestNodeListDock::init()
{
    // Comes before QSettings is used, because a default-constructed QSettings finds its storage
    // through the application's organisation and name.
    setApplicationIdentity();
    // Drops what an earlier test wrote, such as the KeepSilentNodes value that
    // keptNodesAreListedAndCleared() turns on.
    QSettings().clear();
    // The history stores earlier tests' captures kept.
    QDir(networksFolder()).removeRecursively();
}

void TestNodeListDock::menusHoldTheCommands()
{
    auto window = makeWindow({});
    QCOMPARE(menuTitles(*window), QStringList({"&File", "&Capture", "&View", "&Help"}));
    // Every toolbar command is in a menu too, with its key.
    QList<QAction *> inMenus;
    // Collects the entries of each menu and of the submenus directly inside it; a command nested
    // deeper would not be found.
    for (QAction *menu : window->menuBar()->actions()) {
        for (QAction *action : menu->menu()->actions()) {
            inMenus << action;
            if (action->menu())
                inMenus << action->menu()->actions();
        }
    }
    for (QToolBar *toolBar : window->findChildren<QToolBar *>()) {
        for (QAction *action : toolBar->actions()) {
            // Separators and embedded widgets are no commands and are skipped. The rest are
            // compared as pointers, so the toolbar and the menu must share one QAction; a second
            // action with the same text would fail.
            if (!action->isSeparator() && !qobject_cast<QWidgetAction *>(action))
                QVERIFY2(inMenus.contains(action), qPrintable(action->text()));
        }
    }
    QAction *quit = WindowProbe(window.get()).action(QStringLiteral("&Quit"));
    QVERIFY(quit && inMenus.contains(quit));
    // The expected key comes from Qt's standard sequence, so the check follows the platform
    // instead of naming one key.
    QCOMPARE(quit->shortcut(), QKeySequence(QKeySequence::Quit));
}

void TestNodeListDock::listAndGraphShareTheSelection()
{
    ScriptedDongle dongle;
    auto window = captureNodes(dongle, {0x0101, 0x0202, 0x0303});
    const WindowProbe probe(window.get());
    auto *dock = window->findChild<NodeListDock *>();
    // isVisibleTo() asks whether the dock would show if its window did, so the check does not
    // depend on the window being on screen.
    QVERIFY(dock && dock->isVisibleTo(window.get()));
    // Three reporting nodes give four rows: the extra one is the network's own node, which stays
    // when the graph is cleared.
    QTRY_COMPARE(dock->listModel()->rowCount(), 4);

    // A row picked in the list selects the node in the graph.
    QTableView *table = dock->table();
    // Narrowing the list to one row makes row 0 the wanted node, whatever the sort order.
    dock->searchBox()->setText(QStringLiteral("0x0202"));
    QCOMPARE(table->model()->rowCount(), 1);
    // The graph follows within this call, as the next checks do not wait.
    table->selectRow(0);
    QCOMPARE(probe.view()->selectedNode(), 0x0202);
    QVERIFY(probe.view()->nodeItem(0x0202)->isHighlighted());

    // A node clicked in the graph selects its row.
    dock->searchBox()->clear();
    // The search was cleared first, since a row still filtered out by 0x0202 could not become
    // current.
    probe.view()->selectNode(0x0303);
    // Reads the address as a number from the current row, so neither the row's position nor the
    // selected column matters.
    QCOMPARE(table->currentIndex().data(NodeListModel::AddressRole).toInt(), 0x0303);
}

void TestNodeListDock::clearGraphOnlyWhileStopped()
{
    ScriptedDongle dongle;
    auto window = captureNodes(dongle, {0x0101, 0x0202});
    const WindowProbe probe(window.get());
    auto *dock = window->findChild<NodeListDock *>();
    QTRY_COMPARE(dock->listModel()->rowCount(), 3);
    QAction *clear = probe.action(QStringLiteral("C&lear graph"));
    QVERIFY(clear);
    // The action exists but is greyed out during a capture; after Stop the same action can be
    // triggered.
    QVERIFY(!clear->isEnabled());
    QVERIFY(probe.trigger(QStringLiteral("&Stop")));
    QVERIFY(probe.trigger(QStringLiteral("C&lear graph")));
    // One row and one graph item are left, so the list and the graph are cleared together and
    // neither loses the network's own node.
    QCOMPARE(dock->listModel()->rowCount(), 1);
    QCOMPARE(probe.view()->itemCount(), 1);
}

// With "Keep silent nodes" on, silent nodes stay in the graph as lost and show under "Recently
// lost"; the graph's menu and the View menu clear them; a node that reports again is marked back.
void TestNodeListDock::keptNodesAreListedAndCleared()
{
    // Written before the window is built, so the window starts with the setting on.
    QSettings().setValue(QStringLiteral("KeepSilentNodes"), true);
    ScriptedDongle dongle;
    auto window = captureNodes(dongle, {0x0101, 0x0202});
    const WindowProbe probe(window.get());
    auto *dock = window->findChild<NodeListDock *>();
    QTRY_COMPARE(dock->listModel()->rowCount(), 3);
    // Static so that it outlives the window, whose model holds a pointer to it. A plain local
    // declared here would be destroyed before the window.
    static ManualClock clock;
    probe.model()->setClock(&clock);
    // Silence is judged by this clock, which moves when told to. Advancing it and then calling
    // tick() makes both nodes overdue without any real waiting.
    clock.advance(21000);
    probe.session()->tick();
    // Still three items: the silent nodes were marked as lost rather than taken out.
    QCOMPARE(probe.view()->itemCount(), 3);
    QVERIFY(probe.view()->nodeItem(0x0202)->isLost());

    QCOMPARE(dock->tabs()->tabText(1), QStringLiteral("Recently lost"));
    dock->tabs()->setCurrentIndex(1);
    QTableView *lost = dock->lostTable();
    // Two rows for three items in the graph: the network's own node does not count as lost.
    QCOMPARE(lost->model()->rowCount(), 2);
    dock->searchBox()->setText(QStringLiteral("0x0202"));
    // The search box filters the lost table as well as the list, so row 0 is again the node looked
    // for.
    QCOMPARE(lost->model()->rowCount(), 1);
    lost->selectRow(0);
    QCOMPARE(probe.view()->selectedNode(), 0x0202);
    dock->searchBox()->clear();

    // Clears this one node and leaves 0x0101 for the View menu's command, so the item count goes
    // from 3 to 2 and then to 1.
    pickFromNodeMenu(probe.view(), 0x0202, QStringLiteral("Clear lost node"));
    QCOMPARE(probe.view()->itemCount(), 2);
    QVERIFY(probe.trigger(QStringLiteral("Clear l&ost nodes")));
    QCOMPARE(probe.view()->itemCount(), 1);
    // Clearing the graph does not erase the record of what was lost: both rows remain.
    QCOMPARE(lost->model()->rowCount(), 2);

    dongle.sendPacket(TableFixture::dataIndication(0x0101, 21, 30, 0));
    QTRY_COMPARE(probe.view()->itemCount(), 2);
    dock->searchBox()->setText(QStringLiteral("0x0101"));
    // The search still gives one row for 0x0101, so its return is noted on the existing entry and
    // adds no second one.
    QCOMPARE(lost->model()->rowCount(), 1);
    // The text goes on after this prefix with something that changes from run to run, so the
    // beginning alone is compared.
    QVERIFY(lost->model()
                ->index(0, RecentlyLostModel::Returned)
                .data()
                .toString()
                .startsWith(QStringLiteral("back at ")));
    QVERIFY(!probe.view()->nodeItem(0x0101)->isLost());
}

void TestNodeListDock::exportWritesTheList()
{
    ScriptedDongle dongle;
    auto window = captureNodes(dongle, {0x0101, 0x0202});
    const WindowProbe probe(window.get());
    auto *dock = window->findChild<NodeListDock *>();
    QTRY_COMPARE(dock->listModel()->rowCount(), 3);

    QTemporaryDir dir;
    // An answer has to be given to the catcher before the command is triggered, because the file
    // dialog is modal and would otherwise wait for a user.
    ModalCatcher catcher;
    // The name is given without its suffix: the export adds it.
    catcher.answerFileDialog(dir.filePath(QStringLiteral("nodes")));
    QVERIFY(probe.trigger(QStringLiteral("Node list as &CSV...")));
    QCOMPARE(catcher.fileDialogs, 1);
    QFile csv(dir.filePath(QStringLiteral("nodes.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // Trimming removes the final line break, which would otherwise split into an empty extra line.
    const QList<QByteArray> lines = csv.readAll().trimmed().split('\n');
    // One header line and three nodes.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(0).startsWith("Name,Address,Type,Parent"));
    // The lines are joined again because the row order is not part of the check. The commas on
    // both sides make sure whole fields match.
    QVERIFY(lines.join('\n').contains(",0x0202,Sensor,0x0000,"));

    // A folder that cannot be written is reported, not passed over.
    catcher.answerFileDialog(QStringLiteral("/proc/kelvaro-no-such-folder/nodes.json"));
    // On Linux no folder can be created under /proc, not even by root, so the write fails whoever
    // runs the tests.
    QVERIFY(probe.trigger(QStringLiteral("Node list as &JSON...")));
    QTRY_COMPARE(catcher.boxes.size(), 1);
    QVERIFY(catcher.boxes.at(0).text.startsWith(QStringLiteral("Could not write")));
}

void TestNodeListDock::logIndicatorNamesTheFile()
{
    QTemporaryDir dir;
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    StartOptions options;
    // With a log file in the start options the window logs from the start of the capture, without
    // the Log command being used.
    options.logFile = dir.filePath(QStringLiteral("site.log"));
    auto window = makeWindow({dongle.portPath()}, options);
    const WindowProbe probe(window.get());
    auto *indicator = window->findChild<QLabel *>(QStringLiteral("logFileLabel"));
    QVERIFY(indicator);
    // Waits because the label appears once the log is open, which happens after the window is
    // returned.
    QTRY_VERIFY(indicator->isVisibleTo(window.get()));
    // The label shows the bare file name to stay short; the tooltip holds the full path.
    QCOMPARE(indicator->text(), QStringLiteral("Log: site.log"));
    QVERIFY(indicator->toolTip().contains(options.logFile));
    // Log is greyed out while capturing, and says why.
    QAction *log = probe.action(QStringLiteral("&Log"));
    QVERIFY(!log->isEnabled());
    QVERIFY(log->toolTip().contains(QStringLiteral("while nothing is captured or played")));

    QVERIFY(probe.trigger(QStringLiteral("&Stop")));
    // Stopping the capture ends the log too, so the indicator goes and the Log command is offered
    // again with its usual tooltip.
    QVERIFY(!indicator->isVisibleTo(window.get()));
    QVERIFY(log->isEnabled());
    QCOMPARE(log->toolTip(), QStringLiteral("Start logging to file"));
}

void TestNodeListDock::listWorksFromTheKeyboard()
{
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    auto window = makeWindow({dongle.portPath()});
    // 30, 9 and 12 are picked so that sorting as text would show: as text "9" comes after "30",
    // but as numbers 30 is the highest and 9 the lowest.
    dongle.sendPacket(TableFixture::dataIndication(0x0101, 30, 30, 0));
    dongle.sendPacket(TableFixture::dataIndication(0x0202, 9, 30, 0));
    dongle.sendPacket(TableFixture::dataIndication(0x0303, 12, 30, 0));
    auto *dock = window->findChild<NodeListDock *>();
    QTRY_COMPARE(dock->listModel()->rowCount(), 4);
    window->show();
    // Keys and focus need a window that is really on screen, so the test waits for that.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QTableView *table = dock->table();
    table->setFocus();
    // The current cell's column decides what Ctrl+Down and Ctrl+Up sort by, so a temperature cell
    // is made current first.
    table->setCurrentIndex(table->model()->index(0, NodeListModel::Temperature));
    QTest::keyClick(table, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), int(NodeListModel::Temperature));
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(table->model()->index(0, NodeListModel::Address).data().toString(),
             QStringLiteral("0x0101"));
    QTest::keyClick(table, Qt::Key_Up, Qt::ControlModifier);
    // Ascending order puts 9 degrees in row 1, not row 0: the node that sent no reading comes
    // before it.
    QCOMPARE(table->model()->index(1, NodeListModel::Address).data().toString(),
             QStringLiteral("0x0202"));

    // Arrow keys pick rows, and the picked node is shown.
    table->setCurrentIndex(table->model()->index(1, NodeListModel::Address));
    // Rows 1 and 2 hold 9 and 12 degrees after the ascending sort, so one step down lands on
    // 0x0303.
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(window->findChild<NodeDetailsDock *>()->field("Address"), QStringLiteral("0x0303"));

    // A screen reader finds the list and the search box by name.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(table);
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Node list"));
    // The description has to mention the sorting keys, which someone using a screen reader could
    // not discover otherwise.
    QVERIFY(list->text(QAccessible::Description).contains(QStringLiteral("Ctrl+Up")));
    QCOMPARE(QAccessible::queryAccessibleInterface(dock->searchBox())->text(QAccessible::Name),
             QStringLiteral("Find nodes"));
}

void TestNodeListDock::detailsFollowThePickedNode_data()
{
    QTest::addColumn<QByteArray>("pingResponse");
    QTest::addColumn<int>("voltagePoints"); // after two reports
    // Both rows send the same packets. Only the profile in the ping reply differs, and it decides
    // whether the voltage is charted: two reports give two points, or none.
    QTest::newRow("profile 57 reports voltage") << QByteArray::fromHex("0261013900") << 2;
    QTest::newRow("profile 64 does not") << PingResponse64 << 0;
}

void TestNodeListDock::detailsFollowThePickedNode()
{
    QFETCH(QByteArray, pingResponse);
    QFETCH(int, voltagePoints);
    ScriptedDongle dongle;
    dongle.answerPings(pingResponse);
    auto window = makeWindow({dongle.portPath()});
    dongle.sendPacket(TableFixture::dataIndication(0x0101, 21, 30, 0));
    dongle.sendPacket(TableFixture::dataIndication(0x0202, 22, 29, 0));
    auto *list = window->findChild<NodeListDock *>();
    auto *details = window->findChild<NodeDetailsDock *>();
    QVERIFY(details && details->isVisibleTo(window.get()));
    // 0x0202 was sent last, so once its row exists 0x0101 has been handled as well.
    QTRY_VERIFY(list->listModel()->rowOf(0x0202) >= 0);

    list->searchBox()->setText(QStringLiteral("0x0202"));
    list->table()->selectRow(0);
    QCOMPARE(details->shownNode(), 0x0202);
    QCOMPARE(details->field("Address"), QStringLiteral("0x0202"));
    const NodeListModel *rows = list->listModel();
    // The type is compared with the list's own cell, so the two must agree; the next check rules
    // out that they agree by both being empty.
    QCOMPARE(details->field("Type"),
             rows->index(rows->rowOf(0x0202), NodeListModel::Type).data().toString());
    QVERIFY(!details->field("Type").isEmpty());
    QCOMPARE(details->field("Reports"), QStringLiteral("1"));
    QCOMPARE(details->temperatureSeries()->count(), 1);
    QCOMPARE(details->temperatureSeries()->at(0).y(), 22.0);

    // A new report of the node shown adds its point; another node's changes nothing here.
    dongle.sendPacket(TableFixture::dataIndication(0x0202, 25, 31, 0));
    dongle.sendPacket(TableFixture::dataIndication(0x0101, 19, 30, 0));
    QTRY_COMPARE(details->field("Reports"), QStringLiteral("2"));
    QCOMPARE(details->temperatureSeries()->count(), 2);
    QCOMPARE(details->temperatureSeries()->at(1).y(), 25.0);
    QCOMPARE(details->voltageSeries()->count(), voltagePoints);
    // Point 1 exists only when voltage is reported. The second report carried 31 tenths, hence
    // 3.1.
    if (voltagePoints > 0)
        QCOMPARE(details->voltageSeries()->at(1).y(), 3.1);
    QVERIFY(!details->field("First report").isEmpty());

    // A node picked in the graph is shown too.
    window->findChild<NetworkView *>()->showNode(0x0101);
    QCOMPARE(details->field("Address"), QStringLiteral("0x0101"));
    QCOMPARE(details->temperatureSeries()->count(), 2);
}

void TestNodeListDock::chartsReachBackIntoTheStore_data()
{
    QTest::addColumn<int>("span");
    // Stored readings inside the span, and whether the spike, the dip and the change of parent
    // fall in it.
    QTest::addColumn<bool>("reduced");
    // An exact number where the span is drawn in full; -1 leaves the number unchecked, because it
    // depends on how far the chart is reduced.
    QTest::addColumn<int>("storedPoints");
    QTest::addColumn<bool>("extremes");
    using Span = NodeDetailsDock::Span;
    QTest::newRow("last hour: what memory holds") << int(Span::Hour) << false << 0 << false;
    // Readings stop two hours ago, so the last day holds 22 hours of them at six an hour: 132. The
    // last hour holds none for the same reason.
    QTest::newRow("last 24 hours") << int(Span::Day) << false << 132 << false;
    // The spike and the dip lie five days back, outside the last day but inside the last seven.
    QTest::newRow("last 7 days") << int(Span::Week) << true << -1 << true;
    QTest::newRow("last 30 days") << int(Span::Month) << true << -1 << true;
    QTest::newRow("everything kept") << int(Span::Everything) << true << -1 << true;
}

// Twenty days of a node, a reading every ten minutes until two hours ago, held in the store a
// capture records into: the charts show the span chosen from it, reduced to their width once
// the readings outnumber it, a one-reading spike and dip kept, and the change of parent marked;
// memory adds the report just captured.
void TestNodeListDock::chartsReachBackIntoTheStore()
{
    QFETCH(int, span);
    QFETCH(bool, reduced);
    QFETCH(int, storedPoints);
    QFETCH(bool, extremes);
    QTemporaryDir dir;
    const QString storeFile = dir.filePath(QStringLiteral("history.sqlite"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Half a step off the day's edges: the seconds the window takes to start never move a
    // reading into or out of a span.
    const qint64 first = now - 20 * 86400 + 300;
    const qint64 last = now - 2 * 3600;
    {
        // The block destroys the store at its end, so the file is closed before the window opens
        // it.
        ReadingStore store;
        // The profile number matches the one in PingResponse64, so the stored history and the
        // capture belong to the same kind of network.
        QVERIFY(store.open(storeFile, ReadingStore::OpenMode::CreateIfMissing,
                           StoreInfo {QStringLiteral("test network profile 64"), 64}));
        std::vector<StoredReading> readings;
        for (qint64 second = first; second <= last; second += 600) {
            StoredReading reading;
            reading.second = second;
            reading.address = 0x0202;
            reading.temperature = 20;
            reading.voltage = 30;
            reading.hasSensorData = true;
            // Five days ago for one reading each: 45 degrees, then 2.
            if (second == first + 15 * 86400)
                reading.temperature = 45;
            // The dip follows directly after the spike, so a reduction that kept one reading per
            // stretch, or their average, would lose at least one of the two.
            if (second == first + 15 * 86400 + 600)
                reading.temperature = 2;
            // Readings from the first ten days name 0x0000 as parent and later ones 0x0101, the
            // same parent the live report gives.
            reading.parent = second < first + 10 * 86400 ? 0x0000 : 0x0101;
            readings.push_back(reading);
        }
        QVERIFY(store.write(readings));
    }

    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    StartOptions options;
    options.storeFile = storeFile;
    auto window = makeWindow({dongle.portPath()}, options);
    dongle.sendPacket(TableFixture::dataIndication(0x0202, 23, 30, 0x0101));
    auto *details = window->findChild<NodeDetailsDock *>();
    // Waits until the session has opened the prepared file and the live report has arrived; before
    // that the chart could lack either source.
    QTRY_COMPARE(window->session().storePath(), storeFile);
    QTRY_VERIFY(window->session().model().node(0x0202));
    details->showNode(0x0202);
    details->showSpan(NodeDetailsDock::Span(span));

    const QLineSeries *temperatures = details->temperatureSeries();
    QVERIFY(temperatures);
    QList<QPointF> points = temperatures->points();
    QVERIFY(!points.isEmpty());
    // The report captured now comes last, from memory.
    QCOMPARE(points.constLast().y(), 23.0);
    // What remains after this comes from the store alone and can be counted against the table.
    points.removeLast();
    if (storedPoints >= 0)
        QCOMPARE(points.size(), storedPoints);
    const qsizetype heldInSpan = span == int(NodeDetailsDock::Span::Week) ? 7 * 144 - 12 : 2869;
    if (reduced)
        QVERIFY2(points.size() < heldInSpan, qPrintable(QString::number(points.size())));
    // The start values lie outside the 2 to 45 degrees in the store, so the first point replaces
    // both.
    qreal highest = -100;
    qreal lowest = 100;
    for (const QPointF &point : std::as_const(points)) {
        highest = std::max(highest, point.y());
        lowest = std::min(lowest, point.y());
        // Stored points must also lie within the range the chart shows, so a reading from before
        // the span fails here.
        QVERIFY(point.x() >= details->shownFrom() && point.x() <= details->shownTo());
    }
    // The last hour has no stored points, and the start values would then be compared. For the
    // last day both ends are 20, as the spike and the dip are older.
    if (!points.isEmpty())
        QCOMPARE(std::pair(lowest, highest),
                 extremes ? std::pair(2.0, 45.0) : std::pair(20.0, 20.0));
}

void TestNodeListDock::renameShowsEverywhereAndIsKept_data()
{
    QTest::addColumn<bool>("fromGraph");
    QTest::newRow("in the list's name cell") << false;
    QTest::newRow("from the graph's context menu") << true;
}

void TestNodeListDock::renameShowsEverywhereAndIsKept()
{
    QFETCH(bool, fromGraph);
    ScriptedDongle dongle;
    auto window = captureNodes(dongle, {0x0101, 0x0202});
    auto *dock = window->findChild<NodeListDock *>();
    auto *details = window->findChild<NodeDetailsDock *>();
    auto *view = window->findChild<NetworkView *>();
    // The graph view's notes hold the names. Changes made here are expected in the list, the
    // graph, the details and the store.
    NetworkNotes *notes = view->notes();
    QTRY_COMPARE(dock->listModel()->rowCount(), 3);
    // Nothing from an earlier run of this network.
    const QString identity = notes->networkIdentity();
    QVERIFY(!identity.isEmpty());
    notes->setNames({});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Also makes the node's row current in the list, which the branch for the name cell relies on.
    view->showNode(0x0202);
    QCOMPARE(details->field("Name"), QString());

    ModalCatcher catcher;
    if (fromGraph) {
        QString asked;
        answerText(catcher, QStringLiteral("Boiler room"), &asked);
        pickFromNodeMenu(view, 0x0202, QStringLiteral("Rename…"));
        // The rename may complete after the menu helper returns, so this waits for the name.
        QTRY_COMPARE(notes->name(0x0202), QStringLiteral("Boiler room"));
        // Nothing follows the bar because the node had no name to prefill.
        QCOMPARE(asked, QStringLiteral("Name of node 0x0202 (empty clears it):|"));
    } else {
        // What a double-click's editor commits, through the list as shown.
        QAbstractItemModel *shown = dock->table()->model();
        // The row is that of the model the table displays, which search and sorting can shift
        // against the list model, so the address is checked before writing.
        const QModelIndex cell
            = shown->index(dock->table()->currentIndex().row(), NodeListModel::Name);
        QCOMPARE(cell.data(NodeListModel::AddressRole).toInt(), 0x0202);
        QVERIFY(dock->table()->editTriggers() & QAbstractItemView::DoubleClicked);
        QVERIFY(shown->setData(cell, QStringLiteral("Boiler room")));
    }
    const NodeListModel *list = dock->listModel();
    QCOMPARE(list->index(list->rowOf(0x0202), NodeListModel::Name).data().toString(),
             QStringLiteral("Boiler room"));
    Node *item = view->nodeItem(0x0202);
    QCOMPARE(item->name(), QStringLiteral("Boiler room"));
    // The line break after the name shows that it has the tooltip's first line to itself.
    QVERIFY(item->toolTip().startsWith(QStringLiteral("Boiler room\n")));
    QCOMPARE(details->field("Name"), QStringLiteral("Boiler room"));
    // Reads through a separate store object built from the identity, so a name held just in the
    // window's notes would not pass.
    QCOMPARE(NetworkStore(identity).names().value(0x0202), QStringLiteral("Boiler room"));

    // The next run on the same dongle finds the name again.
    window.reset();
    auto again = captureNodes(dongle, {0x0202});
    auto *againList = again->findChild<NodeListDock *>()->listModel();
    QTRY_VERIFY(againList->rowOf(0x0202) >= 0);
    QCOMPARE(againList->index(againList->rowOf(0x0202), NodeListModel::Name).data().toString(),
             QStringLiteral("Boiler room"));
    QCOMPARE(again->findChild<NetworkView *>()->nodeItem(0x0202)->name(),
             QStringLiteral("Boiler room"));
}

void TestNodeListDock::namesImportAndExport()
{
    ScriptedDongle dongle;
    auto window = captureNodes(dongle, {0x0101, 0x0202});
    const WindowProbe probe(window.get());
    auto *view = window->findChild<NetworkView *>();
    NetworkNotes *notes = view->notes();
    const NodeListModel *list = window->findChild<NodeListDock *>()->listModel();
    QTRY_COMPARE(list->rowCount(), 3);
    // 0x0303 has not reported: a name may belong to a node that is not in the list, and the import
    // must keep it.
    notes->setNames({{0x0101, QStringLiteral("Shed")}, {0x0303, QStringLiteral("Attic")}});
    const auto nameOf = [list](quint16 address) {
        return list->index(list->rowOf(address), NodeListModel::Name).data().toString();
    };
    QCOMPARE(nameOf(0x0101), QStringLiteral("Shed"));

    QTemporaryDir dir;
    // The file closes when the lambda ends, so its contents are on disk before the import reads
    // them.
    const auto write = [&dir](const char *name, const QByteArray &contents) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    };
    ModalCatcher catcher;

    // A bad line 3: the box names it, and no name changes, not even line 2's.
    write("bad.csv", "address,name\n0x0202,Hall\n0x0101,Loft,extra\n");
    catcher.answerFileDialog(dir.filePath(QStringLiteral("bad.csv")));
    QVERIFY(probe.trigger(QStringLiteral("&Import names…")));
    QTRY_COMPARE(catcher.boxes.size(), 1);
    QVERIFY2(catcher.boxes.at(0).text.startsWith(QStringLiteral("Line 3 of bad.csv: ")),
             qPrintable(catcher.boxes.at(0).text));
    QCOMPARE(notes->names(),
             (QHash<quint16, QString> {{0x0101, QStringLiteral("Shed")},
                                       {0x0303, QStringLiteral("Attic")}}));
    QCOMPARE(nameOf(0x0202), QString());

    // A good file: its names join the others, an empty one clears, and all show at once.
    write("good.csv", "address,name\n0x0202,\"Hall, north\"\n257,\n0x0404,Cellar\n");
    // The quoted name contains a comma, 257 is 0x0101 in decimal with an empty name that clears
    // "Shed", and 0x0404 has not been seen. 0x0303 is not in the file and keeps its name.
    catcher.answerFileDialog(dir.filePath(QStringLiteral("good.csv")));
    QVERIFY(probe.trigger(QStringLiteral("&Import names…")));
    // Still the one box from the bad file: an import that succeeds opens none.
    QCOMPARE(catcher.boxes.size(), 1);
    const QHash<quint16, QString> imported {{0x0202, QStringLiteral("Hall, north")},
                                            {0x0303, QStringLiteral("Attic")},
                                            {0x0404, QStringLiteral("Cellar")}};
    QCOMPARE(notes->names(), imported);
    QCOMPARE(nameOf(0x0202), QStringLiteral("Hall, north"));
    QCOMPARE(nameOf(0x0101), QString());
    QCOMPARE(view->nodeItem(0x0202)->name(), QStringLiteral("Hall, north"));
    QCOMPARE(NetworkStore(notes->networkIdentity()).names(), imported);

    // Exported, cleared and imported again: the same names come back.
    catcher.answerFileDialog(dir.filePath(QStringLiteral("names")));
    QVERIFY(probe.trigger(QStringLiteral("Export &names…")));
    QFile exported(dir.filePath(QStringLiteral("names.csv")));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    // 0x0101 lost its name and is left out, so 0x0202 comes first. Its name is quoted again
    // because of the comma.
    QVERIFY(exported.readAll().startsWith("address,name\n0x0202,\"Hall, north\"\n"));
    // Emptied first, so the names compared below can only come from the exported file.
    notes->setNames({});
    catcher.answerFileDialog(exported.fileName());
    QVERIFY(probe.trigger(QStringLiteral("&Import names…")));
    QCOMPARE(notes->names(), imported);
    QCOMPARE(catcher.boxes.size(), 1);
}

void TestNodeListDock::overLongNamesAreRefusedWhereTyped_data()
{
    QTest::addColumn<bool>("fromGraph");
    QTest::addColumn<int>("length");
    for (const bool fromGraph : {false, true}) {
        // 256 is the longest name accepted and 257 the shortest refused; the last length is far
        // beyond any real name.
        for (const int length : {256, 257, 4 * 1024 * 1024})
            QTest::addRow("%s, %d characters",
                          fromGraph ? "graph's context menu" : "list's name cell", length)
                << fromGraph << length;
    }
}

// Typed into the list's cell or the graph's Rename box, a name past the bound changes nothing,
// and a box says why.
void TestNodeListDock::overLongNamesAreRefusedWhereTyped()
{
    QFETCH(bool, fromGraph);
    QFETCH(int, length);
    const QString typed(length, QLatin1Char('n'));
    const bool fits = length <= 256;
    ScriptedDongle dongle;
    auto window = captureNodes(dongle, {0x0101, 0x0202});
    auto *dock = window->findChild<NodeListDock *>();
    auto *view = window->findChild<NetworkView *>();
    NetworkNotes *notes = view->notes();
    QTRY_COMPARE(dock->listModel()->rowCount(), 3);
    // An existing name shows that a refusal keeps the old one; with no name set, unchanged and
    // cleared would look the same.
    notes->setNames({{0x0202, QStringLiteral("Shed")}});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    view->showNode(0x0202);

    ModalCatcher catcher;
    if (fromGraph) {
        QString asked;
        answerText(catcher, typed, &asked);
        pickFromNodeMenu(view, 0x0202, QStringLiteral("Rename…"));
        // The text is recorded when the dialog is answered, so a non-empty value means the rename
        // box did open.
        QTRY_VERIFY(!asked.isEmpty());
    } else {
        QTableView *table = dock->table();
        const QModelIndex cell
            = table->model()->index(table->currentIndex().row(), NodeListModel::Name);
        QCOMPARE(cell.data(NodeListModel::AddressRole).toInt(), 0x0202);
        // Opens the real cell editor instead of calling setData(), so the whole path from typing
        // to refusal is covered.
        table->edit(cell);
        auto *editor = table->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        // Set in one go, since sending millions of single key presses would take far too long.
        // Return then commits it as a user would.
        editor->setText(typed);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    if (fits) {
        QTRY_COMPARE(notes->name(0x0202), typed);
        // A name that fits is stored without a message, and the checks for refusal below do not
        // apply to it.
        QCOMPARE(catcher.boxes.size(), 0);
        return;
    }
    QTRY_COMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.at(0).text,
             QStringLiteral("Names are at most 256 characters; the name was not changed."));
    // Checked in the notes and in the store, so the refused name has reached neither.
    QCOMPARE(notes->name(0x0202), QStringLiteral("Shed"));
    QCOMPARE(NetworkStore(notes->networkIdentity()).names().value(0x0202), QStringLiteral("Shed"));
}

// A live capture refreshes the rows every report; a name being typed must survive them all.
void TestNodeListDock::reportsLeaveAnOpenEditorAlone()
{
    ScriptedDongle dongle;
    auto window = captureNodes(dongle, {0x0101, 0x0202});
    auto *dock = window->findChild<NodeListDock *>();
    auto *view = window->findChild<NetworkView *>();
    QTRY_COMPARE(dock->listModel()->rowCount(), 3);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    view->showNode(0x0202);

    QTableView *table = dock->table();
    const QModelIndex cell
        = table->model()->index(table->currentIndex().row(), NodeListModel::Name);
    QCOMPARE(cell.data(NodeListModel::AddressRole).toInt(), 0x0202);
    table->edit(cell);
    auto *editor = table->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // Typed but not committed: the name exists in the editor alone while the reports below arrive.
    QTest::keyClicks(editor, QStringLiteral("Hall router"));
    // The order covers the edited row, another row, a node that is new and adds a row, and the
    // edited row once more.
    for (const int address : {0x0202, 0x0101, 0x0303, 0x0202}) {
        dongle.sendPacket(TableFixture::dataIndication(address, 22, 31, 0));
        // Runs the event loop, so the report is handled before the text is compared.
        QTest::qWait(300);
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("Hall router"));
    }
    // Four rows confirm that the reports did reach the list while the editor was open; otherwise
    // the loop would have proved nothing.
    QTRY_COMPARE(dock->listModel()->rowCount(), 4);
    // Typing goes on in the same editor, and the committed name must hold both parts. A refresh
    // that had reset the text would leave just the second.
    QTest::keyClicks(editor, QStringLiteral(", east"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(view->notes()->name(0x0202), QStringLiteral("Hall router, east"));
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(TestNodeListDock)
#include "tst_nodelistdock.moc"
