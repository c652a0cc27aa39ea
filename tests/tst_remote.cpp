/*
 * Checks how messages from other monitors are decoded and gathered into sites, by direct calls
 * with no broker involved. Payloads come from the publisher's own JSON functions or from two
 * templates that change one field at a time, and go through the SitePayloads readers; topics go
 * through its topic parser. The table-driven tests pair an input with the refusal or reading
 * expected, an empty text standing for acceptance in one table and for no match in the other. The
 * directory test feeds topics and payloads to one SiteDirectory in sequence, so its later checks
 * depend on the messages taken before them.
 */
#include "fixtures/tablefixture.h"
#include "network/networkmodel.h"
#include "publish/networkpublisher.h"
#include "remote/sitedirectory.h"
#include "remote/sitepayloads.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
const QByteArray Prefix = "kelvaro";

// The node state a monitor publishes, with one field replaced (or removed for an undefined
// value, or added).
QByteArray stateWith(const char *field, const QJsonValue &value)
{
    // Taken as it stands, this object is accepted, so a refusal in a row built from it can only
    // come from the one field changed. Keep it valid when adding fields, or unrelated rows start
    // failing.
    QJsonObject state {{"address", "0x1A2B"}, {"name", "source 0x1A2B"},
                       {"type", "source"},    {"parent", "0x0000"},
                       {"depth", 1},          {"temperature", 21},
                       {"voltage", 3.1},      {"lastReport", "2026-12-16T10:15:02+01:00"},
                       {"lost", false}};
    // Undefined and null differ here: an undefined value drops the key, while a default
    // QJsonValue() is null and is inserted, giving for example "temperature":null.
    if (value.isUndefined())
        state.remove(QLatin1String(field));
    else
        state.insert(QLatin1String(field), value);
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

QByteArray infoWith(const char *field, const QJsonValue &value)
{
    // Schema 2 is the one the rows of payloads_data() expect to be taken, with 1 and 3 refused
    // beside it. A change of the accepted schema has to reach this object and those rows together.
    QJsonObject info {{"schema", 2},
                      {"site", "Hall"},
                      {"network", "serial:KV-1"},
                      {"profile", 65},
                      {"profileName", "ZigBee PRO"},
                      {"sink", "receiving"}};
    if (value.isUndefined())
        info.remove(QLatin1String(field));
    else
        info.insert(QLatin1String(field), value);
    return QJsonDocument(info).toJson(QJsonDocument::Compact);
}
} // namespace

// Reading back what other monitors publish: every payload checked, refused with its reason
// rather than half taken, and the sites built from what is read.
class TestRemote : public QObject
{
    Q_OBJECT

private slots:
    void whatAMonitorPublishesReadsBack();
    // Qt Test joins a test to its table by name alone: payloads_data() runs first, then payloads()
    // once per row. Rename the two together.
    void payloads_data();
    void payloads();
    void topics_data();
    void topics();
    void directoryFollowsTheSites();
    void namesFromSitesAreBounded_data();
    void namesFromSitesAreBounded();
};

// The contract from both ends: the publisher's own payloads read back whole.
void TestRemote::whatAMonitorPublishesReadsBack()
{
    NetworkModel model;
    // The time is fixed and in whole seconds because it is compared below with what was read back
    // from the payload's text, where a finer part could be lost.
    model.applyReport(TableFixture::dataIndication(0x1A2B, 21, 31, 0x0000),
                      QDateTime(QDate(2026, 12, 16), QTime(10, 15, 2)));
    model.setSinkState(Receiving);
    // The expected values are taken from this record rather than written out again, so the check
    // is that publishing and reading agree.
    const NodeRecord *record = model.node(0x1A2B);
    QVERIFY(record);
    const auto state = SitePayloads::nodeState(nodeStateJson(*record));
    QVERIFY2(state, qPrintable(state.error));
    QCOMPARE(state.value->address, quint16(0x1A2B));
    // The cast gives both sides one type, as QCOMPARE's template expects.
    QCOMPARE(state.value->parent, quint16(record->parentAddress));
    QCOMPARE(state.value->depth, record->depth);
    QCOMPARE(state.value->lastReport, record->lastSeen);
    QCOMPARE(state.value->lost, false);

    PublishOptions options;
    options.monitorId = QStringLiteral("hall-KV-1");
    options.siteName = QStringLiteral("Boiler house");
    options.networkIdentity = QStringLiteral("serial:KV-1");
    const auto info = SitePayloads::info(siteInfoJson(options, model));
    QVERIFY2(info, qPrintable(info.error));
    // Compared with the publisher's own constant, so this follows a new schema number, unlike the
    // literal 2 in infoWith().
    QCOMPARE(info.value->schema, PublishedSchema);
    QCOMPARE(info.value->site, QStringLiteral("Boiler house"));
    QCOMPARE(info.value->network, QStringLiteral("serial:KV-1"));
    QCOMPARE(info.value->sink, QStringLiteral("receiving"));
    // No ping answered yet: no profile.
    QVERIFY(!info.value->profile);
}

void TestRemote::payloads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("payload");
    // Empty when taken; else what the refusal says.
    QTest::addColumn<QString>("refusal");
    // Makes the templates remove the field. A plain QJsonValue() would send null instead, which
    // the rows for temperature and profile expect to be accepted.
    const QJsonValue gone(QJsonValue::Undefined);
    QTest::newRow("state as published") << "state" << stateWith("lost", false) << "";
    QTest::newRow("state with a field a newer monitor adds")
        << "state" << stateWith("rssi", -70) << "";
    QTest::newRow("state without readings")
        << "state" << stateWith("temperature", QJsonValue()) << "";
    QTest::newRow("state without an address")
        << "state" << stateWith("address", gone) << "\"address\" is not a text";
    QTest::newRow("address too short") << "state" << stateWith("address", "0x1A2")
                                       << "\"address\" is not an address such as 0x1A2B";
    // 6699 is 0x1A2B in decimal: the right node, still refused because the address has to be a
    // text.
    QTest::newRow("address as a number")
        << "state" << stateWith("address", 6699) << "\"address\" is not a text";
    QTest::newRow("depth as a text")
        << "state" << stateWith("depth", "1") << "\"depth\" is not a number";
    QTest::newRow("depth past 255")
        << "state" << stateWith("depth", 300) << "\"depth\" is not a whole number in range";
    QTest::newRow("temperature with a fraction")
        << "state" << stateWith("temperature", 21.5) << "\"temperature\" is not a whole number";
    QTest::newRow("voltage as a text")
        << "state" << stateWith("voltage", "3.1") << "\"voltage\" is not a number";
    QTest::newRow("lost as a text")
        << "state" << stateWith("lost", "yes") << "\"lost\" is not true or false";
    QTest::newRow("last report no time") << "state" << stateWith("lastReport", "yesterday")
                                         << "\"lastReport\" is not an ISO 8601 time";
    QTest::newRow("an array") << "state" << QByteArray("[1,2,3]") << "not a JSON object";
    // QJsonObject writes its keys in sorted order, so the text ends in "voltage":3.1} and losing
    // five characters leaves a key with no value and no closing brace.
    QTest::newRow("cut short") << "state" << stateWith("lost", false).chopped(5) << "not JSON";
    // The length of 20 is given because a QByteArray made from a plain C string would stop at the
    // first NUL. The address then has six characters, as many as a proper one, so a check of
    // length alone would let it through.
    QTest::newRow("NUL bytes in the address")
        << "state" << QByteArray("{\"address\":\"0x00\0\0\"}", 20)
        << "\"address\" is not an address such as 0x1A2B";
    // The name alone is as long as the bound, so the other fields push the payload past it. Only
    // the start of the refusal is given, since payloads() compares beginnings and the size follows
    // in the message.
    QTest::newRow("larger than the bound")
        << "state" << stateWith("name", QString(SitePayloads::MaxPayload, QLatin1Char('x')))
        << "a payload of";
    QTest::newRow("info as published") << "info" << infoWith("site", "Hall") << "";
    QTest::newRow("info before the profile is known")
        << "info" << infoWith("profile", QJsonValue()) << "";
    QTest::newRow("info of a newer schema")
        << "info" << infoWith("schema", 3) << "schema 3, which this monitor does not know";
    QTest::newRow("info of schema 1")
        << "info" << infoWith("schema", 1) << "schema 1, which this monitor does not know";
    QTest::newRow("info without a schema")
        << "info" << infoWith("schema", gone) << "\"schema\" is not a number";
    // 1e300 is a whole number as a double but fits no integer type. The range has to be checked
    // before converting, as C++ leaves such a conversion undefined.
    QTest::newRow("info with a huge schema")
        << "info" << infoWith("schema", 1e300) << "\"schema\" is not a whole number in range";
    QTest::newRow("info without a site")
        << "info" << infoWith("site", gone) << "\"site\" is not a text";
    QTest::newRow("profile as a text")
        << "info" << infoWith("profile", "65") << "\"profile\" is not a number";
    QTest::newRow("status online") << "status" << QByteArray("online") << "";
    QTest::newRow("status offline") << "status" << QByteArray("offline") << "";
    // The status is matched with its case.
    QTest::newRow("status in capitals")
        << "status" << QByteArray("ONLINE") << "a status neither online nor offline";
}

void TestRemote::payloads()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, payload);
    QFETCH(QString, refusal);
    QString error;
    bool taken = false;
    if (kind == QLatin1String("state")) {
        const auto parsed = SitePayloads::nodeState(payload);
        taken = bool(parsed);
        error = parsed.error;
    } else if (kind == QLatin1String("info")) {
        const auto parsed = SitePayloads::info(payload);
        taken = bool(parsed);
        error = parsed.error;
    } else {
        const auto parsed = SitePayloads::status(payload);
        taken = bool(parsed);
        error = parsed.error;
    }
    QCOMPARE(taken, refusal.isEmpty());
    // The two cases are kept apart because every text starts with an empty one: startsWith() alone
    // would pass a payload that was taken yet left an error.
    QVERIFY2(refusal.isEmpty() ? error.isEmpty() : error.startsWith(refusal), qPrintable(error));
}

void TestRemote::topics_data()
{
    QTest::addColumn<QByteArray>("topic");
    // Empty when no site's topic; else "site kind address".
    QTest::addColumn<QString>("about");
    // Topics about the site as a whole carry no address, and the parsed address is expected to be
    // 0 for them.
    QTest::newRow("status") << QByteArray("kelvaro/hall/status") << "hall status 0x0000";
    QTest::newRow("info") << QByteArray("kelvaro/hall/info") << "hall info 0x0000";
    QTest::newRow("event") << QByteArray("kelvaro/hall/event") << "hall event 0x0000";
    QTest::newRow("node state") << QByteArray("kelvaro/hall/node/0x1A2B/state")
                                << "hall state 0x1A2B";
    QTest::newRow("availability") << QByteArray("kelvaro/hall/node/0x0001/availability")
                                  << "hall availability 0x0001";
    // Beneath the extra replay level these look like live topics. They must not match, or replayed
    // data would pass for the site's present state.
    QTest::newRow("a replay's node") << QByteArray("kelvaro/hall/replay/node/0x0001/state") << "";
    QTest::newRow("a replay's status") << QByteArray("kelvaro/hall/replay/status") << "";
    QTest::newRow("a short address") << QByteArray("kelvaro/hall/node/0x1/state") << "";
    QTest::newRow("another leaf") << QByteArray("kelvaro/hall/node/0x0001/config") << "";
    QTest::newRow("another prefix") << QByteArray("other/hall/status") << "";
    // The prefix has to match a whole topic level, not just the first characters.
    QTest::newRow("a prefix that only begins alike") << QByteArray("kelvaro2/hall/status") << "";
    QTest::newRow("no site") << QByteArray("kelvaro//status") << "";
    QTest::newRow("the prefix alone") << QByteArray("kelvaro") << "";
}

void TestRemote::topics()
{
    QFETCH(QByteArray, topic);
    QFETCH(QString, about);
    const auto parsed = SitePayloads::parseTopic(Prefix, topic);
    QCOMPARE(parsed.has_value(), !about.isEmpty());
    // A row that expects no match ends here, as there is no parsed topic to read below.
    if (!parsed)
        return;
    using Kind = SitePayloads::SiteTopic::Kind;
    // A kind absent from this table gives an empty word, so the comparison fails instead of
    // passing unnoticed.
    const QHash<Kind, QString> kinds {{Kind::Status, "status"},
                                      {Kind::Info, "info"},
                                      {Kind::Event, "event"},
                                      {Kind::NodeState, "state"},
                                      {Kind::NodeAvailability, "availability"}};
    // The number is written as four hex digits padded with zeros, so 1 becomes 0x0001. Qt writes
    // the digits in lower case, hence the replacement for the one address in the table that has
    // letters.
    QCOMPARE(QStringLiteral("%1 %2 0x%3")
                 .arg(parsed->siteId, kinds.value(parsed->kind))
                 .arg(parsed->address, 4, 16, QLatin1Char('0'))
                 .replace(QLatin1String("0x1a2b"), QLatin1String("0x1A2B")),
             about);
}

void TestRemote::directoryFollowsTheSites()
{
    SiteDirectory directory(Prefix);
    // A site of the first schema, without info, and one of the second.
    directory.take("kelvaro/yard/status", "online");
    directory.take("kelvaro/yard/node/0x1A2B/state", stateWith("lost", false));
    directory.take("kelvaro/hall/status", "offline");
    directory.take("kelvaro/hall/info", infoWith("site", "Boiler house"));
    directory.take("kelvaro/hall/node/0x1A2B/state",
                   stateWith("lastReport", "2026-12-17T08:00:00+01:00"));
    // This and the next message belong to no site's topics: one is a replay, the other lies
    // outside the prefix. They make up the two counted by passedOver() below.
    directory.take("kelvaro/hall/replay/node/0x0002/state", stateWith("lost", false));
    directory.take("homeassistant/sensor/x/config", "{}");

    QList<SiteDirectory::Site> sites = directory.sites();
    QCOMPARE(sites.size(), 2);
    // The yard was heard first but hall is listed first, so the list does not follow the order of
    // arrival.
    QCOMPARE(sites.at(0).id, QStringLiteral("hall"));
    QCOMPARE(sites.at(0).name(), QStringLiteral("Boiler house"));
    QCOMPARE(sites.at(0).online, std::optional<bool>(false));
    QCOMPARE(sites.at(0).lastReport(),
             QDateTime::fromString(QStringLiteral("2026-12-17T08:00:00+01:00"), Qt::ISODate));
    // With no info taken, the name falls back to the id from the topic.
    QCOMPARE(sites.at(1).name(), QStringLiteral("yard"));
    QVERIFY(!sites.at(1).info);
    QCOMPARE(sites.at(1).nodes.size(), 1);
    QCOMPARE(directory.passedOver(), 2);

    // What cannot be read is counted against its site and changes nothing.
    directory.take("kelvaro/yard/node/0x0001/state", stateWith("lost", false));
    directory.take("kelvaro/yard/node/0x1A2B/state", stateWith("depth", "deep"));
    directory.take("kelvaro/yard/info", infoWith("schema", 9));
    const SiteDirectory::Site *yard = directory.site(QStringLiteral("yard"));
    // The three are the state under the topic of 0x0001 whose payload names 0x1A2B, the depth
    // given as a text, and the info of schema 9.
    QCOMPARE(yard->refused, 3);
    QCOMPARE(yard->lastRefusal,
             QStringLiteral("kelvaro/yard/info: schema 9, which this monitor "
                            "does not know"));
    QCOMPARE(yard->nodes.size(), 1);
    // Still the depth from the first state: the refused one did not overwrite it.
    QCOMPARE(yard->nodes.value(0x1A2B).depth, 1);
    QVERIFY(!yard->info);

    // A node the site let go, and a retained state deleted.
    directory.take("kelvaro/yard/node/0x1A2B/availability", "offline");
    QVERIFY(directory.site(QStringLiteral("yard"))->nodes.isEmpty());
    // An empty payload is how MQTT clears a retained message, so it removes the node instead of
    // being parsed as broken JSON.
    directory.take("kelvaro/hall/node/0x1A2B/state", QByteArray());
    QVERIFY(directory.site(QStringLiteral("hall"))->nodes.isEmpty());
    // Neither the deletion nor the earlier replay topic under hall counts as a refusal.
    QCOMPARE(directory.site(QStringLiteral("hall"))->refused, 0);
}

void TestRemote::namesFromSitesAreBounded_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    for (const char *field : {"site", "node"}) {
        // At the bound, one past it and far past it: all three must be accepted, and the last two
        // come back with 256 characters.
        for (const int length : {256, 257, 16000})
            QTest::addRow("%s name of %d characters", field, length)
                << QString::fromLatin1(field) << length;
    }
}

// A site's name and the node names in its alerts are held to the bound of the names given here;
// the payload is taken, cut to it.
void TestRemote::namesFromSitesAreBounded()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    const QString name(length, QLatin1Char('n'));
    QString taken;
    if (field == QLatin1String("site")) {
        const auto info = SitePayloads::info(infoWith("site", name));
        QVERIFY2(info, qPrintable(info.error));
        taken = info.value->site;
    } else {
        const QJsonObject raised {{"event", "alert"},          {"rule", "node-silent"},
                                  {"address", "0x0002"},       {"node", name},
                                  {"text", "silent for 30 s"}, {"time", "2026-12-16T10:00:05Z"}};
        const auto alert = SitePayloads::alert(QJsonDocument(raised).toJson());
        QVERIFY2(alert, qPrintable(alert.error));
        // There are two layers here: the result says the payload was read, and the value in it
        // must in turn hold an alert before its node name can be reached.
        QVERIFY(*alert.value);
        taken = (*alert.value)->node;
    }
    QCOMPARE(taken, name.left(256));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestRemote)
#include "tst_remote.moc"
