#include "nodename.h"

namespace NodeName {

namespace {
bool isBidiControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E
        || c == 0x200F || c == 0x061C;
}
} // namespace

QString cut(const QString &name)
{
    if (fits(name))
        return name;
    qsizetype length = MaxLength;
    if (name.at(length - 1).isHighSurrogate())
        --length;
    return name.left(length);
}

QString shown(const QString &name)
{
    // Most names hold none: those are returned as they are, without a copy.
    QString text = name;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isBidiControl(name.at(i).unicode()))
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace NodeName
