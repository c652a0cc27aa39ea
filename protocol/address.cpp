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

std::optional<quint16> parseAddress(const QString &text)
{
    bool isNumber = false;
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const uint value = hex ? text.mid(2).toUInt(&isNumber, 16) : text.toUInt(&isNumber, 10);
    if (!isNumber || value > 0xFFFF)
        return std::nullopt;
    return quint16(value);
}

} // namespace Protocol
