#pragma once

#include <QString>

#include <optional>

namespace Protocol {

// A short address as every text of the program writes it, "0x1A2B": four upper-case hex digits.
[[nodiscard]] QString addressText(quint16 address);

// A short address as people type it: hexadecimal after 0x (0x1A2B, 0x1a2b), else decimal, so
// that 0100 is one hundred and not an octal 64.
[[nodiscard]] std::optional<quint16> parseAddress(const QString &text);

} // namespace Protocol
