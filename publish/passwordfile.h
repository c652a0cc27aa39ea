#pragma once

#include <QString>

// The broker password from the first line of the file at path, without its line end; false with
// a one-line reason that never quotes the file's content. Only a regular file that its owner
// alone can read is used: one that others can read has given the password away, and a FIFO or a
// device would hold the caller up or never end.
[[nodiscard]] bool readPasswordFile(const QString &path, QString &password, QString &error);
