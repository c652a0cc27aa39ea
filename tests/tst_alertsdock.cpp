#include "app/alertsdock.h"

#include <QTreeWidget>
#include <QtTest>

// Tests of the Alerts dock: order, the replayed mark, Clear and the CSV export. GUI thread.
class TestAlertsDock : public QObject
{
    Q_OBJECT

private slots:
    void newestFirstReplayedMarkedAndExported_data();
    void newestFirstReplayedMarkedAndExported();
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

QTEST_MAIN(TestAlertsDock)
#include "tst_alertsdock.moc"
