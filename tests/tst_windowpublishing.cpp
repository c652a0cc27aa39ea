#include "app/mainwindow.h"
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

namespace {
// A data indication with the node's address and a temperature.
QByteArray reportPacket(int address, int temperature = 0x15)
{
    return QByteArray::fromHex(QString::asprintf("0a4687%02x%02x00000000%02x1e0000", address & 0xFF,
                                                 address >> 8, temperature)
                                   .toLatin1());
}

void setPublishing(const QString &url, const QString &monitorId = QString())
{
    QSettings settings;
    settings.setValue(QStringLiteral("Publishing/BrokerUrl"), url);
    settings.setValue(QStringLiteral("Publishing/MonitorId"), monitorId);
}
} // namespace

class TstWindowPublishing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { QSettings().clear(); }
    void linkField_data();
    void linkField();
    void publishesLiveCapturesOnly();
    void windowClosesWithTheLinkRunning();
};

void TstWindowPublishing::initTestCase()
{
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
    QTest::newRow("malformed URL") << "broker.lan"
                                   << ""
                                   << "not a broker URL";
    QTest::newRow("no dongle to name the monitor yet") << "refused"
                                                       << ""
                                                       << "MQTT: waiting for a capture";
    QTest::newRow("nobody listening") << "refused"
                                      << "serial:T"
                                      << "MQTT: retrying (mqtt://127.0.0.1:";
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
        if (MqttBroker::program().isEmpty())
            QSKIP("the mosquitto broker is not installed");
        QVERIFY(server.start());
    }
    const bool local = broker == QLatin1String("up") || broker == QLatin1String("refused");
    setPublishing(local ? server.url() : broker);
    NetworkModel model;
    WindowPublishing publishing(&model);
    QSignalSpy unreachable(&publishing, &WindowPublishing::brokerUnreachable);
    publishing.follow(false, identity);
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
    QTRY_VERIFY(subscriber.isSubscribed());
    setPublishing(broker.url());
    QSettings().setValue(QStringLiteral("Publishing/SiteName"), QStringLiteral("Boiler house"));

    NetworkModel model;
    WindowPublishing publishing(&model);
    // The monitor is named after the host and the dongle's serial number.
    publishing.follow(false, QStringLiteral("serial:A1B2"));
    QTRY_COMPARE(publishing.linkField()->text(), QStringLiteral("MQTT: connected"));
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
    publishing.follow(true, QStringLiteral("serial:A1B2"));
    model.applyReport(reportPacket(0x0001), QDateTime(QDate(2026, 12, 16), QTime(9, 0, 1)));
    QTRY_COMPARE(subscriber.last(root + "/node/0x0001/availability"), QByteArray("online"));
    QVERIFY(!subscriber.last(root + "/node/0x0001/state").isNull());
    QVERIFY(subscriber.under(root + "/node/0x0002").isEmpty());

    model.applyReport(reportPacket(0x0003, 0x19), QDateTime(QDate(2026, 12, 16), QTime(9, 0, 2)));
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
    auto *window = new MainWindow;
    auto *field = window->findChild<QLabel *>(QStringLiteral("publishingField"));
    QVERIFY(field);
    QTRY_VERIFY(field->text().startsWith(QLatin1String("MQTT: retrying")));
    QPointer<QLabel> watched(field);
    delete window;
    QVERIFY(watched.isNull());
}

QTEST_MAIN(TstWindowPublishing)
#include "tst_windowpublishing.moc"
