#pragma once

#include <QString>

namespace Protocol {

// A short address as every text of the program writes it, "0x1A2B": four upper-case hex digits.
[[nodiscard]] QString addressText(quint16 address);

} // namespace Protocol
