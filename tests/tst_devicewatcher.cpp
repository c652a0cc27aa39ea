/*
 * Checks that a DeviceWatcher turns changes on disk into DeviceChangeEvents sent to its parent.
 * Each test parents the watcher to an EventCounter and points it at temporary folders; where
 * watching is accepted, files or links then come and go and the counter is read. Events arrive
 * through the event loop, so the tests wait with QTRY macros, which keep that loop running, before
 * they judge the count.
 */
#include "serial/devicewatcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
        // Other events, such as the one sent when a child is added, go on to QObject and are not
        // counted.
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
    // Declared after window so that it is destroyed first; the other way round, window would
    // delete this stack object as its child.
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
    // Refused because the folder for the link is missing, whereas above only the link itself was.
    // The refusal must leave the first path watched, as the steps below rely on it.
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

QTEST_GUILESS_MAIN(TstDeviceWatcher)
#include "tst_devicewatcher.moc"
