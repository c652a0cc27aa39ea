#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

class QFileSystemWatcher;
class QSocketNotifier;
struct udev;
struct udev_monitor;

// Posted to the window, one per device arrival or removal that the system reports.
class DeviceChangeEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + 50);
    DeviceChangeEvent() : QEvent(EventType) { }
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
    bool usesUdev() const { return m_monitor != nullptr; }

private:
    bool watchUdev();
    void stopWatching();
    void readUdevEvents();
    void postChange();

    QPointer<QObject> m_target;
    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QFileSystemWatcher *m_folderWatcher = nullptr;
};
