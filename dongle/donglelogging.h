#pragma once

#include <QLoggingCategory>

// The message handler's warnings when no window shows them ("kelvaro.dongle").
Q_DECLARE_LOGGING_CATEGORY(lcDongle)
// The playback's trace of each played line's time ("kelvaro.playback"), a debug message that is
// off unless a filter rule turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcPlayback)
