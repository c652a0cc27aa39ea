/*
 * Loads and saves the metrics settings under the "Metrics" group and forms the address text with
 * its port. A key absent from the store keeps the default member value.
 */
#include "metricssettings.h"

#include "storedvalue.h"

#include <QSettings>

namespace {
const QString EnabledKey = QStringLiteral("Metrics/Enabled");
const QString AddressKey = QStringLiteral("Metrics/Address");
const QString PortKey = QStringLiteral("Metrics/Port");
} // namespace

QString MetricsSettings::listenText() const
{
    // A colon in the address marks IPv6, whose brackets keep its own colons apart from the port's:
    // "::1" with port 9000 gives "[::1]:9000".
    const QString host = address.contains(QLatin1Char(':'))
        ? QLatin1Char('[') + address + QLatin1Char(']')
        : address;
    return host + QLatin1Char(':') + QString::number(port);
}

MetricsSettings MetricsSettings::load()
{
    return load(QSettings());
}

MetricsSettings MetricsSettings::load(const QSettings &store)
{
    MetricsSettings settings;
    settings.enabled = store.value(EnabledKey, settings.enabled).toBool();
    settings.address = store.value(AddressKey, settings.address).toString();
    // The range starts at 1 because port 0 asks the system to pick one.
    settings.port = storedInt(store, PortKey, 1, 65535, settings.port);
    return settings;
}

void MetricsSettings::save() const
{
    QSettings store;
    save(store);
}

void MetricsSettings::save(QSettings &store) const
{
    store.setValue(EnabledKey, enabled);
    store.setValue(AddressKey, address);
    store.setValue(PortKey, port);
}
