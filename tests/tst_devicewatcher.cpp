#include "app/devicewatcher.h"
#include "app/portaccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Stands in for the window: counts the device-change events it is sent.
class EventCounter : public QObject
{
public:
    int changes = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == DeviceChangeEvent::EventType) {
            ++changes;
            return true;
        }
        return QObject::event(event);
    }
};

} // namespace

class TstDeviceWatcher : public QObject
{
    Q_OBJECT

private slots:
    void postsOneEventPerChange();
    void missingFolderIsRefused();
    void givenPortComingAndGoing();
    void accessDenied_data();
    void accessDenied();
};

void TstDeviceWatcher::postsOneEventPerChange()
{
    QTemporaryDir devices;
    EventCounter window;
    auto *watcher = new DeviceWatcher(&window);
    QCOMPARE(watcher->parent(), &window);
    QVERIFY(watcher->watchFolder(devices.path()));
    QCOMPARE(int(DeviceChangeEvent::EventType), 1050);

    QFile node(devices.filePath(QStringLiteral("ttyACM0")));
    QVERIFY(node.open(QIODevice::WriteOnly));
    QTRY_VERIFY(window.changes >= 1);
    const int afterArrival = window.changes;

    QVERIFY(node.remove());
    QTRY_VERIFY(window.changes > afterArrival);

    // Nothing happens in the folder: nothing is posted.
    const int settled = window.changes;
    QCoreApplication::processEvents();
    QCOMPARE(window.changes, settled);
}

void TstDeviceWatcher::missingFolderIsRefused()
{
    QTemporaryDir dir;
    EventCounter window;
    DeviceWatcher watcher(&window);
    QVERIFY(!watcher.watchFolder(dir.filePath(QStringLiteral("no-such-folder"))));
}

void TstDeviceWatcher::givenPortComingAndGoing()
{
    QTemporaryDir devices;
    QTemporaryDir links;
    QFile device(devices.filePath(QStringLiteral("pty")));
    QVERIFY(device.open(QIODevice::WriteOnly));
    EventCounter window;
    auto *watcher = new DeviceWatcher(&window);
    QVERIFY(watcher->watchFolder(devices.path()));
    const QString link = links.filePath(QStringLiteral("kelvaro-dongle"));
    QVERIFY(watcher->watchPaths({link}));
    QVERIFY(!watcher->watchPaths({links.filePath(QStringLiteral("gone/kelvaro-dongle"))}));

    // A virtual dongle outside the device folder makes its link, ends and removes it, and
    // comes back at the same link.
    QVERIFY(QFile::link(device.fileName(), link));
    QTRY_COMPARE(window.changes, 1);
    QVERIFY(QFile::remove(link));
    QTRY_COMPARE(window.changes, 2);
    QVERIFY(QFile::link(device.fileName(), link));
    QTRY_COMPARE(window.changes, 3);
}

void TstDeviceWatcher::accessDenied_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("asOtherUser");
    QTest::addColumn<bool>("denied");

    QTest::newRow("missing device: not a permission problem") << "missing" << 0600 << true << false;
    QTest::newRow("owner reads and writes") << "tty" << 0600 << false << false;
    QTest::newRow("owner-only device, another user") << "tty" << 0600 << true << true;
    QTest::newRow("world-writable device, another user") << "tty" << 0666 << true << false;
    QTest::newRow("empty name") << "" << 0600 << false << false;
}

void TstDeviceWatcher::accessDenied()
{
    QFETCH(QString, device);
    QFETCH(int, mode);
    QFETCH(bool, asOtherUser);
    QFETCH(bool, denied);

    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    QString path;
    if (!device.isEmpty()) {
        path = dir.filePath(device);
        if (device != QLatin1String("missing")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        }
    }
    if (!asOtherUser) {
        QCOMPARE(portAccessDenied(path), denied);
        return;
    }
    if (::geteuid() != 0)
        QSKIP("Checking another user's access needs root to become that user.");
    // The check runs in a child that has become an unprivileged user; root may open anything.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        ::_exit(portAccessDenied(path) ? 1 : 0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), denied ? 1 : 0);
}

QTEST_GUILESS_MAIN(TstDeviceWatcher)
#include "tst_devicewatcher.moc"
