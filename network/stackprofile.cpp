#include "stackprofile.h"

void StackProfile::set(int newCode)
{
    code = newCode;
    helpFile = QStringLiteral("Kelvaro User's Guide.pdf");
    switch (newCode) {
    case 57:
        shortName = QStringLiteral("Yorba");
        windowTitle = QStringLiteral("Vantrel Kelvaro");
        break;
    case 64:
        shortName = QStringLiteral("ZigBee 2007");
        windowTitle = QStringLiteral("ZigBee 2007 Kelvaro");
        break;
    case 65:
        shortName = QStringLiteral("ZigBee PRO");
        windowTitle = QStringLiteral("ZigBee PRO Kelvaro");
        break;
    case 66:
        shortName = QStringLiteral("ZigBee PRO(2)");
        windowTitle = QStringLiteral("ZigBee PRO Kelvaro(2)");
        break;
    default:
        shortName = QStringLiteral("Unknown");
        windowTitle = QStringLiteral("ZigBee Kelvaro");
        break;
    }
}
