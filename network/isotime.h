#pragma once

#include <QDateTime>
#include <QString>

// ISO 8601 with the UTC offset always written out, "2026-12-16T10:15:02+01:00" (a zero offset
// as "+00:00", never "Z"), so that every time a file or message carries has the same form; empty
// for an invalid stamp.
QString isoTimeWithOffset(const QDateTime &stamp);
