/*
 * Keeps the window's placement and the recent logs in the default settings store; absent keys read
 * back as empty values.
 */
#include "windowsettings.h"

#include <QFileInfo>
#include <QSettings>

namespace {
const QString GeometryKey = QStringLiteral("WindowGeometry");
const QString StateKey = QStringLiteral("WindowState");
const QString RecentLogsKey = QStringLiteral("RecentLogs");
} // namespace

WindowPlacement WindowPlacement::load()
{
    const QSettings store;
    return {store.value(GeometryKey).toByteArray(), store.value(StateKey).toByteArray()};
}

void WindowPlacement::save() const
{
    QSettings store;
    store.setValue(GeometryKey, geometry);
    store.setValue(StateKey, state);
}

QStringList RecentLogs::list()
{
    return QSettings().value(RecentLogsKey).toStringList();
}

void RecentLogs::remember(const QString &fileName)
{
    QSettings store;
    QStringList recent = store.value(RecentLogsKey).toStringList();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // Taking the path out before putting it first moves a known log up instead of listing it
    // twice. With ten logs kept, an eleventh pushes the oldest out.
    recent.removeAll(path);
    recent.prepend(path);
    store.setValue(RecentLogsKey, recent.mid(0, Kept));
}
