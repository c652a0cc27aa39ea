#pragma once

#include <QString>

class QSettings;

// Whether live captures keep every reading in the history store, where the stores are kept and
// for how long: on by default, beside the networks' names and pins, for a year.
struct StoreSettings
{
    static constexpr int DefaultRetentionDays = 365;
    static constexpr int MinRetentionDays = 1;
    static constexpr int MaxRetentionDays = 3650;

    bool enabled = true;
    // The folder that holds a store for each network; empty for the data folder's own.
    QString folder;
    // Within MinRetentionDays..MaxRetentionDays when read, else the default.
    int retentionDays = DefaultRetentionDays;

    static StoreSettings load();
    static StoreSettings load(const QSettings &store);
    void save() const;
    void save(QSettings &store) const;
    bool operator==(const StoreSettings &other) const
    {
        return enabled == other.enabled && folder == other.folder
            && retentionDays == other.retentionDays;
    }
    bool operator!=(const StoreSettings &other) const { return !(*this == other); }
};
