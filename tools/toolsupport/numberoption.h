#pragma once

#include <QString>

#include <optional>

// Numbers given on a command line. Text, NaN, an infinity or a value past either end is none:
// a comparison with NaN is always false, so a range check alone lets it through, and a value
// past what the program's timers and clocks hold wraps round when it is scaled to milliseconds.

// A finite number within [low, high].
[[nodiscard]] std::optional<double> boundedNumber(const QString &text, double low, double high);

// A whole number within [low, high], in decimal.
[[nodiscard]] std::optional<qint64> boundedWholeNumber(const QString &text, qint64 low,
                                                       qint64 high);
