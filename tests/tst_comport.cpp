/*
 * Drives a ComPort over a pseudo-terminal whose other end the test holds, and checks opening, line
 * settings, framing, writing, stopping and the loss of the line. Frames written to the master end
 * are read on the port's own reader thread, which signals packetReady; a PacketTaker on the test's
 * thread then takes one packet for each signal. A capture goes through open(), start() and stop()
 * in that order, and the tests also try orders that must be refused. The waiting checks keep the
 * event loop running, which queued signals need.
 */
#include "serial/comport.h"
#include "support/frames.h"
#include "support/permissionsenforced.h"
#include "support/ptypair.h"

#include <QSignalSpy>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using Packets = QList<QByteArray>;
Q_DECLARE_METATYPE(OpenError)

namespace {

// Bytes a line discipline would mangle: CR, LF, XON, XOFF, ^C, DEL, and the SOF value.
const QByteArray controlBytes = QByteArray::fromHex("0d0a1113037ffe");

double processCpuSeconds()
{
    // RUSAGE_SELF adds up the threads of the process, so a spinning reader thread counts although
    // the test's thread asks. For example, 0.15 s of user time and 0.05 s of system time give 0.2.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

// Stands in for the message handler: takes one packet per packetReady(), as it does.
class PacketTaker : public QObject
{
    Q_OBJECT
public:
    ComPort *port = nullptr;
    Packets packets;
    // Counts the signals that found no packet. Tests expect 0, since a signal is meant to stand
    // for one packet ready to be taken.
    int emptyTakes = 0;

    void handlePacket()
    {
        QByteArray packet;
        if (port->reader.takePacket(packet) > 0)
            packets.append(packet);
        else
            ++emptyTakes;
    }
};

// A port whose packets go to a taker, wired as the message handler wires its own.
struct Capture
{
    Capture()
    {
        // The taker is the connection's receiver, so a signal from the reader's thread is queued
        // and handlePacket() runs on the test's thread. That is why packets needs no lock.
        taker.port = &port;
        QObject::connect(&port.reader, &ComPortThread::packetReady, &taker,
                         &PacketTaker::handlePacket);
    }
    // The order matters: members are destroyed from the last to the first, so the port stops its
    // reader while the taker still exists.
    PacketTaker taker;
    ComPort port;
};

// End to end over a pseudo-terminal whose master side plays the dongle.
class TestComPort : public QObject
{
    Q_OBJECT
private slots:
    void framesArriveOnePerPacket();
    void writeReachesTheDongle();
    void lineSettings_data();
    void lineSettings();
    void stopBeforeCapture_data();
    void stopBeforeCapture();
    void captureCycles();
    void failedOpenSaysWhy_data();
    void failedOpenSaysWhy();
    void heldPortIsBusy();
    void vanishedDongleIsReportedOnceAndDoesNotSpin();
};

void TestComPort::framesArriveOnePerPacket()
{
    PtyPair dongle;
    QVERIFY(dongle.isOpen());
    Capture capture;
    ComPort &port = capture.port;
    const PacketTaker &taker = capture.taker;
    QSignalSpy ready(&port.reader, &ComPortThread::packetReady);

    QVERIFY(port.open(dongle.slavePath(), 38400));
    QVERIFY(port.start());

    const QByteArray ping = QByteArray::fromHex("0261014000");
    const QByteArray reportPacket = QByteArray::fromHex("074687") + controlBytes;
    const QByteArray big = packetOf(0x46, 0x87, 252);
    // Noise, a frame in two writes, two frames in one write, the longest waited-for frame.
    dongle.write(QByteArray::fromHex("00117f") + frameOf(ping).left(3));
    dongle.write(frameOf(ping).mid(3));
    dongle.write(frameOf(reportPacket) + frameOf(QByteArray::fromHex("002101")));
    dongle.write(frameOf(big));

    // The noise gives no packet, and the ping, cut after three bytes, comes out once and whole.
    const Packets expected {ping, reportPacket, QByteArray::fromHex("002101"), big};
    QTRY_COMPARE(taker.packets, expected);
    QCOMPARE(ready.count(), expected.size());
    QCOMPARE(taker.emptyTakes, 0);

    QVERIFY(port.stop());
    QVERIFY(!port.reader.isOpened());
    QVERIFY(port.reader.isFinished());
}

void TestComPort::writeReachesTheDongle()
{
    PtyPair dongle;
    ComPort port(nullptr);
    QVERIFY(port.open(dongle.slavePath(), 38400));
    const QByteArray request = QByteArray::fromHex("fe00210120");
    // Writing needs an open port, not a running reader. After stop() the same call reports 0 bytes
    // written.
    QCOMPARE(port.write(request.constData(), quint32(request.size())), quint32(5));
    QCOMPARE(dongle.readAvailable(2000), request);

    // While the reader runs, and with bytes that an output discipline would rewrite.
    QVERIFY(port.start());
    const QByteArray frame
        = frameOf(QByteArray(1, char(controlBytes.size())) + "\x21\x01" + controlBytes);
    QCOMPARE(port.write(frame.constData(), quint32(frame.size())), quint32(frame.size()));
    QByteArray received;
    // The condition is worked out more than once, and each time appends what has come since, so a
    // frame in pieces is put together. Surplus bytes would fail the comparison after it.
    QTRY_VERIFY((received += dongle.readAvailable(50)).size() >= frame.size());
    QCOMPARE(received, frame);
    QVERIFY(port.stop());
    QCOMPARE(port.write(request.constData(), quint32(request.size())), quint32(0));
}

void TestComPort::lineSettings_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("speed");
    QTest::newRow("9600 baud") << 9600 << true << int(B9600);
    QTest::newRow("38400 baud") << 38400 << true << int(B38400);
    QTest::newRow("115200 baud") << 115200 << true << int(B115200);
}

void TestComPort::lineSettings()
{
    QFETCH(int, baudRate);
    QFETCH(bool, opens);
    QFETCH(int, speed);
    PtyPair dongle;
    ComPort port(nullptr);
    QCOMPARE(bool(port.open(dongle.slavePath(), baudRate)), opens);
    QCOMPARE(port.start(), opens);
    if (!opens)
        return;
    // The master side reports the settings of the slave side.
    termios settings {};
    QCOMPARE(tcgetattr(dongle.masterFd(), &settings), 0);
    QCOMPARE(int(cfgetospeed(&settings)), speed);
    QCOMPARE(int(cfgetispeed(&settings)), speed);
    // Eight data bits, no parity, one stop bit, no hardware flow control, modem lines ignored and
    // the receiver on. CSIZE masks the field of the data bits, so a narrower setting fails too.
    QCOMPARE(settings.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD),
             tcflag_t(CS8 | CLOCAL | CREAD));
    // Frames are binary, so no byte may be changed or swallowed: IXON would take 11 and 13 as flow
    // control, ICRNL would turn 0d into 0a, and ISTRIP would make 7e of fe.
    QCOMPARE(settings.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), tcflag_t(0));
    // ICANON would hold bytes back until a line ends, ECHO would send the dongle's own bytes back
    // to it, and ISIG would turn 03 into a signal.
    QCOMPARE(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
    QCOMPARE(settings.c_oflag & OPOST, tcflag_t(0));
    QVERIFY(port.stop());
}

void TestComPort::stopBeforeCapture_data()
{
    QTest::addColumn<bool>("openFirst");
    QTest::newRow("without a port") << false;
    QTest::newRow("opened but never started") << true;
}

void TestComPort::stopBeforeCapture()
{
    QFETCH(bool, openFirst);
    PtyPair dongle;
    Capture capture;
    ComPort &port = capture.port;
    if (openFirst)
        QVERIFY(port.open(dongle.slavePath(), 38400));
    // stop() tells whether there was a port to give up: true for one merely opened, false without
    // one. It also closes the port, so start() is refused until the next open().
    QCOMPARE(port.stop(), openFirst);
    QVERIFY(!port.reader.isOpened());
    QVERIFY(!port.start());
    QVERIFY(!port.stop());

    // The port is free again, and a stop that no run consumed does not end the next capture.
    QVERIFY(port.open(dongle.slavePath(), 38400));
    QVERIFY(port.start());
    dongle.write(frameOf(QByteArray::fromHex("0261014000")));
    QTRY_COMPARE(capture.taker.packets.size(), 1);
    QVERIFY(port.reader.isRunning());
    QVERIFY(port.stop());
}

void TestComPort::captureCycles()
{
    PtyPair dongle;
    {
        Capture capture;
        ComPort &port = capture.port;
        const PacketTaker &taker = capture.taker;
        QSignalSpy lost(&port, &ComPort::lineLost);
        for (int cycle = 0; cycle < 3; ++cycle) {
            QVERIFY(port.open(dongle.slavePath(), 38400));
            // An open while the port is held is refused and leaves the capture alone.
            QVERIFY(!port.open(dongle.slavePath(), 38400));
            QVERIFY(port.start());
            // A damaged frame goes ahead of a good one in a single write: the reader must drop the
            // first, count it, and still find the second. The cycle number passed into the packet
            // tells this round's from the last.
            dongle.write(damagedFrameOf(packetOf(0x46, 0x87, 4))
                         + frameOf(packetOf(0x46, 0x87, 4, quint8(cycle))));
            QTRY_COMPARE(taker.packets.size(), cycle + 1);
            QCOMPARE(taker.packets.last(), packetOf(0x46, 0x87, 4, quint8(cycle)));
            // Counted on the reader's thread, read on this one, kept over opens.
            QCOMPARE(port.damagedFrames(), qint64(cycle + 1));
            QVERIFY(port.stop());
            QVERIFY(!port.stop());
        }
        // Destroyed while its reader runs: the reader is stopped first.
        QVERIFY(port.open(dongle.slavePath(), 38400));
        QVERIFY(port.start());
        QVERIFY(port.reader.isRunning());
        QCOMPARE(taker.emptyTakes, 0);
        // Stopping a capture is no lost line.
        QCoreApplication::processEvents();
        QCOMPARE(lost.count(), 0);
    }
}

void TestComPort::failedOpenSaysWhy_data()
{
    // A name in angle brackets is replaced by the test with a path it makes itself. The bad speed
    // goes with a real terminal and the bad paths with a good speed, so that the expected error
    // has one cause.
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<OpenError>("error");
    QTest::newRow("missing path") << "/nonexistent/ttyKelvaro" << 38400 << OpenError::Missing;
    QTest::newRow("missing name under /dev") << "ttyKelvaroMissing" << 38400 << OpenError::Missing;
    QTest::newRow("empty name") << "" << 38400 << OpenError::Missing;
    QTest::newRow("folder") << "<folder>" << 38400 << OpenError::NotSerialDevice;
    QTest::newRow("plain file") << "<file>" << 38400 << OpenError::NotSerialDevice;
    QTest::newRow("not a terminal") << "/dev/null" << 38400 << OpenError::NotSerialDevice;
    QTest::newRow("rate no driver offers") << "<pty>" << 12345 << OpenError::Other;
    QTest::newRow("no access for this user") << "<denied>" << 38400 << OpenError::Permission;
}

void TestComPort::failedOpenSaysWhy()
{
    QFETCH(QString, device);
    QFETCH(int, baudRate);
    QFETCH(OpenError, error);
    QTemporaryDir dir;
    PtyPair dongle;
    QString path = device;
    if (device == QLatin1String("<folder>")) {
        path = dir.filePath(QStringLiteral("ttyACM7"));
        QVERIFY(QDir().mkdir(path));
    } else if (device == QLatin1String("<file>") || device == QLatin1String("<denied>")) {
        path = dir.filePath(QStringLiteral("ttyACM8"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (device == QLatin1String("<pty>")) {
        path = dongle.slavePath();
    }

    // Mode 0 keeps out a plain user but not root, so in a run as root the bits alone would not
    // make open() fail; PermissionsEnforced has to be active before open().
    if (error == OpenError::Permission)
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0), 0);
    PermissionsEnforced asAUser;
    QVERIFY(asAUser.isActive());

    ComPort port(nullptr);
    const PortOpenResult result = port.open(path, baudRate);
    QCOMPARE(result.error, error);
    QVERIFY(!result);
    QVERIFY(!result.message.isEmpty());
    // A failed open must leave nothing behind: nothing to start, no reader running, nothing to
    // stop.
    QVERIFY(!port.start());
    QVERIFY(!port.reader.isRunning());
    QVERIFY(!port.stop());
}

void TestComPort::heldPortIsBusy()
{
    PtyPair dongle;
    ComPort first(nullptr);
    ComPort second(nullptr);
    // open() alone takes the port, without start(). The holder's own second open() is refused as
    // well, and stop() frees the port for the other.
    QVERIFY(first.open(dongle.slavePath(), 38400));
    // Held by another capture, even one run by root.
    QCOMPARE(second.open(dongle.slavePath(), 38400).error, OpenError::Busy);
    QCOMPARE(first.open(dongle.slavePath(), 38400).error, OpenError::Busy);
    QVERIFY(first.stop());
    QVERIFY(second.open(dongle.slavePath(), 38400));
    QVERIFY(second.stop());
}

void TestComPort::vanishedDongleIsReportedOnceAndDoesNotSpin()
{
    PtyPair dongle;
    Capture capture;
    ComPort &port = capture.port;
    QSignalSpy lost(&port, &ComPort::lineLost);
    QVERIFY(port.open(dongle.slavePath(), 38400));
    QVERIFY(port.start());
    dongle.write(frameOf(QByteArray::fromHex("0261014000")));
    QTRY_COMPARE(capture.taker.packets.size(), 1);
    QCOMPARE(lost.count(), 0);

    // Closing the master hangs up the slave side. Reads then return at once instead of waiting, so
    // a reader that merely tried again would loop without rest.
    dongle.closeMaster();
    QTRY_COMPARE(lost.count(), 1);
    // The wait is the measuring window: a reader spinning on the hung-up line would use all of it.
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer window;
    window.start();
    QTest::qWait(1000);
    const double cpuUsed = processCpuSeconds() - cpuBefore;
    const double wall = double(window.elapsed()) / 1000.0;
    // Over a window of 1 s, less than 0.2 s of CPU time may go, for the whole process with the
    // waiting test in it.
    QVERIFY2(cpuUsed < 0.2 * wall,
             qPrintable(QStringLiteral("%1 s CPU in %2 s").arg(cpuUsed).arg(wall)));

    // Reported once, though every read since has found the line gone.
    QCOMPARE(lost.count(), 1);
    // A lost line doesn't end the reader: its thread runs on until stop(), which also closes the
    // port.
    QVERIFY(port.reader.isRunning());
    QVERIFY(port.stop());
    QVERIFY(!port.reader.isOpened());
}

QTEST_GUILESS_MAIN(TestComPort)
#include "tst_comport.moc"
