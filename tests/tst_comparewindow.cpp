/*
 * Checks what changed in a network between two moments of its packet logs, at two levels. The
 * lower one calls the comparison directly or through MomentComparison, whose answer arrives as a
 * finished signal; the upper one opens a window on the same logs and reads the dock's table,
 * exports and graph marks. Both rest on twoLogs(), a small made-up history, and on replayedDiff(),
 * a plainer way to the same diff, with which results are compared as JSON.
 */
#include "app/changetablemodel.h"
#include "app/comparedock.h"
#include "app/mainwindow.h"
#include "dongle/logline.h"
#include "dongle/logreplay.h"
#include "graph/networkview.h"
#include "protocol/messages.h"
#include "seek/momentcomparison.h"
#include "seek/networkledger.h"
#include "serial/comport.h"
#include "support/modalcatcher.h"
#include "support/windowprobe.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDateTimeEdit>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Keeps the offset written in the text: 2026-12-15T10:15:00+01:00 is 09:15 UTC on whatever
// machine. It has to agree with the +0100 in the logs' heads.
QDateTime at(const char *iso)
{
    return QDateTime::fromString(QLatin1String(iso), Qt::ISODate);
}

// A log's head: its start, its day at a fixed offset (so that no test depends on the machine's
// zone) and a ping response for a profile whose reports name parents.
QByteArray logHead(const char *day, const QTime &start)
{
    // For 10:00 this gives the lines "# Logging started: 2026-12-15 10:00:00" and "# Date:
    // 2026-12-15 +0100", then one packet line. Packet lines are built from a time of day alone, so
    // the day and the offset have to come from the head.
    return "# Logging started: " + QByteArray(day) + ' ' + start.toString("HH:mm:ss").toLatin1()
        + "\n# Date: " + day + " +0100\n" + packetLogLine(start, Protocol::pingResponsePacket(65))
        + '\n';
}

QByteArray report(const QTime &time, quint16 address, quint16 parent)
{
    return packetLogLine(time, Protocol::dataIndicationPacket({address, 0, 20, 30, parent, true}))
        + '\n';
}

// Two logs of one day, hours apart, so that a comparison crosses from one into the other and
// plays more than an hour of each. In the second, router 0x0101 moves under 0x0102 and takes
// its child 0x0201 away with its old place; 0x0301 joins and later moves.
QList<QByteArray> twoLogs()
{
    // Worked through for 10:15 to 13:00: 0x0202 (10:30) and 0x0301 (12:00:06) join, 0x0201 is gone
    // once 0x0101 reports under 0x0102 at 12:00:05, and 0x0101 itself has moved. The move of
    // 0x0301 at 13:30 lies past that end. The last line repeats the parent 0x0102 had before, so
    // it sets the logs' end at 14:00 without a move.
    return {logHead("2026-12-15", QTime(10, 0)) + report(QTime(10, 0, 0), 0x0101, 0)
                + report(QTime(10, 0, 1), 0x0102, 0) + report(QTime(10, 0, 2), 0x0201, 0x0101)
                + report(QTime(10, 30, 0), 0x0202, 0x0102),
            logHead("2026-12-15", QTime(12, 0)) + report(QTime(12, 0, 5), 0x0101, 0x0102)
                + report(QTime(12, 0, 6), 0x0301, 0x0202) + report(QTime(13, 30, 0), 0x0301, 0x0101)
                + report(QTime(14, 0, 0), 0x0102, 0)};
}

// The diff the plain way: each log replayed to each moment in turn, as the companion does.
NetworkDiff replayedDiff(const QStringList &paths, const QDateTime &from, const QDateTime &to)
{
    // The files are held by pointer so that the raw addresses in devices stay valid while the
    // vector grows.
    std::vector<std::unique_ptr<QFile>> files;
    QList<QIODevice *> devices;
    for (const QString &path : paths) {
        files.push_back(std::make_unique<QFile>(path));
        if (!files.back()->open(QIODevice::ReadOnly))
            return {};
        devices << files.back().get();
    }
    LogReplay replay;
    NetworkLedger ledger(&replay.model());
    replay.lookAhead(devices);
    // Kept outside momentAt, so that the second call goes on from where the first stopped. At a
    // stop the break leaves next on that file, which is then handed to the replay again; a file
    // played to its end is passed for good. The moments must therefore be taken in rising order.
    size_t next = 0;
    const auto momentAt = [&](const QDateTime &when) {
        replay.stopAtMoment(when);
        for (; next < files.size(); ++next) {
            replay.replay(files[next].get());
            if (replay.stopped())
                break;
        }
        return NetworkMoment::take(replay.model(), ledger, when);
    };
    // A statement of its own, because C++ leaves open which argument of a call is worked out
    // first, and to must not be played before from.
    const NetworkMoment earlier = momentAt(from);
    return compareMoments(earlier, momentAt(to));
}

} // namespace

// Tests of the comparison of two moments of a set of logs in the window: the comparison off the
// GUI thread against a plain replay, its errors and superseded requests, and the dock's table,
// exports and marks on the graph.
class TstCompareWindow : public QObject
{
    Q_OBJECT

private:
    // Writes the texts as part0.log, part1.log and so on, in the order of the list, over files of
    // the same name from an earlier test. An empty list tells of a failure, so callers check for
    // it before they use the paths.
    QStringList writeLogs(const QList<QByteArray> &logs, const QString &folder = {})
    {
        const QString dir = folder.isEmpty() ? m_dir.path() : folder;
        QStringList paths;
        for (qsizetype i = 0; i < logs.size(); ++i) {
            QFile file(dir + QStringLiteral("/part%1.log").arg(i));
            if (!file.open(QIODevice::WriteOnly) || file.write(logs[i]) != logs[i].size())
                return {};
            paths << file.fileName();
        }
        return paths;
    }

    // A window playing the two logs, its dock open and compared from 10:15 to 13:00.
    struct ComparedWindow
    {
        // Members are destroyed from the last to the first, so the model tester goes before the
        // window that holds the dock and its model. The dock is found among the window's children
        // and dies with it.
        std::unique_ptr<MainWindow> window;
        CompareDock *dock = nullptr;
        QStringList paths;
        std::unique_ptr<QAbstractItemModelTester> modelTester;
    };
    // A failed check returns from this helper alone and not from the test that called it, so
    // callers ask QTest::currentTestFailed() before they use compared.
    void openAndCompare(ComparedWindow &compared);

    QTemporaryDir m_dir;

private slots:
    void initTestCase();
    void init();
    void comparisonMatchesReplay_data();
    void comparisonMatchesReplay();
    void errorsComeBackAsValues_data();
    void errorsComeBackAsValues();
    void newerRequestSupersedesOlder();
    void liveReadsTheCapturesDailyLogs();
    void dockListsSortsAndMarks();
    void exportWritesTheDiff_data();
    void exportWritesTheDiff();
};

void TstCompareWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    ComPort::setSystemPortsListed(false);
}

void TstCompareWindow::init()
{
    // QSettings() finds its store by the application's names, so the identity is set first.
    // Clearing the store keeps one test's settings from reaching the next.
    setApplicationIdentity();
    QSettings().clear();
}

void TstCompareWindow::comparisonMatchesReplay_data()
{
    // The counts follow from twoLogs(). endsBefore tells whether the logs stop short of to: their
    // last line is at 14:00, so 18:00 gives true and 14:00 itself still false.
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("joined");
    QTest::addColumn<int>("gone");
    QTest::addColumn<int>("moved");
    QTest::addColumn<bool>("endsBefore");

    QTest::newRow("across the file boundary")
        << at("2026-12-15T10:15:00+01:00") << at("2026-12-15T13:00:00+01:00") << 2 << 1 << 1
        << false;
    // The report at the earlier moment's own second belongs to it.
    QTest::newRow("from on a report's second")
        << at("2026-12-15T10:30:00+01:00") << at("2026-12-15T14:00:00+01:00") << 1 << 1 << 1
        << false;
    // 0x0101 reports at 10:00:00 and so is present at the earlier moment; 0x0102, a second later,
    // is the one that joins. In the next row the earlier moment is empty and both count as joined.
    QTest::newRow("from on the first line's second")
        << at("2026-12-15T10:00:00+01:00") << at("2026-12-15T10:00:01+01:00") << 1 << 0 << 0
        << false;
    QTest::newRow("from before the first line")
        << at("2026-12-15T09:00:00+01:00") << at("2026-12-15T10:00:01+01:00") << 2 << 0 << 0
        << false;
    QTest::newRow("both moments before the first line")
        << at("2026-12-15T08:00:00+01:00") << at("2026-12-15T09:00:00+01:00") << 0 << 0 << 0
        << false;
    QTest::newRow("to after the logs end")
        << at("2026-12-15T10:00:05+01:00") << at("2026-12-15T18:00:00+01:00") << 2 << 1 << 1
        << true;
    QTest::newRow("the same moment twice")
        << at("2026-12-15T12:00:05+01:00") << at("2026-12-15T12:00:05+01:00") << 0 << 0 << 0
        << false;
}

void TstCompareWindow::comparisonMatchesReplay()
{
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(int, joined);
    QFETCH(int, gone);
    QFETCH(int, moved);
    QFETCH(bool, endsBefore);
    const QStringList paths = writeLogs(twoLogs());
    QVERIFY(!paths.isEmpty());

    const MomentComparisonResult result
        = compareLoggedMoments(LogSet::collect(paths), -1, from, to);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // Equal JSON would also come about if both ways went wrong alike, so the counts worked out by
    // hand are checked too.
    QCOMPARE(diffJson(result.diff), diffJson(replayedDiff(paths, from, to)));
    QCOMPARE(result.diff.joined.size(), joined);
    QCOMPARE(result.diff.gone.size(), gone);
    QCOMPARE(result.diff.parentChanged.size(), moved);
    QCOMPARE(result.logsEndBeforeTo, endsBefore);
}

void TstCompareWindow::errorsComeBackAsValues_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QString>("errorNames");

    const QDateTime early = at("2026-12-15T10:00:00+01:00");
    const QDateTime late = at("2026-12-15T11:00:00+01:00");
    // Rows are built before the test writes its logs, so they hold paths only: part0.log exists by
    // the time it is used, while missing.log is not among the files written. The last row's empty
    // list becomes a default LogSet.
    QTest::newRow("a log that cannot be opened")
        << QStringList {m_dir.filePath("missing.log")} << early << late << "missing.log";
    QTest::newRow("from after to")
        << QStringList {m_dir.filePath("part0.log")} << late << early << "before";
    QTest::newRow("no logs") << QStringList() << early << late << "no logs";
}

void TstCompareWindow::errorsComeBackAsValues()
{
    QFETCH(QStringList, files);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QString, errorNames);
    QVERIFY(!writeLogs(twoLogs()).isEmpty());
    LogSet logs;
    if (!files.isEmpty())
        logs = LogSet(files.first());

    MomentComparison comparison;
    // The spy is in place before the request. QTRY_COMPARE keeps the event loop running while it
    // waits for the answer, and a failure arrives by the same signal as a success, with ok()
    // false.
    QSignalSpy finished(&comparison, &MomentComparison::finished);
    comparison.compare(logs, -1, from, to);
    QTRY_COMPARE(finished.size(), 1);
    const auto result = finished.first().first().value<MomentComparisonResult>();
    QVERIFY(!result.ok());
    QVERIFY2(result.error.contains(errorNames), qPrintable(result.error));
}

void TstCompareWindow::newerRequestSupersedesOlder()
{
    QTemporaryDir older;
    QTemporaryDir newer;
    // The older set plays many hours, so that it is still at work when the newer comes.
    QByteArray longLog = logHead("2026-12-15", QTime(0, 0));
    // 1380 reports, one a minute from 00:00 to 22:59, with 200 addresses from 0x0100 to 0x01c7
    // taking turns.
    for (int minute = 0; minute < 23 * 60; ++minute)
        longLog += report(QTime(0, 0).addSecs(minute * 60), quint16(0x0100 + minute % 200), 0);
    const QStringList olderPaths = writeLogs({longLog}, older.path());
    const QStringList newerPaths = writeLogs(twoLogs(), newer.path());
    QVERIFY(!olderPaths.isEmpty() && !newerPaths.isEmpty());

    MomentComparison comparison;
    QSignalSpy finished(&comparison, &MomentComparison::finished);
    const quint64 first
        = comparison.compare(LogSet::collect(olderPaths), -1, at("2026-12-15T00:00:00+01:00"),
                             at("2026-12-15T23:00:00+01:00"));
    // Asked without a turn of the event loop in between, so an answer the first request may
    // already have posted is still undelivered when it is superseded.
    const quint64 second
        = comparison.compare(LogSet::collect(newerPaths), -1, at("2026-12-15T10:15:00+01:00"),
                             at("2026-12-15T13:00:00+01:00"));
    QVERIFY(second != first);
    QTRY_COMPARE(finished.size(), 1);
    // Once every thread has ended, whatever the older one posted has been delivered too.
    QTRY_VERIFY(!comparison.hasWorkers());
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
    const auto result = finished.first().first().value<MomentComparisonResult>();
    // The number returned by compare() ties an answer to its request, so the one signal received
    // must carry the second's.
    QCOMPARE(result.request, second);
    QCOMPARE(diffJson(result.diff),
             diffJson(replayedDiff(newerPaths, at("2026-12-15T10:15:00+01:00"),
                                   at("2026-12-15T13:00:00+01:00"))));
    QVERIFY(!comparison.isRunning());
}

void TstCompareWindow::liveReadsTheCapturesDailyLogs()
{
    // A capture's folder: an earlier log beside the one being written, and a file that is no log.
    QTemporaryDir capture;
    const QStringList paths = writeLogs(twoLogs(), capture.path());
    QVERIFY(!paths.isEmpty());
    QFile notes(capture.filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a log\n") > 0);
    notes.close();

    MomentComparison comparison;
    QSignalSpy finished(&comparison, &MomentComparison::finished);
    const QDateTime latestReport = at("2026-12-15T13:00:00+01:00");
    // Just the log being written is named; the earlier one has to be found beside it, and
    // notes.txt passed over. Two hours back from 13:00 is 11:00, between the last line of the
    // first log and the start of the second.
    comparison.compareWithHoursAgo(paths.last(), -1, latestReport, 2);
    QTRY_COMPARE(finished.size(), 1);
    const auto result = finished.first().first().value<MomentComparisonResult>();
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.diff.from, at("2026-12-15T11:00:00+01:00"));
    QCOMPARE(diffJson(result.diff), diffJson(replayedDiff(paths, result.diff.from, latestReport)));
    // 0x0202 joined in the earlier log, before the earlier moment: only the later log's changes.
    QCOMPARE(result.diff.joined.size(), 1);
    // Without the earlier log 0x0101 would count as joined too, since its first report in the
    // later one is at 12:00:05.
    QCOMPARE(result.diff.joined.first().address, quint16(0x0301));
}

void TstCompareWindow::openAndCompare(ComparedWindow &compared)
{
    compared.paths = writeLogs(twoLogs());
    QVERIFY(!compared.paths.isEmpty());
    compared.window = makeWindow({});
    QVERIFY(compared.window->openLogs(compared.paths, false));
    compared.window->session().notes().rename(0x0202, QStringLiteral("Kitchen"));
    // The moments are compared in the logs' offset once their span is read.
    QTRY_VERIFY(!compared.window->session().playback().handler().span().isEmpty());
    const WindowProbe probe(compared.window.get());
    QVERIFY(probe.trigger(QStringLiteral("&What changed…")));
    compared.dock = compared.window->findChild<CompareDock *>();
    QVERIFY(compared.dock);
    // Made before compare(), so that it watches the source model while the result fills it and
    // turns a broken model rule into a test failure.
    compared.modelTester = std::make_unique<QAbstractItemModelTester>(
        compared.dock->sortedModel()->sourceModel(),
        QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(compared.dock->isVisibleTo(compared.window.get()));
    // From and To start at the span's ends, read on the logs' clock as the playback bar reads.
    const QList<QDateTimeEdit *> edits = compared.dock->findChildren<QDateTimeEdit *>();
    QCOMPARE(edits.size(), 2);
    QCOMPARE(edits[0]->text(), QStringLiteral("2026-12-15 10:00:00"));
    QCOMPARE(edits[1]->text(), QStringLiteral("2026-12-15 14:00:00"));
    QCOMPARE(compared.dock->fromMoment(), at("2026-12-15T10:00:00+01:00"));
    compared.dock->setMoments(at("2026-12-15T10:15:00+01:00"), at("2026-12-15T13:00:00+01:00"));
    compared.dock->compare();
    QVERIFY(compared.dock->isComparing());
    QCOMPARE(compared.dock->statusText(), QStringLiteral("Comparing…"));
    QTRY_VERIFY(!compared.dock->isComparing());
}

void TstCompareWindow::dockListsSortsAndMarks()
{
    ComparedWindow compared;
    openAndCompare(compared);
    if (QTest::currentTestFailed())
        return;
    CompareDock *dock = compared.dock;
    QCOMPARE(diffJson(dock->diff()),
             diffJson(replayedDiff(compared.paths, at("2026-12-15T10:15:00+01:00"),
                                   at("2026-12-15T13:00:00+01:00"))));
    QCOMPARE(dock->statusText(),
             QStringLiteral("2 joined, 1 gone, 1 moved; 1 nodes changed parent 1 times"));

    // Joined 0x0202 (named) and 0x0301, gone 0x0201, 0x0101 moved, and its one change counted.
    QSortFilterProxyModel *rows = dock->sortedModel();
    QCOMPARE(rows->rowCount(), 5);
    const auto cell
        = [rows](int row, int column) { return rows->index(row, column).data().toString(); };
    dock->table()->sortByColumn(ChangeTableModel::NodeColumn, Qt::AscendingOrder);
    // Rows are ordered by the shown name: the digit 0 comes before K, so the renamed 0x0202 goes
    // last.
    QCOMPARE(cell(0, ChangeTableModel::NodeColumn), QStringLiteral("0x0101"));
    QCOMPARE(cell(4, ChangeTableModel::NodeColumn), QStringLiteral("Kitchen"));
    // The order is that of the kinds of change, not of their text: the gone row stands right below
    // the moved one, whereas by letters, descending, the joined rows would come between them.
    dock->table()->sortByColumn(ChangeTableModel::ChangeColumn, Qt::DescendingOrder);
    QCOMPARE(cell(0, ChangeTableModel::ChangeColumn), QStringLiteral("Parent changes"));
    QCOMPARE(cell(0, ChangeTableModel::CountColumn), QStringLiteral("1"));
    QCOMPARE(cell(1, ChangeTableModel::ChangeColumn), QStringLiteral("Parent changed"));
    QCOMPARE(cell(1, ChangeTableModel::ParentColumn), QStringLiteral("0x0000 → 0x0102"));
    QCOMPARE(cell(2, ChangeTableModel::ChangeColumn), QStringLiteral("Gone"));
    QCOMPARE(cell(2, ChangeTableModel::NodeColumn), QStringLiteral("0x0201"));
    QCOMPARE(cell(2, ChangeTableModel::ParentColumn), QStringLiteral("0x0101"));
    // Times sort as times, not as their text.
    dock->table()->sortByColumn(ChangeTableModel::TimeColumn, Qt::DescendingOrder);
    // 0x0301 joined at 12:00:06, one second after 0x0101 moved; its own move at 13:30 is past the
    // compared span.
    QCOMPARE(cell(0, ChangeTableModel::NodeColumn), QStringLiteral("0x0301"));
    QCOMPARE(cell(0, ChangeTableModel::TimeColumn), QStringLiteral("2026-12-15 12:00:06"));

    // The played window has no items yet: the ghost stands beside the sink, the rings wait.
    NetworkView *view = WindowProbe(compared.window.get()).view();
    QMap<quint16, ChangeMarkItem::Kind> marks;
    for (const ChangeMarkItem *mark : view->changeMarks().items()) {
        QVERIFY(mark->scene() == view->scene());
        marks.insert(mark->address(), mark->kind());
    }
    // The edge to the old parent is for the node that moved, the ghost for the gone one, and the
    // rings for the two that joined. Maps are compared, so the order in which the marks were made
    // plays no part.
    const QMap<quint16, ChangeMarkItem::Kind> expected {
        {0x0101, ChangeMarkItem::Kind::OldParentEdge},
        {0x0201, ChangeMarkItem::Kind::Ghost},
        {0x0202, ChangeMarkItem::Kind::JoinedRing},
        {0x0301, ChangeMarkItem::Kind::JoinedRing}};
    QCOMPARE(marks, expected);

    dock->close();
    QVERIFY(view->changeMarks().items().isEmpty());
}

void TstCompareWindow::exportWritesTheDiff_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("json");
    QTest::newRow("CSV") << QStringLiteral("Export CSV…") << false;
    QTest::newRow("JSON") << QStringLiteral("Export JSON…") << true;
}

void TstCompareWindow::exportWritesTheDiff()
{
    QFETCH(QString, button);
    QFETCH(bool, json);
    ComparedWindow compared;
    openAndCompare(compared);
    if (QTest::currentTestFailed())
        return;
    QPushButton *exportButton = nullptr;
    for (QPushButton *candidate : compared.dock->findChildren<QPushButton *>()) {
        if (candidate->text() == button)
            exportButton = candidate;
    }
    QVERIFY(exportButton);
    QVERIFY(exportButton->isEnabled());

    const QString path = m_dir.filePath(json ? "changes.json" : "changes.csv");
    // Set up before the click, since the file dialog is modal: click() returns only once the
    // dialog has been answered.
    ModalCatcher catcher;
    catcher.answerFileDialog(path);
    exportButton->click();
    QCOMPARE(catcher.fileDialogs, 1);
    QVERIFY(catcher.boxes.isEmpty());
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const NetworkDiff &diff = compared.dock->diff();
    QCOMPARE(written.readAll(), json ? diffJson(diff) : diffCsv(diff));
}

QTEST_MAIN(TstCompareWindow)
#include "tst_comparewindow.moc"
