/*
 * Turns notifications from udev or from a watched folder into DeviceChangeEvents posted to the
 * target. The constructor settles on one source: the udev monitor, whose socket wakes
 * readUdevEvents(), or a folder watcher that calls postChange() directly. watchPaths() adds a
 * second, separate watcher, whose signals pass through checkPaths() and are compared with the
 * remembered presence of each port before anything is posted. stopWatching() takes down the first
 * source only, so ports given to watchPaths() stay watched when the source is switched.
 */
#include "devicewatcher.h"

#include "serial/portdiscovery.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <libudev.h>

DeviceWatcher::DeviceWatcher(QObject *target)
    : QObject(target)
    , m_target(target)
{
    // Without a udev daemon (containers, minimal systems) nothing is sent on the netlink
    // socket, so the device nodes themselves are watched.
    if (!(QFile::exists(QStringLiteral("/run/udev/control")) && watchUdev()))
        watchFolder(QStringLiteral("/dev"));
}

DeviceWatcher::~DeviceWatcher()
{
    stopWatching();
}

bool DeviceWatcher::watchUdev()
{
    m_udev = udev_new();
    if (!m_udev)
        return false;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "tty", nullptr) < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        // Releases whatever was created so far, so that m_monitor is null again and the
        // constructor can fall back to the folder.
        stopWatching();
        return false;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DeviceWatcher::readUdevEvents);
    return true;
}

bool DeviceWatcher::watchFolder(const QString &folder)
{
    // This drops the udev monitor too, so usesUdev() is false from here on even when addPath()
    // fails.
    stopWatching();
    m_folderWatcher = new QFileSystemWatcher(this);
    connect(m_folderWatcher, &QFileSystemWatcher::directoryChanged, this,
            &DeviceWatcher::postChange);
    return m_folderWatcher->addPath(folder);
}

bool DeviceWatcher::watchPaths(const QStringList &paths)
{
    if (!m_pathWatcher) {
        m_pathWatcher = new QFileSystemWatcher(this);
        connect(m_pathWatcher, &QFileSystemWatcher::directoryChanged, this,
                &DeviceWatcher::checkPaths);
    }
    bool watched = true;
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        const QString device = portPath(path);
        // The presence now is the baseline: a later folder signal posts only if it differs. Giving
        // a path again refreshes its baseline.
        m_pathPresent.insert(device, QFileInfo::exists(device));
        const QString folder = QFileInfo(device).absolutePath();
        // Ports in one folder share a watch; adding the folder twice would make addPath() report a
        // failure.
        if (m_pathWatcher->directories().contains(folder))
            continue;
        if (!QFileInfo(folder).isDir() || !m_pathWatcher->addPath(folder))
            watched = false;
    }
    return watched;
}

void DeviceWatcher::checkPaths()
{
    // A folder such as /tmp changes all the time; only a port coming or going is news.
    bool changed = false;
    for (auto it = m_pathPresent.begin(); it != m_pathPresent.end(); ++it) {
        const bool present = QFileInfo::exists(it.key());
        if (present != it.value()) {
            // The new state is stored before posting, and several ports changing in one pass give
            // a single event.
            it.value() = present;
            changed = true;
        }
    }
    if (changed)
        postChange();
}

void DeviceWatcher::stopWatching()
{
    // The notifier goes first because it watches a descriptor that belongs to the monitor.
    delete m_notifier;
    m_notifier = nullptr;
    delete m_folderWatcher;
    m_folderWatcher = nullptr;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
}

void DeviceWatcher::readUdevEvents()
{
    // The socket is non-blocking: drain it, one event per device the kernel reported.
    while (udev_device *device = udev_monitor_receive_device(m_monitor)) {
        // The device is not inspected, only released, as each received one carries a reference
        // that the receiver must drop.
        udev_device_unref(device);
        postChange();
    }
}

void DeviceWatcher::postChange()
{
    // m_target turns null by itself when the target is destroyed; the event queue takes ownership
    // of the event.
    if (m_target)
        QCoreApplication::postEvent(m_target, new DeviceChangeEvent);
}
