// A dongle given on the command line (--port) that has gone away must leave the port list: the
// window stops its capture only when the last port disappears, so a listed ghost keeps it
// "Online" on a dead line after the dongle is pulled out.

#include "serial/comport.h"
#include "support/ptypair.h"

#include <QTemporaryDir>
#include <QtTest>

class TestVanishedPort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void extraPortListedWhileItExists();
};

void TestVanishedPort::initTestCase()
{
    ComPort::setSystemPortsListed(false);
}

void TestVanishedPort::extraPortListedWhileItExists()
{
    PtyPair pty;
    QVERIFY(pty.isOpen());
    QTemporaryDir folder;
    const QString gone = folder.filePath(QStringLiteral("dongle-pulled-out"));
    ComPort::setExtraPorts({pty.slavePath(), gone});
    ComPort port;
    QStringList entries;
    QVERIFY(port.enumerateExtraPorts(entries));

    QCOMPARE(entries.filter(pty.slavePath()).size(), 1);
    QCOMPARE(entries.filter(gone).size(), 0);
}

QTEST_GUILESS_MAIN(TestVanishedPort)
#include "tst_vanishedport.moc"
