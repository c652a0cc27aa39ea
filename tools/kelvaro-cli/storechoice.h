#pragma once

#include "settings/storesettings.h"

#include <QString>

// The reading store a command works on, or why none can be chosen (usage: the options were
// wrong, rather than the folder).
struct StoreChoice
{
    QString path;
    QString error;
    bool usage = false;
};

// The history store's settings as the window keeps them: the companion keeps and reads the
// stores where the window does.
[[nodiscard]] StoreSettings windowStoreSettings();

// The file --store names; else the store of the network --network names (without its profile:
// the one store of that network); else the only store in folder (the data folder's own when
// empty).
[[nodiscard]] StoreChoice chooseStore(const QString &storePath, const QString &network,
                                      const QString &folder);
