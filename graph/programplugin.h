#pragma once

#include <QObject>
#include <QString>

// Loads one of the program's own plugins (kelvaro_charts, kelvaro_svg, kelvaro_metricsplugin) from
// the library folder's kelvaro/, found from the program's folder: the build tree lays it out as an
// installed tree does. Null, with the reason in error, when it cannot be loaded; a loaded plugin
// stays loaded for the process's life. GUI thread.
QObject *loadProgramPlugin(const QString &name, QString &error);

// The plugin's Interface, or null with the reason.
template<class Interface> Interface *programPlugin(const QString &name, QString &error)
{
    QObject *instance = loadProgramPlugin(name, error);
    auto *plugin = qobject_cast<Interface *>(instance);
    if (instance && !plugin)
        error = QStringLiteral("%1 is not the plugin this program expects").arg(name);
    return plugin;
}
