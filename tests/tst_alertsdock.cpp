#include "app/alertsdock.h"
#include "support/modalcatcher.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

// Tests of the Alerts dock: order, the replayed mark, Clear and the CSV export. GUI thread.
class TestAlertsDock : public QObject
{
    Q_OBJECT

private slots:
    void newestFirstReplayedMarkedAndExported_data();
    void newestFirstReplayedMarkedAndExported();
    void namesAreShownNeutralisedAndExportedSafely();
    void anExportThatFailsSaysWhyAndLeavesNoFile();
};

void TestAlertsDock::newestFirstReplayedMarkedAndExported_data()
{
    QTest::addColumn<bool>("filledFirst");
    QTest::newRow("list made before the alerts") << true;
    // The window makes the list after its first frame; alerts raised before then are kept.
    QTest::newRow("list made after the alerts") << false;
}

void TestAlertsDock::newestFirstReplayedMarkedAndExported()
{
    QFETCH(bool, filledFirst);
    AlertsDock dock;
    if (filledFirst)
        dock.fillIn();
    const QDateTime at(QDate(2026, 12, 16), QTime(10, 0, 5), Qt::UTC);
    dock.addAlert({at, AlertRule::NodeSilent, 0x796F, QString(), "silent for 21 s", true});
    dock.addAlert({at.addSecs(60), AlertRule::LowVoltage, 0x0001, "Cellar, north",
                   "supply 2.3V, below \"2.4\" V", false});
    dock.addAlert({at.addSecs(61), AlertRule::DongleLost, -1, QString(), "line gone", false});
    dock.addAlert({at.addSecs(62), AlertRule::NodeSilent, 0x0002, QString(), "silent for 30 s",
                   false, "Boiler house"});

    dock.fillIn();
    QTreeWidget *list = dock.list();
    QCOMPARE(list->topLevelItemCount(), 4);
    // One list for every network: each row names its site.
    QCOMPARE(list->topLevelItem(0)->text(1), "Boiler house");
    QCOMPARE(list->topLevelItem(1)->text(1), "This monitor");
    QCOMPARE(list->topLevelItem(1)->text(2), "Dongle lost");
    QCOMPARE(list->topLevelItem(1)->text(3), QString());
    QCOMPARE(list->topLevelItem(2)->text(3), "0x0001 Cellar, north");
    QCOMPARE(list->topLevelItem(3)->text(0), "10:00:05");
    QCOMPARE(list->topLevelItem(3)->text(4), "(replayed) silent for 21 s");
    QVERIFY(list->topLevelItem(3)->font(0).italic());
    QVERIFY(!list->topLevelItem(2)->font(0).italic());

    QCOMPARE(dock.csv(),
             "time,rule,address,name,text,replayed,site\n"
             "2026-12-16T10:00:05Z,node-silent,0x796F,,silent for 21 s,1,\n"
             "2026-12-16T10:01:05Z,low-voltage,0x0001,\"Cellar, north\","
             "\"supply 2.3V, below \"\"2.4\"\" V\",0,\n"
             "2026-12-16T10:01:06Z,dongle-lost,,,line gone,0,\n"
             "2026-12-16T10:01:07Z,node-silent,0x0002,,silent for 30 s,0,Boiler house\n");

    dock.clear();
    QCOMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(dock.csv(), "time,rule,address,name,text,replayed,site\n");
}

// A name from this monitor's notes or from a site reaches the list with its bidirectional
// controls shown as such, and the CSV as it is, in the cell a spreadsheet will not run.
void TestAlertsDock::namesAreShownNeutralisedAndExportedSafely()
{
    AlertsDock dock;
    dock.fillIn();
    const QDateTime at(QDate(2026, 12, 16), QTime(10, 0, 5), Qt::UTC);
    const QString name = QString::fromUtf8("=cmd|' /C calc'!A0 \u202Eexe.txt");
    dock.addAlert({at, AlertRule::NodeSilent, 0x0002, name, "silent for 30 s", false,
                   QString::fromUtf8("Hall\u2067\nnorth")});
    const QTreeWidgetItem *item = dock.list()->topLevelItem(0);
    QCOMPARE(item->text(3), QString::fromUtf8("0x0002 =cmd|' /C calc'!A0 \uFFFDexe.txt"));
    QCOMPARE(item->text(1), QString::fromUtf8("Hall\uFFFD\nnorth"));
    QCOMPARE(dock.csv(),
             QString::fromUtf8("time,rule,address,name,text,replayed,site\n"
                               "2026-12-16T10:00:05Z,node-silent,0x0002,'=cmd|' /C calc'!A0 "
                               "\u202Eexe.txt,silent for 30 s,0,\"Hall\u2067\nnorth\"\n")
                 .toUtf8());
}

// Alerts → Export CSV writes the whole file or none, and says why when it cannot: a limit on the
// size of the files this process writes stands for a full disk.
void TestAlertsDock::anExportThatFailsSaysWhyAndLeavesNoFile()
{
    AlertsDock dock;
    dock.fillIn();
    const QDateTime at(QDate(2026, 12, 16), QTime(10, 0, 5), Qt::UTC);
    for (int i = 0; i < 100; ++i)
        dock.addAlert(
            {at.addSecs(i), AlertRule::NodeSilent, i, QString(), "silent for 30 s", false});
    QVERIFY(dock.csv().size() > 4096);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alerts.csv"));
    QPushButton *exportButton = nullptr;
    for (auto *button : dock.findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("E&xport CSV..."))
            exportButton = button;
    }
    QVERIFY(exportButton);

    rlimit normal {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &normal), 0);
    const auto restore = qScopeGuard([&normal] { ::setrlimit(RLIMIT_FSIZE, &normal); });
    // Past the limit a write fails with EFBIG, rather than the process ending on SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = normal;
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ModalCatcher catcher;
    catcher.answerFileDialog(path);
    exportButton->click();
    QCOMPARE(catcher.fileDialogs, 1);
    QTRY_COMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.at(0).text, "Cannot write " + path + ": File too large");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // With room again the same export writes every line.
    ::setrlimit(RLIMIT_FSIZE, &normal);
    catcher.answerFileDialog(path);
    exportButton->click();
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), dock.csv());
    QCOMPARE(catcher.boxes.size(), 1);
}

QTEST_MAIN(TestAlertsDock)
#include "tst_alertsdock.moc"
