/*
 * Drives the window's MQTT publishing from the stored settings through to the status label and to
 * what a subscriber on a real broker receives. A typical test writes the Publishing keys, builds a
 * WindowPublishing over a NetworkModel, calls follow() with a flag and a dongle identity, then
 * feeds reports to the model and waits for the label or the subscriber to change. The settings are
 * state the tests share, so they are emptied before each data row. Cases that need a running
 * mosquitto skip themselves where it is not installed.
 */
#include "app/mainwindow.h"
#include "app/publishingsettings.h"
#include "app/windowpublishing.h"
#include "network/networkmodel.h"
#include "support/mqttbroker.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtTest>

#include <sys/stat.h>

namespace {
// A data indication with the node's address and a temperature.
QByteArray reportPacket(int address, int temperature = 0x15)
{
    // The address goes in low byte first: 0x0002 with the default temperature gives 0a4687, 02 00,
    // 00000000, 15, 1e0000. Each %02x must stay two digits wide, or every field after it shifts.
    return QByteArray::fromHex(QString::asprintf("0a4687%02x%02x00000000%02x1e0000", address & 0xFF,
                                                 address >> 8, temperature)
                                   .toLatin1());
}

// Leaving out the monitor id stores an empty one, and the monitor is then named after the dongle.
// Call it before building the object that reads the keys.
void setPublishing(const QString &url, const QString &monitorId = QString())
{
    // QSettings objects for the same application share their values within a process, so the code
    // under test sees these without a sync().
    QSettings settings;
    settings.setValue(QStringLiteral("Publishing/BrokerUrl"), url);
    settings.setValue(QStringLiteral("Publishing/MonitorId"), monitorId);
}
} // namespace

// Qt Test pairs a slot with its _data slot by name and runs it once for each row, so renaming one
// means renaming both.
class TstWindowPublishing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before each row, not just before each test, so a key set by one row cannot reach the
    // next.
    void init() { QSettings().clear(); }
    void linkField_data();
    void linkField();
    void publishesLiveCapturesOnly();
    void windowClosesWithTheLinkRunning();
    void storedBadValuesAreNotUsed_data();
    void storedBadValuesAreNotUsed();
    void brokerRefusalShows();
    void settingsFileWithAPasswordMadePrivate_data();
    void settingsFileWithAPasswordMadePrivate();
};

void TstWindowPublishing::initTestCase()
{
    // Qt Test calls this once, ahead of the first init(). Both steps belong here because a
    // default-constructed QSettings takes its organization and application names from the running
    // application.
    QStandardPaths::setTestModeEnabled(true);
    setApplicationIdentity();
}

void TstWindowPublishing::linkField_data()
{
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no broker set") << ""
                                   << "serial:T"
                                   << "MQTT: off";
    // The identity is empty here as in the next row, so this also checks precedence: a URL that
    // cannot be used is reported ahead of the missing dongle.
    QTest::newRow("malformed URL") << "broker.lan"
                                   << ""
                                   << "not a broker URL";
    QTest::newRow("no dongle to name the monitor yet") << "refused"
                                                       << ""
                                                       << "MQTT: waiting for a capture";
    QTest::newRow("nobody listening") << "refused"
                                      << "serial:T"
                                      << "MQTT: retrying (mqtt://127.0.0.1:";
    // The identity is a device path rather than a serial number, and it must still be enough to
    // name the monitor and connect.
    QTest::newRow("broker up") << "up"
                               << "/dev/pts/7"
                               << "MQTT: connected";
}

void TstWindowPublishing::linkField()
{
    QFETCH(QString, broker);
    QFETCH(QString, identity);
    QFETCH(QString, shown);
    MqttBroker server;
    if (broker == QLatin1String("up")) {
        // The skip covers only the "up" row; the other rows need no broker and still run.
        if (MqttBroker::program().isEmpty())
            QSKIP("the mosquitto broker is not installed");
        QVERIFY(server.start());
    }
    // For "refused" the server object is never started, but its URL is still used: it points at a
    // local port where nobody answers. Other values of broker go into the settings as they stand.
    const bool local = broker == QLatin1String("up") || broker == QLatin1String("refused");
    setPublishing(local ? server.url() : broker);
    NetworkModel model;
    WindowPublishing publishing(&model);
    // The spy must exist before follow(), or a signal sent early in the connection attempt would
    // be missed.
    QSignalSpy unreachable(&publishing, &WindowPublishing::brokerUnreachable);
    publishing.follow(false, identity);
    // A row gives only a fragment of the text, since the port in the "retrying" text is not known
    // beforehand.
    QTRY_VERIFY2(publishing.linkField()->text().contains(shown),
                 qPrintable(publishing.linkField()->text()));
    // One line, whatever went wrong.
    QVERIFY(!publishing.linkField()->text().contains(QLatin1Char('\n')));
    if (shown.contains(QLatin1String("retrying"))) {
        QVERIFY(publishing.linkField()->text().contains(QLatin1String("Connection refused")));
        // The window raises an alert from it.
        QVERIFY(!unreachable.isEmpty());
        QVERIFY(unreachable.first().first().toString().contains("Connection refused"));
    } else {
        // A link that is off, misconfigured, waiting or connected must not raise the alert.
        QCOMPARE(unreachable.count(), 0);
    }
}

void TstWindowPublishing::publishesLiveCapturesOnly()
{
    if (MqttBroker::program().isEmpty())
        QSKIP("the mosquitto broker is not installed");
    MqttBroker broker;
    QVERIFY(broker.start());
    MqttSubscriber subscriber;
    QVERIFY(subscriber.start(broker.port()));
    // Wait for the subscription before anything is published, so that the subscriber sees the
    // messages from the first one on.
    QTRY_VERIFY(subscriber.isSubscribed());
    setPublishing(broker.url());
    QSettings().setValue(QStringLiteral("Publishing/SiteName"), QStringLiteral("Boiler house"));

    NetworkModel model;
    WindowPublishing publishing(&model);
    // The monitor is named after the host and the dongle's serial number.
    publishing.follow(false, QStringLiteral("serial:A1B2"));
    QTRY_COMPARE(publishing.linkField()->text(), QStringLiteral("MQTT: connected"));
    // The default prefix applies because init() emptied the settings. Of the identity
    // "serial:A1B2" only "A1B2" goes into the topic, while the info payload keeps it whole.
    const QByteArray root = "kelvaro/" + QSysInfo::machineHostName().toUtf8() + "-A1B2";
    QTRY_COMPARE(subscriber.last(root + "/status"), QByteArray("online"));
    // The info carries the settings' site name and the whole identity of the network.
    QTRY_VERIFY(!subscriber.last(root + "/info").isNull());
    const QJsonObject info = QJsonDocument::fromJson(subscriber.last(root + "/info")).object();
    QCOMPARE(info.value("site").toString(), QStringLiteral("Boiler house"));
    QCOMPARE(info.value("network").toString(), QStringLiteral("serial:A1B2"));

    // A playback: its node stays in the table and is never published as live.
    model.applyReport(reportPacket(0x0002), QDateTime(QDate(2026, 12, 16), QTime(9, 0, 0)),
                      NetworkModel::Feed::Playback);
    // The same identity keeps the same root topic. The report below names no feed, unlike the
    // playback one above, and is the first that has to be published.
    publishing.follow(true, QStringLiteral("serial:A1B2"));
    model.applyReport(reportPacket(0x0001), QDateTime(QDate(2026, 12, 16), QTime(9, 0, 1)));
    QTRY_COMPARE(subscriber.last(root + "/node/0x0001/availability"), QByteArray("online"));
    // Read without waiting, so the state has to arrive no later than the availability just waited
    // for.
    QVERIFY(!subscriber.last(root + "/node/0x0001/state").isNull());
    // Checked only once the live node's messages are in; any sooner, an empty result would prove
    // little.
    QVERIFY(subscriber.under(root + "/node/0x0002").isEmpty());

    model.applyReport(reportPacket(0x0003, 0x19), QDateTime(QDate(2026, 12, 16), QTime(9, 0, 2)));
    // The packet's temperature byte 0x19 is 25 in decimal, which is what the JSON must show.
    QTRY_VERIFY(subscriber.last(root + "/node/0x0003/state").contains("\"temperature\":25"));
    // Events go out in order: once the last join is there, so is every earlier one.
    QTRY_VERIFY(subscriber.last(root + "/event").contains("\"address\":\"0x0003\""));
    // The playback's node is named nowhere but as a parent in live states.
    for (const SeenMessage &message : subscriber.under(root))
        QVERIFY2(!message.topic.contains("0x0002")
                     && !message.payload.contains("\"address\":\"0x0002\""),
                 message.topic.constData());
}

void TstWindowPublishing::windowClosesWithTheLinkRunning()
{
    // Nobody listens there: the link, named without a dongle, is retrying when the window goes.
    setPublishing(QStringLiteral("mqtt://127.0.0.1:1"), QStringLiteral("desk"));
    // On the heap, so that the test chooses the moment of destruction while the link is still
    // busy.
    auto *window = new MainWindow;
    auto *field = window->findChild<QLabel *>(QStringLiteral("publishingField"));
    QVERIFY(field);
    QTRY_VERIFY(field->text().startsWith(QLatin1String("MQTT: retrying")));
    // A QPointer turns null when its object is destroyed, so the check after the delete shows that
    // the label went with the window.
    QPointer<QLabel> watched(field);
    delete window;
    QVERIFY(watched.isNull());
}

void TstWindowPublishing::storedBadValuesAreNotUsed_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("monitorId");
    QTest::addColumn<QString>("shown");
    const QString nowhere = QStringLiteral("mqtt://127.0.0.1:1");
    QTest::newRow("prefix the broker keeps")
        << nowhere << "$SYS"
        << "m"
        << "MQTT: the topic prefix cannot be used: it starts with $";
    // U+0085 lies in the second block of control characters, above ASCII, so a check for codes
    // below 0x20 alone would let it through.
    QTest::newRow("prefix with a NEL")
        << nowhere << QStringLiteral("a\u0085b") << "m"
        << "MQTT: the topic prefix cannot be used: it holds the control character U+0085";
    // MQTT gives a string's length in two bytes, so a topic holds at most 65,535 bytes; 100,000
    // ASCII letters exceed that before any level is added.
    QTest::newRow("prefix of 100,000 characters")
        << nowhere << QString(100000, u'k') << "m"
        << "MQTT: the topic prefix cannot be used: it is longer than a topic can be";
    QTest::newRow("monitor id with a tab")
        << nowhere << "kelvaro"
        << "a\tb"
        << "MQTT: the monitor id cannot be used: it holds the control character U+0009";
    // The password contains a slash, which ends the host part of a URL. A parser may therefore cut
    // the password in two, and the test looks for either half in the label.
    QTest::newRow("password in the URL")
        << "mqtt://user:Kq7v/Zr9w@127.0.0.1:1"
        << "kelvaro"
        << "m"
        << "MQTT: a broker URL holds only a host and a port, no user or password";
}

// A value stored by hand, or by an older version, is not used: the field says why, and no link
// starts that the broker would refuse or drop, will and all.
void TstWindowPublishing::storedBadValuesAreNotUsed()
{
    QFETCH(QString, url);
    QFETCH(QString, prefix);
    QFETCH(QString, monitorId);
    QFETCH(QString, shown);
    setPublishing(url, monitorId);
    QSettings().setValue(QStringLiteral("Publishing/TopicPrefix"), prefix);
    NetworkModel model;
    WindowPublishing publishing(&model);
    publishing.follow(true, QStringLiteral("serial:T"));
    // Compared at once, without an event loop: the reason must be in the label when follow()
    // returns.
    QVERIFY2(publishing.linkField()->text().startsWith(shown),
             qPrintable(publishing.linkField()->text()));
    QVERIFY(!publishing.droppedEvents());
    QVERIFY(!publishing.linkField()->text().contains(QLatin1String("Kq7v")));
    QVERIFY(!publishing.linkField()->text().contains(QLatin1String("Zr9w")));
}

void TstWindowPublishing::brokerRefusalShows()
{
    if (MqttBroker::program().isEmpty())
        QSKIP("the mosquitto broker is not installed");
    MqttBroker broker;
    // The monitor may say it is online and take requests for its history, and nothing else.
    QVERIFY(broker.allowOnly({"kelvaro/m/status", "kelvaro/m/request"}));
    QVERIFY(broker.start());
    // The stored id "m" takes the place of the dongle's serial number, which puts the topics under
    // kelvaro/m, where the broker's two permissions are.
    setPublishing(broker.url(), QStringLiteral("m"));
    NetworkModel model;
    WindowPublishing publishing(&model);
    publishing.follow(true, QStringLiteral("serial:T"));
    QTRY_COMPARE(publishing.linkField()->text(), QStringLiteral("MQTT: connected"));
    // A node's topics are outside the two allowed ones, so this report gives the broker something
    // to refuse.
    model.applyReport(reportPacket(0x0001), QDateTime(QDate(2026, 12, 16), QTime(9, 0, 0)));
    QTRY_COMPARE(publishing.linkField()->text(),
                 QStringLiteral("MQTT: %1 refused a message: Not authorized").arg(broker.url()));
}

void TstWindowPublishing::settingsFileWithAPasswordMadePrivate_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("password");
    QTest::addColumn<bool>("warned");
    // A warning needs both a password and a read bit for group or others: 0644 & 044 is 044 and
    // 0640 & 044 is 040, but 0602 & 044 is 0.
    QTest::newRow("anyone can read it") << 0644 << true << true;
    QTest::newRow("the group can read it") << 0640 << true << true;
    QTest::newRow("others can write, not read") << 0602 << true << false;
    QTest::newRow("private already") << 0600 << true << false;
    QTest::newRow("no password in it") << 0644 << false << false;
}

// The settings file is the window's own: one that others can read is made private at start,
// with a warning, rather than refused.
void TstWindowPublishing::settingsFileWithAPasswordMadePrivate()
{
    QFETCH(int, mode);
    QFETCH(bool, password);
    QFETCH(bool, warned);
    QString file;
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Publishing/User"), QStringLiteral("monitor"));
        if (password)
            settings.setValue(QStringLiteral("Publishing/Password"), QStringLiteral("Kq7v"));
        // sync() puts the file on disk so that chmod has something to act on, and the block ends
        // this object before the mode changes, so it has nothing left to write.
        settings.sync();
        file = settings.fileName();
    }
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
    const QRegularExpression warning(QStringLiteral("holds the broker password and others could "
                                                    "read it: it is private now"));
    // Both handlers must be set before the load. ignoreMessage() also fails the test if the
    // warning never comes.
    if (warned)
        QTest::ignoreMessage(QtWarningMsg, warning);
    else
        QTest::failOnWarning(warning);
    const PublishChoice loaded = loadPublishingSettings();
    QCOMPARE(loaded.password, password ? QStringLiteral("Kq7v") : QString());
    QFileInfo info(file);
    const QFile::Permissions others = QFile::ReadGroup | QFile::ReadOther;
    // Read access for others may remain only where there was no password to protect: 0644 without
    // one stays readable, while 0644 with one warns and must lose both read bits.
    QCOMPARE(bool(info.permissions() & others), !warned && !password && bool(mode & 044));
}

// QTEST_MAIN creates a QApplication when Qt Widgets is in use, which the labels and the window
// need. The moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstWindowPublishing)
#include "tst_windowpublishing.moc"
