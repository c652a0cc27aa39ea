#pragma once

#include <QString>

// True when the device behind portName exists but this user may not read and write it: the
// usual first hurdle on Linux, where serial devices belong to the dialout group.
bool portAccessDenied(const QString &portName);
