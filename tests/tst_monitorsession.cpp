#include "session/monitorsession.h"

#include "fixtures/tablefixture.h"
#include "network/datafolder.h"
#include "protocol/messages.h"
#include "serial/comport.h"
#include "serial/devicewatcher.h"
#include "settings/capturesettings.h"
#include "store/readingstore.h"
#include "support/permissionsenforced.h"
#include "support/scripteddongle.h"
#include "support/unopenableport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>

#include <map>
#include <memory>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
const QByteArray PingResponse64 = QByteArray::fromHex("0261014000");

// A session with the devices a row speaks of: the dongles a, b and c, which answer pings, u, a
// PC's built-in UART, and x, a USB device that is no dongle; link, a link to one of them, as a
// virtual dongle leaves. A row is a script of steps, each a verb and its words; the
// system's port list, the ports named on the command line and the answers to questions are
// the rig's to set. Test thread.
class SessionRig
{
public:
    SessionRig()
    {
        for (const char *name : {"a", "b", "c"})
            m_devices[name]->answerPings(PingResponse64);
        ComPort::setSystemPortSource([listed = m_listed] { return *listed; });
    }
    ~SessionRig()
    {
        m_session.reset();
        ComPort::setExtraPorts({});
        ComPort::setSystemPortsListed(false);
        ComPort::setSystemPortSource({});
    }

    // Runs one step; false (with the reason) when it found what it checks otherwise.
    bool run(const QString &step, QString &why);

private:
    QString pathOf(const QString &name) const
    {
        return name == QLatin1String("link") ? m_link : m_devices.at(name)->portPath();
    }
    bool expect(bool holds, QString &why, const QString &what);

    std::map<QString, std::unique_ptr<ScriptedDongle>> m_devices = [] {
        std::map<QString, std::unique_ptr<ScriptedDongle>> devices;
        for (const char *name : {"a", "b", "c", "u", "x"})
            devices[QLatin1String(name)] = std::make_unique<ScriptedDongle>();
        return devices;
    }();
    std::shared_ptr<QList<SystemPort>> m_listed = std::make_shared<QList<SystemPort>>();
    QTemporaryDir m_dir;
    QString m_link = m_dir.filePath(QStringLiteral("kelvaro-dongle"));
    std::unique_ptr<MonitorSession> m_session;
    QStringList m_asked;
    int m_answer = -1;
};

bool SessionRig::expect(bool holds, QString &why, const QString &what)
{
    if (!holds)
        why = what;
    return holds;
}

bool SessionRig::run(const QString &step, QString &why)
{
    QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = words.takeFirst();
    MonitorSession *session = m_session.get();
    if (verb == QLatin1String("system")) {
        // "u" is built in; any other name is a USB device, "a:D9" one with serial number D9.
        ComPort::setSystemPortsListed(true);
        m_listed->clear();
        for (const QString &word : words) {
            const QString name = word.section(QLatin1Char(':'), 0, 0);
            SystemPort port(pathOf(name),
                            name == QLatin1String("u") ? QString() : QStringLiteral("Sensor kit"),
                            name != QLatin1String("u"));
            port.serialNumber = word.section(QLatin1Char(':'), 1);
            if (port.usb) {
                port.vendorId = 0x0451;
                port.productId = 0x16a8;
            }
            m_listed->append(port);
        }
    } else if (verb == QLatin1String("extra")) {
        QStringList paths;
        for (const QString &name : words)
            paths << pathOf(name);
        ComPort::setExtraPorts(paths);
    } else if (verb == QLatin1String("link")) {
        QFile::remove(m_link);
        if (!QFile::link(pathOf(words.value(0)), m_link))
            return expect(false, why, QStringLiteral("no link made"));
    } else if (verb == QLatin1String("unlink")) {
        QFile::remove(m_link);
    } else if (verb == QLatin1String("known")) {
        QSettings().setValue(QStringLiteral("Dongle"), words.value(0));
    } else if (verb == QLatin1String("answer")) {
        m_answer = words.value(0) == QLatin1String("decline") ? -1 : words.value(0).toInt();
    } else if (verb == QLatin1String("session")) {
        m_session = std::make_unique<MonitorSession>();
        m_session->setDongleChooser([this](const QStringList &entries) {
            m_asked = entries;
            return m_answer < 0 ? QString() : entries.value(m_answer);
        });
    } else if (verb == QLatin1String("start")) {
        session->listPortsAtStart(true);
    } else if (verb == QLatin1String("unplug")) {
        m_devices.at(words.value(0))->unplug();
    } else if (verb == QLatin1String("change")) {
        QCoreApplication::postEvent(session, new DeviceChangeEvent);
        QCoreApplication::processEvents();
    } else if (verb == QLatin1String("online")) {
        // The dongle named answers the capture's ping, and only its first ping is asked for.
        ScriptedDongle *dongle = m_devices.at(words.value(0)).get();
        if (!QTest::qWaitFor(
                [&] {
                    return session->state() == MonitorSession::State::Online
                        && session->connection() == MonitorSession::Connection::CollectingData
                        && dongle->pingRequests() == 1;
                },
                8000))
            return expect(false, why,
                          QStringLiteral("not online with %1: state %2, %3 pings")
                              .arg(words.value(0))
                              .arg(int(session->state()))
                              .arg(dongle->pingRequests()));
        return expect(session->model().sinkState() == Receiving, why,
                      QStringLiteral("the sink is not receiving"));
    } else if (verb == QLatin1String("stopped")) {
        // The dongle has gone: whatever else is listed, the sink is not connected.
        const bool stopped = QTest::qWaitFor(
            [&] { return session->state() == MonitorSession::State::Stopped; }, 5000);
        return expect(stopped && session->connection() == MonitorSession::Connection::Unknown
                          && session->model().sinkState() == NotConnected,
                      why, QStringLiteral("not stopped with the dongle gone"));
    } else if (verb == QLatin1String("idle")) {
        return expect(session->state() == MonitorSession::State::NotStarted
                          && session->model().sinkState() == NotConnected,
                      why, QStringLiteral("a capture began"));
    } else if (verb == QLatin1String("asked")) {
        const int count = words.value(0).toInt();
        const QStringList asked = std::exchange(m_asked, {});
        if (count == 0)
            return expect(asked.isEmpty(), why, QStringLiteral("asked again"));
        QStringList entries;
        for (const QString &name : words.mid(1))
            entries << QStringLiteral("Sensor kit (%1)").arg(pathOf(name));
        return expect(asked == entries, why,
                      QStringLiteral("asked about %1").arg(asked.join(QStringLiteral(", "))));
    } else if (verb == QLatin1String("pinged")) {
        const int pings = m_devices.at(words.value(0))->pingRequests();
        return expect(pings == words.value(1).toInt(), why,
                      QStringLiteral("%1 pinged %2 times").arg(words.value(0)).arg(pings));
    } else if (verb == QLatin1String("ports")) {
        return expect(session->portEntries().size() == words.value(0).toInt(), why,
                      QStringLiteral("%1 ports listed").arg(session->portEntries().size()));
    } else if (verb == QLatin1String("remembered")) {
        const QString known = QSettings().value(QStringLiteral("Dongle")).toString();
        return expect(known == words.value(0), why, QStringLiteral("remembered ") + known);
    } else {
        return expect(false, why, QStringLiteral("unknown step ") + verb);
    }
    return true;
}
} // namespace

// The monitoring session without a window: the capture's state machine, hot-plug recovery,
// the line speed, the sweep and the log's clock check on its tick. Pseudo-terminals stand in
// for the dongles. GUI thread.
class TstMonitorSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void hotPlug_data();
    void hotPlug();
    void burstOfChangesStartsOnce();
    void failedOpen_data();
    void failedOpen();
    void baudRateChoice_data();
    void baudRateChoice();
    void sweepFollowsTheSettingsWhileCapturing_data();
    void sweepFollowsTheSettingsWhileCapturing();
    void tickSweepsAndChecksTheLogsClocks();
    void sessionsSideBySide();
    void liveCapturesAreRecorded_data();
    void liveCapturesAreRecorded();
    void folderOfLogsPlaysAsOneTimeline();
    void namedPipeIsRefusedUnopened();
};

void TstMonitorSession::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    ComPort::setSystemPortsListed(false);
    cleanup();
}

void TstMonitorSession::cleanup()
{
    ComPort::setExtraPorts({});
    ComPort::setSystemPortsListed(false);
    ComPort::setSystemPortSource({});
    QSettings settings;
    for (const char *key : {"Dongle", "BaudRate", "DongleBaudRates", "LogFile", "NodeTimeout"})
        settings.remove(QLatin1String(key));
}

void TstMonitorSession::hotPlug_data()
{
    QTest::addColumn<QStringList>("script");

    QTest::newRow("unplugged: the capture stops")
        << QStringList {"extra a", "session", "start",   "online a", "unplug a",
                        "extra",   "change",  "stopped", "ports 0"};
    QTest::newRow("unplugged while a built-in UART stays listed")
        << QStringList {"extra a u", "session", "start",   "online a", "unplug a",
                        "extra u",   "change",  "stopped", "ports 1",  "pinged u 0"};
    // A killed virtual dongle leaves its link: no device change, the reader's lost line alone.
    QTest::newRow("line lost without a device change")
        << QStringList {"system u", "link a",   "extra link", "session",   "start",
                        "online a", "unplug a", "stopped",    "pinged u 0"};
    // As the virtual dongle does: its link goes with it and comes back with the next one.
    QTest::newRow("replugged at its link: the watcher resumes it")
        << QStringList {"link a",   "extra link", "session", "start",  "online a",
                        "unplug a", "unlink",     "stopped", "link b", "online b"};
    QTest::newRow("a --port path that vanishes and returns")
        << QStringList {"link a",   "extra link", "session", "start",  "online a", "unlink",
                        "unplug a", "change",     "stopped", "link b", "change",   "online b"};
    QTest::newRow("back under another name, found by its serial number")
        << QStringList {"system a:D9", "session", "start",    "online a",  "system x:X3 b:D9",
                        "unplug a",    "change",  "online b", "pinged x 0"};
    QTest::newRow("a USB dongle listed after a built-in UART")
        << QStringList {"system u a", "session", "start", "online a", "pinged u 0"};
    QTest::newRow("a built-in UART alone: no capture")
        << QStringList {"system u", "session", "start", "idle", "pinged u 0"};
    QTest::newRow("a USB dongle plugged in later")
        << QStringList {"system u", "session", "start", "idle", "system u a", "change", "online a"};
    QTest::newRow("several unknown devices: asked; declined, not asked again")
        << QStringList {"system u a:A1 b:B2", "answer decline", "session", "start",
                        "asked 2 a b",        "idle",           "change",  "asked 0",
                        "pinged a 0",         "pinged b 0"};
    QTest::newRow("several unknown devices: the one picked is captured and known") << QStringList {
        "system u a:A1 b:B2",   "answer 1",  "session", "start", "asked 2 a b", "online b",
        "remembered serial:B2", "pinged a 0"};
    QTest::newRow("several devices, one known: captured unasked")
        << QStringList {"known serial:B2", "system u a:A1 b:B2", "session",   "start",
                        "asked 0",         "online b",           "pinged a 0"};
    QTest::newRow("a port given on the command line is captured among USB devices")
        << QStringList {"system a:A1 b:B2", "extra c",  "session",    "start",
                        "asked 0",          "online c", "pinged a 0", "pinged b 0"};
}

void TstMonitorSession::hotPlug()
{
    QFETCH(QStringList, script);
    SessionRig rig;
    for (const QString &step : std::as_const(script)) {
        QString why;
        QVERIFY2(rig.run(step, why), qPrintable(step + QStringLiteral(": ") + why));
    }
}

// One plug-in is told as a burst of changes: the capture starts once, and changes within the
// hold-off after it wait, even one that takes the port away, until the hold-off is over.
void TstMonitorSession::burstOfChangesStartsOnce()
{
    QTemporaryDir devices;
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    MonitorSession session;
    auto *watcher = session.findChild<DeviceWatcher *>();
    QVERIFY(watcher);
    QVERIFY(watcher->watchFolder(devices.path()));

    ComPort::setExtraPorts({dongle.portPath()});
    QElapsedTimer clock;
    clock.start();
    for (const char *name : {"ttyACM0", "serial", "by-id", "by-path"}) {
        QFile node(devices.filePath(QLatin1String(name)));
        QVERIFY(node.open(QIODevice::WriteOnly));
    }
    QTRY_COMPARE(session.state(), MonitorSession::State::Online);
    QTRY_COMPARE(session.connection(), MonitorSession::Connection::CollectingData);
    QCOMPARE(dongle.pingRequests(), 1);

    ComPort::setExtraPorts({});
    QCoreApplication::postEvent(&session, new DeviceChangeEvent);
    QCoreApplication::processEvents();
    QCOMPARE(session.state(), MonitorSession::State::Online);
    QCOMPARE(session.portEntries().size(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QCoreApplication::postEvent(&session, new DeviceChangeEvent);
            QCoreApplication::processEvents();
            return session.state() == MonitorSession::State::Stopped;
        }(),
        5000);
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(dongle.pingRequests(), 1);
    QCOMPARE(session.model().sinkState(), int(NotConnected));
}

void TstMonitorSession::failedOpen_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("error");
    QTest::newRow("nothing listed") << "" << int(OpenError::Missing);
    QTest::newRow("a folder") << "folder" << int(OpenError::NotSerialDevice);
    QTest::newRow("unplugged") << "missing" << int(OpenError::Missing);
    QTest::newRow("held by another program") << "held" << int(OpenError::Busy);
    QTest::newRow("no access for this user") << "denied" << int(OpenError::Permission);
}

// The open fails with its reason, told once; the capture does not start, and the ports are
// listed again for the user to choose anew.
void TstMonitorSession::failedOpen()
{
    QFETCH(QString, device);
    QFETCH(int, error);
    QTemporaryDir dir;
    ScriptedDongle dongle;
    ComPort holder(nullptr);
    const QString port = unopenablePort(device, dir, dongle, holder);
    QVERIFY(device.isEmpty() || !port.isEmpty());
    const QString other = dir.filePath(QStringLiteral("ttyACM8"));
    QFile otherFile(other);
    QVERIFY(otherFile.open(QIODevice::WriteOnly));
    PermissionsEnforced asAUser;
    QVERIFY(asAUser.isActive());

    MonitorSession session;
    QSignalSpy failures(&session, &MonitorSession::openFailed);
    QSignalSpy listings(&session, &MonitorSession::portsChanged);
    session.choosePort(port);
    // The port list changes while the failure is told; the rescan after it must see it.
    connect(&session, &MonitorSession::openFailed, &session,
            [other] { ComPort::setExtraPorts({other}); });
    const PortOpenResult opened = session.startCapture();
    QVERIFY(!opened);
    QCOMPARE(int(opened.error), error);
    QCOMPARE(failures.count(), 1);
    QCOMPARE(failures.at(0).at(0).toString(), port);
    QCOMPARE(session.state(), MonitorSession::State::NotStarted);
    QCOMPARE(listings.count(), 1);
    QCOMPARE(session.portEntries(), QStringList {other});
    QCOMPARE(session.chosenPort(), other);
    QCOMPARE(dongle.pingRequests(), 0);
}

void TstMonitorSession::baudRateChoice_data()
{
    QTest::addColumn<int>("commandLine");
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("rate");

    QTest::newRow("nothing set: the description chooses") << 0 << 0 << 0 << int(B9600) << 9600;
    QTest::newRow("remembered for this dongle") << 0 << 0 << 19200 << int(B19200) << 19200;
    QTest::newRow("setting before the remembered rate")
        << 0 << 57600 << 19200 << int(B57600) << 57600;
    QTest::newRow("--baud before the setting")
        << 115200 << 57600 << 19200 << int(B115200) << 115200;
}

void TstMonitorSession::baudRateChoice()
{
    QFETCH(int, commandLine);
    QFETCH(int, setting);
    QFETCH(int, remembered);
    QFETCH(int, speed);
    QFETCH(int, rate);
    if (remembered > 0)
        QSettings().setValue(QStringLiteral("DongleBaudRates/serial:D9"), remembered);
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    SystemPort port(dongle.portPath(), QStringLiteral("Brontel Application UART"), true);
    port.serialNumber = QStringLiteral("D9");
    port.vendorId = 0x0451;
    port.productId = 0x16a8;
    const QList<SystemPort> ports {port};
    ComPort::setSystemPortsListed(true);
    ComPort::setSystemPortSource([ports] { return ports; });
    MonitorSession::Options options;
    options.baudRate = commandLine;
    MonitorSession session(options);
    CaptureSettings settings;
    settings.baudRate = setting;
    session.setCaptureSettings(settings);
    session.listPortsAtStart(true);
    QTRY_COMPARE(session.connection(), MonitorSession::Connection::CollectingData);
    termios tio {};
    QCOMPARE(::tcgetattr(dongle.masterFd(), &tio), 0);
    QCOMPARE(int(cfgetospeed(&tio)), speed);
    // The rate the dongle answered at is kept for it.
    QCOMPARE(QSettings().value(QStringLiteral("DongleBaudRates/serial:D9")).toInt(), rate);
}

void TstMonitorSession::sweepFollowsTheSettingsWhileCapturing_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("silence");
    QTest::addColumn<bool>("removed");

    QTest::newRow("nothing stored, silent 19.5 s: stays") << QVariant() << 19500 << false;
    QTest::newRow("nothing stored, silent 20.5 s: goes") << QVariant() << 20500 << true;
    QTest::newRow("5 s stored, silent 6 s: goes") << QVariant(5) << 6000 << true;
    QTest::newRow("180 s stored, silent 179 s: stays") << QVariant(180) << 179000 << false;
}

// The sweep takes its silence from the stored settings, and sweeps only while a capture runs:
// a stopped graph is being studied.
void TstMonitorSession::sweepFollowsTheSettingsWhileCapturing()
{
    QFETCH(QVariant, stored);
    QFETCH(int, silence);
    QFETCH(bool, removed);
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("NodeTimeout"), stored);
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    ManualClock clock;
    MonitorSession session;
    session.model().setClock(&clock);
    session.setCaptureSettings(CaptureSettings::load());
    session.choosePort(dongle.portPath());
    QVERIFY(session.startCapture());
    QTRY_COMPARE(session.connection(), MonitorSession::Connection::CollectingData);
    dongle.sendPacket(TableFixture::dataIndication(0x0001, 21, 30, 0x0000));
    QTRY_COMPARE(session.model().nodeCount(), 2);
    QVERIFY(session.isSweeping());

    clock.advance(silence);
    session.tick();
    QCOMPARE(session.model().nodeCount(), removed ? 1 : 2);

    session.pause();
    QVERIFY(!session.isSweeping());
    if (!removed) {
        clock.advance(200000);
        session.tick();
        QCOMPARE(session.model().nodeCount(), 2);
    }
}

// The session's own timer ticks once a second: a node silent past the interval goes within the
// next tick, and a wall clock set back is written into the log.
void TstMonitorSession::tickSweepsAndChecksTheLogsClocks()
{
    QTemporaryDir dir;
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    ManualClock clock;
    auto wall = std::make_shared<QDateTime>(QDate(2026, 12, 17), QTime(10, 0));
    MonitorSession::Options options;
    options.rememberLog = false;
    MonitorSession session(options);
    session.setClocks(
        &clock, [wall] { return *wall; }, 1);
    const QString log = dir.filePath(QStringLiteral("ticks.log"));
    session.logTo(log);
    session.choosePort(dongle.portPath());
    QVERIFY(session.startCapture());
    QTRY_COMPARE(session.connection(), MonitorSession::Connection::CollectingData);
    dongle.sendPacket(TableFixture::dataIndication(0x0001, 21, 30, 0x0000));
    dongle.sendPacket(TableFixture::dataIndication(0x0002, 21, 30, 0x0000));
    QTRY_COMPARE(session.model().nodeCount(), 3);

    clock.advance(21000);
    *wall = wall->addSecs(21 - 30);
    QTRY_COMPARE_WITH_TIMEOUT(session.model().nodeCount(), 2, 1500);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll().contains("\n# Clock stepped by -30 s\n"), qPrintable(log));
}

// Two networks at once, as a window showing one site while another is watched: each session
// has its own model, notes and alerts, and what one hears or stops leaves the other alone.
void TstMonitorSession::sessionsSideBySide()
{
    ScriptedDongle first;
    ScriptedDongle second;
    first.answerPings(PingResponse64);
    second.answerPings(PingResponse64);
    MonitorSession::Options options;
    options.followPorts = false;
    MonitorSession one(options);
    MonitorSession other(options);
    QSignalSpy oneAlerts(&one.alerts(), &AlertMonitor::alertRaised);
    one.choosePort(first.portPath());
    other.choosePort(second.portPath());
    QVERIFY(one.startCapture());
    QVERIFY(other.startCapture());
    QTRY_COMPARE(one.connection(), MonitorSession::Connection::CollectingData);
    QTRY_COMPARE(other.connection(), MonitorSession::Connection::CollectingData);
    QVERIFY(one.notes().networkIdentity() != other.notes().networkIdentity());

    first.sendPacket(TableFixture::dataIndication(0x0001, 21, 30, 0x0000));
    QTRY_COMPARE(one.model().nodeCount(), 2);
    QCOMPARE(other.model().nodeCount(), 1);
    one.notes().rename(0x0001, QStringLiteral("Boiler room"));
    QCOMPARE(other.notes().name(0x0001), QString());

    first.unplug();
    QTRY_COMPARE(one.state(), MonitorSession::State::Stopped);
    QTRY_COMPARE(oneAlerts.count(), 1);
    QCOMPARE(other.state(), MonitorSession::State::Online);
    second.sendPacket(TableFixture::dataIndication(0x0002, 21, 30, 0x0000));
    QTRY_COMPARE(other.model().nodeCount(), 2);
    QCOMPARE(other.model().node(0x0002)->shortAddress, 0x0002);
    QCOMPARE(one.model().nodeCount(), 2);
}

void TstMonitorSession::liveCapturesAreRecorded_data()
{
    QTest::addColumn<bool>("enabled");
    // The settings' folder and the file given on the command line, relative to a temporary
    // folder; empty for none.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("storeFile");
    QTest::newRow("in the data folder") << true << ""
                                        << "";
    QTest::newRow("in the folder the settings name") << true << "stores"
                                                     << "";
    QTest::newRow("into the file given") << true << ""
                                         << "given.sqlite";
    QTest::newRow("the file given, whatever the settings") << false << ""
                                                           << "given.sqlite";
    QTest::newRow("history off") << false << ""
                                 << "";
}

// A live capture keeps its reports and what it did in its network's store, on from the dongle's
// answer to the stop; the log of the same capture played back afterwards adds nothing to it.
void TstMonitorSession::liveCapturesAreRecorded()
{
    QFETCH(bool, enabled);
    QFETCH(QString, folder);
    QFETCH(QString, storeFile);
    // Stores a row before left in the test's own data folder.
    QDir(networksFolder()).removeRecursively();
    QTemporaryDir dir;
    ScriptedDongle dongle;
    dongle.answerPings(PingResponse64);
    MonitorSession::Options options;
    options.followPorts = false;
    options.rememberLog = false;
    MonitorSession session(options);
    StoreSettings settings;
    settings.enabled = enabled;
    settings.folder = folder.isEmpty() ? QString() : dir.filePath(folder);
    settings.retentionDays = 30;
    session.setStoreSettings(settings);
    if (!storeFile.isEmpty())
        session.setStoreFile(dir.filePath(storeFile));
    QSignalSpy opened(&session, &MonitorSession::storeOpened);
    const QString log = dir.filePath(QStringLiteral("capture.log"));
    session.logTo(log);
    session.choosePort(dongle.portPath());
    QVERIFY(session.startCapture());
    QTRY_COMPARE(session.connection(), MonitorSession::Connection::CollectingData);
    dongle.sendPacket(TableFixture::dataIndication(0x0001, 21, 30, 0x0000));
    dongle.sendPacket(TableFixture::dataIndication(0x0001, 22, 30, 0x0000));
    dongle.sendPacket(TableFixture::dataIndication(0x0002, 19, 28, 0x0001));
    QTRY_COMPARE(session.packetCount(), 4);
    session.stop();
    QVERIFY(!session.isRecordingHistory());

    const QString identity = session.notes().networkIdentity();
    QVERIFY(identity.startsWith(QLatin1String("port:")));
    const QString expected = !storeFile.isEmpty()
        ? dir.filePath(storeFile)
        : (enabled ? ReadingStore::pathFor(identity, settings.folder) : QString());
    QCOMPARE(session.storePath(), expected);
    QCOMPARE(opened.count(), expected.isEmpty() ? 0 : 1);
    if (expected.isEmpty()) {
        QVERIFY(!QFile::exists(ReadingStore::pathFor(identity)));
        return;
    }
    const auto held = [&expected](quint16 address) {
        ReadingStore store;
        return store.open(expected)
            ? store.readings(address, 0, std::numeric_limits<qint64>::max()).value.size()
            : size_t(0);
    };
    QCOMPARE(held(0x0001), size_t(2));
    QCOMPARE(held(0x0002), size_t(1));
    {
        ReadingStore store;
        QVERIFY(store.open(expected));
        QCOMPARE(store.info().identity, identity);
        QCOMPARE(store.retentionDays(), 30);
        const auto events = store.events(0, std::numeric_limits<qint64>::max());
        QVERIFY(events);
        QList<StoreEventKind> kinds;
        for (const StoredEvent &event : events.value)
            kinds << event.kind;
        QCOMPARE(kinds.count(StoreEventKind::CaptureStarted), 1);
        QCOMPARE(kinds.count(StoreEventKind::CaptureStopped), 1);
        QCOMPARE(kinds.count(StoreEventKind::Joined), 2);
    }

    // Played back, the same capture is another feed: its reports go to the graph alone, and
    // its names and pins are the captured network's.
    QCOMPARE(session.openLog(log, true), MonitorSession::OpenLogResult::Opened);
    QTRY_COMPARE(session.state(), MonitorSession::State::Stopped);
    QCOMPARE(session.notes().networkIdentity(), identity);
    QCOMPARE(held(0x0001), size_t(2));
    QCOMPARE(opened.count(), 1);
}

void TstMonitorSession::folderOfLogsPlaysAsOneTimeline()
{
    // Two days of daily logs and a file that is none, in a folder.
    QTemporaryDir dir;
    const auto write = [&dir](const char *name, const QByteArray &text) {
        QFile file(dir.filePath(QLatin1String(name)));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    const auto report = [](const char *time, quint16 address) {
        return QByteArray(time) + ' ' + TableFixture::dataIndication(address, 21, 30, 0).toHex(' ')
            + " \n";
    };
    QVERIFY(write("kelvaro-2026-12-02.log",
                  "# Logging started: Wed Dec 2 00:00:00 2026\n" + report("06:00:00", 0x0102)
                      + "# Logging stopped: Wed Dec 2 23:59:59 2026\n"));
    QVERIFY(
        write("kelvaro-2026-12-01.log",
              QByteArray("# Logging started: Tue Dec 1 22:00:00 2026\n22:00:00 02 61 01 40 00 \n")
                  + report("22:00:05", 0x0101) + "# Logging stopped: Tue Dec 1 23:59:59 2026\n"));
    QVERIFY(write("photo.jpg", QByteArray::fromHex("ffd8ffe000104a464946")));

    MonitorSession session;
    QSignalSpy spans(&session, &MonitorSession::playbackSpanChanged);
    LogSet found;
    QCOMPARE(session.openLogs({dir.path()}, true, &found), MonitorSession::OpenLogResult::Opened);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.skipped().size(), 1);
    QCOMPARE(session.playbackFile(), QFileInfo(dir.path()).absoluteFilePath());

    // The span runs from the first day's report to the second's, whatever the files' names.
    QTRY_VERIFY(!session.playback().handler().span().isEmpty());
    const LogSpan span = session.playback().handler().span();
    QCOMPARE(span.first, QDateTime(QDate(2026, 12, 1), QTime(22, 0, 0)).toMSecsSinceEpoch());
    QCOMPARE(span.last, QDateTime(QDate(2026, 12, 2), QTime(6, 0, 0)).toMSecsSinceEpoch());

    // A seek to the second day reaches across the file boundary, with the first day's profile.
    session.seekPlayback(span.last);
    QTRY_VERIFY(session.model().node(0x0102));
    QVERIFY(session.model().node(0x0101));
    QCOMPARE(session.model().profile().code, quint16(0x40));

    // Nothing there to play: refused, with the reason of each file.
    QTemporaryDir empty;
    QVERIFY(QFile::copy(dir.filePath("photo.jpg"), empty.filePath("photo.jpg")));
    QCOMPARE(session.openLogs({empty.path()}, false, &found),
             MonitorSession::OpenLogResult::NotALog);
    QCOMPARE(found.skipped().size(), 2);
}

// A pipe opened on the GUI thread would wait for its writer: refused at once, with the reason.
void TstMonitorSession::namedPipeIsRefusedUnopened()
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("capture.log"));
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    // Held open for writing, so that a session that opened the pipe would not wait for ever.
    const int writer = ::open(QFile::encodeName(pipe).constData(), O_RDWR);
    QVERIFY(writer >= 0);
    const auto closeWriter = qScopeGuard([writer] { ::close(writer); });

    MonitorSession session;
    LogFileCheck check;
    QCOMPARE(session.openLog(pipe, true, &check), MonitorSession::OpenLogResult::NotALog);
    QVERIFY2(check.reason.contains("capture.log is not a log file: it is a named pipe"),
             qPrintable(check.reason));
    LogSet found;
    QCOMPARE(session.openLogs({pipe, QStringLiteral("/dev/null")}, true, &found),
             MonitorSession::OpenLogResult::NotALog);
    QCOMPARE(found.skipped().size(), 2);
    QVERIFY(session.state() != MonitorSession::State::Playback);
}

QTEST_GUILESS_MAIN(TstMonitorSession)
#include "tst_monitorsession.moc"
