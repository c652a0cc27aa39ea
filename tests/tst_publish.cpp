#include "network/networkmodel.h"
#include "network/stackprofile.h"
#include "publish/brokerurl.h"
#include "publish/mqttlink.h"
#include "publish/networkpublisher.h"
#include "publish/passwordfile.h"
#include "publish/publishchoice.h"
#include "remote/sitewatch.h"
#include "support/mqttbroker.h"
#include "support/simprocess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
const QString CliPath = QStringLiteral(KELVARO_BIN_DIR "/kelvaro-cli");

QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// A data indication as the log holds it: LEN, CMD0, CMD1, address, four bytes, temperature,
// voltage, reported parent.
QByteArray reportPacket(int address, int parent = 0, int temperature = 0x15)
{
    return QByteArray::fromHex(QString::asprintf("0a4687%02x%02x00000000%02x1e%02x%02x",
                                                 address & 0xFF, address >> 8, temperature,
                                                 parent & 0xFF, parent >> 8)
                                   .toLatin1());
}

// What capture printed last for each node: "report 0xADDR parent=0x.. depth=.. type=..
// temperature=.. voltage=..".
QMap<QString, QStringList> lastReports(const QByteArray &printed)
{
    QMap<QString, QStringList> reports;
    for (const QByteArray &line : printed.split('\n')) {
        const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '));
        if (fields.size() == 7 && fields.first() == QLatin1String("report"))
            reports.insert(fields.at(1), fields.mid(2));
    }
    return reports;
}

QString field(const QStringList &fields, const QString &name)
{
    for (const QString &f : fields)
        if (f.startsWith(name + QLatin1Char('=')))
            return f.mid(name.size() + 1);
    return QString();
}

// A broker up and a subscriber to every topic on it, subscribed.
bool startWithSubscriber(MqttBroker &broker, MqttSubscriber &subscriber)
{
    return broker.start() && subscriber.start(broker.port())
        && QTest::qWaitFor([&] { return subscriber.isSubscribed(); }, 5000);
}

// Starts link towards broker with a client id of its own.
bool startLink(MqttLink &link, const MqttBroker &broker, const QByteArray &statusTopic,
               int eventLimit = 1000)
{
    LinkOptions options;
    QString error;
    options.broker = *parseBrokerUrl(broker.url(), error);
    options.clientId = uniqueClientId();
    options.statusTopic = statusTopic;
    options.eventLimit = eventLimit;
    return link.start(options, error);
}

int lineCount(const QByteArray &text, const QByteArray &part)
{
    int count = 0;
    for (const QByteArray &line : text.split('\n'))
        count += line.contains(part) ? 1 : 0;
    return count;
}
} // namespace

class TestPublish : public QObject
{
    Q_OBJECT
private slots:
    void brokerUrls_data();
    void brokerUrls();
    void monitorNames_data();
    void monitorNames();
    void nodeState_data();
    void nodeState();
    void linkKeepsLatestStateAndBoundedEventsWhileDown();
    void publisherFollowsTheModel();
    void captureLeavesRetainedStateAndDiscovery();
    void willSaysOfflineForAKilledCompanion();
    void captureRepublishesAfterTheBrokerWasAway();
    void replayPublishesApartFromTheLiveState_data();
    void replayPublishesApartFromTheLiveState();
    void badSettingsEndWithOneLine_data();
    void badSettingsEndWithOneLine();
    void urlSecretsNeverShown_data();
    void urlSecretsNeverShown();
    void topicNames_data();
    void topicNames();
    void passwordFiles_data();
    void passwordFiles();
    void brokerRefusalIsAnError_data();
    void brokerRefusalIsAnError();
    void replayToARefusedPrefixFails();
    void linkTriesEveryAddress_data();
    void linkTriesEveryAddress();

private:
    QTemporaryDir m_dir;
};

void TestPublish::brokerUrls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("plain, default port") << "mqtt://broker.lan"
                                         << "mqtt://broker.lan:1883"
                                         << "";
    QTest::newRow("TLS, default port") << "mqtts://broker.lan"
                                       << "mqtts://broker.lan:8883"
                                       << "";
    QTest::newRow("port given, upper-case scheme") << "MQTT://10.0.0.2:1884"
                                                   << "mqtt://10.0.0.2:1884"
                                                   << "";
    QTest::newRow("IPv6 literal") << "mqtts://[::1]:8884"
                                  << "mqtts://[::1]:8884"
                                  << "";
    QTest::newRow("trailing slash") << "mqtt://h/"
                                    << "mqtt://h:1883"
                                    << "";
    QTest::newRow("another scheme") << "http://broker.lan"
                                    << ""
                                    << "not a broker URL";
    QTest::newRow("no scheme") << "broker.lan:1883"
                               << ""
                               << "not a broker URL";
    QTest::newRow("no host") << "mqtt://:1883"
                             << ""
                             << "names no host";
    QTest::newRow("port out of range") << "mqtt://h:70000"
                                       << ""
                                       << "not a broker URL";
    QTest::newRow("port zero") << "mqtt://h:0"
                               << ""
                               << "no usable port";
    QTest::newRow("a path") << "mqtt://h/topic"
                            << ""
                            << "only a host and a port";
    QTest::newRow("password in the URL, never quoted") << "mqtt://user:s3cret@h"
                                                       << ""
                                                       << "only a host and a port";
    QTest::newRow("a query") << "mqtt://h?x=1"
                             << ""
                             << "only a host and a port";
}

void TestPublish::brokerUrls()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QString, errorPart);
    QString error;
    const std::optional<BrokerUrl> url = parseBrokerUrl(text, error);
    QCOMPARE(url ? url->toString() : QString(), expected);
    QVERIFY2(error.contains(errorPart), qPrintable(error));
    QVERIFY(!error.contains(QLatin1String("s3cret")));
    QVERIFY(!error.contains(QLatin1Char('\n')));
}

void TestPublish::monitorNames_data()
{
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("name");
    QTest::newRow("a serial number alone") << "serial:KV-0042"
                                           << "KV-0042";
    QTest::newRow("a port by its path") << "port:/tmp/run/kelvaro-dongle"
                                        << "kelvaro-dongle";
    QTest::newRow("a port by its name") << "port:ttyACM0"
                                        << "ttyACM0";
    QTest::newRow("a USB device without a serial number") << "usb:0451:16a8:/dev/ttyACM0"
                                                          << "ttyACM0";
}

// The window and the companion name the monitor on the broker from the same network identity.
void TestPublish::monitorNames()
{
    QFETCH(QString, identity);
    QFETCH(QString, name);
    QCOMPARE(monitorNameOf(identity), name);
}

void TestPublish::nodeState_data()
{
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("temperature");
    QTest::addColumn<bool>("noSensorData");
    QTest::addColumn<QJsonValue>("celsius");
    QTest::addColumn<QJsonValue>("volts");
    QTest::newRow("code 57 source: both values")
        << 57 << int(Source) << 21 << false << QJsonValue(21) << QJsonValue(3.1);
    QTest::newRow("profile without voltage")
        << 64 << int(Router) << 21 << false << QJsonValue(21) << QJsonValue();
    QTest::newRow("0xFF: nothing measured")
        << 57 << int(Source) << 0xFF << false << QJsonValue() << QJsonValue(3.1);
    QTest::newRow("no sensor data")
        << 57 << int(Placeholder) << 21 << true << QJsonValue() << QJsonValue();
    QTest::newRow("sink measures nothing")
        << 57 << int(Sink) << 0 << false << QJsonValue() << QJsonValue();
}

void TestPublish::nodeState()
{
    QFETCH(int, profile);
    QFETCH(int, type);
    QFETCH(int, temperature);
    QFETCH(bool, noSensorData);
    QFETCH(QJsonValue, celsius);
    QFETCH(QJsonValue, volts);
    StackProfile stack;
    stack.set(profile);
    NodeRecord record;
    record.profile = &stack;
    record.shortAddress = 0x796F;
    record.parentAddress = 0x0001;
    record.depth = 2;
    record.nodeType = type;
    record.temperature = quint8(temperature);
    record.voltage = 31;
    record.noSensorData = noSensorData;
    record.lastSeen = QDateTime(QDate(2026, 12, 16), QTime(23, 59, 58), Qt::OffsetFromUTC, 3600);

    const QJsonObject state = json(nodeStateJson(record));
    QCOMPARE(state.value("address").toString(), QStringLiteral("0x796F"));
    QCOMPARE(state.value("parent").toString(), QStringLiteral("0x0001"));
    QCOMPARE(state.value("depth").toInt(), 2);
    QVERIFY(state.value("name").toString().contains(QLatin1String("0x796F")));
    QVERIFY(!state.value("type").toString().isEmpty());
    QCOMPARE(state.value("temperature"), celsius);
    QCOMPARE(state.value("voltage"), volts);
    // The report's full date and time with its zone's offset.
    QCOMPARE(state.value("lastReport").toString(), QStringLiteral("2026-12-16T23:59:58+01:00"));
    QCOMPARE(state.value("lost"), QJsonValue(false));
    record.lost = true;
    QCOMPARE(json(nodeStateJson(record)).value("lost"), QJsonValue(true));
}

void TestPublish::linkKeepsLatestStateAndBoundedEventsWhileDown()
{
    SKIP_WITHOUT_MOSQUITTO();
    MqttBroker broker;
    MqttSubscriber subscriber;
    QVERIFY(startWithSubscriber(broker, subscriber));

    MqttLink link;
    QVERIFY(startLink(link, broker, "t/status", 100));
    QTRY_COMPARE(link.state(), MqttLink::State::Connected);
    QTRY_COMPARE(subscriber.last("t/status"), QByteArray("online"));

    broker.stop();
    QTRY_COMPARE(link.state(), MqttLink::State::Retrying);
    QVERIFY2(link.lastError().contains(QString::number(broker.port())),
             qPrintable(link.lastError()));
    subscriber.clear();
    // An outage's worth of reports: many states per node, more events than are kept.
    for (int round = 0; round < 20; ++round)
        for (int node = 0; node < 50; ++node)
            link.setRetained("t/node/" + QByteArray::number(node), "v" + QByteArray::number(round));
    for (int event = 0; event < 500; ++event)
        link.sendEvent("t/event", "e" + QByteArray::number(event));
    QCOMPARE(link.retainedTopics(), 50);
    QCOMPARE(link.waitingEvents(), 100);
    QCOMPARE(link.droppedEvents(), 400);

    QVERIFY(broker.start());
    QTRY_COMPARE_WITH_TIMEOUT(link.state(), MqttLink::State::Connected, 20000);
    QTRY_COMPARE(subscriber.count("t/event"), 100);
    for (int node = 0; node < 50; ++node) {
        const QByteArray topic = "t/node/" + QByteArray::number(node);
        QTRY_COMPARE(subscriber.last(topic), QByteArray("v19"));
        // Only the latest state went out, once.
        QCOMPARE(subscriber.count(topic), 1);
    }
    const QList<SeenMessage> events = subscriber.under("t/event");
    QCOMPARE(events.first().payload, QByteArray("e400"));
    QCOMPARE(events.last().payload, QByteArray("e499"));
    QCOMPARE(subscriber.last("t/status"), QByteArray("online"));

    link.stop();
    QCOMPARE(link.state(), MqttLink::State::Off);
    QTRY_COMPARE(subscriber.last("t/status"), QByteArray("offline"));
}

void TestPublish::publisherFollowsTheModel()
{
    SKIP_WITHOUT_MOSQUITTO();
    MqttBroker broker;
    MqttSubscriber subscriber;
    QVERIFY(startWithSubscriber(broker, subscriber));

    NetworkModel model;
    MqttLink link;
    PublishOptions publishing;
    publishing.monitorId = QStringLiteral("bench PC/1");
    publishing.homeAssistant = true;
    QCOMPARE(publishing.root(), QByteArray("kelvaro/bench-PC-1"));
    QVERIFY(startLink(link, broker, publishing.statusTopic()));
    NetworkPublisher publisher(&model, &link, publishing);
    QTRY_COMPARE(link.state(), MqttLink::State::Connected);

    const QByteArray node = "kelvaro/bench-PC-1/node/0x0001/";
    const QByteArray config = "homeassistant/sensor/kelvaro_bench-PC-1_0x0001_temperature/config";
    model.applyReport(reportPacket(0x0001), QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0)));
    QTRY_COMPARE(subscriber.last(node + "availability"), QByteArray("online"));
    QTRY_COMPARE(json(subscriber.last(node + "state")).value("temperature").toInt(), 0x15);
    QTRY_VERIFY(!subscriber.last(config).isEmpty());
    const QJsonObject sensor = json(subscriber.last(config));
    QCOMPARE(sensor.value("state_topic").toString(), QString::fromLatin1(node + "state"));
    QCOMPARE(sensor.value("unit_of_measurement").toString(), QStringLiteral("\u00B0C"));
    QTRY_COMPARE(json(subscriber.last("kelvaro/bench-PC-1/event")).value("event").toString(),
                 QStringLiteral("joined"));
    // Before a ping answers, the info knows the site but not its profile.
    const QJsonObject info = json(subscriber.last("kelvaro/bench-PC-1/info"));
    QCOMPARE(info.value("site").toString(), QStringLiteral("bench PC/1"));
    QVERIFY(info.value("profile").isNull());
    QVERIFY(info.value("network").isNull());

    // A playback publishes nothing; live again, a node goes out once it is heard.
    publisher.setPaused(true);
    model.applyReport(reportPacket(0x0001, 0, 0x20),
                      QDateTime(QDate(2026, 12, 16), QTime(10, 0, 1)));
    model.applyReport(reportPacket(0x0002), QDateTime(QDate(2026, 12, 16), QTime(10, 0, 1)));
    publisher.setPaused(false);
    model.applyReport(reportPacket(0x0001, 0, 0x22),
                      QDateTime(QDate(2026, 12, 16), QTime(10, 0, 2)));
    // A marker sent after them arrives after anything they might have published.
    link.sendEvent("marker", "m");
    QTRY_COMPARE(subscriber.last("marker"), QByteArray("m"));
    QCOMPARE(json(subscriber.last(node + "state")).value("temperature").toInt(), 0x22);
    QCOMPARE(subscriber.count(node + "state"), 2);
    QVERIFY(subscriber.under("kelvaro/bench-PC-1/node/0x0002/").isEmpty());
    model.applyReport(reportPacket(0x0002), QDateTime(QDate(2026, 12, 16), QTime(10, 0, 3)));
    QTRY_COMPARE(subscriber.last("kelvaro/bench-PC-1/node/0x0002/availability"),
                 QByteArray("online"));

    model.removeSubtree(0x0001, NetworkModel::RemovalReason::Swept);
    QTRY_COMPARE(subscriber.last(node + "availability"), QByteArray("offline"));
    // The discovery config is deleted: an empty retained message.
    QTRY_COMPARE(subscriber.last(config), QByteArray(""));
    const QJsonObject removed = json(subscriber.last("kelvaro/bench-PC-1/event"));
    QCOMPARE(removed.value("event").toString(), QStringLiteral("removed"));
    QCOMPARE(removed.value("reason").toString(), QStringLiteral("swept"));
}

void TestPublish::captureLeavesRetainedStateAndDiscovery()
{
    SKIP_WITHOUT_MOSQUITTO();
    MqttBroker broker;
    QVERIFY(broker.start());
    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim, {"--seed", "99", "--profile", "57", "--nodes", "6", "--interval", "200"},
                     farEnd));
    QProcess cli;
    cli.start(CliPath,
              {"capture", farEnd, "--seconds", "3", "--mqtt", broker.url(), "--mqtt-prefix", "site",
               "--mqtt-id", "hall", "--ha-discovery", "--site-name", "Hall A, east wing"});
    QVERIFY(cli.waitForFinished(20000));
    const QByteArray errors = cli.readAllStandardError();
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY2(errors.contains("publishing under site/hall to " + broker.url().toLatin1()),
             errors.constData());
    const QMap<QString, QStringList> reports = lastReports(cli.readAllStandardOutput());
    QVERIFY(reports.size() >= 6);

    // A subscriber that comes later sees the retained picture the capture left.
    MqttSubscriber late;
    QVERIFY(late.start(broker.port()));
    QTRY_COMPARE(late.last("site/hall/status"), QByteArray("offline"));
    // The site's info names it, its network and its profile, for a watcher to rebuild it.
    QTRY_VERIFY(!late.last("site/hall/info").isNull());
    const QJsonObject info = json(late.last("site/hall/info"));
    QCOMPARE(info.value("schema").toInt(), 2);
    QCOMPARE(info.value("site").toString(), QStringLiteral("Hall A, east wing"));
    QCOMPARE(info.value("network").toString(), QStringLiteral("port:") + farEnd);
    QCOMPARE(info.value("profile").toInt(), 57);
    QVERIFY(!info.value("profileName").toString().isEmpty());
    QVERIFY2(QStringList({"idle", "not connected"}).contains(info.value("sink").toString()),
             qPrintable(info.value("sink").toString()));
    for (auto it = reports.cbegin(); it != reports.cend(); ++it) {
        const QByteArray node = "site/hall/node/" + it.key().toLatin1();
        QTRY_VERIFY2(!late.last(node + "/state").isNull(), node.constData());
        const QJsonObject state = json(late.last(node + "/state"));
        QCOMPARE(state.value("address").toString(), it.key());
        QCOMPARE(state.value("parent").toString(), field(*it, "parent"));
        QCOMPARE(state.value("depth").toInt(), field(*it, "depth").toInt());
        QCOMPARE(state.value("type").toString(), field(*it, "type").toLower());
        const int temperature = field(*it, "temperature").toInt();
        if (temperature == 0xFF)
            QVERIFY(state.value("temperature").isNull());
        else
            QCOMPARE(state.value("temperature").toInt(), temperature);
        QTRY_COMPARE(late.last(node + "/availability"), QByteArray("online"));
        const QByteArray discovery = "homeassistant/sensor/site_hall_" + it.key().toLatin1();
        QTRY_VERIFY2(!late.last(discovery + "_temperature/config").isEmpty(),
                     discovery.constData());
        QTRY_VERIFY(!late.last(discovery + "_voltage/config").isEmpty());
    }
    const QList<SeenMessage> seen = late.messages();
    QVERIFY(
        std::all_of(seen.cbegin(), seen.cend(), [](const SeenMessage &m) { return m.retained; }));
    // Events are not kept by the broker.
    QVERIFY(late.last("site/hall/event").isNull());
    sim.kill();
    sim.waitForFinished();
}

void TestPublish::willSaysOfflineForAKilledCompanion()
{
    SKIP_WITHOUT_MOSQUITTO();
    MqttBroker broker;
    MqttSubscriber subscriber;
    QVERIFY(startWithSubscriber(broker, subscriber));
    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim, {"--nodes", "3", "--interval", "200"}, farEnd));
    QProcess cli;
    cli.start(CliPath, {"capture", farEnd, "--mqtt", broker.url(), "--mqtt-id", "w"});
    QTRY_COMPARE(subscriber.last("kelvaro/w/status"), QByteArray("online"));
    cli.kill();
    QVERIFY(cli.waitForFinished(5000));
    QTRY_COMPARE(subscriber.last("kelvaro/w/status"), QByteArray("offline"));
    sim.kill();
    sim.waitForFinished();
}

void TestPublish::captureRepublishesAfterTheBrokerWasAway()
{
    SKIP_WITHOUT_MOSQUITTO();
    MqttBroker broker;
    MqttSubscriber subscriber;
    QVERIFY(startWithSubscriber(broker, subscriber));
    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim, {"--seed", "7", "--nodes", "8", "--interval", "300"}, farEnd));
    QProcess cli;
    cli.start(CliPath, {"capture", farEnd, "--mqtt", broker.url(), "--mqtt-id", "r"});
    QByteArray printed;
    QByteArray errors;
    const auto read = [&] {
        printed += cli.readAllStandardOutput();
        errors += cli.readAllStandardError();
    };
    QTRY_VERIFY_WITH_TIMEOUT((read(), lastReports(printed).size() >= 8), 15000);
    QTRY_VERIFY(subscriber.under("kelvaro/r/node/").size() >= 8);

    broker.stop();
    const int reportsBefore = lineCount(printed, "report ");
    // The lost connection and three failed attempts, 1, 2 and 4 s apart: about 7 s away.
    QTRY_VERIFY_WITH_TIMEOUT((read(), lineCount(errors, "; retrying") >= 4), 20000);
    QVERIFY2(errors.contains("Connection refused"), errors.constData());
    // The capture went on meanwhile.
    QVERIFY(lineCount(printed, "report ") > reportsBefore + 8);
    QCOMPARE(cli.state(), QProcess::Running);

    subscriber.clear();
    QVERIFY(broker.start());
    const QMap<QString, QStringList> nodes = lastReports(printed);
    QTRY_VERIFY_WITH_TIMEOUT((read(), errors.contains("connected again")), 30000);
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it)
        QTRY_VERIFY2(!subscriber.last("kelvaro/r/node/" + it.key().toLatin1() + "/state").isNull(),
                     qPrintable(it.key()));
    QTRY_COMPARE(subscriber.last("kelvaro/r/status"), QByteArray("online"));
    QCOMPARE(cli.state(), QProcess::Running);
    cli.terminate();
    QVERIFY(cli.waitForFinished(10000));
    QCOMPARE(cli.exitCode(), 0);
    QTRY_COMPARE(subscriber.last("kelvaro/r/status"), QByteArray("offline"));
    sim.kill();
    sim.waitForFinished();
}

void TestPublish::replayPublishesApartFromTheLiveState_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<bool>("asLive");
    QTest::addColumn<QByteArray>("root");
    QTest::newRow("plain, under replay/") << false << false << QByteArray("kelvaro/m/replay");
    QTest::newRow("TLS and login, as live") << true << true << QByteArray("kelvaro/m");
}

void TestPublish::replayPublishesApartFromTheLiveState()
{
    SKIP_WITHOUT_MOSQUITTO();
    QFETCH(bool, secure);
    QFETCH(bool, asLive);
    QFETCH(QByteArray, root);
    MqttBroker broker;
    const QString passwordFile = broker.path("secret");
    if (secure) {
        QVERIFY(broker.useTls());
        QVERIFY(broker.requireLogin("monitor", "pa ss"));
        QFile file(passwordFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("pa ss\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    QVERIFY(broker.start());
    MqttSubscriber subscriber;
    QVERIFY(
        subscriber.start(broker.port(), secure ? broker.caFile() : QString(), "monitor", "pa ss"));
    QTRY_VERIFY(subscriber.isSubscribed());

    // A ping response for PRO, then three nodes, one under another, and one that moves.
    const QString log = m_dir.filePath("replay.log");
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("10:00:00 02 61 01 41 00 \n"
               "10:00:01 0a 46 87 11 11 00 00 00 00 15 1e 00 00 \n"
               "10:00:02 0a 46 87 22 22 00 00 00 00 16 1e 11 11 \n"
               "10:00:03 0a 46 87 33 33 00 00 00 00 17 1e 00 00 \n"
               "10:00:04 0a 46 87 22 22 00 00 00 00 18 1e 33 33 \n");
    file.close();

    QStringList args {"replay",    log, "--mqtt", broker.url(secure ? "localhost" : "127.0.0.1"),
                      "--mqtt-id", "m"};
    if (secure)
        args << "--mqtt-ca" << broker.caFile() << "--mqtt-user"
             << "monitor"
             << "--mqtt-password-file" << passwordFile;
    if (asLive)
        args << "--as-live";
    QProcess cli;
    cli.start(CliPath, args);
    QVERIFY(cli.waitForFinished(20000));
    const QByteArray errors = cli.readAllStandardError();
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY(!errors.contains("pa ss"));

    for (const char *address : {"0x1111", "0x2222", "0x3333"})
        QTRY_VERIFY2(!subscriber.last(root + "/node/" + address + "/state").isNull(), address);
    QCOMPARE(json(subscriber.last(root + "/node/0x2222/state")).value("parent").toString(),
             QStringLiteral("0x3333"));
    QCOMPARE(json(subscriber.last(root + "/node/0x2222/state")).value("temperature").toInt(), 0x18);
    QStringList events;
    for (const SeenMessage &message : subscriber.under(root + "/event"))
        events << json(message.payload).value("event").toString();
    QCOMPARE(events.count("joined"), 3);
    QVERIFY(events.contains("parent changed"));
    QTRY_COMPARE(subscriber.last(root + "/status"), QByteArray("offline"));
    // Nothing but the chosen tree.
    const QList<SeenMessage> all = subscriber.messages();
    QVERIFY(std::all_of(all.cbegin(), all.cend(),
                        [&](const SeenMessage &m) { return m.topic.startsWith(root + '/'); }));
    if (!asLive)
        QVERIFY(subscriber.under("kelvaro/m/node/").isEmpty());
}

void TestPublish::badSettingsEndWithOneLine_data()
{
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorPart");
    // $URL and $HOSTURL stand for the test broker's address by IP and by name, $CA for its CA.
    QTest::newRow("malformed URL")
        << "none" << QStringList {"--mqtt", "mqtt//x"} << 2 << "not a broker URL";
    QTest::newRow("prefix with a wildcard")
        << "none" << QStringList {"--mqtt", "$URL", "--mqtt-prefix", "a/#"} << 2 << "--mqtt-prefix";
    QTest::newRow("refused connection")
        << "none" << QStringList {"--mqtt", "$URL"} << 1 << "Connection refused";
    QTest::newRow("unknown host") << "none" << QStringList {"--mqtt", "mqtt://no-such-host.invalid"}
                                  << 1 << "unknown host no-such-host.invalid";
    QTest::newRow("CA file missing")
        << "tls" << QStringList {"--mqtt", "$HOSTURL", "--mqtt-ca", "/nonexistent/ca.crt"} << 1
        << "cannot read the CA file";
    QTest::newRow("certificate from another CA")
        << "tls" << QStringList {"--mqtt", "$HOSTURL", "--mqtt-ca", "$OTHERCA"} << 1 << "TLS";
    QTest::newRow("server name not in the certificate")
        << "tls" << QStringList {"--mqtt", "$URL", "--mqtt-ca", "$CA"} << 1 << "TLS";
    QTest::newRow("wrong password")
        << "login"
        << QStringList {"--mqtt", "$URL", "--mqtt-user", "monitor", "--mqtt-password-file",
                        "$WRONG"}
        << 1 << "Not authorized";
    QTest::newRow("password file missing") << "login" << QStringList {"--mqtt",
                                                                      "$URL",
                                                                      "--mqtt-user",
                                                                      "monitor",
                                                                      "--mqtt-password-file",
                                                                      "/nonexistent/secret"}
                                           << 1 << "cannot read /nonexistent/secret";
    const QStringList login {"--mqtt", "$URL", "--mqtt-user", "monitor", "--mqtt-password-file"};
    QTest::newRow("password file others can read")
        << "login" << login + QStringList {"$SHARED"} << 1 << "others can read it (mode 0640)";
    QTest::newRow("password file a FIFO, never waited on")
        << "login" << login + QStringList {"$FIFO"} << 1 << "it is a FIFO";
    QTest::newRow("password file a directory")
        << "login" << login + QStringList {"$DIR"} << 1 << "it is a directory";
    QTest::newRow("password file without a user")
        << "login" << QStringList {"--mqtt", "$URL", "--mqtt-password-file", "$WRONG"} << 2
        << "--mqtt-password-file needs --mqtt-user";
    // Each of these the broker would refuse or drop the link for, will and all.
    QTest::newRow("prefix the broker keeps")
        << "none" << QStringList {"--mqtt", "$URL", "--mqtt-prefix", "$SYS"} << 2
        << "--mqtt-prefix: it starts with $";
    QTest::newRow("prefix with a tab")
        << "none" << QStringList {"--mqtt", "$URL", "--mqtt-prefix", "a\tb"} << 2
        << "--mqtt-prefix: it holds the control character U+0009";
    QTest::newRow("prefix with a NEL")
        << "none" << QStringList {"--mqtt", "$URL", "--mqtt-prefix", QStringLiteral("a\u0085b")}
        << 2 << "--mqtt-prefix: it holds the control character U+0085";
    QTest::newRow("prefix of 100,000 characters")
        << "none" << QStringList {"--mqtt", "$URL", "--mqtt-prefix", QString(100000, u'k')} << 2
        << "--mqtt-prefix: it is longer than a topic can be";
    QTest::newRow("id with a wildcard")
        << "none" << QStringList {"--mqtt", "$URL", "--mqtt-id", "a+b"} << 2
        << "--mqtt-id: it holds the wildcard +";
    QTest::newRow("prefix and id too long together")
        << "none" << QStringList {"--mqtt",        "$URL",
                                  "--mqtt-prefix", QString(40000, u'p'),
                                  "--mqtt-id",     QString(30000, u'i')}
        << 2 << "make topics of 70026 bytes";
}

void TestPublish::badSettingsEndWithOneLine()
{
    SKIP_WITHOUT_MOSQUITTO();
    QFETCH(QString, broker);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, errorPart);
    MqttBroker server;
    if (broker == QLatin1String("tls"))
        QVERIFY(server.useTls());
    if (broker == QLatin1String("login"))
        QVERIFY(server.requireLogin("monitor", "right"));
    // "none": a free port where nothing listens.
    if (broker != QLatin1String("none"))
        QVERIFY(server.start());
    QFile wrong(server.path("wrong"));
    QVERIFY(wrong.open(QIODevice::WriteOnly));
    wrong.write("Wr0ngPass\n");
    wrong.close();
    wrong.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QFile shared(server.path("shared"));
    QVERIFY(shared.open(QIODevice::WriteOnly));
    shared.write("right\n");
    shared.close();
    shared.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QString fifo = server.path("fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    args.replaceInStrings("$URL", server.url());
    args.replaceInStrings("$HOSTURL", server.url("localhost"));
    args.replaceInStrings("$OTHERCA", server.otherCaFile());
    args.replaceInStrings("$CA", server.caFile());
    args.replaceInStrings("$WRONG", wrong.fileName());
    args.replaceInStrings("$SHARED", shared.fileName());
    args.replaceInStrings("$FIFO", fifo);
    args.replaceInStrings("$DIR", server.path(QString()));

    // The broker is tried before the port: the port here would not open.
    QProcess cli;
    cli.start(CliPath, QStringList {"capture", "/nonexistent/port"} + args);
    QVERIFY(cli.waitForFinished(30000));
    const QByteArray errors = cli.readAllStandardError();
    QCOMPARE(cli.exitCode(), exitCode);
    QVERIFY2(errors.contains(errorPart.toUtf8()), errors.constData());
    QCOMPARE(errors.count('\n'), 1);
    QVERIFY(!errors.contains("Wr0ngPass"));
    QVERIFY(cli.readAllStandardOutput().isEmpty());
}

void TestPublish::urlSecretsNeverShown_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("secret");
    // $PORT stands for a port where nothing listens. The secret is in pieces: none may show.
    QTest::newRow("/ in the password")
        << "mqtt://user:Kq7v/Zr9w@127.0.0.1:$PORT" << QStringList {"Kq7v", "Zr9w"};
    QTest::newRow("@ in the password")
        << "mqtt://user:Kq7v@Zr9w@127.0.0.1:$PORT" << QStringList {"Kq7v", "Zr9w"};
    QTest::newRow(": in the password")
        << "mqtt://user:Kq7v:Zr9w@127.0.0.1:$PORT" << QStringList {"Kq7v", "Zr9w"};
    QTest::newRow("%40 in the password")
        << "mqtt://user:Kq7v%40Zr9w@127.0.0.1:$PORT" << QStringList {"Kq7v", "Zr9w"};
    QTest::newRow("? in the password")
        << "mqtt://user:Kq7v?Zr9w@127.0.0.1:$PORT" << QStringList {"Kq7v", "Zr9w"};
    QTest::newRow("# in the password")
        << "mqtt://user:Kq7v#Zr9w@127.0.0.1:$PORT" << QStringList {"Kq7v", "Zr9w"};
    QTest::newRow("a user and no password")
        << "mqtt://Kq7vZr9w@127.0.0.1:$PORT" << QStringList {"Kq7v", "Zr9w"};
    QTest::newRow("the @ forgotten: the password where the port goes")
        << "mqtt://user:Kq7vZr9w" << QStringList {"Kq7v", "Zr9w"};
    QTest::newRow("the host forgotten") << "mqtt://user:Kq7v/Zr9w@" << QStringList {"Kq7v", "Zr9w"};
}

// Every line that a URL with a secret can make, on the way to the journal or the status bar:
// the parser's, the companion's when it publishes and when it watches.
void TestPublish::urlSecretsNeverShown()
{
    QFETCH(QString, url);
    QFETCH(QStringList, secret);
    MqttBroker unused;
    url.replace("$PORT", QString::number(unused.port()));
    QStringList lines;
    QString error;
    QVERIFY(!parseBrokerUrl(url, error));
    lines << error;
    for (const QStringList &args : {QStringList {"capture", "/nonexistent/port", "--mqtt", url},
                                    QStringList {"remote", url, "--sites"}}) {
        QProcess cli;
        cli.start(CliPath, args);
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitCode(), 2);
        lines << QString::fromUtf8(cli.readAllStandardError() + cli.readAllStandardOutput());
    }
    for (const QString &line : std::as_const(lines)) {
        QVERIFY(!line.isEmpty());
        for (const QString &piece : std::as_const(secret))
            QVERIFY2(!line.contains(piece), qPrintable(line));
    }
}

void TestPublish::topicNames_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("homeAssistant");
    QTest::addColumn<QString>("errorPart"); // empty: taken
    QTest::newRow("usual") << "kelvaro"
                           << "bench-1" << true << "";
    QTest::newRow("levels and letters beyond ASCII") << "site/ü/日本/😀"
                                                     << "" << false << "";
    QTest::newRow("empty prefix") << ""
                                  << "" << false << "topic prefix cannot be used: it is empty";
    QTest::newRow("broker's own topics") << "$SYS"
                                         << "" << false << "starts with $";
    QTest::newRow("$ further on is a character") << "a$"
                                                 << "" << false << "";
    QTest::newRow("single-level wildcard") << "a/+/b"
                                           << "" << false << "wildcard +";
    QTest::newRow("multi-level wildcard") << "a/#"
                                          << "" << false << "wildcard #";
    QTest::newRow("tab") << "a\tb"
                         << "" << false << "control character U+0009";
    QTest::newRow("line end") << "a\nb"
                              << "" << false << "control character U+000a";
    QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3) << "" << false
                         << "control character U+0000";
    QTest::newRow("DEL") << "a\x7f"
                         << "" << false << "control character U+007f";
    QTest::newRow("NEL, a C1 control")
        << QStringLiteral("a\u0085b") << "" << false << "control character U+0085";
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << "" << false << "half a character";
    QTest::newRow("no character") << QStringLiteral("a\uFFFE") << "" << false
                                  << "U+fffe, which is no character";
    QTest::newRow("100,000 characters")
        << QString(100000, u'k') << "" << false << "longer than a topic can be";
    QTest::newRow("id with a NEL") << "kelvaro" << QStringLiteral("a\u0085") << false
                                   << "monitor id cannot be used: it holds the control character";
    QTest::newRow("id of the broker's own") << "kelvaro"
                                            << "$x" << false << "monitor id cannot be used";
    // 65,535 bytes with "/node/0xFFFF/availability" after "/" and the id.
    QTest::newRow("longest that fits") << QString(65535 - 25 - 2, u'p') << "i" << false << "";
    QTest::newRow("a byte too long")
        << QString(65535 - 25 - 1, u'p') << "i" << false << "make topics of 65536 bytes";
    QTest::newRow("too long once discovery is on")
        << QString(65535 - 25 - 2, u'p') << "i" << true << "longer than a topic can be";
    // Two UTF-8 bytes a character.
    QTest::newRow("bytes count, not characters")
        << QString(32760, u'ü') << "i" << false << "longer than a topic can be";
}

void TestPublish::topicNames()
{
    QFETCH(QString, prefix);
    QFETCH(QString, id);
    QFETCH(bool, homeAssistant);
    QFETCH(QString, errorPart);
    PublishChoice choice;
    choice.brokerUrl = QStringLiteral("mqtt://broker.lan");
    choice.prefix = prefix;
    choice.monitorId = id;
    choice.homeAssistant = homeAssistant;
    LinkOptions link;
    PublishOptions publishing;
    QString error;
    const bool taken
        = prepareOptions(choice, QStringLiteral("serial:KV-0042"), false, link, publishing, error);
    QCOMPARE(taken, errorPart.isEmpty());
    QVERIFY2(error.contains(errorPart), qPrintable(error));
    // The reason is one plain line, and never the value itself.
    QVERIFY(error.size() < 200);
    QVERIFY(!error.contains(QLatin1Char('\n')) && !error.contains(QLatin1Char('\t')));
    if (taken)
        QVERIFY(longestTopicSize(publishing) <= MaxTopicSize);
    // A watcher takes the prefixes a monitor can publish under, and refuses the rest.
    if (taken)
        QVERIFY(watchPrefixProblem(prefix).isEmpty());
    if (errorPart.contains(QLatin1String("topic prefix cannot be used")))
        QVERIFY(!watchPrefixProblem(prefix).isEmpty());
}

void TestPublish::passwordFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("errorPart"); // empty: read
    QTest::newRow("private") << "file" << 0600 << "";
    QTest::newRow("read-only for its owner") << "file" << 0400 << "";
    QTest::newRow("group can read") << "file" << 0640 << "others can read it (mode 0640)";
    QTest::newRow("anyone can read") << "file" << 0644 << "others can read it (mode 0644)";
    QTest::newRow("others alone can read") << "file" << 0604 << "others can read it";
    QTest::newRow("a link to a private file") << "link" << 0600 << "";
    QTest::newRow("missing") << "missing" << 0600 << "cannot read";
    QTest::newRow("a FIFO nobody writes to") << "fifo" << 0600 << "it is a FIFO";
    QTest::newRow("a directory") << "directory" << 0700 << "it is a directory";
    QTest::newRow("a device that never ends") << "device" << 0 << "it is a device";
}

void TestPublish::passwordFiles()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(QString, errorPart);
    QTemporaryDir dir;
    QString path = dir.filePath("secret");
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("file") || kind == QLatin1String("link")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Tr1cky pass\r\nsecond line\n");
        file.close();
        QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0);
        if (kind == QLatin1String("link")) {
            path = dir.filePath("link");
            QVERIFY(QFile::link(file.fileName(), path));
        }
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), mode_t(mode)), 0);
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("device")) {
        path = QStringLiteral("/dev/zero");
    }
    QString password;
    QString error;
    const bool read = readPasswordFile(path, password, error);
    QCOMPARE(read, errorPart.isEmpty());
    QVERIFY2(error.contains(errorPart), qPrintable(error));
    QCOMPARE(password, read ? QStringLiteral("Tr1cky pass") : QString());
    QVERIFY(!error.contains(QLatin1String("Tr1cky")));
}

void TestPublish::brokerRefusalIsAnError_data()
{
    QTest::addColumn<QByteArray>("publishTo");
    QTest::addColumn<QByteArray>("subscribeTo");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("an event on a topic it may not publish to")
        << QByteArray("secret/event") << QByteArray() << "refused a message: Not authorized";
    QTest::newRow("a subscription it may not have")
        << QByteArray() << QByteArray("secret/#")
        << "refused the subscription to secret/#: Not authorized";
}

void TestPublish::brokerRefusalIsAnError()
{
    SKIP_WITHOUT_MOSQUITTO();
    QFETCH(QByteArray, publishTo);
    QFETCH(QByteArray, subscribeTo);
    QFETCH(QString, errorPart);
    MqttBroker broker;
    QVERIFY(broker.allowOnly({"open/#"}));
    QVERIFY(broker.start());
    MqttLink link;
    QVERIFY(startLink(link, broker, "open/status"));
    QTRY_COMPARE(link.state(), MqttLink::State::Connected);
    // What the broker takes is acknowledged, and no error.
    link.sendEvent("open/event", "fine");
    QTRY_VERIFY(link.acknowledged() >= 2);
    QCOMPARE(link.state(), MqttLink::State::Connected);
    QVERIFY(link.lastError().isEmpty());

    QSignalSpy changes(&link, &MqttLink::stateChanged);
    if (!publishTo.isEmpty())
        link.sendEvent(publishTo, "denied");
    if (!subscribeTo.isEmpty())
        link.subscribe(subscribeTo);
    QTRY_COMPARE(link.state(), MqttLink::State::Refused);
    QVERIFY2(link.lastError().contains(errorPart), qPrintable(link.lastError()));
    QVERIFY(link.lastError().startsWith(broker.url()));
    QCOMPARE(link.refusedMessages(), publishTo.isEmpty() ? 0 : 1);
    // Said once, however many follow.
    link.sendEvent("secret/more", "denied");
    link.sendEvent("open/event", "fine");
    QTRY_VERIFY(link.acknowledged() >= 3);
    QCOMPARE(changes.count(), 1);
}

// The companion publishing where the broker refuses it says so and fails, table and all.
void TestPublish::replayToARefusedPrefixFails()
{
    SKIP_WITHOUT_MOSQUITTO();
    MqttBroker broker;
    // The status topic is allowed, so that the connection stands and the reports are refused.
    QVERIFY(broker.allowOnly({"denied/m/status"}));
    QVERIFY(broker.start());
    const QString log = m_dir.filePath("refused.log");
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("10:00:01 0a 46 87 11 11 00 00 00 00 15 1e 00 00 \n");
    file.close();
    QProcess cli;
    cli.start(CliPath,
              {"replay", log, "--mqtt", broker.url(), "--mqtt-prefix", "denied", "--mqtt-id", "m",
               "--as-live"});
    QVERIFY(cli.waitForFinished(20000));
    const QByteArray errors = cli.readAllStandardError();
    QCOMPARE(cli.exitCode(), 1);
    QVERIFY2(errors.contains("refused a message: Not authorized"), errors.constData());
    QVERIFY2(errors.contains("messages refused in all"), errors.constData());
    // The table stands: it was read whole.
    QVERIFY(cli.readAllStandardOutput().contains(",Source,"));
}

void TestPublish::linkTriesEveryAddress_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("TLS, checked against the name") << true;
}

// localhost as a Debian hosts file has it: ::1 first, then 127.0.0.1, where alone the broker
// listens.
void TestPublish::linkTriesEveryAddress()
{
    SKIP_WITHOUT_MOSQUITTO();
    QFETCH(bool, tls);
    MqttBroker broker;
    if (tls)
        QVERIFY(broker.useTls());
    QVERIFY(broker.start());
    LinkOptions options;
    QString error;
    options.broker = *parseBrokerUrl(broker.url("localhost"), error);
    options.caFile = tls ? broker.caFile() : QString();
    options.clientId = uniqueClientId();
    options.addresses = {"::1", "127.0.0.1"};
    MqttLink link;
    QVERIFY2(link.start(options, error), qPrintable(error));
    QTRY_COMPARE(link.state(), MqttLink::State::Connected);
}

QTEST_GUILESS_MAIN(TestPublish)
#include "tst_publish.moc"
