/*
 * Resolves name against the folder of the running program, not the working directory, and leaves
 * error untouched when the plugin loads.
 */
#include "programplugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

QObject *loadProgramPlugin(const QString &name, QString &error)
{
    QPluginLoader loader(QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral(KELVARO_PLUGIN_DIR_FROM_BIN "/") + name));
    QObject *instance = loader.instance();
    if (!instance)
        error = loader.errorString();
    return instance;
}
