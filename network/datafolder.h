#pragma once

#include <QString>

// The folder that the window and the companion share for what lasts between runs (each network's
// notes and reading store): the window's own data folder, named the same in both programs
// whatever their application names.
[[nodiscard]] QString kelvaroDataFolder();

// Its folder for the files kept per network.
[[nodiscard]] QString networksFolder();

// The file of that folder that holds what is kept about a network identity, with this extension
// ("json", "sqlite"); empty for an empty identity.
[[nodiscard]] QString networkFilePath(const QString &identity, const QString &extension);
// The same in another folder.
[[nodiscard]] QString networkFilePath(const QString &folder, const QString &identity,
                                      const QString &extension);

// The identity whose file fileName (a path or a bare name) is, or empty for a name that
// networkFilePath never made.
[[nodiscard]] QString networkIdentityOfFile(const QString &fileName);
