#include "stackprofile.h"

namespace {
struct ProfileNames
{
    int code;
    const char *shortName;
    const char *windowTitle;
};

constexpr ProfileNames knownProfiles[] = {
    {57, "Yorba", "Vantrel Kelvaro"},
    {64, "ZigBee 2007", "ZigBee 2007 Kelvaro"},
    {65, "ZigBee PRO", "ZigBee PRO Kelvaro"},
    {66, "ZigBee PRO(2)", "ZigBee PRO Kelvaro(2)"},
};
constexpr ProfileNames unknownProfile = {0, "Unknown", "ZigBee Kelvaro"};
} // namespace

void StackProfile::set(int newCode)
{
    const ProfileNames *names = &unknownProfile;
    for (const ProfileNames &known : knownProfiles) {
        if (known.code == newCode)
            names = &known;
    }
    code = newCode;
    shortName = QString::fromLatin1(names->shortName);
    windowTitle = QString::fromLatin1(names->windowTitle);
    helpFile = QStringLiteral("Kelvaro User's Guide.pdf");
}
