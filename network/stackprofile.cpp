/*
 * Finds the row for a stack profile code in one constant table, from which set() takes the two
 * names and the static queries take one flag each. The flags are not stored in the object, so a
 * query on it searches the table again. Which profiles report a parent is decided by the protocol
 * code, not by this table.
 */
#include "stackprofile.h"

#include "protocol/messages.h"

namespace {
struct KnownProfile
{
    int code;
    const char *shortName;
    const char *windowTitle;
    bool reportsVoltage;
    bool treeAddressing;
    bool keepsRouterFields;
};

constexpr KnownProfile knownProfiles[] = {
    {57, "Yorba", "Vantrel Kelvaro", true, true, false},
    {64, "ZigBee 2007", "ZigBee 2007 Kelvaro", false, false, false},
    {65, "ZigBee PRO", "ZigBee PRO Kelvaro", false, false, false},
    {66, "ZigBee PRO(2)", "ZigBee PRO Kelvaro(2)", false, false, true},
};
// Stands for every code without a row, 0 included. Its short name is not empty, so isSet() holds
// after set() with an unlisted code too.
constexpr KnownProfile unknownProfile = {0, "Unknown", "ZigBee Kelvaro", false, false, false};

const KnownProfile &profileOf(int code)
{
    for (const KnownProfile &known : knownProfiles) {
        if (known.code == code)
            return known;
    }
    return unknownProfile;
}
} // namespace

void StackProfile::set(int newCode)
{
    const KnownProfile &known = profileOf(newCode);
    code = newCode;
    shortName = QString::fromLatin1(known.shortName);
    windowTitle = QString::fromLatin1(known.windowTitle);
    helpFile = QStringLiteral("Kelvaro User's Guide.pdf");
}

bool StackProfile::reportsVoltage(int code)
{
    return profileOf(code).reportsVoltage;
}

bool StackProfile::usesTreeAddressing(int code)
{
    return profileOf(code).treeAddressing;
}

bool StackProfile::keepsRouterFields(int code)
{
    return profileOf(code).keepsRouterFields;
}

bool StackProfile::reportsParent() const
{
    return Protocol::profileReportsParent(code);
}
