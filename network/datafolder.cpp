#include "datafolder.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

QString kelvaroDataFolder()
{
    // The window's AppDataLocation under its organisation and application names; the companion
    // runs under another application name and must still find the window's files.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Orvitek/ZigBee Kelvaro");
}

QString networksFolder()
{
    return kelvaroDataFolder() + QStringLiteral("/networks");
}

QString networkFilePath(const QString &identity, const QString &extension)
{
    return networkFilePath(networksFolder(), identity, extension);
}

QString networkFilePath(const QString &folder, const QString &identity, const QString &extension)
{
    if (identity.isEmpty())
        return QString();
    // Serial numbers, ports and file names carry slashes and spaces: the file name encodes
    // them, so that two identities never share a file.
    return folder + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(identity))
        + QLatin1Char('.') + extension;
}

QString networkIdentityOfFile(const QString &fileName)
{
    const QString encoded = QFileInfo(fileName).completeBaseName();
    const QString identity = QUrl::fromPercentEncoding(encoded.toLatin1());
    return QString::fromLatin1(QUrl::toPercentEncoding(identity)) == encoded ? identity : QString();
}
