#pragma once

#include <QLoggingCategory>

// The reading store's warnings: writes that fail and resume, blocks that cannot be read
// ("kelvaro.store").
Q_DECLARE_LOGGING_CATEGORY(lcStore)
