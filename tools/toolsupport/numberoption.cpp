/*
 * Converts option text with Qt's number parsers, then accepts only results inside the range, both
 * ends included.
 */
#include "numberoption.h"

#include <cmath>

std::optional<double> boundedNumber(const QString &text, double low, double high)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < low || number > high)
        return std::nullopt;
    return number;
}

std::optional<qint64> boundedWholeNumber(const QString &text, qint64 low, qint64 high)
{
    bool ok = false;
    // Base 10 refuses 0x10, and text too large for qint64 clears ok.
    const qint64 number = text.toLongLong(&ok, 10);
    if (!ok || number < low || number > high)
        return std::nullopt;
    return number;
}
