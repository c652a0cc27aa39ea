#pragma once

#include <QString>

// The reading store a command works on, or why none can be chosen (usage: the options were
// wrong, rather than the folder).
struct StoreChoice
{
    QString path;
    QString error;
    bool usage = false;
};

// The file --store names; else the store of the network --network names (without its profile:
// the one store of that network); else the only store in the data folder.
[[nodiscard]] StoreChoice chooseStore(const QString &storePath, const QString &network);
