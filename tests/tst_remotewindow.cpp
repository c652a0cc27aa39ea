#include "alerts/alert.h"
#include "app/alertsdock.h"
#include "app/elidinglabel.h"
#include "app/mainwindow.h"
#include "app/nodelistdock.h"
#include "app/remotesitesdialog.h"
#include "graph/networkview.h"
#include "inspect/nodelistmodel.h"
#include "network/networkmodel.h"
#include "network/noderecord.h"
#include "publish/mqttlink.h"
#include "publish/networkpublisher.h"
#include "remote/sitewatch.h"
#include "serial/comport.h"
#include "support/modalcatcher.h"
#include "support/mqttbroker.h"
#include "support/simprocess.h"
#include "support/windowprobe.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {
// A data indication from the node, a child of the sink, with a temperature.
QByteArray reportPacket(int address, int temperature = 0x15)
{
    return QByteArray::fromHex(QString::asprintf("0a4687%02x%02x00000000%02x1e0000", address & 0xFF,
                                                 address >> 8, temperature)
                                   .toLatin1());
}

// A monitor publishing its network to the broker, in this process: what the window watches.
struct PublishedSite
{
    NetworkModel model;
    MqttLink link;
    std::unique_ptr<NetworkPublisher> publisher;

    bool start(const MqttBroker &broker, const QString &id, const QString &name,
               const QList<int> &addresses)
    {
        QString error;
        LinkOptions linkOptions;
        linkOptions.broker = *parseBrokerUrl(broker.url(), error);
        linkOptions.clientId = uniqueClientId();
        PublishOptions options;
        options.monitorId = id;
        options.siteName = name;
        options.networkIdentity = QStringLiteral("serial:") + id;
        linkOptions.statusTopic = options.statusTopic();
        if (!link.start(linkOptions, error))
            return false;
        publisher = std::make_unique<NetworkPublisher>(&model, &link, options);
        const QDateTime at = QDateTime::currentDateTime();
        for (const int address : addresses)
            model.applyReport(reportPacket(address), at);
        return true;
    }
};

// The node list dock the window shows; null unless exactly one is.
NodeListDock *shownNodeList(MainWindow *window)
{
    NodeListDock *shown = nullptr;
    for (NodeListDock *dock : window->findChildren<NodeListDock *>()) {
        if (!dock->isHidden()) {
            if (shown)
                return nullptr;
            shown = dock;
        }
    }
    return shown;
}

QTreeWidgetItem *siteRow(RemoteSitesDialog *dialog, const QString &name)
{
    const QList<QTreeWidgetItem *> found
        = dialog->siteList()->findItems(name, Qt::MatchExactly, RemoteSitesDialog::Site);
    return found.size() == 1 ? found.first() : nullptr;
}

} // namespace

// The window watching remote sites: the dialog listing them, a tab per open site with its own
// graph and docks, their alerts in the one list, and this monitor's capture going on beside.
// GUI thread, a real broker.
class TstRemoteWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { QSettings().clear(); }
    void sitesAreNetworksOfTheirOwn();
    void brokerRememberedPasswordNeverShown();
    void commandLineWatchesAtStart_data();
    void commandLineWatchesAtStart();
    void siteSaysItsSink_data();
    void siteSaysItsSink();

private:
    QTemporaryDir m_dir;
};

void TstRemoteWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    setApplicationIdentity();
    ComPort::setSystemPortsListed(false);
}

void TstRemoteWindow::sitesAreNetworksOfTheirOwn()
{
    SKIP_WITHOUT_MOSQUITTO();
    MqttBroker broker;
    QVERIFY(broker.start());
    PublishedSite boiler;
    QVERIFY(boiler.start(broker, "kv-a", "Boiler house", {0x7A01, 0x7A02, 0x7A03}));
    PublishedSite pump;
    QVERIFY(pump.start(broker, "kv-b", "Pump room", {0x7B01}));
    // An alert the broker kept from before the window came: history, not news.
    boiler.link.setRetained("kelvaro/kv-a/event",
                            R"({"event":"alert","rule":"low-voltage","address":"0x7A01","node":"",)"
                            R"("text":"supply 2.3 V","time":"2026-12-16T10:00:05+00:00"})");

    QProcess sim;
    QString farEnd;
    QVERIFY(startSim(sim, {"--nodes", "3", "--interval", "200"}, farEnd));
    ModalCatcher catcher;
    auto window = makeWindow({farEnd});
    WindowProbe probe(window.get());
    QTRY_COMPARE(probe.connection(), QStringLiteral("Collecting data"));
    auto *tabs = window->findChild<QTabBar *>(QStringLiteral("networkTabs"));
    QVERIFY(tabs);
    QVERIFY(tabs->isHidden());

    RemoteSitesDialog *dialog = window->showRemoteSites();
    RemoteChoice choice;
    choice.brokerUrl = broker.url();
    dialog->setChoice(choice);
    dialog->connectButton()->click();
    QTRY_VERIFY(siteRow(dialog, "Boiler house") && siteRow(dialog, "Pump room"));
    QTRY_COMPARE(siteRow(dialog, "Boiler house")->text(RemoteSitesDialog::Status), "online");
    QTRY_VERIFY(dialog->linkLabel()->text().startsWith("Connected to mqtt://127.0.0.1:"));
    // The nodes the site heard.
    QTRY_COMPARE(siteRow(dialog, "Boiler house")->text(RemoteSitesDialog::Nodes), "3");

    siteRow(dialog, "Boiler house")->setSelected(true);
    QVERIFY(dialog->openButton()->isEnabled());
    dialog->openButton()->click();
    QCOMPARE(tabs->count(), 2);
    QVERIFY(!tabs->isHidden());
    QCOMPARE(tabs->tabText(1), QStringLiteral("Boiler house"));
    QVERIFY(!tabs->tabIcon(1).isNull());
    QCOMPARE(window->shownNetwork(), 1);
    auto *graphs = qobject_cast<QStackedWidget *>(probe.view()->parentWidget());
    auto *siteView = qobject_cast<NetworkView *>(graphs->currentWidget());
    QVERIFY(siteView && siteView != probe.view());
    for (const int address : {0x7A01, 0x7A02, 0x7A03}) {
        QVERIFY(siteView->nodeItem(address));
        QVERIFY(!probe.view()->nodeItem(address));
    }
    NodeListDock *siteList = shownNodeList(window.get());
    QVERIFY(siteList && siteList->objectName() == QStringLiteral("nodeListDock-kv-a"));
    QCOMPARE(siteList->listModel()->rowCount(), boiler.model.nodeCount());
    // The status bar says the site instead of this monitor's capture.
    auto *remote = window->findChild<ElidingLabel *>(QStringLiteral("remoteLinkLabel"));
    QVERIFY(!remote->parentWidget()->isHidden());
    QVERIFY2(remote->fullText().startsWith(QLatin1String("Remote site Boiler house: online")),
             qPrintable(remote->fullText()));
    QCOMPARE(remote->toolTip(), remote->fullText());
    QVERIFY(probe.statusFields().first()->isHidden());

    // The node list export is the tab's network.
    const QString csv = m_dir.filePath("site.csv");
    catcher.answerFileDialog(csv);
    QVERIFY(probe.trigger(QStringLiteral("Node list as &CSV...")));
    QFile exported(csv);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QByteArray table = exported.readAll();
    QVERIFY(table.contains("0x7A03"));

    // This monitor's tab: its own graph, list and fields.
    tabs->setCurrentIndex(0);
    QCOMPARE(graphs->currentWidget(), probe.view());
    QCOMPARE(shownNodeList(window.get())->objectName(), QStringLiteral("nodeListDock"));
    QVERIFY(remote->parentWidget()->isHidden());
    QVERIFY(!probe.statusFields().first()->isHidden());

    // A second site, opened by a double click, gets a tab of its own and is shown.
    QTreeWidgetItem *pumpRow = siteRow(dialog, "Pump room");
    emit dialog->siteList()->itemDoubleClicked(pumpRow, 0);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(window->shownNetwork(), 2);
    QCOMPARE(shownNodeList(window.get())->listModel()->rowCount(), pump.model.nodeCount());

    // A site's alert joins the one list, named after its site; the kept one is marked.
    auto *alerts = window->findChild<AlertsDock *>();
    QTRY_COMPARE(alerts->alerts().size(), 1);
    QCOMPARE(alerts->alerts().first().site, QStringLiteral("Boiler house"));
    QVERIFY(alerts->alerts().first().replayed);
    Alert silent;
    silent.at = QDateTime::currentDateTime();
    silent.rule = AlertRule::NodeSilent;
    silent.address = 0x7B01;
    silent.text = QStringLiteral("silent for 30 s");
    pump.publisher->publishAlert(silent);
    QTRY_COMPARE(alerts->alerts().size(), 2);
    const Alert received = alerts->alerts().last();
    QCOMPARE(received.site, QStringLiteral("Pump room"));
    QCOMPARE(received.address, 0x7B01);
    QVERIFY(!received.replayed);
    QCOMPARE(alerts->list()->topLevelItem(0)->text(1), QStringLiteral("Pump room"));
    QCOMPARE(alerts->list()->topLevelItem(0)->text(4), QStringLiteral("silent for 30 s"));
    QVERIFY(alerts->list()->topLevelItem(1)->text(4).startsWith("(replayed) "));

    // Closing the first site's tab closes the site; the one shown stays shown.
    QWidget *close = tabs->tabButton(1, QTabBar::RightSide);
    if (!close)
        close = tabs->tabButton(1, QTabBar::LeftSide);
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(tabs->count(), 2);
    QVERIFY(!window->siteWatch()->network("kv-a"));
    QVERIFY(window->siteWatch()->network("kv-b"));
    QVERIFY(!window->findChild<NodeListDock *>(QStringLiteral("nodeListDock-kv-a")));
    QCOMPARE(tabs->tabText(window->shownNetwork()), QStringLiteral("Pump room"));
    QCOMPARE(shownNodeList(window.get())->objectName(), QStringLiteral("nodeListDock-kv-b"));
    // The site goes on changing in its tab.
    pump.model.applyReport(reportPacket(0x7B02), QDateTime::currentDateTime());
    QTRY_VERIFY(qobject_cast<NetworkView *>(graphs->currentWidget())->nodeItem(0x7B02));

    // This monitor's capture went on beside the sites, in its own network.
    QCOMPARE(probe.state(),
             QStringLiteral("<p style=\"color:green; font-weight:bold\">ONLINE</p>"));
    QTRY_VERIFY(probe.nodeCount() > 1);
    QVERIFY(!probe.model()->node(0x7B02));
    window->close();
    QVERIFY(!window->siteWatch()->network("kv-b"));
    QCOMPARE(catcher.boxes.size(), 0);
    sim.kill();
    sim.waitForFinished();
}

void TstRemoteWindow::brokerRememberedPasswordNeverShown()
{
    // Nobody listens there: the watch retries, and says why without the password.
    const QString url = QStringLiteral("mqtt://127.0.0.1:1");
    auto window = makeWindow({});
    RemoteSitesDialog *dialog = window->showRemoteSites();
    RemoteChoice choice;
    choice.brokerUrl = url;
    choice.prefix = QStringLiteral("plant");
    choice.user = QStringLiteral("watcher");
    dialog->setChoice(choice);
    auto *password = dialog->findChild<QLineEdit *>("edtRemotePassword");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    password->setText(QStringLiteral("s3cret-word"));
    QVERIFY(dialog->connectToBroker());
    QTRY_VERIFY(dialog->linkLabel()->text().startsWith("Retrying mqtt://127.0.0.1:1"));
    QVERIFY(!dialog->linkLabel()->text().contains("s3cret"));

    QSettings settings;
    QCOMPARE(settings.value("Remote/BrokerUrl").toString(), url);
    QCOMPARE(settings.value("Remote/TopicPrefix").toString(), QStringLiteral("plant"));
    QCOMPARE(settings.value("Remote/Password").toString(), QStringLiteral("s3cret-word"));
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(settings.fileName()) & others, QFileDevice::Permissions());

    // A dialog made afresh shows the broker, and only that a password is stored.
    RemoteSitesDialog again(window->siteWatch(), nullptr);
    QCOMPARE(again.findChild<QLineEdit *>("edtRemoteUrl")->text(), url);
    QLineEdit *stored = again.findChild<QLineEdit *>("edtRemotePassword");
    QVERIFY(stored->text().isEmpty());
    QCOMPARE(stored->placeholderText(), QStringLiteral("stored; type to replace"));
    // Kept through a connection with the field left empty; gone with the user.
    QVERIFY(again.connectToBroker());
    QCOMPARE(QSettings().value("Remote/Password").toString(), QStringLiteral("s3cret-word"));
    again.findChild<QLineEdit *>("edtRemoteUser")->clear();
    QVERIFY(again.connectToBroker());
    QVERIFY(!QSettings().contains("Remote/Password"));

    // A password file takes the place of the password; one that cannot be read is said.
    RemoteChoice fromFile = loadRemoteSettings();
    fromFile.user = QStringLiteral("watcher");
    fromFile.passwordFile = m_dir.filePath("missing");
    WatchOptions options;
    QString error;
    QVERIFY(!watchOptionsOf(fromFile, options, error));
    QVERIFY2(error.startsWith("Cannot use the password file: cannot read"), qPrintable(error));
    QFile file(m_dir.filePath("password"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("from-file\r\nsecond line\n");
    file.close();
    fromFile.passwordFile = file.fileName();
    // Only while others cannot read it, and with a user to go with it.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QVERIFY(!watchOptionsOf(fromFile, options, error));
    QVERIFY2(error.contains("others can read it"), qPrintable(error));
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    fromFile.user.clear();
    QVERIFY(!watchOptionsOf(fromFile, options, error));
    QCOMPARE(error, QStringLiteral("A password file needs a user."));
    fromFile.user = QStringLiteral("watcher");
    QVERIFY(watchOptionsOf(fromFile, options, error));
    QCOMPARE(options.password, QStringLiteral("from-file"));
    QCOMPARE(options.prefix, QStringLiteral("plant"));
}

void TstRemoteWindow::commandLineWatchesAtStart_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("user");
    QTest::newRow("the broker remembered: its login") << "mqtt://127.0.0.1:1"
                                                      << "watcher";
    // Nobody's password goes to a broker it was not given for.
    QTest::newRow("another broker: no login") << "mqtt://127.0.0.1:2"
                                              << "";
}

// kelvaro --remote URL --remote-prefix P: the watch starts with the window, the dialog listing.
void TstRemoteWindow::commandLineWatchesAtStart()
{
    QFETCH(QString, given);
    QFETCH(QString, user);
    RemoteChoice remembered;
    remembered.brokerUrl = QStringLiteral("mqtt://127.0.0.1:1");
    remembered.user = QStringLiteral("watcher");
    remembered.password = QStringLiteral("s3cret-word");
    remembered.caFile = m_dir.filePath("ca.crt");
    saveRemoteSettings(remembered);
    StartOptions options;
    options.remoteBroker = given;
    options.remotePrefix = QStringLiteral("plant");
    auto window = makeWindow({}, options);
    QTRY_VERIFY(window->siteWatch());
    QTRY_VERIFY(window->siteWatch()->state() != MqttLink::State::Off);
    const WatchOptions &watching = window->siteWatch()->options();
    QCOMPARE(watching.broker.toString(), given);
    QCOMPARE(watching.prefix, QStringLiteral("plant"));
    QCOMPARE(watching.user, user);
    QCOMPARE(watching.password, user.isEmpty() ? QString() : remembered.password);
    QCOMPARE(watching.caFile, remembered.caFile);
    auto *dialog = window->findChild<RemoteSitesDialog *>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->findChild<QLineEdit *>("edtRemoteUser")->text(), user);
}

void TstRemoteWindow::siteSaysItsSink_data()
{
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("shown");
    QTest::newRow("receiving") << "receiving" << int(Receiving);
    QTest::newRow("idle") << "idle" << int(Idle);
    QTest::newRow("no response") << "no response" << int(NoResponse);
    QTest::newRow("not connected") << "not connected" << int(NotConnected);
    // Not said, or said in words this monitor does not know: the sink stays as it stood.
    QTest::newRow("not said") << "" << int(Idle);
    QTest::newRow("unknown word") << "dreaming" << int(Idle);
}

// The graph's sink shows what the site's info says of it, not a state of this monitor's.
void TstRemoteWindow::siteSaysItsSink()
{
    QFETCH(QString, said);
    QFETCH(int, shown);
    RemoteNetwork network(QStringLiteral("kv-a"));
    SitePayloads::Info info;
    info.schema = 2;
    info.site = QStringLiteral("Boiler house");
    info.sink = QStringLiteral("idle");
    network.takeInfo(info);
    QCOMPARE(network.model().sinkState(), int(Idle));
    info.sink = said;
    network.takeInfo(info);
    QCOMPARE(network.model().sinkState(), shown);
}

QTEST_MAIN(TstRemoteWindow)
#include "tst_remotewindow.moc"
