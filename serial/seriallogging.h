#pragma once

#include <QLoggingCategory>

// The serial link's messages ("kelvaro.serial"); its debug messages (the port discovery's
// progress) are off unless a filter rule turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
