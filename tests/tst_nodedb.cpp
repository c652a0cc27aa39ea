/*
 * Checks how reported packets become records in a node table: parsing, parent and depth,
 * placeholders, merging, row layout, order and change marks. init() makes a new table, a handle on
 * it and the sink before each data row, so node counts start at 1. Tests of the table send packets
 * with report() or hand records to addOrUpdateNode(), then read the table by index or by address.
 * The profile lives in the shared table, while the flags derived from it belong to one handle;
 * together they decide whether parents come from address arithmetic or from the packet.
 */
#include "fixtures/tablefixture.h"
#include "network/nodedb.h"
#include "network/nodereading.h"
#include "network/noderecord.h"
#include "network/nodetable.h"
#include "network/stackprofile.h"

#include <QtTest>

#include <memory>

using TableFixture::dataIndication;
using TableFixture::report;

namespace {
// The table under test, fresh for every test function.
std::unique_ptr<NodeTable> theTable;
std::unique_ptr<NodeDb> theFace;

NodeRecord *nodeAt(int index)
{
    return theTable->at(index);
}

QList<int> addresses()
{
    return TableFixture::addresses(*theTable);
}

// Empty when the fixture finds nothing wrong with the table, so tests compare it with QString().
QString tableProblem()
{
    return TableFixture::tableProblem(*theTable);
}

// Returns the first match in table order, or null when the address is absent. An address can stand
// in the table twice, as a replaced record and its successor; replacedSiblingKeepsMark() relies on
// getting the older one.
NodeRecord *nodeWithAddress(int address)
{
    for (int i = 0; i < theTable->count(); ++i) {
        if (nodeAt(i)->shortAddress == address)
            return nodeAt(i);
    }
    return nullptr;
}

QList<int> positionsX(const QList<int> &addressList)
{
    QList<int> result;
    for (int address : addressList)
        result.append(nodeWithAddress(address)->posX);
    return result;
}
} // namespace

// Tests of the node table, its tree arithmetic and the stack profile. GUI thread.
class TestNodeDb : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void stackProfileNames_data();
    void stackProfileNames();
    void parsePacket_data();
    void parsePacket();
    void reading_data();
    void reading();
    void setProfileFlagsStick();
    void followSharedProfile_data();
    void followSharedProfile();

    void treePath_data();
    void treePath();
    void reportedPath_data();
    void reportedPath();
    void reportedParentLoopEnds();
    void mergeOrReplace_data();
    void mergeOrReplace();
    void placeholderMerge();
    void siblingRow_data();
    void siblingRow();
    void draggedSiblingBackInRow();
    void replacedSiblingKeepsMark_data();
    void replacedSiblingKeepsMark();
    void tableOrder();
    void addressZero_data();
    void addressZero();
    void sinkEnteredIntoEmptyTable();
    void listOperationBounds();
};

void TestNodeDb::init()
{
    theTable = std::make_unique<NodeTable>();
    theFace = std::make_unique<NodeDb>(*theTable);
    theFace->enterSink();
}

void TestNodeDb::cleanupTestCase()
{
    theFace.reset();
    theTable.reset();
}

void TestNodeDb::stackProfileNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("windowTitle");

    QTest::newRow("57") << 57 << "Yorba"
                        << "Vantrel Kelvaro";
    QTest::newRow("64") << 64 << "ZigBee 2007"
                        << "ZigBee 2007 Kelvaro";
    QTest::newRow("65") << 65 << "ZigBee PRO"
                        << "ZigBee PRO Kelvaro";
    QTest::newRow("66") << 66 << "ZigBee PRO(2)"
                        << "ZigBee PRO Kelvaro(2)";
    QTest::newRow("0 unknown") << 0 << "Unknown"
                               << "ZigBee Kelvaro";
    QTest::newRow("67 unknown") << 67 << "Unknown"
                                << "ZigBee Kelvaro";
}

void TestNodeDb::stackProfileNames()
{
    QFETCH(int, code);
    QFETCH(QString, shortName);
    QFETCH(QString, windowTitle);

    StackProfile profile;
    // Sets 66 first so that a name left over from an earlier profile would show: code 67 has to
    // give Unknown and not the names of 66.
    profile.set(66);
    profile.set(code);
    QCOMPARE(profile.code, code);
    QCOMPARE(profile.shortName, shortName);
    QCOMPARE(profile.windowTitle, windowTitle);
    QCOMPARE(profile.helpFile, QStringLiteral("Kelvaro User's Guide.pdf"));
}

// The length decides what is there: the low address byte sits at offset 3, a packet of 10 bytes
// includes the temperature, 11 the voltage, 12 the low parent byte and 13 the whole parent. Values
// of two bytes come low byte first, so 4 bytes give 0x2B of 0x1A2B, and 12 give 0x000D of 0x0C0D.
// What is cut off reads as 0.
void TestNodeDb::parsePacket_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<int>("voltage");
    QTest::addColumn<int>("reportedParent");

    // The packet below is 0x1A2B, temperature 21, voltage 33, parent 0x0C0D.
    QTest::newRow("full, PRO reads parent") << 65 << 13 << 0x1A2B << 21 << 33 << 0x0C0D;
    QTest::newRow("full, 57 ignores parent") << 57 << 13 << 0x1A2B << 21 << 33 << 0;
    QTest::newRow("full, no profile yet") << 0 << 13 << 0x1A2B << 21 << 33 << 0;
    QTest::newRow("parent high byte missing") << 64 << 12 << 0x1A2B << 21 << 33 << 0x000D;
    QTest::newRow("ends after voltage") << 66 << 11 << 0x1A2B << 21 << 33 << 0;
    QTest::newRow("ends after temperature") << 64 << 10 << 0x1A2B << 21 << 0 << 0;
    QTest::newRow("ends inside address") << 64 << 4 << 0x2B << 0 << 0 << 0;
    QTest::newRow("header only") << 64 << 3 << 0 << 0 << 0 << 0;
    QTest::newRow("empty") << 64 << 0 << 0 << 0 << 0 << 0;
}

void TestNodeDb::parsePacket()
{
    QFETCH(int, profile);
    QFETCH(int, length);
    QFETCH(int, address);
    QFETCH(int, temperature);
    QFETCH(int, voltage);
    QFETCH(int, reportedParent);

    theTable->profile().set(profile);
    // The bytes past length stay in memory, so a read past the end shows as a wrong value.
    const QByteArray full = dataIndication(0x1A2B, 21, 33, 0x0C0D) + QByteArray(8, char(0x77));
    // fromRawData() makes no copy, so full has to stay alive and unchanged while packet is in use.
    const QByteArray packet = QByteArray::fromRawData(full.constData(), length);

    NodeRecord record;
    record.profile = &theTable->profile();
    // Preset so that the check for NoType proves that parsing resets the type; the table settles
    // it later.
    record.nodeType = Router;
    record.parsePacket(packet);
    QCOMPARE(record.shortAddress, address);
    QCOMPARE(record.nodeType, int(NoType));
    QCOMPARE(int(record.temperature), temperature);
    QCOMPARE(int(record.voltage), voltage);
    QCOMPARE(int(record.reportedParent), reportedParent);
}

void TestNodeDb::reading_data()
{
    QTest::addColumn<int>("temperature");
    QTest::addColumn<int>("voltage");
    QTest::addColumn<bool>("noSensorData");
    QTest::addColumn<int>("profile");
    // The graph's two-digit Celsius and Fahrenheit, and the list's Celsius.
    QTest::addColumn<QStringList>("temperatures");
    // The voltage as read, and as measured() leaves it.
    QTest::addColumn<QStringList>("volts");

    QTest::newRow("21 degrees, 3.3 V under 57")
        << 21 << 33 << false << 57 << QStringList {"21°C", "69°F", "21°C"}
        << QStringList {"3.3V", "3.3V"};
    QTest::newRow("5 degrees padded on the graph only")
        << 5 << 33 << false << 57 << QStringList {"05°C", "41°F", "5°C"}
        << QStringList {"3.3V", "3.3V"};
    QTest::newRow("0 degrees") << 0 << 33 << false << 57 << QStringList {"00°C", "32°F", "0°C"}
                               << QStringList {"3.3V", "3.3V"};
    QTest::newRow("37 degrees, 98.6 cut to 98")
        << 37 << 33 << false << 57 << QStringList {"37°C", "98°F", "37°C"}
        << QStringList {"3.3V", "3.3V"};
    QTest::newRow("100 degrees, three digits")
        << 100 << 33 << false << 57 << QStringList {"100°C", "212°F", "100°C"}
        << QStringList {"3.3V", "3.3V"};
    // 254 is the top because 0xFF stands for no reading: 254 times 1.8 plus 32 is 489.2, shown as
    // 489.
    QTest::newRow("254 degrees, the highest reading")
        << 254 << 33 << false << 57 << QStringList {"254°C", "489°F", "254°C"}
        << QStringList {"3.3V", "3.3V"};
    // of() keeps the voltage, but measured() drops it when there is no temperature with it.
    QTest::newRow("0xFF temperature: a lone voltage, dropped when measured")
        << 0xFF << 33 << false << 57 << QStringList {"", "", ""} << QStringList {"3.3V", ""};
    // Unlike in the temperature byte, 0xFF is no marker here: 255 tenths of a volt are shown as
    // 25.5V.
    QTest::newRow("0xFF voltage read as it stands")
        << 21 << 0xFF << false << 57 << QStringList {"21°C", "69°F", "21°C"}
        << QStringList {"25.5V", "25.5V"};
    QTest::newRow("0 V") << 21 << 0 << false << 57 << QStringList {"21°C", "69°F", "21°C"}
                         << QStringList {"0.0V", "0.0V"};
    QTest::newRow("no voltage under 65")
        << 21 << 33 << false << 65 << QStringList {"21°C", "69°F", "21°C"} << QStringList {"", ""};
    QTest::newRow("no voltage before a ping response")
        << 21 << 33 << false << 0 << QStringList {"21°C", "69°F", "21°C"} << QStringList {"", ""};
    QTest::newRow("router without sensors under 66 keeps its 0xFF bytes")
        << 0xFF << 0xFF << false << 66 << QStringList {"", "", ""} << QStringList {"", ""};
    QTest::newRow("no sensor data: nothing at all")
        << 21 << 33 << true << 57 << QStringList {"", "", ""} << QStringList {"", ""};
}

void TestNodeDb::reading()
{
    QFETCH(int, temperature);
    QFETCH(int, voltage);
    QFETCH(bool, noSensorData);
    QFETCH(int, profile);
    QFETCH(QStringList, temperatures);
    QFETCH(QStringList, volts);

    if (profile != 0)
        theTable->profile().set(profile);
    NodeRecord record;
    record.profile = &theTable->profile();
    record.temperature = quint8(temperature);
    record.voltage = quint8(voltage);
    record.noSensorData = noSensorData;

    const NodeReading reading = NodeReading::of(record);
    const QStringList shown {
        reading.temperatureText(TemperatureUnit::Celsius, TemperatureDigits::AtLeastTwo),
        reading.temperatureText(TemperatureUnit::Fahrenheit, TemperatureDigits::AtLeastTwo),
        reading.temperatureText(TemperatureUnit::Celsius)};
    QCOMPARE(shown, temperatures);
    // -1 stands for no reading, since the byte can only give 0 to 255. Whether one is expected is
    // taken from the row's first text, so text and number must agree.
    QCOMPARE(reading.celsius.value_or(-1), temperatures.first().isEmpty() ? -1 : temperature);
    const NodeReading measured = reading.measured();
    QCOMPARE(QStringList({reading.voltageText(), measured.voltageText()}), volts);
    QCOMPARE(reading.volts.value_or(-1), volts.first().isEmpty() ? -1 : voltage / 10.0);
    QCOMPARE(measured.celsius.value_or(-1), reading.celsius.value_or(-1));
}

// Follows what setProfile() leaves behind on one handle. 64 switches tree addressing off and a
// later 57 does not switch it back on; 66 switches the keeping of router fields on and a later 64
// does not switch it off.
void TestNodeDb::setProfileFlagsStick()
{
    NodeDb &db = *theFace;
    NodeDb other(*theTable);
    db.setProfile(64);
    QVERIFY(!db.usesTreeAddressing());
    db.setProfile(57);
    QCOMPARE(theTable->profile().windowTitle, QStringLiteral("Vantrel Kelvaro"));
    QVERIFY(!db.usesTreeAddressing());
    QVERIFY(!db.keepsRouterFields());
    // The profile is shared; the flags belong to the handle that saw the ping.
    QVERIFY(other.usesTreeAddressing());

    // Under 57 no parent bytes are read, so a reported path ends at the sink.
    const int index = report(db, 5183, 20, 30, 5182);
    // Neither source of a parent is left: the handle no longer uses tree addressing and 57 skips
    // the parent bytes. So 5183 goes straight under the sink at depth 1, and the count of 2 shows
    // that no placeholder for 5182 was made.
    QCOMPARE(nodeAt(index)->parentAddress, 0);
    QCOMPARE(nodeAt(index)->depth, 1);
    QCOMPARE(theFace->nodeCount(), 2);

    db.setProfile(66);
    QVERIFY(db.keepsRouterFields());
    db.setProfile(64);
    QVERIFY(db.keepsRouterFields());
}

void TestNodeDb::followSharedProfile_data()
{
    QTest::addColumn<int>("shared"); // -1: no ping response seen yet
    QTest::addColumn<int>("handleSaw"); // what this handle's own ping responses said; -1: none
    QTest::addColumn<bool>("tree");
    QTest::addColumn<bool>("keepFields");

    QTest::newRow("none seen: tree addressing") << -1 << -1 << true << false;
    // Following an unset profile puts the flags back to their start, whatever the handle saw
    // before.
    QTest::newRow("none seen, handle saw PRO(2) before") << -1 << 66 << true << false;
    QTest::newRow("shared PRO, fresh handle") << 65 << -1 << false << false;
    QTest::newRow("shared 57 after the handle saw PRO(2)") << 57 << 66 << true << false;
    QTest::newRow("shared PRO(2)") << 66 << 57 << false << true;
    // A shared code of 0 that was really received is not the same as none: it turns tree
    // addressing off.
    QTest::newRow("shared unknown code 0") << 0 << -1 << false << false;
}

void TestNodeDb::followSharedProfile()
{
    QFETCH(int, shared);
    QFETCH(int, handleSaw);
    QFETCH(bool, tree);
    QFETCH(bool, keepFields);

    NodeDb &db = *theFace;
    if (handleSaw >= 0)
        db.setProfile(quint16(handleSaw));
    // The handle's setProfile() also wrote to the shared profile, so that is wiped here and only
    // the handle's own flags remain.
    theTable->profile() = StackProfile();
    // A temporary handle sets the shared profile, so the flags of db stay as they were until it
    // follows.
    if (shared >= 0)
        NodeDb(*theTable).setProfile(quint16(shared));
    db.followSharedProfile();
    QCOMPARE(db.usesTreeAddressing(), tree);
    QCOMPARE(db.keepsRouterFields(), keepFields);
    // Code 0 is also what an unset profile holds, so isSet() has to tell the two apart.
    QCOMPARE(theTable->profile().isSet(), shared >= 0);
    QCOMPARE(theTable->profile().code, qMax(shared, 0));
}

// The addresses encode the tree. The sink's six routers start at 1 and stand 5181 apart, the last
// at 25906; 31087 is the first address after their blocks and belongs to an end device of the
// sink. Inside the block of router 1 the routers start at 2 and stand 861 apart, and 2 + 6 * 861 =
// 5168 is its first end device. The block ends at 5181, just before router 5182.
void TestNodeDb::treePath_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QList<int>>("ancestors");

    QTest::newRow("1 first router of sink") << 1 << int(Router) << 1 << QList<int> {};
    QTest::newRow("2 first router of 1") << 2 << int(Router) << 2 << QList<int> {1};
    QTest::newRow("863 second router of 1") << 863 << int(Router) << 2 << QList<int> {1};
    QTest::newRow("5168 end device of 1") << 5168 << int(Source) << 2 << QList<int> {1};
    QTest::newRow("5183 first router of 5182") << 5183 << int(Router) << 2 << QList<int> {5182};
    QTest::newRow("25907 under sixth router") << 25907 << int(Router) << 2 << QList<int> {25906};
    QTest::newRow("31086 last end device of 25906")
        << 31086 << int(Source) << 2 << QList<int> {25906};
    QTest::newRow("31087 end device of sink") << 31087 << int(Source) << 1 << QList<int> {};
    QTest::newRow("65535 past the sink's blocks") << 65535 << int(Source) << 1 << QList<int> {};
    QTest::newRow("3 at depth 3") << 3 << int(Router) << 3 << QList<int> {1, 2};
    QTest::newRow("6 at depth 5") << 6 << int(Router) << 5 << QList<int> {1, 2, 3, 4};
    QTest::newRow("11 end device at depth 5") << 11 << int(Source) << 5 << QList<int> {1, 2, 3, 4};
}

void TestNodeDb::treePath()
{
    QFETCH(int, address);
    QFETCH(int, type);
    QFETCH(int, depth);
    QFETCH(QList<int>, ancestors);

    NodeDb &db = *theFace;
    // Sensor bytes of a router without sensors: the address alone decides the type.
    const int index = report(db, address, 0xFF, 0xFF);
    const NodeRecord *record = nodeAt(index);
    QCOMPARE(record->shortAddress, address);
    QCOMPARE(record->nodeType, type);
    QCOMPARE(record->depth, depth);
    QCOMPARE(record->parentAddress, ancestors.isEmpty() ? 0 : ancestors.last());
    QCOMPARE(record->change, int(Added));
    QVERIFY(!record->noSensorData);
    // The sink, the node itself and one placeholder for every ancestor named in the row.
    QCOMPARE(theFace->nodeCount(), 2 + ancestors.size());

    // Walks from the sink down. Starting with parent 0, each placeholder must name the one before
    // it and stand one level deeper; it has no stamp, as nothing was heard from it.
    int parent = 0;
    for (int level = 0; level < ancestors.size(); ++level) {
        const NodeRecord *placeholder = nodeWithAddress(ancestors.at(level));
        QVERIFY(placeholder);
        QCOMPARE(placeholder->nodeType, int(Placeholder));
        QCOMPARE(placeholder->depth, level + 1);
        QCOMPARE(placeholder->parentAddress, parent);
        QCOMPARE(placeholder->lastSeen.time(), QTime());
        parent = placeholder->shortAddress;
    }
    QCOMPARE(tableProblem(), QString());
}

void TestNodeDb::reportedPath_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("parent");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("noSensorData");
    QTest::addColumn<bool>("placeholderAdded");

    // The chain in the table: 0x10 names the sink, 0x20 names 0x10, 0x30 names 0x20.
    QTest::newRow("names sink") << 65 << 0 << 20 << 1 << int(Source) << false << false;
    QTest::newRow("names child of sink") << 65 << 0x10 << 20 << 2 << int(Source) << false << false;
    // Depth is that of the named parent plus one: 0x30 stands at 3, so the new node gets 4.
    QTest::newRow("names depth 3") << 64 << 0x30 << 20 << 4 << int(Source) << false << false;
    // The absent 0x99 enters as a placeholder under the sink at depth 1, which puts the node at 2.
    QTest::newRow("names absent node") << 65 << 0x99 << 20 << 2 << int(Source) << false << true;
    QTest::newRow("router without sensors")
        << 65 << 0x20 << 0xFF << 3 << int(Router) << true << false;
    QTest::newRow("router without sensors under 66 keeps fields")
        << 66 << 0x20 << 0xFF << 3 << int(Router) << false << false;
    QTest::newRow("router without sensors under absent parent")
        << 65 << 0x99 << 0xFF << 2 << int(Router) << true << true;
}

void TestNodeDb::reportedPath()
{
    QFETCH(int, profile);
    QFETCH(int, parent);
    QFETCH(int, temperature);
    QFETCH(int, depth);
    QFETCH(int, type);
    QFETCH(bool, noSensorData);
    QFETCH(bool, placeholderAdded);

    NodeDb &db = *theFace;
    db.setProfile(quint16(profile));
    report(db, 0x10, 20, 30, 0);
    report(db, 0x20, 20, 30, 0x10);
    report(db, 0x30, 20, 30, 0x20);
    QCOMPARE(theFace->nodeCount(), 4);

    // The temperature goes in as the voltage too, so 0xFF makes both sensor bytes empty and the
    // node a router.
    const int index = report(db, 0x40, temperature, temperature, parent);
    const NodeRecord *record = nodeAt(index);
    QCOMPARE(record->shortAddress, 0x40);
    QCOMPARE(record->depth, depth);
    QCOMPARE(record->parentAddress, parent);
    QCOMPARE(record->nodeType, type);
    QCOMPARE(record->noSensorData, noSensorData);
    QCOMPARE(theFace->nodeCount(), placeholderAdded ? 6 : 5);
    if (placeholderAdded) {
        const NodeRecord *placeholder = nodeWithAddress(parent);
        QCOMPARE(placeholder->nodeType, int(Placeholder));
        QCOMPARE(placeholder->depth, 1);
        QCOMPARE(placeholder->parentAddress, 0);
        QVERIFY(theFace->indexOfAddress(parent) < index);
    }
    QCOMPARE(tableProblem(), QString());
}

void TestNodeDb::reportedParentLoopEnds()
{
    NodeDb &db = *theFace;
    db.setProfile(65);
    // Without placeholders, 0x10 and 0x20 name each other and neither chain reaches the sink.
    report(db, 0x10, 20, 30, 0x20, QTime(10, 0), false);
    report(db, 0x20, 20, 30, 0x10, QTime(10, 0), false);
    const int index = report(db, 0x30, 20, 30, 0x10, QTime(10, 0), false);
    const NodeRecord *record = nodeAt(index);
    QCOMPARE(record->shortAddress, 0x30);
    QCOMPARE(record->parentAddress, 0x10);
    // The walk goes round the loop until the hop limit of five stops it after a pass.
    QCOMPARE(record->depth, 6);
    QCOMPARE(theFace->nodeCount(), 4);
}

void TestNodeDb::mergeOrReplace_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("secondParent");
    QTest::addColumn<bool>("merged");

    QTest::newRow("tree addressing ignores parent bytes") << 57 << 0x1234 << true;
    QTest::newRow("PRO, same parent") << 65 << 0 << true;
    // Under 65 the parent bytes are read, so a changed parent is a new place in the tree and gets
    // a new record.
    QTest::newRow("PRO, other parent") << 65 << 0x1234 << false;
}

void TestNodeDb::mergeOrReplace()
{
    QFETCH(int, profile);
    QFETCH(int, secondParent);
    QFETCH(bool, merged);

    NodeDb &db = *theFace;
    db.setProfile(quint16(profile));
    const int first = report(db, 1, 20, 30, 0, QTime(10, 0, 1));
    // Cleared so that Updated or Replaced below can only come from the second report.
    nodeAt(first)->change = NoChange;
    const int countBefore = theFace->nodeCount();
    const int second = report(db, 1, 22, 31, secondParent, QTime(10, 0, 9));

    // If address 1 is in the table twice, this finds the older record, which the branch for
    // replacement relies on.
    const NodeRecord *older = nodeAt(theFace->indexOfAddress(1));
    if (merged) {
        QCOMPARE(second, first);
        QCOMPARE(theFace->nodeCount(), countBefore);
        QCOMPARE(older->change, int(Updated));
        QCOMPARE(int(older->temperature), 22);
        QCOMPARE(int(older->voltage), 31);
        // The merged report's own stamp: a playback has no other clock for the node.
        QCOMPARE(older->lastSeen.time(), QTime(10, 0, 9));
    } else {
        // The new record and a placeholder for its new parent.
        QCOMPARE(theFace->nodeCount(), countBefore + 2);
        QCOMPARE(older->change, int(Replaced));
        QCOMPARE(int(older->temperature), 20);
        const NodeRecord *newer = nodeAt(second);
        QVERIFY(newer != older);
        QCOMPARE(newer->shortAddress, 1);
        QCOMPARE(newer->change, int(Added));
        QCOMPARE(newer->parentAddress, secondParent);
        QCOMPARE(newer->lastSeen.time(), QTime(10, 0, 9));
        QCOMPARE(tableProblem(), QString());
    }
}

void TestNodeDb::placeholderMerge()
{
    NodeDb &db = *theFace;
    db.setProfile(65);
    report(db, 0x100, 20, 30, 0x200);
    const int placeholderIndex = theFace->indexOfAddress(0x200);
    QCOMPARE(nodeAt(placeholderIndex)->nodeType, int(Placeholder));
    QCOMPARE(nodeAt(placeholderIndex)->lastSeen.time(), QTime());

    // The parent reports with the sink as its parent: its placeholder becomes a router, stamped.
    QCOMPARE(report(db, 0x200, 24, 30, 0, QTime(10, 0, 5)), placeholderIndex);
    const NodeRecord *parent = nodeAt(placeholderIndex);
    QCOMPARE(parent->nodeType, int(Router));
    QCOMPARE(parent->change, int(Updated));
    // The flag is set although the report carried readings; the temperature of 24 is stored in the
    // record all the same.
    QVERIFY(parent->noSensorData);
    QCOMPARE(parent->lastSeen.time(), QTime(10, 0, 5));

    // A placeholder for a known address changes nothing.
    auto *placeholder = new NodeRecord;
    placeholder->shortAddress = 0x200;
    placeholder->nodeType = Placeholder;
    // An absent parent. If the placeholder were taken in, 0x300 would be entered as well and the
    // count below would rise above 3.
    placeholder->reportedParent = 0x300;
    // The record is handed over here, and the test neither uses nor deletes it afterwards. The
    // returned index is that of the record already there.
    QCOMPARE(db.addOrUpdateNode(placeholder, true), placeholderIndex);
    QCOMPARE(theFace->nodeCount(), 3);
    QCOMPARE(parent->change, int(Updated));
    QCOMPARE(int(parent->temperature), 24);
    QCOMPARE(parent->lastSeen.time(), QTime(10, 0, 5));
}

void TestNodeDb::siblingRow_data()
{
    QTest::addColumn<QList<int>>("children");
    QTest::addColumn<QList<int>>("xs");

    // Router slots of the sink, which stands at (0, -200).
    QTest::newRow("one child") << QList<int> {1} << QList<int> {0};
    QTest::newRow("two children") << QList<int> {1, 5182} << QList<int> {-150, 150};
    // Siblings stand 300 apart and are centred under the parent: n of them start at x - 150 * (n -
    // 1), so three under x = 0 begin at -300.
    QTest::newRow("three children") << QList<int> {1, 5182, 10363} << QList<int> {-300, 0, 300};
}

void TestNodeDb::siblingRow()
{
    QFETCH(QList<int>, children);
    QFETCH(QList<int>, xs);

    NodeDb &db = *theFace;
    for (int address : children) {
        report(db, address, 20, 30);
        // Clears the marks of earlier children, so that a Moved found later must come from a
        // sibling that joined after them. The last keeps Added.
        if (address != children.last())
            nodeWithAddress(address)->change = NoChange;
    }
    QCOMPARE(positionsX(children), xs);
    for (int address : children) {
        const NodeRecord *record = nodeWithAddress(address);
        QCOMPARE(record->posY, 100);
        QCOMPARE(record->change, int(address == children.last() ? Added : Moved));
    }

    // The row of a child of the first router stands 300 below it, centred under it.
    report(db, 2, 20, 30);
    // With a second child under router 1, the pair stands 150 to either side of their parent's x.
    // When the sink has two children that x is -150, which gives -300 and 0.
    report(db, 863, 20, 30);
    QCOMPARE(positionsX({2, 863}), QList<int>({xs.first() - 150, xs.first() + 150}));
    QCOMPARE(nodeWithAddress(863)->posY, 400);
}

void TestNodeDb::draggedSiblingBackInRow()
{
    NodeDb &db = *theFace;
    report(db, 1, 20, 30);
    // Takes a table index, not an address; 1 happens to be both here.
    QVERIFY(theFace->setNodePosition(1, 999, 777));
    report(db, 5182, 20, 30);
    QCOMPARE(positionsX({1, 5182}), QList<int>({-150, 150}));
    // Respacing sets only x again: a height chosen by dragging stays.
    QCOMPARE(nodeWithAddress(1)->posY, 777);
}

void TestNodeDb::replacedSiblingKeepsMark_data()
{
    QTest::addColumn<bool>("placeholder");

    QTest::newRow("placeholder replaced") << true;
    QTest::newRow("reported node replaced") << false;
}

// Both rows start with a record for 0x200 under the sink and then report it under another parent,
// so the record is replaced. The placeholder for 0x300 then widens the sink's row, which moves the
// old record. Its mark has to stay Replaced and not turn into Moved.
void TestNodeDb::replacedSiblingKeepsMark()
{
    QFETCH(bool, placeholder);

    NodeDb &db = *theFace;
    db.setProfile(65);
    if (placeholder)
        report(db, 0x100, 20, 30, 0x200); // enters 0x200 as a placeholder under the sink
    else
        report(db, 0x200, 20, 30, 0);
    const int older = theFace->indexOfAddress(0x200);

    // 0x200 now names an absent parent, whose placeholder joins the old record's row.
    report(db, 0x200, 21, 30, 0x300);
    QCOMPARE(nodeAt(older)->shortAddress, 0x200);
    QCOMPARE(nodeAt(older)->change, int(Replaced));
    QCOMPARE(positionsX({0x200, 0x300}), QList<int>({-150, 150}));
    QCOMPARE(nodeWithAddress(0x300)->change, int(Added));
}

void TestNodeDb::tableOrder()
{
    NodeDb &db = *theFace;
    // Mixed arrival order under tree addressing; placeholders fill in the parents.
    for (int address : {31087, 5183, 2, 10364, 863, 1, 5184, 31086})
        report(db, address, 20, 30);
    QCOMPARE(tableProblem(), QString());
    // Depth comes first, so parents precede children. Within a depth the records stand by
    // ascending parent address, and the children of one parent in order of entry: 31087 reported
    // first, then 5182, 1, 10363 and 25906 entered as placeholders for their children. 5184 is the
    // child of 5183 and alone at depth 3.
    QCOMPARE(addresses(),
             QList<int>({0, 31087, 5182, 1, 10363, 25906, 2, 863, 5183, 10364, 31086, 5184}));
}

void TestNodeDb::addressZero_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("merged");

    // Only an untyped report is merged into the sink; a placeholder or a second sink for address 0
    // is ignored.
    QTest::newRow("report from address 0") << int(NoType) << true;
    QTest::newRow("placeholder for address 0") << int(Placeholder) << false;
    QTest::newRow("second sink") << int(Sink) << false;
}

void TestNodeDb::addressZero()
{
    QFETCH(int, type);
    QFETCH(bool, merged);

    NodeDb &db = *theFace;
    report(db, 1, 20, 30);
    nodeAt(1)->change = NoChange;
    NodeRecord *sink = nodeAt(0);

    auto *record = new NodeRecord;
    record->parsePacket(dataIndication(0, 23, 34));
    // Set after parsing, because parsePacket() resets the type to NoType.
    record->nodeType = type;
    record->posY = 500;
    record->lastSeen = QDateTime(TableFixture::day(), QTime(11, 0));
    QCOMPARE(db.addOrUpdateNode(record, true), 0);

    QCOMPARE(theFace->nodeCount(), 2);
    // The same object as before: pointers to the sink stay valid.
    QCOMPARE(nodeAt(0), sink);
    QCOMPARE(sink->nodeType, int(Sink));
    QCOMPARE(sink->posY, -200);
    QCOMPARE(sink->change, int(merged ? Updated : NoChange));
    QCOMPARE(int(sink->temperature), merged ? 23 : 0);
    QCOMPARE(int(sink->voltage), merged ? 34 : 0);
    QCOMPARE(sink->lastSeen.time(), merged ? QTime(11, 0) : QTime());
    QCOMPARE(nodeAt(1)->shortAddress, 1);
    QCOMPARE(nodeAt(1)->change, int(NoChange));
    QCOMPARE(tableProblem(), QString());
}

void TestNodeDb::sinkEnteredIntoEmptyTable()
{
    // Drops the sink as well, unlike clearNodes(), so index 0 is out of range until enterSink() is
    // called.
    theFace->resetNodes();
    QCOMPARE(theFace->nodeCount(), 0);
    NodeRecord *record = nullptr;
    QVERIFY(!theFace->getNode(0, record));

    theFace->enterSink();
    QCOMPARE(theFace->nodeCount(), 1);
    QVERIFY(theFace->getNode(0, record));
    QCOMPARE(record->nodeType, int(Sink));
    QCOMPARE(record->posY, -200);
    QCOMPARE(record->change, int(NoChange));
}

void TestNodeDb::listOperationBounds()
{
    NodeRecord *record = nullptr;
    // Index 0 is the sink and cannot be removed; 1 and -1 are out of range while the sink stands
    // alone.
    QVERIFY(!theFace->removeNode(0));
    QVERIFY(!theFace->removeNode(1));
    QVERIFY(!theFace->removeNode(-1));
    QVERIFY(theFace->clearNodes());
    QCOMPARE(theFace->nodeCount(), 1);

    NodeDb &db = *theFace;
    report(db, 1, 20, 30);
    report(db, 2, 20, 30);
    QCOMPARE(theFace->nodeCount(), 3);
    QVERIFY(!theFace->getNode(-1, record));
    QVERIFY(!theFace->getNode(3, record));
    QVERIFY(!theFace->setNodePosition(3, 1, 1));
    QVERIFY(!theFace->setNodePosition(-1, 1, 1));
    QVERIFY(theFace->setNodePosition(2, 7, 8));
    QVERIFY(theFace->getNode(2, record));
    QCOMPARE(record->posX, 7);
    QCOMPARE(record->posY, 8);

    // The first argument is the index where the search starts, the second the parent's address.
    // Address 2 at index 2 is the child of 1; a start past the end finds nothing and a negative
    // one searches from the beginning.
    QCOMPARE(theFace->findChildIndex(0, 1), 2);
    QCOMPARE(theFace->findChildIndex(3, 1), 0);
    QCOMPARE(theFace->findChildIndex(-5, 1), 2);
    QCOMPARE(theFace->findChildIndex(0, 0x4444), 0);
    QCOMPARE(theFace->indexOfAddress(2), 2);
    // 0 is also the sink's index, so a caller cannot tell an unknown address from address 0 by the
    // result.
    QCOMPARE(theFace->indexOfAddress(0x4444), 0);

    QVERIFY(!theFace->removeNode(3));
    // Removes router 1 alone; its child 2 stays in the table.
    QVERIFY(theFace->removeNode(1));
    QCOMPARE(addresses(), QList<int>({0, 2}));
    QVERIFY(theFace->clearNodes());
    QCOMPARE(addresses(), QList<int>({0}));
    QCOMPARE(nodeAt(0)->nodeType, int(Sink));

    theFace->resetNodes();
    // Succeeds on an empty table too and does not bring the sink back.
    QVERIFY(theFace->clearNodes());
    QCOMPARE(theFace->nodeCount(), 0);
}

QTEST_GUILESS_MAIN(TestNodeDb)
#include "tst_nodedb.moc"
