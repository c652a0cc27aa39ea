/*
 * Checks that a network can be followed from an MQTT broker alone, without touching the serial
 * line of the monitor that publishes it. One test drives the real command line program against
 * simulated dongles; the others work in this process, where a model or a bare link publishes and a
 * SiteWatch reads back. Data runs from report bytes into a NetworkModel, through a publisher and
 * its link to the broker, and from there into the watched network's own model. The two models are
 * then compared as text rows. Delivery is asynchronous, so a check on the watcher's side first
 * waits for a sign that the message has arrived.
 */
#include "network/networkmodel.h"
#include "publish/brokerurl.h"
#include "publish/mqttlink.h"
#include "publish/networkpublisher.h"
#include "remote/sitewatch.h"
#include "support/mqttbroker.h"
#include "support/simprocess.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The literals are joined at compile time, so the build has to define KELVARO_BIN_DIR as a quoted
// string.
const QString CliPath = QStringLiteral(KELVARO_BIN_DIR "/kelvaro-cli");

// A data indication: LEN, CMD0, CMD1, address, four bytes, temperature, voltage, parent.
QByteArray reportPacket(int address, int parent = 0, int temperature = 0x15)
{
    // Addresses go low byte first: 0x0B07 under parent 0x0288 at 0x17 gives 0a4687 070b 00000000
    // 17 1e 8802. The leading 0a is the ten bytes that follow the two command bytes. Each value
    // has to fit its field, since %02x pads short numbers but does not cut long ones.
    return QByteArray::fromHex(QString::asprintf("0a4687%02x%02x00000000%02x1e%02x%02x",
                                                 address & 0xFF, address >> 8, temperature,
                                                 parent & 0xFF, parent >> 8)
                                   .toLatin1());
}

// Runs the companion to its end; its standard output, or a null array when it failed.
QByteArray runCli(const QStringList &args, QByteArray *errors = nullptr)
{
    QProcess cli;
    cli.start(CliPath, args);
    // False on a timeout as well as on a program that could not be started; errors is then left as
    // the caller had it.
    if (!cli.waitForFinished(30000))
        return QByteArray();
    // Read before the exit code is looked at, so a caller that expects a failure still gets its
    // message.
    const QByteArray printedErrors = cli.readAllStandardError();
    if (errors)
        *errors = printedErrors;
    if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        // A caller that asks for the errors expects them, so the log stays quiet for it.
        if (!errors)
            qWarning() << args << printedErrors;
        return QByteArray();
    }
    return cli.readAllStandardOutput();
}

// The rows of remote --sites by site id.
QHash<QString, QStringList> sitesListed(const QByteArray &csv)
{
    QHash<QString, QStringList> sites;
    const QList<QByteArray> lines = csv.trimmed().split('\n');
    // Row 0 is the header. The null array of a failed run splits into one empty line and gives an
    // empty hash, which lets callers poll until the sites turn up.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // A plain split with no quoting, so a comma inside a site name would shift the columns
        // after it. The tests read 1 as the name, 2 as online or offline and 4 as the profile.
        const QStringList fields = QString::fromUtf8(lines.at(i)).split(QLatin1Char(','));
        sites.insert(fields.first(), fields);
    }
    return sites;
}

// Every record as the views and exports see it, in table order.
QStringList tableRows(const NetworkModel &model)
{
    QStringList rows;
    // Comparing two such lists also compares the order of the records and their positions, not
    // just their values. Times are cut to whole seconds.
    for (const NodeRecord *record : model.table().records())
        rows << QStringLiteral("%1 parent=%2 depth=%3 type=%4 t=%5 v=%6 at=%7,%8 lost=%9 seen=%10")
                    .arg(record->shortAddress)
                    .arg(record->parentAddress)
                    .arg(record->depth)
                    .arg(record->nodeType)
                    .arg(record->temperature)
                    .arg(record->voltage)
                    .arg(record->posX)
                    .arg(record->posY)
                    .arg(record->lost)
                    .arg(record->lastSeen.toSecsSinceEpoch());
    return rows;
}

// A monitor in this process: a model fed by hand, published as a capture publishes it.
struct Site
{
    // The publisher holds pointers to the model and the link, so it is declared last and destroyed
    // first.
    NetworkModel model;
    MqttLink link;
    std::unique_ptr<NetworkPublisher> publisher;

    bool start(const MqttBroker &broker, const QString &id)
    {
        PublishOptions publishing;
        publishing.monitorId = id;
        publishing.siteName = QStringLiteral("Site ") + id;
        publishing.networkIdentity = QStringLiteral("serial:T-") + id;
        LinkOptions options;
        QString error;
        options.broker = *parseBrokerUrl(broker.url(), error);
        options.clientId = uniqueClientId();
        // Taken from the publish options once the id is set, so the link and the publisher agree
        // on the topic.
        options.statusTopic = publishing.statusTopic();
        if (!link.start(options, error))
            return false;
        publisher = std::make_unique<NetworkPublisher>(&model, &link, publishing);
        // Spins the event loop while waiting, which the link needs to connect. False after five
        // seconds.
        return QTest::qWaitFor([this] { return link.state() == MqttLink::State::Connected; }, 5000);
    }
};

// Starts the watcher and waits until it is connected; a start that fails returns at once without
// the wait.
bool watch(SiteWatch &watcher, const MqttBroker &broker)
{
    WatchOptions options;
    QString error;
    options.broker = *parseBrokerUrl(broker.url(), error);
    return watcher.start(options, error)
        && QTest::qWaitFor([&] { return watcher.state() == MqttLink::State::Connected; }, 5000);
}
} // namespace

// Each test starts a broker of its own, so nothing published by one test or data row can show up
// in the next.
class TestWatchSites : public QObject
{
    Q_OBJECT
private slots:
    void twoCapturesWatchedFromTheBroker();
    void openedSiteFollowsItsMonitor();
    void hostilePayloadsAreCountedAndChangeNothing_data();
    void hostilePayloadsAreCountedAndChangeNothing();
    void siteOfTheFirstSchemaShowsWhatItHas();
};

void TestWatchSites::twoCapturesWatchedFromTheBroker()
{
    SKIP_WITHOUT_MOSQUITTO();
    MqttBroker broker;
    QVERIFY(broker.start());
    QTemporaryDir dir;
    struct Capture
    {
        QString id;
        QStringList simArgs;
        QProcess sim;
        QProcess cli;
        QString log;
        QString farEnd;
    } captures[2];
    // Filled in place because QProcess cannot be copied.
    captures[0].id = QStringLiteral("north");
    captures[0].simArgs = QStringList {"--seed", "5", "--nodes", "7", "--interval", "200"};
    captures[1].id = QStringLiteral("south");
    captures[1].simArgs
        = QStringList {"--seed", "6", "--nodes", "5", "--interval", "200", "--profile", "65"};
    auto startCapture = [&](Capture &capture, int seconds) {
        // The simulator is started on the first call alone. A later call finds farEnd set and
        // attaches a new capture to the same simulated dongle.
        if (capture.farEnd.isEmpty() && !startSim(capture.sim, capture.simArgs, capture.farEnd))
            return false;
        capture.log = dir.filePath(capture.id + QStringLiteral(".log"));
        capture.cli.start(CliPath,
                          {"capture", capture.farEnd, "--seconds", QString::number(seconds),
                           "--log", capture.log, "--no-store", "--mqtt", broker.url(), "--mqtt-id",
                           capture.id, "--site-name",
                           QStringLiteral("The %1 barn").arg(capture.id)});
        return capture.cli.waitForStarted();
    };
    for (Capture &capture : captures)
        QVERIFY(startCapture(capture, 8));

    // A watcher that follows one site while both run.
    QProcess follower;
    QByteArray followed;
    connect(&follower, &QProcess::readyReadStandardOutput, this,
            [&] { followed += follower.readAllStandardOutput(); });
    // Both sites must be listed before the follower asks for north by name. Each try runs the
    // program afresh.
    QTRY_VERIFY_WITH_TIMEOUT(sitesListed(runCli({"remote", broker.url(), "--sites"})).size() == 2,
                             10000);
    follower.start(CliPath, {"remote", broker.url(), "--site", "north", "--follow"});
    QVERIFY(follower.waitForStarted());
    // One listing serves all the checks below, so they describe the same moment.
    const QHash<QString, QStringList> running
        = sitesListed(runCli({"remote", broker.url(), "--sites"}));
    QCOMPARE(running.value("north").value(1), QStringLiteral("The north barn"));
    QCOMPARE(running.value("north").value(2), QStringLiteral("online"));
    QCOMPARE(running.value("south").value(2), QStringLiteral("online"));
    // South was simulated with --profile 65; the number has come through the capture and the
    // broker.
    QCOMPARE(running.value("south").value(4), QStringLiteral("65"));
    QVERIFY(running.value("south").value(3).startsWith(QLatin1String("port:")));

    for (Capture &capture : captures) {
        // The captures end by themselves after their eight seconds, and the checks below need them
        // finished: the logs complete and both sites offline.
        QVERIFY(capture.cli.waitForFinished(20000));
        QCOMPARE(capture.cli.exitCode(), 0);
    }
    // Each network, built from the broker alone, is the one its site's log replays to.
    const QHash<QString, QStringList> ended
        = sitesListed(runCli({"remote", broker.url(), "--sites"}));
    for (const Capture &capture : captures) {
        QCOMPARE(ended.value(capture.id).value(2), QStringLiteral("offline"));
        const QByteArray replayed = runCli({"replay", capture.log});
        // Guards the next comparison: runCli returns a null array on failure, and two failed runs
        // would compare equal.
        QVERIFY(replayed.count('\n') > 3);
        QCOMPARE(runCli({"remote", broker.url(), "--site", capture.id}), replayed);
        QCOMPARE(runCli({"remote", broker.url(), "--site", capture.id, "--format", "dot"}),
                 runCli({"replay", capture.log, "--format", "dot"}));
    }
    // The follower saw reports as they came, and the site go.
    QTRY_VERIFY_WITH_TIMEOUT(followed.contains("site offline"), 10000);
    QVERIFY(followed.contains("report 0x"));
    follower.terminate();
    QVERIFY(follower.waitForFinished(5000));
    // The follower is expected to take the terminate request as a normal end, with exit code 0.
    QCOMPARE(follower.exitCode(), 0);

    // A site that comes back is online again.
    QVERIFY(startCapture(captures[0], 2));
    // North was offline in the listing above, so online can come from nothing but the new capture.
    QTRY_COMPARE_WITH_TIMEOUT(
        sitesListed(runCli({"remote", broker.url(), "--sites"})).value("north").value(2),
        QStringLiteral("online"), 10000);
    QVERIFY(captures[0].cli.waitForFinished(20000));
    for (Capture &capture : captures) {
        // The simulators are not given an end time, so they are stopped here.
        capture.sim.kill();
        capture.sim.waitForFinished();
    }

    QByteArray errors;
    // Null stands for a non-zero exit; the message has been stored in errors all the same.
    QVERIFY(runCli({"remote", broker.url(), "--site", "west"}, &errors).isNull());
    QVERIFY2(errors.contains("no site west publishes under kelvaro"), errors.constData());
}

void TestWatchSites::openedSiteFollowsItsMonitor()
{
    SKIP_WITHOUT_MOSQUITTO();
    MqttBroker broker;
    QVERIFY(broker.start());
    Site site;
    QVERIFY(site.start(broker, QStringLiteral("east")));
    ManualClock clock;
    site.model.setClock(&clock);
    site.model.setProfile(64);
    // A minute back, so the later reports at 5 and 9 seconds after it still lie in the past.
    const QDateTime stamp = QDateTime::currentDateTime().addSecs(-60);
    // A router with two children, and a leaf of the sink.
    for (const auto &[address, parent] :
         {std::pair {0x0143, 0}, {0x0A01, 0x0143}, {0x0B07, 0x0143}, {0x0288, 0}})
        site.model.applyReport(reportPacket(address, parent), stamp);
    // As a capture does once it is publishing.
    site.publisher->publishAll();

    SiteWatch watcher;
    QVERIFY(watch(watcher, broker));
    // Five nodes: the four that reported and the sink.
    QTRY_VERIFY(watcher.directory().site("east")
                && watcher.directory().site("east")->nodes.size() == 5);
    RemoteNetwork *network = watcher.open(QStringLiteral("east"));
    QCOMPARE(network->name(), QStringLiteral("Site east"));
    QCOMPARE(network->model().profile().code, 64);
    QCOMPARE(tableRows(network->model()), tableRows(site.model));
    // Just the part before the first space is compared; the notes may add more after it.
    QCOMPARE(network->notes().networkIdentity().section(QLatin1Char(' '), 0, 0),
             QStringLiteral("serial:T-east"));

    // A node moves, one is lost, the router goes silent and stands for its children: the
    // watched network follows what the site decides, and never sweeps by itself.
    site.model.applyReport(reportPacket(0x0B07, 0x0288, 0x17), stamp.addSecs(5));
    QTRY_COMPARE(tableRows(network->model()), tableRows(site.model));
    site.model.setKeepSilentNodes(true);
    // The clock moves before the two reports, so 0x0B07 and 0x0288 count as just heard. The sweep
    // with its limit of 3000 then finds 0x0143 and 0x0A01 silent for 5000. With the reports first,
    // all four would be too old.
    clock.advance(5000);
    site.model.applyReport(reportPacket(0x0B07, 0x0288, 0x18), stamp.addSecs(9));
    site.model.applyReport(reportPacket(0x0288, 0), stamp.addSecs(9));
    site.model.sweepOnce(3000);
    // Silent nodes are being kept, so the record is still there to carry the lost flag, which
    // tableRows includes.
    QVERIFY(site.model.node(0x0A01)->lost);
    QTRY_COMPARE(tableRows(network->model()), tableRows(site.model));
    site.model.setKeepSilentNodes(false);
    // Keeping is switched off first; this then takes the lost records out of the table, and the
    // watcher has to drop them too.
    site.model.clearLostNodes();
    QVERIFY(!site.model.node(0x0A01));
    QTRY_COMPARE(tableRows(network->model()), tableRows(site.model));

    // The site's alerts reach the watcher as they were raised.
    QSignalSpy alerts(network, &RemoteNetwork::alertReceived);
    Alert raised;
    raised.at = QDateTime::currentDateTime();
    raised.rule = AlertRule::LowVoltage;
    raised.address = 0x0B07;
    raised.nodeName = QStringLiteral("Kiln");
    raised.text = QStringLiteral("Kiln is at 2.1 V");
    site.publisher->publishAlert(raised);
    // The spy was set up before publishing, so the alert cannot slip past it.
    QTRY_COMPARE(alerts.size(), 1);
    const Alert got = alerts.first().first().value<Alert>();
    QCOMPARE(got.rule, AlertRule::LowVoltage);
    QCOMPARE(got.address, 0x0B07);
    QCOMPARE(got.text, raised.text);
    QCOMPARE(got.at.toSecsSinceEpoch(), raised.at.toSecsSinceEpoch());
    // It was raised while the watcher was listening, so it must not be marked as a replay.
    QVERIFY(!got.replayed);

    QSignalSpy link(network, &RemoteNetwork::linkChanged);
    site.link.stop();
    // The optional must hold false; an empty one, with no status known, would not match.
    QTRY_COMPARE(network->online(), std::optional<bool>(false));
    QVERIFY2(network->linkText().startsWith(QLatin1String("offline;")),
             qPrintable(network->linkText()));
    // The clock is declared after the site and is destroyed before it, so the model must let go of
    // the pointer here.
    site.model.setClock(nullptr);
}

void TestWatchSites::hostilePayloadsAreCountedAndChangeNothing_data()
{
    QTest::addColumn<QByteArray>("leaf");
    QTest::addColumn<QByteArray>("payload");
    // Leading spaces are legal JSON, so these 20002 bytes would parse; the size is what has to get
    // them refused.
    QTest::newRow("oversized state")
        << QByteArray("node/0x0143/state") << QByteArray(20000, ' ') + "{}";
    QTest::newRow("malformed JSON")
        << QByteArray("node/0x0143/state") << QByteArray("{\"address\":\"0x0143\",");
    // Well formed, but depth is text where a number belongs.
    QTest::newRow("wrong type")
        << QByteArray("node/0x0143/state")
        << QByteArray("{\"address\":\"0x0143\",\"type\":\"router\",\"depth\":\"deep\"}");
    // The topic names 0x0143 and the payload 0x0288; taking it would write one node's state over
    // another's.
    QTest::newRow("another node's state")
        << QByteArray("node/0x0143/state")
        << QByteArray("{\"address\":\"0x0288\",\"type\":\"source\",\"depth\":1}");
    // Twenty characters, the right count for ten bytes, so the zz is what makes the report
    // unreadable.
    QTest::newRow("report that is not hex")
        << QByteArray("node/0x0143/state")
        << QByteArray("{\"address\":\"0x0143\",\"type\":\"router\",\"depth\":1,"
                      "\"report\":\"zz0143000000001e0000\"}");
    QTest::newRow("unknown schema")
        << QByteArray("info") << QByteArray("{\"schema\":99,\"site\":\"x\"}");
    QTest::newRow("status neither") << QByteArray("status") << QByteArray("maybe");
    QTest::newRow("alert without text")
        << QByteArray("event") << QByteArray("{\"event\":\"alert\",\"rule\":\"node-silent\"}");
}

void TestWatchSites::hostilePayloadsAreCountedAndChangeNothing()
{
    SKIP_WITHOUT_MOSQUITTO();
    QFETCH(QByteArray, leaf);
    QFETCH(QByteArray, payload);
    MqttBroker broker;
    QVERIFY(broker.start());
    Site site;
    QVERIFY(site.start(broker, QStringLiteral("east")));
    site.model.setProfile(64);
    site.model.applyReport(reportPacket(0x0143, 0), QDateTime::currentDateTime());
    site.publisher->publishAll();
    SiteWatch watcher;
    QVERIFY(watch(watcher, broker));
    // Two nodes: the sink and 0x0143, the target of the bad node states.
    QTRY_VERIFY(watcher.directory().site("east")
                && watcher.directory().site("east")->nodes.size() == 2);
    RemoteNetwork *network = watcher.open(QStringLiteral("east"));
    const QStringList before = tableRows(network->model());

    // A second client on the same broker, publishing under the topics of the site called east.
    MqttLink hostile;
    LinkOptions options;
    QString error;
    options.broker = *parseBrokerUrl(broker.url(), error);
    options.clientId = uniqueClientId();
    QVERIFY(hostile.start(options, error));
    hostile.sendEvent("kelvaro/east/" + leaf, payload);
    // Also the point of synchronisation: the payload has been handled once the count is 1. Without
    // this wait the comparison with the earlier rows could pass before anything had arrived.
    QTRY_COMPARE(network->refused(), 1);
    QVERIFY2(network->linkText().contains(QLatin1String("1 payload")),
             qPrintable(network->linkText()));
    QVERIFY(!network->lastRefusal().isEmpty());
    QCOMPARE(tableRows(network->model()), before);
    QCOMPARE(network->name(), QStringLiteral("Site east"));
    hostile.stop();
}

void TestWatchSites::siteOfTheFirstSchemaShowsWhatItHas()
{
    SKIP_WITHOUT_MOSQUITTO();
    MqttBroker broker;
    QVERIFY(broker.start());
    // An older monitor: status and node states, no info, no report bytes, no order.
    MqttLink old;
    LinkOptions options;
    QString error;
    options.broker = *parseBrokerUrl(broker.url(), error);
    options.clientId = uniqueClientId();
    options.statusTopic = "kelvaro/attic/status";
    // No wait for the connection follows, unlike in Site::start, so the test counts on the link to
    // deliver what it is handed right after the start.
    QVERIFY(old.start(options, error));
    old.setRetained("kelvaro/attic/node/0x0000/state",
                    R"({"address":"0x0000","type":"sink","parent":"0x0000","depth":0})");
    old.setRetained("kelvaro/attic/node/0x0143/state",
                    R"({"address":"0x0143","type":"router","parent":"0x0000","depth":1,)"
                    R"("temperature":21,"lastReport":"2026-12-18T09:00:00+01:00"})");
    old.setRetained("kelvaro/attic/node/0x0A01/state",
                    R"({"address":"0x0A01","type":"source","parent":"0x0143","depth":2,)"
                    R"("temperature":19,"lastReport":"2026-12-18T09:00:05+01:00"})");
    SiteWatch watcher;
    QVERIFY(watch(watcher, broker));
    QTRY_VERIFY(watcher.directory().site("attic")
                && watcher.directory().site("attic")->nodes.size() == 3);
    // This confirms the premise of the checks below: the site is known from its nodes, with no
    // info at all.
    QVERIFY(!watcher.directory().site("attic")->info);
    RemoteNetwork *network = watcher.open(QStringLiteral("attic"));
    // With no info to give a site name, the id from the topic is shown.
    QCOMPARE(network->name(), QStringLiteral("attic"));
    QCOMPARE(network->model().nodeCount(), 3);
    const NodeRecord *leaf = network->model().node(0x0A01);
    QVERIFY(leaf);
    QCOMPARE(leaf->parentAddress, 0x0143);
    // There are no report bytes to decode, so temperature and time must come from the JSON fields
    // themselves.
    QCOMPARE(leaf->temperature, quint8(19));
    // QDateTime compares moments, so the watcher may hold the time in another zone than +01:00.
    QCOMPARE(leaf->lastSeen, QDateTime::fromString("2026-12-18T09:00:05+01:00", Qt::ISODate));
    // Missing info, report and order are accepted as they are, not counted as refusals.
    QCOMPARE(network->refused(), 0);
    old.stop();
}

// Runs on a QCoreApplication, which gives the event loop the links and processes need without a
// display. The moc file is included below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestWatchSites)
#include "tst_watchsites.moc"
