#pragma once

#include <QByteArray>
#include <QString>

// Writes contents to path whole or not at all: into a file beside it that takes its place only
// once every byte is down, so that a full disk or a failing device leaves the old file (or none)
// rather than a short one. The system's reason when it could not, else empty.
[[nodiscard]] QString writeFileWhole(const QString &path, const QByteArray &contents);
