#pragma once

class QSettings;

// Light, dark, or whichever the desktop's palette is.
enum class ColourScheme { Desktop, Light, Dark };

// How readings and the graph are shown: the temperature unit and the graph's colours.
struct DisplaySettings
{
    bool tempInCelsius = true;
    ColourScheme colourScheme = ColourScheme::Desktop;

    static DisplaySettings load();
    static DisplaySettings load(const QSettings &store);
    void save() const;
    void save(QSettings &store) const;
    bool operator==(const DisplaySettings &other) const
    {
        return tempInCelsius == other.tempInCelsius && colourScheme == other.colourScheme;
    }
    bool operator!=(const DisplaySettings &other) const { return !(*this == other); }
};
