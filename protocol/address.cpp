#include "address.h"

namespace Protocol {

QString addressText(quint16 address)
{
    // Built by hand: the graph and the publisher write an address for every node they show.
    constexpr char digits[] = "0123456789ABCDEF";
    const QChar text[] = {u'0',
                          u'x',
                          QLatin1Char(digits[address >> 12 & 0xF]),
                          QLatin1Char(digits[address >> 8 & 0xF]),
                          QLatin1Char(digits[address >> 4 & 0xF]),
                          QLatin1Char(digits[address & 0xF])};
    return QString(text, 6);
}

} // namespace Protocol
