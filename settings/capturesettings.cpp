/*
 * Reads and writes capture settings, the remembered dongle and the remembered log file through
 * QSettings. The no-argument load and every write open a default QSettings, which finds its place
 * from the application's organization and name, so those must be set first. Nothing is cached
 * here: each call goes to the store again, so a remembered dongle is seen by the next lookup.
 */
#include "capturesettings.h"

#include "storedvalue.h"

#include <QSettings>

namespace {
const QString NodeTimeoutKey = QStringLiteral("NodeTimeout");
const QString KeepSilentNodesKey = QStringLiteral("KeepSilentNodes");
const QString BaudRateKey = QStringLiteral("BaudRate");
const QString LogRotationKey = QStringLiteral("LogRotation");
const QString LogFileKey = QStringLiteral("LogFile");
const QString DongleKey = QStringLiteral("Dongle");

// Under the dongle's identity; a group separator in a serial number would split the key.
QString baudRateKey(QString identity)
{
    // Reading and remembering a rate both go through this replacement, so they meet at the same
    // key: "AB/12" becomes "DongleBaudRates/AB_12".
    identity.replace(QLatin1Char('/'), QLatin1Char('_'))
        .replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("DongleBaudRates/") + identity;
}
} // namespace

CaptureSettings CaptureSettings::load()
{
    return load(QSettings());
}

CaptureSettings CaptureSettings::load(const QSettings &store)
{
    CaptureSettings settings;
    settings.nodeTimeoutSeconds = storedInt(store, NodeTimeoutKey, MinNodeTimeoutSeconds,
                                            MaxNodeTimeoutSeconds, settings.nodeTimeoutSeconds);
    settings.keepSilentNodes = store.value(KeepSilentNodesKey, settings.keepSilentNodes).toBool();
    settings.baudRate = storedInt(store, BaudRateKey, 0, MaxBaudRate, settings.baudRate);
    // Only the exact text "daily" turns rotation on; a missing key or other text leaves one file.
    settings.rotateDaily = store.value(LogRotationKey).toString() == QLatin1String("daily");
    return settings;
}

void CaptureSettings::save() const
{
    QSettings store;
    store.setValue(NodeTimeoutKey, nodeTimeoutSeconds);
    store.setValue(KeepSilentNodesKey, keepSilentNodes);
    store.setValue(BaudRateKey, baudRate);
    store.setValue(LogRotationKey, rotateDaily ? QStringLiteral("daily") : QStringLiteral("none"));
}

QString DongleMemory::knownDongle()
{
    return QSettings().value(DongleKey).toString();
}

int DongleMemory::baudRateOf(const QString &identity)
{
    // Without an identity the key would be the bare group prefix, so 0, meaning no known rate, is
    // returned before the store is read.
    return identity.isEmpty()
        ? 0
        : storedInt(QSettings(), baudRateKey(identity), 0, CaptureSettings::MaxBaudRate, 0);
}

void DongleMemory::remember(const QString &identity, int baudRate)
{
    // An unidentified dongle leaves the one remembered before in place.
    if (identity.isEmpty())
        return;
    QSettings store;
    store.setValue(DongleKey, identity);
    store.setValue(baudRateKey(identity), baudRate);
}

QString RememberedLog::file()
{
    return QSettings().value(LogFileKey).toString();
}

void RememberedLog::set(const QString &fileName)
{
    QSettings().setValue(LogFileKey, fileName);
}

void RememberedLog::forget()
{
    QSettings().remove(LogFileKey);
}
