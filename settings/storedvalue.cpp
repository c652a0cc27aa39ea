/*
 * Turns a setting into a number by way of its text and accepts it only between two limits, both
 * included. storedInt() and storedDouble() share one template, so the same rules hold for both
 * types.
 */
#include "storedvalue.h"

#include <QLoggingCategory>
#include <QSettings>

#include <type_traits>

Q_LOGGING_CATEGORY(lcSettings, "kelvaro.settings", QtInfoMsg)

namespace {
template<typename Number>
Number storedNumber(const QSettings &store, const QString &key, Number minimum, Number maximum,
                    Number fallback)
{
    const QVariant value = store.value(key);
    if (!value.isValid())
        return fallback;
    bool isNumber = false;
    Number number {};
    // Going by the text treats a stored number and a stored string alike. Blanks around it are
    // dropped; for an int, base 10 refuses "0x10", and "2.5" is no number either.
    if constexpr (std::is_same_v<Number, int>)
        number = value.toString().trimmed().toInt(&isNumber, 10);
    else
        number = value.toString().trimmed().toDouble(&isNumber);
    // Written so that NaN, which compares false with everything, is out of range too.
    if (isNumber && number >= minimum && number <= maximum)
        return number;
    // Keys are relative to the store's open group, so the group goes in front to name the whole
    // key.
    qCWarning(lcSettings).noquote()
        << QStringLiteral("setting %1=%2 is not a number from %3 to %4; using %5")
               .arg(store.group().isEmpty() ? key : store.group() + QLatin1Char('/') + key,
                    value.toString(), QString::number(minimum), QString::number(maximum),
                    QString::number(fallback));
    return fallback;
}
} // namespace

int storedInt(const QSettings &store, const QString &key, int minimum, int maximum, int fallback)
{
    return storedNumber(store, key, minimum, maximum, fallback);
}

double storedDouble(const QSettings &store, const QString &key, double minimum, double maximum,
                    double fallback)
{
    return storedNumber(store, key, minimum, maximum, fallback);
}
