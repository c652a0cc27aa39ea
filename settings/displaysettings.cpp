/*
 * Loads and saves the display settings, keeping the colour scheme as a word instead of its enum
 * number. One table serves both directions, so a new scheme needs a row there to be stored and
 * read back.
 */
#include "displaysettings.h"

#include <QSettings>

namespace {
const QString TempInCelsiusKey = QStringLiteral("TempInCelsius");
const QString ColourSchemeKey = QStringLiteral("ColourScheme");

struct SchemeName
{
    ColourScheme scheme;
    const char *name;
};
constexpr SchemeName SchemeNames[] = {
    {ColourScheme::Desktop, "desktop"},
    {ColourScheme::Light, "light"},
    {ColourScheme::Dark, "dark"},
};
} // namespace

DisplaySettings DisplaySettings::load()
{
    return load(QSettings());
}

DisplaySettings DisplaySettings::load(const QSettings &store)
{
    DisplaySettings settings;
    settings.tempInCelsius = store.value(TempInCelsiusKey, settings.tempInCelsius).toBool();
    const QString scheme = store.value(ColourSchemeKey).toString();
    // A missing or unknown word matches no row and leaves the default, Desktop; the comparison is
    // case-sensitive, so "Dark" is not "dark".
    for (const SchemeName &known : SchemeNames) {
        if (scheme == QLatin1String(known.name))
            settings.colourScheme = known.scheme;
    }
    return settings;
}

void DisplaySettings::save() const
{
    QSettings store;
    save(store);
}

void DisplaySettings::save(QSettings &store) const
{
    store.setValue(TempInCelsiusKey, tempInCelsius);
    // A scheme without a row would write nothing, leaving the old word stored.
    for (const SchemeName &known : SchemeNames) {
        if (known.scheme == colourScheme)
            store.setValue(ColourSchemeKey, QLatin1String(known.name));
    }
}
