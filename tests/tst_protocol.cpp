#include "protocol/address.h"
#include "protocol/frame.h"
#include "protocol/messages.h"
#include "protocol/treeaddress.h"

#include <QtTest>

using namespace Protocol;

Q_DECLARE_METATYPE(Protocol::FrameCheck)

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}
} // namespace

// Tests of the wire format, the message builders and parsers, and the tree-address arithmetic,
// against byte strings and addresses written out by hand.
class TestProtocol : public QObject
{
    Q_OBJECT
private slots:
    void frameOfPacket_data();
    void frameOfPacket();
    void checkFrame_data();
    void checkFrame();
    void commandOf_data();
    void commandOf();
    void pingResponse_data();
    void pingResponse();
    void dataIndication_data();
    void dataIndication();
    void profilesThatReportParents_data();
    void profilesThatReportParents();
    void treePosition_data();
    void treePosition();
    void childAddresses_data();
    void childAddresses();
    void childAddressesRoundTrip_data();
    void childAddressesRoundTrip();
    void addressText_data();
    void addressText();
};

void TestProtocol::frameOfPacket_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("ping request") << pingRequestPacket() << hex("fe00210120");
    QTest::newRow("ping request frame") << hex("002101") << pingRequestFrame();
    QTest::newRow("ping response 64") << pingResponsePacket(64) << hex("fe026101400022");
    QTest::newRow("0xFE data byte stays as it is") << hex("014687fe") << hex("fe014687fe3e");
    QTest::newRow("check byte 0xFE") << hex("02210100dc") << hex("fe02210100dcfe");
}

void TestProtocol::frameOfPacket()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, frame);
    QCOMPARE(frameOf(packet).toHex(' '), frame.toHex(' '));
    QCOMPARE(Protocol::checkFrame(frame), FrameCheck::Valid);
}

void TestProtocol::checkFrame_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<FrameCheck>("result");

    QByteArray longest = frameOf(makePacket(DataIndicationCommand, QByteArray(255, 'x')));
    QByteArray damagedLongest = longest;
    damagedLongest[100] = 'y';

    QTest::newRow("ping request") << hex("fe00210120") << FrameCheck::Valid;
    QTest::newRow("ping response") << hex("fe026101400022") << FrameCheck::Valid;
    QTest::newRow("LEN 255") << longest << FrameCheck::Valid;
    QTest::newRow("bad check byte") << hex("fe00210121") << FrameCheck::BadCheckByte;
    QTest::newRow("damaged data byte") << hex("fe026101410022") << FrameCheck::BadCheckByte;
    QTest::newRow("LEN 255, damaged data byte") << damagedLongest << FrameCheck::BadCheckByte;
    QTest::newRow("empty") << QByteArray() << FrameCheck::Short;
    QTest::newRow("SOF only") << hex("fe") << FrameCheck::Short;
    QTest::newRow("four bytes") << hex("fe002101") << FrameCheck::Short;
    QTest::newRow("FCS missing") << hex("fe0261014000") << FrameCheck::Short;
    QTest::newRow("LEN 255, last byte missing") << longest.chopped(1) << FrameCheck::Short;
    QTest::newRow("a byte after FCS") << hex("fe0021012000") << FrameCheck::Long;
    QTest::newRow("no SOF") << hex("ff00210120") << FrameCheck::NoSof;
}

void TestProtocol::checkFrame()
{
    QFETCH(QByteArray, frame);
    QFETCH(FrameCheck, result);
    QCOMPARE(Protocol::checkFrame(frame), result);
    // The reader's check, on frames whose bytes are all there.
    if (result == FrameCheck::Valid || result == FrameCheck::BadCheckByte)
        QCOMPARE(frameChecks(reinterpret_cast<const unsigned char *>(frame.constData()) + 1),
                 result == FrameCheck::Valid);
}

void TestProtocol::commandOf_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("command");

    QTest::newRow("ping request") << hex("002101") << 0x0121;
    QTest::newRow("ping response") << hex("0261014000") << 0x0161;
    QTest::newRow("data indication") << hex("0a4687 0100 00000000 15 1e 0000") << 0x8746;
    QTest::newRow("data indication bytes swapped") << hex("008746") << 0x4687;
    QTest::newRow("too short for CMD1") << hex("0046") << 0;
    QTest::newRow("empty") << QByteArray() << 0;

    QTest::newRow("built ping request") << pingRequestPacket() << int(PingRequestCommand);
    QTest::newRow("built ping response") << pingResponsePacket(57) << int(PingResponseCommand);
    QTest::newRow("built data indication")
        << dataIndicationPacket(DataIndication {}) << int(DataIndicationCommand);
}

void TestProtocol::commandOf()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, command);
    QCOMPARE(int(Protocol::commandOf(packet)), command);
}

void TestProtocol::pingResponse_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("code");
    // Short packets cannot be built; they only parse.
    QTest::addColumn<bool>("built");

    QTest::newRow("57") << hex("0261013900") << 57 << true;
    QTest::newRow("64") << hex("0261014000") << 64 << true;
    QTest::newRow("high byte gives 256") << hex("0261010001") << 256 << true;
    QTest::newRow("0xFFFF") << hex("026101ffff") << 0xFFFF << true;
    QTest::newRow("LEN 1 reads the missing byte as 0") << hex("01610141") << 65 << false;
    QTest::newRow("LEN 0 reads both bytes as 0") << hex("006101") << 0 << false;
}

void TestProtocol::pingResponse()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, code);
    QFETCH(bool, built);
    QCOMPARE(int(profileCodeOf(packet)), code);
    if (built)
        QCOMPARE(pingResponsePacket(quint16(code)).toHex(' '), packet.toHex(' '));
}

void TestProtocol::dataIndication_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("address");
    QTest::addColumn<uint>("unread");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<int>("voltage");
    QTest::addColumn<int>("parent");
    QTest::addColumn<bool>("hasParent");
    QTest::addColumn<bool>("built");

    QTest::newRow("with parent") << hex("0a4687 2b1a 04030201 15 1e 3412") << 0x1A2B << 0x01020304u
                                 << 0x15 << 0x1E << 0x1234 << true << true;
    QTest::newRow("without parent") << hex("084687 0100 5a5a5a5a 16 21") << 1 << 0x5A5A5A5Au << 0x16
                                    << 0x21 << 0 << false << true;
    QTest::newRow("router without sensors") << hex("0a4687 ffff 00000000 ff ff 0000") << 0xFFFF
                                            << 0u << 0xFF << 0xFF << 0 << true << true;
    QTest::newRow("short: one parent byte") << hex("094687 2b1a 00000000 15 1e 34") << 0x1A2B << 0u
                                            << 0x15 << 0x1E << 0x34 << false << false;
    QTest::newRow("short: ends before the voltage")
        << hex("074687 2b1a 00000000 15") << 0x1A2B << 0u << 0x15 << 0 << 0 << false << false;
    QTest::newRow("short: high address byte only missing")
        << hex("0146872b") << 0x2B << 0u << 0 << 0 << 0 << false << false;
    QTest::newRow("short: LEN 0") << hex("004687") << 0 << 0u << 0 << 0 << 0 << false << false;
    QTest::newRow("extra bytes after the parent ignored")
        << hex("0c4687 2b1a 00000000 15 1e 3412 9999") << 0x1A2B << 0u << 0x15 << 0x1E << 0x1234
        << true << false;
}

void TestProtocol::dataIndication()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, address);
    QFETCH(uint, unread);
    QFETCH(int, temperature);
    QFETCH(int, voltage);
    QFETCH(int, parent);
    QFETCH(bool, hasParent);
    QFETCH(bool, built);

    const DataIndication report = parseDataIndication(packet);
    QCOMPARE(int(report.shortAddress), address);
    QCOMPARE(uint(report.unread), unread);
    QCOMPARE(int(report.temperature), temperature);
    QCOMPARE(int(report.voltage), voltage);
    QCOMPARE(int(report.parent), parent);
    QCOMPARE(report.hasParent, hasParent);
    if (built)
        QCOMPARE(dataIndicationPacket(report).toHex(' '), packet.toHex(' '));
}

void TestProtocol::profilesThatReportParents_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("reportsParent");

    QTest::newRow("57 tree addressing") << 57 << false;
    QTest::newRow("63") << 63 << false;
    QTest::newRow("64") << 64 << true;
    QTest::newRow("65") << 65 << true;
    QTest::newRow("66") << 66 << true;
    QTest::newRow("67") << 67 << false;
    QTest::newRow("64 in the high byte") << 0x4000 << false;
}

void TestProtocol::profilesThatReportParents()
{
    QFETCH(int, code);
    QFETCH(bool, reportsParent);
    QCOMPARE(profileReportsParent(code), reportsParent);
}

void TestProtocol::treePosition_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("router");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QList<int>>("path");

    QTest::newRow("0 the sink") << 0 << false << 0 << QList<int> {};
    QTest::newRow("1 first router of sink") << 1 << true << 1 << QList<int> {0};
    QTest::newRow("2 first router of 1") << 2 << true << 2 << QList<int> {0, 1};
    QTest::newRow("863 second router of 1") << 863 << true << 2 << QList<int> {0, 1};
    QTest::newRow("5167 last end device of 4307, the last address below 1's routers")
        << 5167 << false << 3 << QList<int> {0, 1, 4307};
    QTest::newRow("5168 end device of 1") << 5168 << false << 2 << QList<int> {0, 1};
    QTest::newRow("5181 last end device of 1") << 5181 << false << 2 << QList<int> {0, 1};
    QTest::newRow("5182 second router of sink") << 5182 << true << 1 << QList<int> {0};
    QTest::newRow("5183 first router of 5182") << 5183 << true << 2 << QList<int> {0, 5182};
    QTest::newRow("25907 under sixth router") << 25907 << true << 2 << QList<int> {0, 25906};
    QTest::newRow("31086 last end device of 25906") << 31086 << false << 2 << QList<int> {0, 25906};
    QTest::newRow("31087 end device of sink") << 31087 << false << 1 << QList<int> {0};
    QTest::newRow("65535 past the sink's blocks") << 65535 << false << 1 << QList<int> {0};
    QTest::newRow("3 at depth 3") << 3 << true << 3 << QList<int> {0, 1, 2};
    QTest::newRow("6 at depth 5") << 6 << true << 5 << QList<int> {0, 1, 2, 3, 4};
    QTest::newRow("11 end device at depth 5") << 11 << false << 5 << QList<int> {0, 1, 2, 3, 4};
}

void TestProtocol::treePosition()
{
    QFETCH(int, address);
    QFETCH(bool, router);
    QFETCH(int, depth);
    QFETCH(QList<int>, path);

    const TreePosition position = Protocol::treePosition(quint16(address));
    QCOMPARE(position.router, router);
    QCOMPARE(position.depth, depth);
    QCOMPARE(position.path, path);
}

void TestProtocol::childAddresses_data()
{
    QTest::addColumn<int>("parent");
    QTest::addColumn<int>("parentDepth");
    QTest::addColumn<bool>("router");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("address");

    QTest::newRow("first router of sink") << 0 << 0 << true << 1 << 1;
    QTest::newRow("sixth router of sink") << 0 << 0 << true << 6 << 25906;
    QTest::newRow("first end device of sink") << 0 << 0 << false << 1 << 31087;
    QTest::newRow("last end device of sink") << 0 << 0 << false << 14 << 31100;
    QTest::newRow("second router of 1") << 1 << 1 << true << 2 << 863;
    QTest::newRow("first end device of 1") << 1 << 1 << false << 1 << 5168;
    QTest::newRow("last end device of 25906") << 25906 << 1 << false << 14 << 31086;
    QTest::newRow("sixth router of 4 at depth 4") << 4 << 4 << true << 6 << 10;
    QTest::newRow("first end device of 4 at depth 4") << 4 << 4 << false << 1 << 11;
}

void TestProtocol::childAddresses()
{
    QFETCH(int, parent);
    QFETCH(int, parentDepth);
    QFETCH(bool, router);
    QFETCH(int, k);
    QFETCH(int, address);

    const auto at = quint16(parent);
    QCOMPARE(int(router ? routerChildAddress(at, parentDepth, k)
                        : endDeviceChildAddress(at, parentDepth, k)),
             address);
}

void TestProtocol::childAddressesRoundTrip_data()
{
    QTest::addColumn<int>("parentDepth");
    for (int depth = 0; depth < TreeMaxDepth; ++depth)
        QTest::addRow("children of every router at depth %d", depth) << depth;
}

// Every slot of a full tree, found again by treePosition: the inverse agrees with the forward
// arithmetic everywhere, not only at the landmarks above.
void TestProtocol::childAddressesRoundTrip()
{
    QFETCH(int, parentDepth);

    struct Parent
    {
        quint16 address;
        QList<int> path;
    };
    QList<Parent> parents {{0, {}}};
    for (int depth = 0; depth < parentDepth; ++depth) {
        QList<Parent> next;
        for (const Parent &parent : std::as_const(parents)) {
            for (int k = 1; k <= TreeRouters; ++k)
                next.append({routerChildAddress(parent.address, depth, k),
                             parent.path + QList<int> {parent.address}});
        }
        parents = next;
    }

    QSet<int> seen;
    for (const Parent &parent : std::as_const(parents)) {
        const QList<int> childPath = parent.path + QList<int> {parent.address};
        for (int k = 1; k <= TreeRouters + TreeEndDevices; ++k) {
            const bool router = k <= TreeRouters;
            const quint16 child = router
                ? routerChildAddress(parent.address, parentDepth, k)
                : endDeviceChildAddress(parent.address, parentDepth, k - TreeRouters);
            const TreePosition position = Protocol::treePosition(child);
            const QString where = QStringLiteral("child %1 of %2").arg(k).arg(parent.address);
            QVERIFY2(!seen.contains(child), qPrintable(where + QStringLiteral(" given twice")));
            seen.insert(child);
            QVERIFY2(position.router == router, qPrintable(where));
            QVERIFY2(position.depth == parentDepth + 1, qPrintable(where));
            QVERIFY2(position.path == childPath, qPrintable(where));
        }
    }
}

void TestProtocol::addressText_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("text");

    QTest::newRow("the sink") << 0x0000 << "0x0000";
    QTest::newRow("upper-case digits") << 0x1A2B << "0x1A2B";
    QTest::newRow("leading zeros kept") << 0x00C4 << "0x00C4";
    QTest::newRow("one digit in each place") << 0xF00F << "0xF00F";
    QTest::newRow("the highest") << 0xFFFF << "0xFFFF";
}

void TestProtocol::addressText()
{
    QFETCH(int, address);
    QFETCH(QString, text);
    QCOMPARE(Protocol::addressText(quint16(address)), text);
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
