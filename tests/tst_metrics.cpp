/*
 * Follows node metrics from a snapshot to an HTTP answer and checks each stage on the way.
 * Snapshots are either written by hand or taken from a model fed with reports; metricsText turns
 * them into text, which the helpers here parse back into samples so that the tests compare values
 * and labels instead of raw strings. The same text must also satisfy the external promtool
 * program, so the run stops early where that program is missing. The server tests put a listener
 * and its client in one thread and rely on a nested event loop to serve both. The remaining tests
 * pin down the accepted forms of a listen address, the reasons given for a refused one, and how
 * settings are stored and announced.
 */
#include "fixtures/tablefixture.h"
#include "metrics/metricstext.h"
#include "metricsserver/listenaddress.h"
#include "metricsserver/metricsserver.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"
#include "protocol/address.h"
#include "protocol/messages.h"
#include "protocol/treeaddress.h"
#include "settings/monitorsettings.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

// Lets QTest::addColumn and QFETCH carry a snapshot as table data. The macro has to stand at
// global scope, ahead of the first use of the type in a test table.
Q_DECLARE_METATYPE(MetricsSnapshot)

namespace {

// One sample line of an exposition, its label values unescaped.
struct Sample
{
    // The bare family name, without braces or labels.
    QString name;
    // Keyed by label name, so a label given twice in one line would keep only its last value.
    QMap<QString, QString> labels;
    // Kept as text, so that a test can tell "3.3" from "3.30"; a test that wants a number converts
    // it itself.
    QString value;
};

// Reads the sample lines of an exposition as a scraper does; comment lines are passed over. A
// line it cannot read is named in error.
QList<Sample> parseExposition(const QByteArray &text, QString &error)
{
    // On a bad line the samples read so far are returned and error holds that line. On success
    // error is left as the caller passed it, so it has to start out empty for the check afterwards
    // to mean anything.
    QList<Sample> samples;
    const QString all = QString::fromUtf8(text);
    // Splitting on line feeds before unescaping works because a line feed inside a label value is
    // written as a backslash and an n, never as a raw break.
    for (const QString &line : all.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        Sample sample;
        qsizetype at = line.indexOf(QLatin1Char('{'));
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        // A sample without labels has no brace at all, or has its first space ahead of any brace.
        // For "up 1" the space is at 2, giving the name "up" and the value "1".
        if (at < 0 || (space >= 0 && space < at)) {
            sample.name = line.left(space);
            sample.value = line.mid(space + 1);
            samples.append(sample);
            continue;
        }
        // The increment comes after the name is cut: for a{x="1",y="2"} 5 the name is "a" and at
        // moves from 1 to 2, onto the x.
        sample.name = line.left(at++);
        while (at < line.size() && line.at(at) != QLatin1Char('}')) {
            const qsizetype equals = line.indexOf(QLatin1String("=\""), at);
            if (equals < 0) {
                error = line;
                return samples;
            }
            const QString name = line.mid(at, equals - at);
            QString value;
            // Steps over the equals sign and the opening quote, to the first character of the
            // value.
            at = equals + 2;
            while (at < line.size() && line.at(at) != QLatin1Char('"')) {
                QChar c = line.at(at++);
                // A backslash takes the next character with it, so an escaped quote does not end
                // the value. An escaped n becomes a line feed; anything else stands for itself,
                // which covers the quote and the backslash.
                if (c == QLatin1Char('\\') && at < line.size()) {
                    const QChar escaped = line.at(at++);
                    c = escaped == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : escaped;
                }
                value += c;
            }
            sample.labels.insert(name, value);
            // Here at is on the closing quote. With a comma behind it both are skipped and the
            // next label begins; otherwise only the quote is, which leaves at on the closing brace
            // and ends the loop.
            at += line.mid(at, 2) == QLatin1String("\",") ? 2 : 1;
        }
        // Also catches a value whose quote never closes: at has then run past the end of the line,
        // mid gives an empty string, and the line is reported.
        if (line.mid(at, 2) != QLatin1String("} ")) {
            error = line;
            return samples;
        }
        sample.value = line.mid(at + 2);
        samples.append(sample);
    }
    return samples;
}

// Keeps the order of the text, which the name check in exposition() depends on. A missing series
// gives an empty list, and callers then use value(0), which yields an empty sample, so the
// comparison fails with a message instead of reading out of range.
QList<Sample> named(const QList<Sample> &samples, const QString &name)
{
    QList<Sample> found;
    for (const Sample &sample : samples) {
        if (sample.name == name)
            found.append(sample);
    }
    return found;
}

// A node series as address -> value.
QMap<QString, QString> byAddress(const QList<Sample> &samples, const QString &name)
{
    // One entry per address: a second sample for the same address would replace the first, so the
    // size counts distinct nodes, not lines.
    QMap<QString, QString> values;
    for (const Sample &sample : named(samples, name))
        values.insert(sample.labels.value(QStringLiteral("address")), sample.value);
    return values;
}

// Looks the program up on PATH and gives an empty string when it is not there; initTestCase()
// turns that into a failure before any text is checked.
QString promtool()
{
    return QStandardPaths::findExecutable(QStringLiteral("promtool"));
}

// What promtool says of the text: empty when it finds neither a parse error nor a lint problem.
QString promtoolComplaint(const QByteArray &text)
{
    QProcess check;
    check.start(promtool(), {"check", "metrics"});
    if (!check.waitForStarted(5000))
        return QStringLiteral("promtool did not start");
    check.write(text);
    // promtool reads its standard input to the end, so without closing the channel it would go on
    // waiting and the call would run into the 20 second limit.
    check.closeWriteChannel();
    if (!check.waitForFinished(20000))
        return QStringLiteral("promtool did not finish");
    const QString said
        = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    // A crash or a non-zero exit is a complaint even if nothing was printed. With exit code 0,
    // whatever was printed on either channel is still returned below, and any such text fails the
    // test.
    if (check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
        return QStringLiteral("exit %1: %2").arg(check.exitCode()).arg(said);
    return said.trimmed();
}

struct HttpAnswer
{
    // Stays 0 when no HTTP status came back, for example after a timeout or a refused connection,
    // so it cannot be mistaken for an expected status.
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

HttpAnswer httpRequest(const QByteArray &method, const QUrl &url)
{
    QNetworkAccessManager manager;
    // A proxy from the environment must not stand between the test and loopback.
    manager.setProxy(QNetworkProxy::NoProxy);
    // The method is passed as bytes, so one helper serves both the GET and the POST rows.
    QNetworkReply *reply = manager.sendCustomRequest(QNetworkRequest(url), method);
    // The nested loop does more than wait for the reply: the server under test lives in this same
    // thread and can only accept and answer while events are being processed.
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    // Ends the wait after 10 seconds if the reply never finishes. As wait is the context object, a
    // timer still pending when this function returns does nothing.
    QTimer::singleShot(10000, &wait, &QEventLoop::quit);
    wait.exec();
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->rawHeader("Content-Type");
    answer.body = reply->readAll();
    delete reply;
    return answer;
}

// Three nodes that differ in what they lack: the sink has no parent and no readings, the router
// neither readings nor a report time, and the sensor has everything. The tables and exposition()
// count on this, for instance on exactly one temperature sample.
MetricsSnapshot liveSnapshot()
{
    MetricsSnapshot snapshot;
    snapshot.site = QStringLiteral("north");
    snapshot.live = true;
    // In order: packets, damaged frames, packets missing from the log, dropped MQTT events and
    // store write errors. The last two are optional, and the 0 here is a real count that must
    // appear in the text.
    snapshot.counters = {120, 3, 7, 2, 0};
    NodeSample sink;
    sink.type = QStringLiteral("Sink");
    // The half second shows that fractions survive: it is expected in the text as 1765879200.500,
    // with three decimals.
    sink.lastReport = 1765879200.5;
    NodeSample router;
    router.address = 0x0001;
    router.type = QStringLiteral("Placeholder");
    router.parent = 0x0000;
    router.depth = 1;
    NodeSample sensor;
    sensor.address = 0x1A2B;
    sensor.name = QStringLiteral("Loft");
    sensor.type = QStringLiteral("Source");
    sensor.parent = 0x0001;
    sensor.depth = 2;
    sensor.lost = true;
    sensor.celsius = -4;
    sensor.volts = 3.3;
    sensor.lastReport = 1765879190.25;
    // The order matters: the row with odd characters renames the node at index 2, the sensor, and
    // exposition() matches names by position.
    snapshot.nodes = {sink, router, sensor};
    return snapshot;
}

} // namespace

// The Prometheus endpoint: its text checked by promtool and read back, the snapshot of a model,
// the listen address, the server over loopback HTTP, and its settings group.
class TestMetrics : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase first and then the other slots in the order declared. A slot
    // ending in _data fills the table for the test of the same name, which then runs once per row.
    void initTestCase();
    void exposition_data();
    void exposition();
    void snapshotFollowsTheModel();
    void listenAddress_data();
    void listenAddress();
    void serverAnswersOverHttp_data();
    void serverAnswersOverHttp();
    void refusedListenSaysWhy();
    void settingsKeepTheirKeys();
};

void TestMetrics::initTestCase()
{
    // A failure in initTestCase keeps the other tests from running, so a missing tool gives one
    // clear message instead of one failure per row.
    if (promtool().isEmpty())
        QFAIL("promtool is not on PATH: install the Debian package prometheus (scripts/setup.sh "
              "lists it)");
}

void TestMetrics::exposition_data()
{
    QTest::addColumn<MetricsSnapshot>("snapshot");
    // Lines that must stand in the text as written, and families that must not appear at all.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("absent");

    MetricsSnapshot idle;
    idle.site = QStringLiteral("north");
    // An empty optional must leave its family out altogether, while the plain 0 for damaged frames
    // must still be written. The row below checks both sides of that difference.
    idle.counters = {12, 0, 4, std::nullopt, std::nullopt};
    QTest::newRow("no live capture, neither publishing nor a store")
        << idle
        << QStringList {"kelvaro_capture_live{site=\"north\"} 0",
                        "kelvaro_packets_total{site=\"north\"} 12",
                        "kelvaro_damaged_frames_total{site=\"north\"} 0",
                        "kelvaro_log_gap_packets_total{site=\"north\"} 4"}
        << QStringList {"kelvaro_nodes", "kelvaro_mqtt_dropped_events_total",
                        "kelvaro_store_write_errors_total", "kelvaro_node_info",
                        "kelvaro_node_depth"};

    QTest::newRow("live, publishing and a store, nodes of every kind")
        << liveSnapshot()
        << QStringList {"kelvaro_capture_live{site=\"north\"} 1",
                        "kelvaro_nodes{site=\"north\"} 3",
                        "kelvaro_mqtt_dropped_events_total{site=\"north\"} 2",
                        "kelvaro_store_write_errors_total{site=\"north\"} 0",
                        "kelvaro_node_info{site=\"north\",address=\"0x0000\",name=\"\",type="
                        "\"Sink\","
                        "parent=\"\"} 1",
                        "kelvaro_node_info{site=\"north\",address=\"0x1A2B\",name=\"Loft\",type="
                        "\"Source\","
                        "parent=\"0x0001\"} 1",
                        "kelvaro_node_temperature_celsius{site=\"north\",address=\"0x1A2B\"} -4",
                        "kelvaro_node_supply_voltage_volts{site=\"north\",address=\"0x1A2B\"} 3.3",
                        "kelvaro_node_last_report_timestamp_seconds{site=\"north\",address="
                        "\"0x0000\"} "
                        "1765879200.500",
                        "kelvaro_node_depth{site=\"north\",address=\"0x1A2B\"} 2",
                        "kelvaro_node_lost{site=\"north\",address=\"0x1A2B\"} 1",
                        "kelvaro_node_lost{site=\"north\",address=\"0x0001\"} 0"}
        << QStringList {};

    // Only the site and the sensor's name change. A quote must come out as backslash and quote, a
    // backslash doubled, and the line feed as backslash and n, so that the sample stays on one
    // line.
    MetricsSnapshot odd = liveSnapshot();
    odd.site = QStringLiteral("Hall \"B\" \\ 2");
    odd.nodes[2].name = QStringLiteral("Shed \"north\"\nback\\door");
    QTest::newRow("quotes, backslashes and a line feed in a site and a name")
        << odd
        << QStringList {"kelvaro_node_info{site=\"Hall \\\"B\\\" \\\\ 2\",address=\"0x1A2B\","
                        "name=\"Shed \\\"north\\\"\\nback\\\\door\",type=\"Source\","
                        "parent=\"0x0001\"} 1"}
        << QStringList {};
}

void TestMetrics::exposition()
{
    QFETCH(MetricsSnapshot, snapshot);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, absent);

    // Three checks of the same text follow, each catching what the others miss: promtool judges
    // the format, the line lists the exact spelling, and the parsed samples the values after
    // unescaping.
    const QByteArray text = metricsText(snapshot);
    const QString complaint = promtoolComplaint(text);
    QVERIFY2(complaint.isEmpty(), qPrintable(complaint + QLatin1Char('\n') + text));

    const QStringList written = QString::fromUtf8(text).split(QLatin1Char('\n'));
    // Compares whole lines, so an expected value of 3 is not satisfied by a line that ends in 30.
    for (const QString &line : lines)
        QVERIFY2(written.contains(line), qPrintable(line));
    for (const QString &family : absent) {
        for (const QString &line : written) {
            // The brace or space after the name keeps a longer name with the same beginning from
            // matching. The HELP and TYPE lines count too: an absent family may not even be
            // announced.
            const bool ofFamily = line.startsWith(family + QLatin1Char('{'))
                || line.startsWith(family + QLatin1Char(' '))
                || line.startsWith(QStringLiteral("# HELP %1 ").arg(family))
                || line.startsWith(QStringLiteral("# TYPE %1 ").arg(family));
            QVERIFY2(!ofFamily, qPrintable(line));
        }
    }

    // Read back as a scraper reads it: every label as it was given, one sample a node a series.
    QString error;
    const QList<Sample> samples = parseExposition(text, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const Sample &sample : samples)
        QCOMPARE(sample.labels.value(QStringLiteral("site")), snapshot.site);
    const QList<Sample> info = named(samples, QStringLiteral("kelvaro_node_info"));
    QCOMPARE(info.size(), snapshot.nodes.size());
    // Relies on the info samples standing in the same order as the nodes of the snapshot.
    for (qsizetype i = 0; i < info.size(); ++i)
        QCOMPARE(info.at(i).labels.value(QStringLiteral("name")), snapshot.nodes.at(i).name);
    // A node without a reading has no sample in that series.
    QCOMPARE(byAddress(samples, QStringLiteral("kelvaro_node_temperature_celsius")).size(),
             snapshot.live ? 1 : 0);
}

void TestMetrics::snapshotFollowsTheModel()
{
    using namespace Protocol;
    // Declared ahead of the model and so destroyed after it, which keeps the pointer handed to
    // setClock valid for as long as the model exists.
    ManualClock clock;
    NetworkModel model;
    model.setClock(&clock);
    model.setKeepSilentNodes(true);
    // Yorba: tree addresses, voltages reported.
    model.setProfile(57);
    NetworkNotes notes(&model);
    // Builds a small tree: a router below address 0, the sensor below that router and hence at
    // depth 2, and two end devices directly below address 0.
    const quint16 router = routerChildAddress(0, 0, 1);
    const quint16 sensor = endDeviceChildAddress(router, 1, 1);
    const quint16 quiet = endDeviceChildAddress(0, 0, 1);
    const quint16 silent = endDeviceChildAddress(0, 0, 2);
    const QDateTime stamp(TableFixture::day(), QTime(10, 0, 5));

    // Two times are at work. The stamp passed along becomes the report time in the metrics, while
    // the manual clock decides who counts as silent. This report comes before the clock moves on
    // by 30000, the other two after it.
    model.applyReport(TableFixture::dataIndication(silent, 19, 30), stamp.addSecs(-30));
    clock.advance(30000);
    // The sensor's router is never heard: it stands as a placeholder.
    model.applyReport(TableFixture::dataIndication(sensor, 21, 33), stamp);
    // This node sends no temperature. The checks below expect it in neither the temperature nor
    // the voltage series, although its report carries 30 as the last value.
    model.applyReport(TableFixture::dataIndication(quiet, NoReading, 30), stamp);
    // Kept, the silent node turns lost; the sweep removes nothing.
    QVERIFY(!model.sweepOnce(20000));
    QVERIFY(model.node(silent) && model.node(silent)->lost);
    QCOMPARE(model.node(router)->nodeType, int(Placeholder));
    // Quotes and a backslash make the name pass through escaping and parsing, so the comparison
    // with notes.name() further down covers the whole round trip.
    notes.rename(sensor, QStringLiteral("Cellar \"cold\" \\ shelf"));

    // Publishing is off (no value) and a store is present with 5 errors, so one optional family
    // must be missing and the other present.
    const MonitorCounters counters {40, 2, 0, std::nullopt, 5};
    QString error;
    const QList<Sample> live = parseExposition(
        metricsText(takeSnapshot(model, notes, QStringLiteral("site-1"), true, counters)), error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString address = addressText(sensor);
    QCOMPARE(named(live, QStringLiteral("kelvaro_nodes")).value(0).value,
             QString::number(model.nodeCount()));
    const QList<Sample> info = named(live, QStringLiteral("kelvaro_node_info"));
    QCOMPARE(info.size(), model.nodeCount());
    QCOMPARE(byAddress(live, QStringLiteral("kelvaro_node_temperature_celsius")),
             (QMap<QString, QString> {{address, QStringLiteral("21")},
                                      {addressText(silent), QStringLiteral("19")}}));
    // The reports carry tenths of a volt: 33 is shown as 3.3 and 30 as 3, without a trailing zero.
    QCOMPARE(byAddress(live, QStringLiteral("kelvaro_node_supply_voltage_volts")),
             (QMap<QString, QString> {{address, QStringLiteral("3.3")},
                                      {addressText(silent), QStringLiteral("3")}}));
    QCOMPARE(byAddress(live, QStringLiteral("kelvaro_node_lost")).value(addressText(silent)),
             QStringLiteral("1"));
    QCOMPARE(byAddress(live, QStringLiteral("kelvaro_node_lost")).value(address),
             QStringLiteral("0"));
    QCOMPARE(byAddress(live, QStringLiteral("kelvaro_node_depth")).value(address),
             QStringLiteral("2"));
    // Compared as a number, since the text may carry decimals that the whole-second stamp does not
    // have.
    QCOMPARE(byAddress(live, QStringLiteral("kelvaro_node_last_report_timestamp_seconds"))
                 .value(address)
                 .toDouble(),
             double(stamp.toSecsSinceEpoch()));
    // The placeholder was never heard: no report time either.
    QVERIFY(!byAddress(live, QStringLiteral("kelvaro_node_last_report_timestamp_seconds"))
                 .contains(addressText(router)));
    for (const Sample &node : info) {
        if (node.labels.value(QStringLiteral("address")) != address)
            continue;
        QCOMPARE(node.labels.value(QStringLiteral("name")), notes.name(sensor));
        QCOMPARE(node.labels.value(QStringLiteral("type")), QStringLiteral("Source"));
        QCOMPARE(node.labels.value(QStringLiteral("parent")), addressText(router));
    }
    QCOMPARE(named(live, QStringLiteral("kelvaro_store_write_errors_total")).value(0).value,
             QStringLiteral("5"));
    QVERIFY(named(live, QStringLiteral("kelvaro_mqtt_dropped_events_total")).isEmpty());

    // No live capture: the same model shows no node at all, the counters stay.
    const QList<Sample> idle = parseExposition(
        metricsText(takeSnapshot(model, notes, QStringLiteral("site-1"), false, counters)), error);
    QCOMPARE(named(idle, QStringLiteral("kelvaro_capture_live")).value(0).value,
             QStringLiteral("0"));
    QCOMPARE(named(idle, QStringLiteral("kelvaro_packets_total")).value(0).value,
             QStringLiteral("40"));
    // An address label marks a sample as belonging to a node, so this one test rules out every
    // node series. The node count has no such label and is excluded by name.
    for (const Sample &sample : idle)
        QVERIFY2(!sample.labels.contains(QStringLiteral("address"))
                     && sample.name != "kelvaro_nodes",
                 qPrintable(sample.name));
    model.setClock(nullptr);
}

void TestMetrics::listenAddress_data()
{
    QTest::addColumn<QString>("text");
    // The address as text() gives it, or the reason it is none.
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("expected");

    // The valid rows expect the normalised form: a missing address and "localhost" both become
    // 127.0.0.1.
    QTest::newRow("a port alone is loopback") << "9447" << true << "127.0.0.1:9447";
    QTest::newRow("port 0, for the system to choose") << "0" << true << "127.0.0.1:0";
    QTest::newRow("every IPv4 address") << "0.0.0.0:9100" << true << "0.0.0.0:9100";
    QTest::newRow("localhost") << "localhost:65535" << true << "127.0.0.1:65535";
    QTest::newRow("IPv6 in brackets") << "[::1]:9447" << true << "[::1]:9447";
    QTest::newRow("nothing") << "" << false << "no port given";
    QTest::newRow("port past 65535") << "65536" << false << "\"65536\" is not a port (0 to 65535)";
    // Ports have to be digits only; an ordinary number conversion would accept the plus sign.
    QTest::newRow("signed port") << "+80" << false << "\"+80\" is not a port (0 to 65535)";
    QTest::newRow("port with letters") << "80a" << false << "\"80a\" is not a port (0 to 65535)";
    QTest::newRow("colon without its port")
        << "[::1]:" << false << "\"\" is not a port (0 to 65535)";
    // Names other than localhost are refused rather than looked up.
    QTest::newRow("a host name") << "example.org:9100" << false
                                 << "\"example.org\" is not an IP address (nor localhost)";
    QTest::newRow("an IPv4 address out of range")
        << "300.1.1.1:80" << false << "\"300.1.1.1\" is not an IP address (nor localhost)";
    QTest::newRow("colon without an address")
        << ":9100" << false << "no address before the colon in \":9100\"";
    // Without brackets the text is ambiguous, since ::1:9447 is itself a well-formed IPv6 address.
    // The message therefore shows the bracketed form.
    QTest::newRow("IPv6 without brackets")
        << "::1:9447" << false << "an IPv6 address goes in brackets: [::1]:9447";
    QTest::newRow("brackets without a port") << "[::1]" << false << "\"[::1]\" is not [ADDR]:PORT";
    QTest::newRow("IPv4 in brackets")
        << "[127.0.0.1]:80" << false << "\"127.0.0.1\" is not an IPv6 address";
}

void TestMetrics::listenAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, expected);
    // The result converts to true only for a usable address. The table's last column then holds
    // either its text or the error, so each refused row also pins its exact message.
    const ListenAddress::Parsed parsed = ListenAddress::parse(text);
    QCOMPARE(bool(parsed), valid);
    QCOMPARE(valid ? parsed.address.text() : parsed.error, expected);
}

void TestMetrics::serverAnswersOverHttp_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");

    QTest::newRow("GET /metrics") << QByteArray("GET") << "/metrics" << 200;
    // The query is no part of the path that is matched, whereas the rows below show that a longer
    // path is no match, whether it goes on with a slash or a letter.
    QTest::newRow("GET /metrics with a query") << QByteArray("GET") << "/metrics?x=1" << 200;
    QTest::newRow("GET /") << QByteArray("GET") << "/" << 404;
    QTest::newRow("GET below /metrics") << QByteArray("GET") << "/metrics/nodes" << 404;
    QTest::newRow("GET a path that starts alike") << QByteArray("GET") << "/metricsx" << 404;
    QTest::newRow("POST /metrics") << QByteArray("POST") << "/metrics" << 405;
}

void TestMetrics::serverAnswersOverHttp()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);

    // Each scrape takes a snapshot of its own.
    int scrapes = 0;
    // Declared before the server because its callback writes to both variables by reference; they
    // must outlive it.
    MetricsSnapshot last;
    MetricsServer server([&] {
        last = liveSnapshot();
        // Replaces the fixed 120 with the number of the scrape, which makes each answer
        // recognisable.
        last.counters.packets = ++scrapes;
        return last;
    });
    const ListenResult listening = server.listen(ListenAddress());
    QVERIFY2(listening, qPrintable(listening.reason));
    QVERIFY(server.isListening());
    QCOMPARE(server.listenAddress().address, QHostAddress(QHostAddress::LocalHost));
    QVERIFY(server.listenAddress().port != 0);

    // The address is read back from the server after listening, so the request goes to the port
    // really in use.
    const QUrl url(QStringLiteral("http://%1%2").arg(server.listenAddress().text(), path));
    const HttpAnswer first = httpRequest(method, url);
    QCOMPARE(first.status, status);
    if (status != 200) {
        // A refused path or method must be answered without taking a snapshot.
        QCOMPARE(scrapes, 0);
        return;
    }
    QCOMPARE(first.contentType, QByteArray(MetricsContentType));
    // Has to come before the second request, whose snapshot overwrites last.
    QCOMPARE(first.body, metricsText(last));
    const HttpAnswer second = httpRequest(method, url);
    QCOMPARE(scrapes, 2);
    // The line feed is part of the match, so that a value such as 20 would not pass for 2.
    QVERIFY(second.body.contains("kelvaro_packets_total{site=\"north\"} 2\n"));
}

void TestMetrics::refusedListenSaysWhy()
{
    MetricsServer server([] { return MetricsSnapshot(); });
    QTcpServer holder;
    // No port is given, so the system picks a free one. The holder keeps it occupied while the
    // server is told to listen on that very port.
    QVERIFY(holder.listen(QHostAddress::LocalHost));
    const ListenAddress held {QHostAddress(QHostAddress::LocalHost), holder.serverPort()};
    ListenResult result = server.listen(held);
    QVERIFY(!result);
    QVERIFY(!server.isListening());
    QCOMPARE(result.reason,
             QStringLiteral("cannot listen on %1: The bound address is already in use")
                 .arg(held.text()));

    // TEST-NET-1 belongs to no machine.
    result = server.listen({QHostAddress(QStringLiteral("192.0.2.1")), 0});
    QVERIFY(!result);
    QCOMPARE(result.reason,
             QStringLiteral("cannot listen on 192.0.2.1:0: The address is not available"));

    // Listening elsewhere (another loopback address) lets go of the port listened on before.
    QVERIFY(server.listen(ListenAddress()));
    // Noted now, since after the next listen() the server reports its new address.
    const ListenAddress before = server.listenAddress();
    QVERIFY(server.listen({QHostAddress(QStringLiteral("127.0.0.2")), 0}));
    // That a second listener can take the old address and port is the proof that the server has
    // released them.
    QTcpServer reuse;
    QVERIFY2(reuse.listen(before.address, before.port), qPrintable(reuse.errorString()));
    server.close();
    QVERIFY(!server.isListening());
}

void TestMetrics::settingsKeepTheirKeys()
{
    QTemporaryDir dir;
    // The file does not exist yet, so every value loaded from it is a default.
    QSettings empty(dir.filePath(QStringLiteral("empty.ini")), QSettings::IniFormat);
    const MetricsSettings defaults = MetricsSettings::load(empty);
    QVERIFY(!defaults.enabled);
    QCOMPARE(defaults.listenText(), QStringLiteral("127.0.0.1:9447"));
    QCOMPARE(ListenAddress::parse(defaults.listenText()).address.address,
             QHostAddress(QHostAddress::LocalHost));

    MetricsSettings chosen;
    chosen.enabled = true;
    chosen.address = QStringLiteral("::1");
    chosen.port = 9500;
    {
        // The inner scope ends the writing store, which flushes it to disk, before the file is
        // opened again for reading.
        QSettings store(dir.filePath(QStringLiteral("chosen.ini")), QSettings::IniFormat);
        chosen.save(store);
    }
    QSettings store(dir.filePath(QStringLiteral("chosen.ini")), QSettings::IniFormat);
    QCOMPARE(MetricsSettings::load(store), chosen);
    // Spells the key out, because saving and loading would still agree with each other if both
    // changed to another key, while existing settings files would no longer be read.
    QCOMPARE(store.value(QStringLiteral("Metrics/Port")).toInt(), 9500);
    // An IPv6 address goes in brackets, so that the endpoint reads the text back.
    const ListenAddress::Parsed parsed = ListenAddress::parse(chosen.listenText());
    QVERIFY2(parsed, qPrintable(parsed.error));
    QCOMPARE(parsed.address.text(), QStringLiteral("[::1]:9500"));

    // The window's shared settings tell a change once, save it, and see another program's. The
    // store outlives the test: an earlier run's choice is cleared first.
    QSettings().remove(QStringLiteral("Metrics"));
    MonitorSettings shared;
    QSignalSpy changed(&shared, &MonitorSettings::metricsChanged);
    // Set twice with equal values: the second call must not signal, hence the count of 1.
    shared.setMetrics(chosen);
    shared.setMetrics(chosen);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(MetricsSettings::load(), chosen);
    MetricsSettings other = chosen;
    other.enabled = false;
    // Written past the shared object, as another program would do it. Only reload() makes it
    // notice, which brings the count to 2.
    other.save();
    shared.reload();
    QCOMPARE(changed.size(), 2);
    QCOMPARE(shared.metrics(), other);
}

// A QCoreApplication is enough for sockets and event loops, so the test needs no display. The moc
// include after it is required because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestMetrics)
#include "tst_metrics.moc"
