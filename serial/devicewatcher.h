#pragma once

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QFileSystemWatcher;
class QSocketNotifier;
struct udev;
struct udev_monitor;

// Posted to the window, one per device arrival or removal that the system reports.
class DeviceChangeEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + 50);
    DeviceChangeEvent()
        : QEvent(EventType)
    {
    }
};

// Tells the window about serial devices coming and going: one DeviceChangeEvent posted per
// change the system reports. GUI thread.
class DeviceWatcher : public QObject
{
    Q_OBJECT
public:
    // Watches the udev "tty" subsystem where a udev daemon runs, else the /dev folder. The
    // target is also the watcher's parent.
    explicit DeviceWatcher(QObject *target);
    ~DeviceWatcher() override;

    // Watches the entries of folder instead of whatever was watched before.
    bool watchFolder(const QString &folder);
    // Also watches the given ports (command-line paths that may live outside /dev, such as a
    // link to a virtual dongle): one change is posted whenever one of them appears or goes
    // away. Their folders are watched in addition to the devices; false when a folder is
    // missing.
    bool watchPaths(const QStringList &paths);
    bool usesUdev() const { return m_monitor != nullptr; }

private:
    bool watchUdev();
    void stopWatching();
    void readUdevEvents();
    void postChange();
    void checkPaths();

    QPointer<QObject> m_target;
    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QFileSystemWatcher *m_folderWatcher = nullptr;
    QFileSystemWatcher *m_pathWatcher = nullptr;
    // Each watched port path, and whether its device was there at the last look.
    QHash<QString, bool> m_pathPresent;
};
