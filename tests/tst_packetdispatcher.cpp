/*
 * Feeds short packet sequences through a PacketDispatcher joined to a real log file and a real
 * NetworkModel. Each row picks capture or playback, and the signals are collected in one list so
 * that their order across kinds can be compared. The file's packet lines and the child's record
 * are checked after the capture has ended and the log is closed. The packet's own time is what
 * must show up in the log, the ping signal and the record.
 */
#include "dongle/loghandler.h"
#include "dongle/packetdispatcher.h"
#include "network/networkmodel.h"
#include "network/noderecord.h"
#include "protocol/messages.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The rules every packet follows, whichever handler feeds it: what reaches the model, the log
// and the status signals, in which order, with which time.
class TestPacketDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void dispatch_data();
    void dispatch();
};

namespace {
// A report from 0x1435 naming parent 0x0005, which only the PRO profile reads.
const QByteArray Child = QByteArray::fromHex("0a4687 3514 00000000 15 1e 0500");
const QByteArray Ping65 = Protocol::pingResponsePacket(65);
const QByteArray Unknown = QByteArray::fromHex("000101");
} // namespace

void TestPacketDispatcher::dispatch_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<QList<QByteArray>>("packets");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<int>("childParent"); // -1: the child is not in the table

    const QList<QByteArray> reportFirst {Child, Unknown, Ping65};
    // The report comes first but "data" is expected last: it is held until the ping response gives
    // profile 65, then read with parent 0x0005. Logging does not wait, so the file keeps the order
    // of arrival.
    QTest::newRow("live: the report waits for the response, every packet logged as it came")
        << true << reportFirst << QStringList {"unknown", "ping 10:00:02", "data"}
        << QStringList {"10:00:00 0a 46 87 35 14 00 00 00 00 15 1e 05 00 ", "10:00:01 00 01 01 ",
                        "10:00:02 02 61 01 41 00 "}
        << 0x0005;
    QTest::newRow("live: no response, the report is never read")
        << true << QList<QByteArray> {Child} << QStringList {}
        << QStringList {"10:00:00 0a 46 87 35 14 00 00 00 00 15 1e 05 00 "} << -1;
    // Without a ping response first, tree addressing places the child under 0x0001.
    QTest::newRow("playback: handled as played, nothing logged")
        << false << reportFirst << QStringList {"data", "unknown", "ping 10:00:02"}
        << QStringList {} << 0x0001;
    QTest::newRow("empty packet: only the signal") << true << QList<QByteArray> {QByteArray()}
                                                   << QStringList {"empty"} << QStringList {} << -1;
}

void TestPacketDispatcher::dispatch()
{
    QFETCH(bool, live);
    QFETCH(QList<QByteArray>, packets);
    QFETCH(QStringList, events);
    QFETCH(QStringList, logged);
    QFETCH(int, childParent);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.log"));
    const QDate day(2026, 12, 16);
    LogHandler log;
    // The clock stands still at 10:00:00 while the packets are stamped one second apart. Log lines
    // ending up at 10:00:01 and 10:00:02 therefore show that the packet's time was written, not
    // the clock's.
    log.setClock([day] { return QDateTime(day, QTime(10, 0)); });
    QVERIFY(log.startLogging(path));
    NetworkModel model;
    PacketDispatcher dispatcher(&model);
    dispatcher.setLogHandler(&log);
    QStringList seen;
    connect(&dispatcher, &PacketDispatcher::dataReceived, this, [&seen] { seen << "data"; });
    connect(&dispatcher, &PacketDispatcher::unknownMessage, this, [&seen] { seen << "unknown"; });
    connect(&dispatcher, &PacketDispatcher::emptyPacket, this, [&seen] { seen << "empty"; });
    connect(&dispatcher, &PacketDispatcher::pingReceived, this,
            [&seen](const QDateTime &time) { seen << "ping " + time.toString("hh:mm:ss"); });

    if (live)
        dispatcher.beginCapture();
    else
        dispatcher.beginPlayback();
    // The index is the second of the stamp: packet 2 of a row arrives at 10:00:02.
    for (int i = 0; i < packets.size(); ++i)
        dispatcher.dispatch(packets[i], QDateTime(day, QTime(10, 0, i)));
    dispatcher.endCapture();
    log.stopLogging();

    QCOMPARE(seen, events);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Lines that start with '#' are dropped, so only packet lines are compared.
    QCOMPARE(lines.filter(QRegularExpression("^[^#]")), logged);
    const NodeRecord *child = model.node(0x1435);
    QCOMPARE(child ? child->parentAddress : -1, childParent);
    // The time stays 10:00:00 even in the live row, where the report is read only once the
    // response of 10:00:02 is in.
    if (child)
        QCOMPARE(child->lastSeen, QDateTime(day, QTime(10, 0, 0)));
}

QTEST_GUILESS_MAIN(TestPacketDispatcher)
#include "tst_packetdispatcher.moc"
