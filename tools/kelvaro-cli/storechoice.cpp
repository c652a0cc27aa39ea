/*
 * Decides which reading store file a command works on. An explicit path wins, then a network name,
 * and with neither the folder must hold exactly one store. The folder is scanned for files whose
 * names yield a network identity, and those identities serve both for matching and for the error
 * messages. A result carries either a path or an error, with usage telling a wrong or ambiguous
 * request from a store that isn't there.
 */
#include "storechoice.h"

#include "network/datafolder.h"
#include "store/readingstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {
// The identities of the stores in folder, with their files.
QList<std::pair<QString, QString>> storesIn(const QString &folder)
{
    QList<std::pair<QString, QString>> stores;
    const QFileInfoList files
        = QDir(folder).entryInfoList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name);
    // Files whose name yields no identity are left out, so a stray database neither counts as a
    // store nor makes the choice ambiguous.
    for (const QFileInfo &file : files) {
        const QString identity = networkIdentityOfFile(file.fileName());
        if (!identity.isEmpty())
            stores.append({identity, file.filePath()});
    }
    return stores;
}

QString identities(const QList<std::pair<QString, QString>> &stores)
{
    QStringList names;
    for (const auto &store : stores)
        names << QLatin1Char('"') + store.first + QLatin1Char('"');
    return names.join(QStringLiteral(", "));
}
} // namespace

StoreSettings windowStoreSettings()
{
    return StoreSettings::load(
        QSettings(QStringLiteral("Orvitek"), QStringLiteral("ZigBee Kelvaro")));
}

StoreChoice chooseStore(const QString &storePath, const QString &network,
                        const QString &storeFolder)
{
    if (!storePath.isEmpty() && !network.isEmpty())
        return StoreChoice {QString(), QStringLiteral("give --store or --network, not both"), true};
    // Returned without looking at the disk; a missing file is left for the caller to find.
    if (!storePath.isEmpty())
        return StoreChoice {storePath, QString(), false};
    const QString folder = storeFolder.isEmpty() ? networksFolder() : storeFolder;
    const QList<std::pair<QString, QString>> stores = storesIn(folder);
    if (!network.isEmpty()) {
        // An exact match is tried first, so a full identity including its profile never reaches
        // the search by prefix.
        const QString path = ReadingStore::pathFor(network, folder);
        if (QFile::exists(path))
            return StoreChoice {path, QString(), false};
        QList<std::pair<QString, QString>> profiles;
        for (const auto &store : stores) {
            // The words after the name keep longer names out: "home" matches "home profile 2" but
            // not "home2 profile 2".
            if (store.first.startsWith(network + QStringLiteral(" profile ")))
                profiles.append(store);
        }
        if (profiles.size() == 1)
            return StoreChoice {profiles.first().second, QString(), false};
        // Choosing one silently could read the wrong network's data, so the candidates are listed
        // in a form that --network accepts.
        if (profiles.size() > 1)
            return StoreChoice {QString(),
                                QStringLiteral("network \"%1\" has stores under several profiles: "
                                               "pass one of %2")
                                    .arg(network, identities(profiles)),
                                true};
        return StoreChoice {QString(),
                            QStringLiteral("no store of network \"%1\" in %2").arg(network, folder),
                            false};
    }
    if (stores.size() == 1)
        return StoreChoice {stores.first().second, QString(), false};
    if (stores.isEmpty())
        return StoreChoice {QString(),
                            QStringLiteral("no reading store in %1: import a log first "
                                           "(kelvaro-cli import LOG) or pass --store PATH")
                                .arg(folder),
                            false};
    // Folder and identities go into one arg call, which replaces both at once; a "%3" inside the
    // folder name is therefore not taken for a placeholder.
    return StoreChoice {QString(),
                        QStringLiteral("%1 stores in %2: pass --network with one of %3, or "
                                       "--store PATH")
                            .arg(stores.size())
                            .arg(folder, identities(stores)),
                        true};
}
